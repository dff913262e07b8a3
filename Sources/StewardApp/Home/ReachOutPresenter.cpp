/*
 * Runs the step where the person messages their circle, copies the text or holds on alone, then
 * rates how strong it feels. Every change ends in publish(), which signals what differs from the
 * last snapshot. Sending goes through the HomePresenter, whose canMessageCircle is passed on here.
 */
#include "Home/ReachOutPresenter.h"

#include "Support/AssignIfChanged.h"

namespace steward {

// current() reads the message, so message_ has to be initialised before shown_.
ReachOutPresenter::ReachOutPresenter(QObject* parent)
    : QObject(parent), message_(prefilled()), shown_(current()) {}

QString ReachOutPresenter::prefilled() {
    return QStringLiteral("Rough moment right now. I\u2019m holding on and not acting on it. Can "
                          "you check on me in a bit?");
}

void ReachOutPresenter::setHome(HomePresenter* home) {
    if (home_ == home) {
        return;
    }
    if (home_) {
        // Without this the former home would go on triggering publish().
        disconnect(home_, nullptr, this, nullptr);
    }
    home_ = home;
    if (home) {
        connect(home, &HomePresenter::canMessageCircleChanged, this, &ReachOutPresenter::publish);
    }
    emit homeChanged();
    publish();
}

void ReachOutPresenter::publish() {
    const Shown now = current();
    emitIfChanged(this, shown_.message, now.message, &ReachOutPresenter::messageChanged);
    emitIfChanged(this, shown_.canMessageCircle, now.canMessageCircle,
                  &ReachOutPresenter::canMessageCircleChanged);
    emitIfChanged(this, shown_.sending, now.sending, &ReachOutPresenter::sendingChanged);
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

// Blank text cannot be sent, nor a second message while one is on its way.
bool ReachOutPresenter::sendEnabled() const {
    return !sending_ && !message_.trimmed().isEmpty();
}

void ReachOutPresenter::send() {
    if (!sendEnabled() || !canMessageCircle()) {
        return;
    }
    emit words(message_);
    // Set before the call, so that even an immediate answer finds it true and clears it last.
    sending_ = true;
    publish();
    // The answer is dropped when this step has gone in the meantime.
    home_->sendToCircle(message_, this, [this](bool sent) {
        sending_ = false;
        // A failure leaves the message and reached_ as they were and sendEnabled comes back, so
        // the person can try again; a later success clears failed_.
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

// Unlike sending or copying, this emits no words, since the message is not used.
void ReachOutPresenter::holdAlone() {
    reached_ = QStringLiteral("That\u2019s okay.");
    publish();
}

// Ratings outside 1 to 5 are ignored, so a rating once given can be changed but not withdrawn.
void ReachOutPresenter::rate(int rating) {
    if (rating >= 1 && rating <= 5 && rating != rating_) {
        rating_ = rating;
        publish();
    }
}

} // namespace steward
