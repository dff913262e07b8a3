/*
 * Drives the exercise: the crisis card beside it, and the four steps of naming a feeling and
 * breathing, trading a lie for the truth, moving, and reaching out. Most step presenters change
 * their private fields first and then call publish(), which sets a fresh current() against shown_,
 * what the view was last told, and signals the differences. Derived values are part of that
 * comparison, so a setter need not know what else its change affects. The naming and reach-out
 * steps also emit words() with what was written, for the crisis test.
 */
#include "Home/CycleSteps.h"

#include "Desktop/SchemeHandlers.h"
#include "Home/HomePresenter.h"
#include "Support/AssignIfChanged.h"

namespace steward {

// ---- the whole exercise

void CycleFlowPresenter::testWords(const QString& words) {
    // The state is checked first, so the phrases are searched only until the card has been shown
    // once.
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

QString CycleFlowPresenter::linkToOpen(Link link) {
    const CycleFlowTexts t = text();
    const QString url = link == Link::Call ? t.callLink : t.textLink;
    if (SchemeHandlers::handles(url.section(QLatin1Char(':'), 0, 0))) {
        return url;
    }
    // Sets the note about using a phone before returning, so the caller has nothing more to report
    // when it gets an empty string.
    linkTried(link, false);
    return QString();
}

void CycleFlowPresenter::linkTried(Link link, bool opened) {
    const CycleFlowTexts t = text();
    const QString note = link == Link::Call ? (opened ? t.callHandedOver : t.callRefused)
                                            : (opened ? t.textHandedOver : t.textRefused);
    emitIfChanged(this, linkNote_, note, &CycleFlowPresenter::linkNoteChanged);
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
    publish();
    // Sent at every edit, so the crisis test sees the words while they are being written and not
    // only when the step moves on.
    emit words(own_);
}

bool NameAndBreathePresenter::nextEnabled() const {
    if (!feeling_) {
        return false;
    }
    // A feeling from the list is enough by itself. "Something else" also needs own words: two
    // spaces keep the button off, one letter turns it on.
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
    // Text that is not one of the chips is ignored. Before the first choice feeling_ holds no
    // value and so equals no string, which lets any chip through.
    if (!chips().contains(feeling) || feeling_ == feeling) {
        return;
    }
    feeling_ = feeling;
    publish();
}

void NameAndBreathePresenter::startBreathing() {
    if (!nextEnabled() || breathing_) {
        return;
    }
    // Own words typed under "Something else" stay in own_ when another chip is chosen afterwards,
    // so they are sent again here whatever the feeling. Nothing sets breathing_ back to false, so
    // this happens once for each presenter.
    emit words(own_);
    breathing_ = true;
    publish();
}

void NameAndBreathePresenter::publish() {
    // One change can raise several signals: choosing "Something else" with nothing written changes
    // the feeling, shows the own-words field and, if another chip was chosen before, disables the
    // next button.
    const Shown now = current();
    emitIfChanged(this, shown_.feeling, now.feeling, &NameAndBreathePresenter::feelingChanged);
    emitIfChanged(this, shown_.own, now.own, &NameAndBreathePresenter::ownChanged);
    emitIfChanged(this, shown_.breathing, now.breathing,
                  &NameAndBreathePresenter::breathingChanged);
    emitIfChanged(this, shown_.ownVisible, now.ownVisible,
                  &NameAndBreathePresenter::ownVisibleChanged);
    emitIfChanged(this, shown_.nextEnabled, now.nextEnabled,
                  &NameAndBreathePresenter::nextEnabledChanged);
}

// ---- breathing

void BreatheGuidePresenter::setHome(HomePresenter* home) {
    if (home_ == home) {
        return;
    }
    home_ = home;
    // home is not part of Shown, so its signal is emitted here directly. Setting it does not start
    // the breathing; run() does.
    emit homeChanged();
}

void BreatheGuidePresenter::setReduceMotion(bool on) {
    if (reduceMotion_ != on) {
        reduceMotion_ = on;
        // full() depends on this setting as well, so switching it on while the circle is full also
        // reports fullChanged.
        publish();
    }
}

void BreatheGuidePresenter::publish() {
    const Shown now = current();
    emitIfChanged(this, shown_.reduceMotion, now.reduceMotion,
                  &BreatheGuidePresenter::reduceMotionChanged);
    emitIfChanged(this, shown_.phase, now.phase, &BreatheGuidePresenter::phaseChanged);
    emitIfChanged(this, shown_.count, now.count, &BreatheGuidePresenter::countChanged);
    // The pairs in Shown let one signal serve two properties. With reduced motion full() stays
    // false, yet fullChange() still goes from 4000 to 6000 when breathing out begins, and the
    // signal is sent for that.
    emitIfChanged(this, shown_.full, now.full, &BreatheGuidePresenter::fullChanged);
    emitIfChanged(this, shown_.done, now.done, &BreatheGuidePresenter::doneChanged);
    emitIfChanged(this, shown_.circle, now.circle, &BreatheGuidePresenter::circleChanged);
}

QString BreatheGuidePresenter::line() const {
    if (done()) {
        return QStringLiteral("Four slow breaths.");
    }
    // count_ holds finished breaths and the line names the current one: 0 gives "Breath 1 of 4"
    // and 3 gives "Breath 4 of 4".
    return QStringLiteral("Breath %1 of 4").arg(std::min(count_ + 1, 4));
}

QString BreatheGuidePresenter::buttonTitle() const {
    return done() ? QStringLiteral("Continue") : QStringLiteral("Skip ahead");
}

void BreatheGuidePresenter::run() {
    // Without a home there is no clock, and running_ stays false so that a later call can still
    // start. Once started, running_ is never cleared, so further calls cannot set a second loop
    // going beside the first.
    if (running_ || !home_) {
        return;
    }
    running_ = true;
    breath(0);
}

// Every wait is a timer owned by this presenter: when the guide goes, the
// loop goes with it and nothing runs after.
void BreatheGuidePresenter::breath(int i) {
    // Breaths are numbered 0 to 3, and the call with 4 ends the chain. Each takes 4 + 4 + 6 = 14
    // seconds, 56 for all four. home_ is a QPointer, so a home destroyed between breaths ends the
    // chain too.
    if (i > 3 || !home_) {
        return;
    }
    Scheduler& clock = home_->scheduler();
    phase_ = QStringLiteral("Breathe in");
    full_ = true;
    publish();
    // The nested callbacks keep the order of the phases: each waits for the one before it to fire.
    // Capturing clock by reference reaches the scheduler itself, not this function's local name,
    // so it still holds after breath() has returned.
    clock.schedule(std::chrono::seconds(4), this, [this, i, &clock] {
        phase_ = QStringLiteral("Hold");
        publish();
        clock.schedule(std::chrono::seconds(4), this, [this, i, &clock] {
            phase_ = QStringLiteral("Breathe out");
            full_ = false;
            publish();
            clock.schedule(std::chrono::seconds(6), this, [this, i] {
                // The breath counts only once its out phase is over. After the last one count_ is
                // 4, so done() turns true and the circle reads "Well done" although phase_ still
                // says "Breathe out".
                count_ = i + 1;
                publish();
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

// Both numbers must be valid indexes, because current() looks up the lie and the verse at once.
// shown_ is declared last in the class, so the fields current() reads are already set by then.
TruthStepPresenter::TruthStepPresenter(int card, int verse, QObject* parent)
    : QObject(parent), card_(card), verse_(verse), shown_(current()) {}

void TruthStepPresenter::draw(int card, int verse) {
    // If either index is out of range neither is taken, so card and verse change together or not
    // at all. Typed text is kept and measured against the new verse in publish().
    if (card < 0 || card >= CycleContent::lies().size() || verse < 0 ||
        verse >= CycleContent::verses().size()) {
        return;
    }
    card_ = card;
    verse_ = verse;
    publish();
}

void TruthStepPresenter::publish() {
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
        // A character outside the basic plane takes two QChars. They are judged as one code point
        // and kept or dropped together; the extra step of i passes over the second half.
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
    // Counting stops at the first difference, and right letters after it earn nothing until it is
    // mended. For the verse words "near to", typing "near two" matches "neart", 5 of 6 letters.
    // Letters typed past the end of the verse do no harm.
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
    // Psalm 46:1 has 50 letters, so 49 are needed: 4900 reaches 4850, 4800 does not. As the match
    // runs from the start, only letters at the very end can be left out.
    return total > 0 && n * 100 >= total * 97;
}

void TruthStepPresenter::flip() {
    // Once typing has begun the card is locked, here and in anotherLie().
    if (!typing_) {
        flipped_ = !flipped_;
        publish();
    }
}

void TruthStepPresenter::anotherLie() {
    if (!typing_) {
        // Wraps to the first lie after the last: with seven lies, card 6 leads to (6 + 1) % 7 = 0.
        // The new card starts with its lie side up.
        card_ = (card_ + 1) % int(CycleContent::lies().size());
        flipped_ = false;
        publish();
    }
}

void TruthStepPresenter::startTyping() {
    // The truth must have been turned up first. Nothing sets typing_ back, so the card side is
    // over from here on.
    if (flipped_ && !typing_) {
        typing_ = true;
        publish();
    }
}

// ---- step 2

void MoveStepPresenter::choose(const QString& move) {
    if (move != choice_ && CycleContent::moves().contains(move)) {
        // Read before choice_ changes, to compare with afterwards. An empty string is not among
        // the moves, so a choice can be replaced but not cleared, and doneEnabledChanged comes
        // only with the first one.
        const bool wasEnabled = doneEnabled();
        choice_ = move;
        emit choiceChanged();
        if (doneEnabled() != wasEnabled) {
            emit doneEnabledChanged();
        }
    }
}

// ---- step 3

ReachOutPresenter::ReachOutPresenter(QObject* parent)
    : QObject(parent), message_(prefilled()), shown_(current()) {}

// The message starts with this text, so sending is enabled before the person has typed anything.
QString ReachOutPresenter::prefilled() {
    return QStringLiteral("Rough moment right now. I\u2019m holding on and not acting on it. Can "
                          "you check on me in a bit?");
}

void ReachOutPresenter::setHome(HomePresenter* home) {
    if (home_ == home) {
        return;
    }
    if (home_) {
        // Without this, changes in the previous home would go on calling publish() here.
        disconnect(home_, nullptr, this, nullptr);
    }
    home_ = home;
    if (home) {
        connect(home, &HomePresenter::canMessageCircleChanged, this, &ReachOutPresenter::publish);
    }
    emit homeChanged();
    // canMessageCircle() is asked of the new home, so the view learns at once whether the answer
    // differs.
    publish();
}

void ReachOutPresenter::publish() {
    const Shown now = current();
    emitIfChanged(this, shown_.message, now.message, &ReachOutPresenter::messageChanged);
    emitIfChanged(this, shown_.canMessageCircle, now.canMessageCircle,
                  &ReachOutPresenter::canMessageCircleChanged);
    emitIfChanged(this, shown_.sending, now.sending, &ReachOutPresenter::sendingChanged);
    // sendTitle, hasReached and copyPrimary have no entry of their own: each follows from a value
    // compared here and shares its signal.
    emitIfChanged(this, shown_.failed, now.failed, &ReachOutPresenter::failedChanged);
    emitIfChanged(this, shown_.reached, now.reached, &ReachOutPresenter::reachedChanged);
    emitIfChanged(this, shown_.rating, now.rating, &ReachOutPresenter::ratingChanged);
    emitIfChanged(this, shown_.strong, now.strong, &ReachOutPresenter::strongChanged);
    emitIfChanged(this, shown_.sendEnabled, now.sendEnabled,
                  &ReachOutPresenter::sendEnabledChanged);
}

void ReachOutPresenter::setMessage(const QString& message) {
    if (message_ == message) {
        return;
    }
    message_ = message;
    publish();
    emit words(message_);
}

bool ReachOutPresenter::canMessageCircle() const {
    return home_ && home_->canMessageCircle();
}

QString ReachOutPresenter::sendTitle() const {
    return sending_ ? QStringLiteral("Sending\u2026") : QStringLiteral("Send to my circle");
}

bool ReachOutPresenter::sendEnabled() const {
    // Trimming serves the test only; the message is sent with its spaces as written. Being false
    // during sending also stops a second press from sending twice.
    return !sending_ && !message_.trimmed().isEmpty();
}

void ReachOutPresenter::send() {
    // canMessageCircle() is false without a home, so home_ can be used below.
    if (!sendEnabled() || !canMessageCircle()) {
        return;
    }
    // A message left as prefilled never went through setMessage(), so its words are sent to the
    // test here.
    emit words(message_);
    sending_ = true;
    publish();
    // The answer is dropped when this step has gone in the meantime.
    home_->sendToCircle(message_, this, [this](bool sent) {
        // A failure enables the button for another try and leaves reached_ as it was. failed_
        // keeps the last answer until the next one arrives.
        sending_ = false;
        failed_ = !sent;
        if (sent) {
            reached_ = QStringLiteral("Sent to your circle.");
        }
        publish();
    });
}

void ReachOutPresenter::copied() {
    emit words(message_);
    reached_ = QStringLiteral("Copied. Paste it to someone you trust.");
    publish();
}

void ReachOutPresenter::holdAlone() {
    reached_ = QStringLiteral("That\u2019s okay.");
    publish();
}

void ReachOutPresenter::rate(int rating) {
    // 0 stands for no rating and cannot be chosen again. Going from 3 to 4 also changes strong();
    // going from 4 to 5 changes the rating alone.
    if (rating >= 1 && rating <= 5 && rating != rating_) {
        rating_ = rating;
        publish();
    }
}

} // namespace steward
