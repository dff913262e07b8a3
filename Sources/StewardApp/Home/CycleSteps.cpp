#include "Home/CycleSteps.h"

#include "Home/HomePresenter.h"

namespace steward {

// ---- the whole exercise

void CycleFlowPresenter::testWords(const QString& words) {
    if (crisis_ == Crisis::Hidden && CycleContent::mentionsSelfHarm(words)) {
        crisis_ = Crisis::Shown;
        emit crisisChanged();
    }
}

void CycleFlowPresenter::dismissCrisis() {
    if (crisis_ == Crisis::Shown) {
        crisis_ = Crisis::Dismissed;
        emit crisisChanged();
    }
}

void CycleFlowPresenter::linkTried(Link link, bool opened) {
    const CycleFlowTexts t = text();
    const QString note = link == Link::Call ? (opened ? t.callHandedOver : t.callRefused)
                                            : (opened ? t.textHandedOver : t.textRefused);
    if (linkNote_ != note) {
        linkNote_ = note;
        emit linkNoteChanged();
    }
}

QString CycleFlowPresenter::winLine(int wins) {
    if (wins <= 0) {
        return QString();
    }
    const QString count =
        wins == 1 ? QStringLiteral("Your first time through.")
                  : QString::number(wins) + QStringLiteral(" times you\u2019ve come through.");
    return count + QStringLiteral(" Steward counts that you came through, never what you wrote.");
}

// ---- step 0

QStringList NameAndBreathePresenter::chips() {
    return CycleContent::feelings() + QStringList{somethingElse()};
}

void NameAndBreathePresenter::setOwn(const QString& own) {
    if (own_ == own) {
        return;
    }
    own_ = own;
    emit changed();
    emit words(own_);
}

bool NameAndBreathePresenter::nextEnabled() const {
    if (!feeling_) {
        return false;
    }
    if (*feeling_ != somethingElse()) {
        return true;
    }
    // Spaces and tabs only; a line break counts as something written.
    for (const QChar c : own_) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            return true;
        }
    }
    return false;
}

void NameAndBreathePresenter::choose(const QString& feeling) {
    if (!chips().contains(feeling) || feeling_ == feeling) {
        return;
    }
    feeling_ = feeling;
    emit changed();
}

void NameAndBreathePresenter::startBreathing() {
    if (!nextEnabled() || breathing_) {
        return;
    }
    emit words(own_);
    breathing_ = true;
    emit changed();
}

// ---- breathing

void BreatheGuidePresenter::setHome(HomePresenter* home) {
    if (home_ == home) {
        return;
    }
    home_ = home;
    emit homeChanged();
}

void BreatheGuidePresenter::setReduceMotion(bool on) {
    if (reduceMotion_ != on) {
        reduceMotion_ = on;
        emit changed();
    }
}

QString BreatheGuidePresenter::line() const {
    if (done()) {
        return QStringLiteral("Four slow breaths.");
    }
    return QStringLiteral("Breath %1 of 4").arg(std::min(count_ + 1, 4));
}

QString BreatheGuidePresenter::buttonTitle() const {
    return done() ? QStringLiteral("Continue") : QStringLiteral("Skip ahead");
}

void BreatheGuidePresenter::run() {
    if (running_ || !home_) {
        return;
    }
    running_ = true;
    breath(0);
}

// Every wait is a timer owned by this presenter: when the guide goes, the
// loop goes with it and nothing runs after.
void BreatheGuidePresenter::breath(int i) {
    if (i > 3 || !home_) {
        return;
    }
    Scheduler& clock = home_->scheduler();
    phase_ = QStringLiteral("Breathe in");
    full_ = true;
    emit changed();
    clock.schedule(std::chrono::seconds(4), this, [this, i, &clock] {
        phase_ = QStringLiteral("Hold");
        emit changed();
        clock.schedule(std::chrono::seconds(4), this, [this, i, &clock] {
            phase_ = QStringLiteral("Breathe out");
            full_ = false;
            emit changed();
            clock.schedule(std::chrono::seconds(6), this, [this, i] {
                count_ = i + 1;
                emit changed();
                breath(i + 1);
            });
        });
    });
}

// ---- step 1

