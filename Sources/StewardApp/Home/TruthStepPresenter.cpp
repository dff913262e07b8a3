/*
 * Drives the step where a lie card is turned over to its truth and a verse is then typed out. Each
 * action changes the plain fields first, then publish() compares a snapshot of what the view reads
 * with the one it was last told and signals the differences. The card has to be face up on its
 * truth before typing can start, and from then on flip() and anotherLie() do nothing. Typing is
 * scored by reducing both texts to lower-case letters and numbers and counting how far they agree
 * from the start.
 */
#include "Home/TruthStepPresenter.h"

#include "Support/AssignIfChanged.h"

#include <QRandomGenerator>

#include <utility>

namespace steward {

TruthStepPresenter::TruthStepPresenter(QObject* parent)
    : TruthStepPresenter(int(QRandomGenerator::global()->bounded(CycleContent::lies().size())),
                         int(QRandomGenerator::global()->bounded(CycleContent::verses().size())),
                         parent) {}

// Both indices must be valid here, because current() looks up the lie and the verse at once.
// shown_ is declared last, so the fields it reads are already set.
TruthStepPresenter::TruthStepPresenter(int card, int verse, QObject* parent)
    : QObject(parent), card_(card), verse_(verse), shown_(current()) {}

void TruthStepPresenter::draw(int card, int verse) {
    if (card < 0 || card >= CycleContent::lies().size() || verse < 0 ||
        verse >= CycleContent::verses().size()) {
        return;
    }
    card_ = card;
    verse_ = verse;
    publish();
}

void TruthStepPresenter::publish() {
    // One change can move several values: a new verse alters progress and written even though
    // typed stays the same.
    const Shown now = current();
    emitIfChanged(this, shown_.card, now.card, &TruthStepPresenter::cardChanged);
    emitIfChanged(this, shown_.flipped, now.flipped, &TruthStepPresenter::flippedChanged);
    emitIfChanged(this, shown_.cardAccessibleName, now.cardAccessibleName,
                  &TruthStepPresenter::cardAccessibleNameChanged);
    emitIfChanged(this, shown_.verse, now.verse, &TruthStepPresenter::verseChanged);
    emitIfChanged(this, shown_.typing, now.typing, &TruthStepPresenter::typingChanged);
    emitIfChanged(this, shown_.typed, now.typed, &TruthStepPresenter::typedChanged);
    emitIfChanged(this, shown_.progress, now.progress, &TruthStepPresenter::progressChanged);
    emitIfChanged(this, shown_.written, now.written, &TruthStepPresenter::writtenChanged);
}

QString TruthStepPresenter::cardAccessibleName() const {
    return flipped_ ? QStringLiteral("Truth: ") + truth()
                    : QStringLiteral("Lie: ") + lie() + QStringLiteral(". Click to see the truth.");
}

QString TruthStepPresenter::verseReference() const {
    return CycleContent::verses().at(verse_).ref + QStringLiteral(" \u00B7 World English Bible");
}

void TruthStepPresenter::setTyped(const QString& typed) {
    if (typed_ != typed) {
        typed_ = typed;
        publish();
    }
}

QString TruthStepPresenter::letters(const QString& text) {
    const QString lower = text.toLower();
    QString kept;
    kept.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        // A character beyond 16 bits takes two units, and neither half counts as a letter alone.
        // The pair is judged as one code point and kept or dropped whole.
        if (c.isHighSurrogate() && i + 1 < lower.size()) {
            const char32_t u = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (QChar::isLetterOrNumber(u)) {
                kept += c;
                kept += lower.at(i + 1);
            }
            ++i;
        } else if (c.isLetterOrNumber()) {
            kept += c;
        }
    }
    return kept;
}

namespace {

// Letters of the verse typed in order before the first wrong one, and all.
std::pair<qsizetype, qsizetype> matched(const QString& typed, const QString& verse) {
    const QString t = TruthStepPresenter::letters(typed);
    const QString v = TruthStepPresenter::letters(verse);
    qsizetype n = 0;
    // Typing "The Lrod" for "The Lord" compares "thelrod" with "thelord": four letters agree, then
    // r meets o, so the result is 4 of 7. Later letters count for nothing until the wrong one is
    // corrected.
    while (n < t.size() && n < v.size() && t.at(n) == v.at(n)) {
        ++n;
    }
    return {n, v.size()};
}

} // namespace

double TruthStepPresenter::progress(const QString& typed, const QString& verse) {
    const auto [n, total] = matched(typed, verse);
    // A verse without letters gives 0 instead of a division by zero.
    return total == 0 ? 0.0 : double(n) / double(total);
}

bool TruthStepPresenter::written(const QString& typed, const QString& verse) {
    const auto [n, total] = matched(typed, verse);
    // A 40-letter verse needs 39 letters, since 38 * 100 is below 40 * 97 = 3880.
    return total > 0 && n * 100 >= total * 97;
}

void TruthStepPresenter::flip() {
    if (!typing_) {
        flipped_ = !flipped_;
        publish();
    }
}

void TruthStepPresenter::anotherLie() {
    if (!typing_) {
        // The last card wraps round to the first, and the new one starts on its lie.
        card_ = (card_ + 1) % int(CycleContent::lies().size());
        flipped_ = false;
        publish();
    }
}

void TruthStepPresenter::startTyping() {
    if (flipped_ && !typing_) {
        typing_ = true;
        publish();
    }
}

} // namespace steward
