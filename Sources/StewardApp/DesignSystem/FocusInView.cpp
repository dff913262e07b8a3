/*
 * Follows the window's active focus item and scrolls the Flickable around it until that item
 * shows. watchWindow binds the object to its owner's window; a focus change then runs focusMoved,
 * which records the item through track and, when this object is the innermost keeper around it,
 * calls reveal. track stores the item's position and the area's height and listens for moves along
 * the parent chain, so areaResized can compare later values with the stored ones and queue another
 * reveal. reveal walks outward through the enclosing areas by itself, so a single keeper starts it
 * for a focus move.
 */
#include "FocusInView.h"

#include "ScrollArea.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqml.h>

#include <algorithm>

FocusInViewAttached::FocusInViewAttached(QObject* owner)
    : QObject(owner), owner_(qobject_cast<QQuickItem*>(owner)) {
    if (owner_) {
        // The owner may join a window after this object is made, or change windows later;
        // watchWindow rebinds then.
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
    // Disabled, or without a window, the target is null, so the code below drops the old
    // connections and makes no new ones.
    QQuickWindow* window = enabled_ && owner_ ? owner_->window() : nullptr;
    if (window == window_ && (window == nullptr || focusConnection_)) {
        return;
    }
    disconnect(focusConnection_);
    for (const QMetaObject::Connection& c : std::as_const(sizeConnections_)) {
        disconnect(c);
    }
    sizeConnections_.clear();
    window_ = window;
    if (window_) {
        focusConnection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this,
                                   &FocusInViewAttached::focusMoved);
        if (QQuickItem* area = flickable()) {
            sizeConnections_.append(
                connect(area, &QQuickItem::heightChanged, this, &FocusInViewAttached::areaResized));
        }
    }
}

std::optional<qreal> FocusInViewAttached::trackedTop() const {
    QQuickItem* area = flickable();
    auto* content = area ? area->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!tracked_ || content == nullptr || !content->isAncestorOf(tracked_)) {
        return std::nullopt;
    }
    // Measured in the content's coordinates, so scrolling alone leaves the value unchanged.
    return tracked_->mapToItem(content, QPointF(0, 0)).y();
}

void FocusInViewAttached::track(QQuickItem* item) {
    for (const QMetaObject::Connection& c : std::as_const(trackConnections_)) {
        disconnect(c);
    }
    trackConnections_.clear();
    tracked_ = item;
    // trackedTop reads tracked_, so it has to be set first. A value here also proves that
    // flickable() and its contentItem exist, which the lines below rely on.
    const std::optional<qreal> top = trackedTop();
    if (!top) {
        tracked_ = nullptr;
        return;
    }
    trackedTop_ = *top;
    trackedHeight_ = flickable()->height();
    // The control moves in the content when it or anything holding it moves;
    // scrolling moves only the content itself, which is not watched.
    auto* content = flickable()->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* up = item; up != nullptr && up != content; up = up->parentItem()) {
        trackConnections_.append(
            connect(up, &QQuickItem::yChanged, this, &FocusInViewAttached::areaResized));
    }
}

void FocusInViewAttached::areaResized() {
    // Also the cleanup path: when focus has left or the window was dropped, the next signal ends
    // the tracking.
    if (!tracked_ || !window_ || window_->activeFocusItem() != tracked_) {
        track(nullptr);
        return;
    }
    const std::optional<qreal> top = trackedTop();
    if (!top) {
        track(nullptr);
        return;
    }
    const qreal height = flickable()->height();
    // Half a point of slack absorbs rounding. With a stored top of 100, a new top of 140 counts as
    // pushed, while 60 is only stored as the new base to compare with.
    const bool pushed = *top > trackedTop_ + 0.5 || height < trackedHeight_ - 0.5;
    trackedTop_ = *top;
    trackedHeight_ = height;
    if (pushed && !revealQueued_) {
        // Once the layout that moved it has settled, the content's height too.
        revealQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            revealQueued_ = false;
            // Focus may have moved on before the timer fires, so it is tested again.
            if (tracked_ && window_ && window_->activeFocusItem() == tracked_) {
                reveal(tracked_);
            }
        });
    }
}

QQuickItem* FocusInViewAttached::flickable() const {
    return steward::scrollarea::flickableOf(owner_);
}

FocusInViewAttached* FocusInViewAttached::keeperOf(QQuickItem* flickable) {
    for (QQuickItem* candidate : {flickable, flickable->parentItem()}) {
        if (candidate == nullptr) {
            continue;
        }
        // Passing false looks the attached object up without creating one on items that never
        // asked for it.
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
    // Runs for null and for items outside this area too, since that is what drops the previous
    // item's connections.
    track(item);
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
        // Offsets are in the viewport. In an area 400 high, a rect from 380 to 430 gives min(30,
        // 380) = 30; one from 50 to 500 gives min(100, 50) = 50, which puts its top at the edge.
        delta = rect.top();
    } else if (rect.bottom() > height) {
        // An item taller than the area shows its top.
        delta = std::min(rect.bottom() - height, rect.top());
    }
    if (delta == 0) {
        return 0;
    }
    const qreal contentY = flickable->property("contentY").toReal();
    // The difference is the real movement, which may be less than delta when the content reaches
    // an end.
    return steward::scrollarea::scrollTo(flickable, contentY + delta) - contentY;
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
        // With a margin of 12 and a height of 400, an item at 390 to 420 becomes 378 to 432 and
        // scrolls by 32. Moved back and stripped of the margin, it is 358 to 388 for the next area
        // out.
        QRectF inView = shown->mapRectToItem(up, rect).adjusted(0, -m, 0, m);
        const qreal moved = scrollToShow(up, inView);
        // What the outer areas must show is what of it this area shows.
        inView.translate(0, -moved);
        inView.adjust(0, m, 0, -m);
        rect = inView.intersected(QRectF(0, 0, up->width(), up->height()));
        // Nothing of the item is visible in this area, so the outer ones have nothing to bring
        // into view.
        if (rect.isEmpty()) {
            return;
        }
        shown = up;
    }
}
