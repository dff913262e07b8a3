/*
 * Turns Space, Return and Enter on a control into one activated signal and remembers briefly which
 * control it was. The event filter catches the key and calls activate, which notes the control in
 * a pointer shared by the process before emitting, so that handlers of the signal can read it
 * through justActivated.
 */
#include "KeyActivation.h"

#include <QKeyEvent>
#include <QTimer>

namespace {

// A QPointer, so a control destroyed in the meantime reads as null.
QPointer<QQuickItem>& lastActivated() {
    static QPointer<QQuickItem> control;
    return control;
}

} // namespace

QQuickItem* ActivatedControl::justActivated() {
    return lastActivated();
}

void ActivatedControl::note(QQuickItem* control) {
    lastActivated() = control;
    static quint64 serial = 0;
    // If A is noted as 1 and B as 2 before the timers run, A's timer sees 2 and leaves B in place.
    const quint64 mine = ++serial;
    // Forgotten once the event that activated it is handled.
    QTimer::singleShot(0, [mine] {
        if (mine == serial) {
            lastActivated() = nullptr;
        }
    });
}

void KeyActivation::activate() {
    ActivatedControl::note(control_);
    emit activated();
}

void KeyActivation::setControl(QQuickItem* control) {
    if (control_ == control) {
        return;
    }
    // The old control gives up both the filter and its Tab stop.
    if (control_) {
        control_->removeEventFilter(this);
        control_->setActiveFocusOnTab(false);
    }
    control_ = control;
    if (control_) {
        control_->installEventFilter(this);
    }
    apply();
    emit controlChanged();
}

void KeyActivation::setActive(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    apply();
    emit activeChanged();
}

void KeyActivation::apply() {
    if (!control_) {
        return;
    }
    control_->setActiveFocusOnTab(active_);
}

bool KeyActivation::activates(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad's Enter carries KeypadModifier, so that flag is ignored; Shift+Space still does
    // not activate.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    return held == Qt::NoModifier &&
           (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

bool KeyActivation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && active_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (activates(key->key(), key->modifiers())) {
            // A click happens once, on the press; a held key does not repeat it.
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
                activate();
            }
            // Repeats and releases are consumed too, so the control never sees half a key stroke.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
