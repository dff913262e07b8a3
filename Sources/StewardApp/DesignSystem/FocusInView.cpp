#include "FocusInView.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <algorithm>

FocusInViewAttached::FocusInViewAttached(QObject* owner)
    : QObject(owner), owner_(qobject_cast<QQuickItem*>(owner)) {
    if (owner_) {
        connect(owner_, &QQuickItem::windowChanged, this, &FocusInViewAttached::watchWindow);
    }
}

void FocusInViewAttached::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    watchWindow();
    emit enabledChanged();
}

void FocusInViewAttached::setMargin(qreal margin) {
    if (qFuzzyCompare(margin_, margin)) {
        return;
    }
    margin_ = margin;
    emit marginChanged();
}

void FocusInViewAttached::watchWindow() {
    QQuickWindow* window = enabled_ && owner_ ? owner_->window() : nullptr;
    if (window == window_ && (window == nullptr || focusConnection_)) {
        return;
    }
    disconnect(focusConnection_);
    window_ = window;
    if (window_) {
        focusConnection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this,
                                   &FocusInViewAttached::focusMoved);
    }
}

QQuickItem* FocusInViewAttached::flickable() const {
    if (!owner_) {
        return nullptr;
    }
    if (owner_->inherits("QQuickFlickable")) {
        return owner_;
    }
    auto* content = owner_->property("contentItem").value<QQuickItem*>();
    return content && content->inherits("QQuickFlickable") ? content : nullptr;
}

FocusInViewAttached* FocusInViewAttached::keeperOf(QQuickItem* flickable) {
    for (QQuickItem* candidate : {flickable, flickable->parentItem()}) {
        if (candidate == nullptr) {
            continue;
        }
        auto* keeper = qobject_cast<FocusInViewAttached*>(
            qmlAttachedPropertiesObject<FocusInView>(candidate, false));
        if (keeper && keeper->enabled_ && keeper->flickable() == flickable) {
            return keeper;
        }
    }
    return nullptr;
}

void FocusInViewAttached::focusMoved() {
    QQuickItem* item = window_ ? window_->activeFocusItem() : nullptr;
    if (item == nullptr) {
        return;
    }
    // Every keeper of the window hears the move; the innermost one around
    // the item does the work for all.
    for (QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable")) {
            if (FocusInViewAttached* keeper = keeperOf(up)) {
                if (keeper == this) {
                    reveal(item);
                }
                return;
            }
        }
    }
}

qreal FocusInViewAttached::scrollToShow(QQuickItem* flickable, const QRectF& rect) {
    const qreal height = flickable->height();
    qreal delta = 0;
    if (rect.top() < 0) {
        delta = rect.top();
    } else if (rect.bottom() > height) {
        // An item taller than the area shows its top.
        delta = std::min(rect.bottom() - height, rect.top());
    }
    if (delta == 0) {
        return 0;
    }
    const qreal contentY = flickable->property("contentY").toReal();
    const qreal originY = flickable->property("originY").toReal();
    const qreal lowest = originY - flickable->property("topMargin").toReal();
    const qreal highest =
        std::max(lowest, originY + flickable->property("contentHeight").toReal() +
                             flickable->property("bottomMargin").toReal() - height);
    const qreal target = std::clamp(contentY + delta, lowest, highest);
    flickable->setProperty("contentY", target);
    return target - contentY;
}

void FocusInViewAttached::reveal(QQuickItem* item) {
    if (item == nullptr) {
        return;
    }
    QQuickItem* shown = item;
    QRectF rect(0, 0, item->width(), item->height());
    for (QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable")) {
            continue;
        }
        FocusInViewAttached* keeper = keeperOf(up);
        if (keeper == nullptr) {
            continue;
        }
        const qreal m = keeper->margin_;
        QRectF inView = shown->mapRectToItem(up, rect).adjusted(0, -m, 0, m);
        const qreal moved = scrollToShow(up, inView);
        // What the outer areas must show is what of it this area shows.
        inView.translate(0, -moved);
        inView.adjust(0, m, 0, -m);
        rect = inView.intersected(QRectF(0, 0, up->width(), up->height()));
        if (rect.isEmpty()) {
            return;
        }
        shown = up;
    }
}