TruthStepPresenter::TruthStepPresenter(QObject* parent)
    : TruthStepPresenter(int(QRandomGenerator::global()->bounded(CycleContent::lies().size())),
                         int(QRandomGenerator::global()->bounded(CycleContent::verses().size())),
                         parent) {}

TruthStepPresenter::TruthStepPresenter(int card, int verse, QObject* parent)
    : QObject(parent), card_(card), verse_(verse) {}

void TruthStepPresenter::draw(int card, int verse) {
    if (card < 0 || card >= CycleContent::lies().size() || verse < 0 ||
        verse >= CycleContent::verses().size()) {
        return;
    }
    card_ = card;
    verse_ = verse;
    emit changed();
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
        emit changed();
    }
}

QString TruthStepPresenter::letters(const QString& text) {
    const QString lower = text.toLower();
    QString kept;
    kept.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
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
    while (n < t.size() && n < v.size() && t.at(n) == v.at(n)) {
        ++n;
    }
    return {n, v.size()};
}

} // namespace

double TruthStepPresenter::progress(const QString& typed, const QString& verse) {
    const auto [n, total] = matched(typed, verse);
    return total == 0 ? 0.0 : double(n) / double(total);
}

bool TruthStepPresenter::written(const QString& typed, const QString& verse) {
    const auto [n, total] = matched(typed, verse);
    return total > 0 && n * 100 >= total * 97;
}

void TruthStepPresenter::flip() {
    if (!typing_) {
        flipped_ = !flipped_;
        emit changed();
    }
}

void TruthStepPresenter::anotherLie() {
    if (!typing_) {
        card_ = (card_ + 1) % int(CycleContent::lies().size());
        flipped_ = false;
        emit changed();
    }
}

void TruthStepPresenter::startTyping() {
    if (flipped_ && !typing_) {
        typing_ = true;
        emit changed();
    }
}

// ---- step 2

void MoveStepPresenter::choose(const QString& move) {
    if (move != choice_ && CycleContent::moves().contains(move)) {
        choice_ = move;
        emit changed();
    }
}

// ---- step 3

ReachOutPresenter::ReachOutPresenter(QObject* parent) : QObject(parent), message_(prefilled()) {}

QString ReachOutPresenter::prefilled() {
    return QStringLiteral("Rough moment right now. I\u2019m holding on and not acting on it. Can "
                          "you check on me in a bit?");
}

void ReachOutPresenter::setHome(HomePresenter* home) {
    if (home_ == home) {
        return;
    }
    if (home_) {
        disconnect(home_, nullptr, this, nullptr);
    }
    home_ = home;
    if (home) {
        connect(home, &HomePresenter::changed, this, &ReachOutPresenter::changed);
    }
    emit changed();
}

void ReachOutPresenter::setMessage(const QString& message) {
    if (message_ == message) {
        return;
    }
    message_ = message;
    emit changed();
    emit words(message_);
}

bool ReachOutPresenter::canMessageCircle() const {
    return home_ && home_->canMessageCircle();
}

QString ReachOutPresenter::sendTitle() const {
    return sending_ ? QStringLiteral("Sending\u2026") : QStringLiteral("Send to my circle");
}

bool ReachOutPresenter::sendEnabled() const {
    return !sending_ && !message_.trimmed().isEmpty();
}

void ReachOutPresenter::send() {
    if (!sendEnabled() || !canMessageCircle()) {
        return;
    }
    emit words(message_);
    sending_ = true;
    emit changed();
    // The answer is dropped when this step has gone in the meantime.
    home_->sendToCircle(message_, this, [this](bool sent) {
        sending_ = false;
        failed_ = !sent;
        if (sent) {
            reached_ = QStringLiteral("Sent to your circle.");
        }
        emit changed();
    });
}

void ReachOutPresenter::copied() {
    emit words(message_);
    reached_ = QStringLiteral("Copied. Paste it to someone you trust.");
    emit changed();
}

void ReachOutPresenter::holdAlone() {
    reached_ = QStringLiteral("That\u2019s okay.");
    emit changed();
}

void ReachOutPresenter::rate(int rating) {
    if (rating >= 1 && rating <= 5 && rating != rating_) {
        rating_ = rating;
        emit changed();
    }
}

} // namespace steward
