#include "Announcement.h"

#include <QAccessible>
#include <QMetaObject>

#include <utility>

void Announcement::setTarget(QQuickItem* target) {
    if (target_ == target) {
        return;
    }
    if (target_) {
        disconnect(target_, nullptr, this, nullptr);
    }
    target_ = target;
    if (target_) {
        connect(target_, &QQuickItem::visibleChanged, this, [this] {
            if (target_ && target_->isVisible()) {
                appeared_ = true;
                settleLater();
            }
        });
    }
    emit targetChanged();
}

void Announcement::setText(const QString& text) {
    if (text_ == text) {
        return;
    }
    text_ = text;
    emit textChanged();
    changed_ = true;
    settleLater();
}

void Announcement::settleLater() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    // Once the bindings that follow the same words (the line's name, its
    // visibility) have run, in whatever order they ran.
    QMetaObject::invokeMethod(this, &Announcement::settle, Qt::QueuedConnection);
}

void Announcement::settle() {
    const bool appeared = std::exchange(appeared_, false);
    const bool changed = std::exchange(changed_, false);
    scheduled_ = false;
    // A line that appeared was told by Qt, with its words of now.
    if (appeared || !changed || !target_ || !target_->isVisible() || text_.isEmpty()) {
        return;
    }
    // Only while assistive technology listens: an event makes the item's
    // accessible interface, which nobody else would ask for.
    if (QAccessible::isActive()) {
        QAccessibleEvent shown(target_.data(), QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    emit said();
}
