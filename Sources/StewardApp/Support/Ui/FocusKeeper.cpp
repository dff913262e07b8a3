#include "FocusKeeper.h"

#include <QQuickWindow>
#include <QTimer>

#include <utility>

void FocusKeeper::setArea(QQuickItem* area) {
    if (area_ == area) {
        return;
    }
    if (area_) {
        disconnect(area_, nullptr, this, nullptr);
    }
    area_ = area;
    if (area_) {
        connect(area_, &QQuickItem::windowChanged, this, &FocusKeeper::watchWindow);
    }
    watchWindow();
    emit areaChanged();
}

void FocusKeeper::setTarget(QQuickItem* target) {
    if (target_ == target) {
        return;
    }
    if (target_) {
        disconnect(target_, nullptr, this, nullptr);
    }
    target_ = target;
    if (target_) {
        connect(target_, &QQuickItem::visibleChanged, this, &FocusKeeper::restore);
        connect(target_, &QQuickItem::enabledChanged, this, &FocusKeeper::restore);
    }
    emit targetChanged();
}

void FocusKeeper::setReady(bool ready) {
    if (ready_ == ready) {
        return;
    }
    ready_ = ready;
    emit readyChanged();
    restore();
}

void FocusKeeper::watchWindow() {
    QQuickWindow* window = area_ ? area_->window() : nullptr;
    if (window == window_ && (window == nullptr || focusConnection_)) {
        return;
    }
    disconnect(focusConnection_);
    window_ = window;
    if (window_) {
        focusConnection_ =
            connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::focusMoved);
    }
}

bool FocusKeeper::dropped(QQuickItem* item) {
    return item == nullptr ||
           (!item->activeFocusOnTab() && !(item->flags() & QQuickItem::ItemAcceptsInputMethod));
}

bool FocusKeeper::fellInArea(QQuickItem* item) const {
    // A sheet opening takes the focus to its own popup, outside the area:
    // that is no fall. A fall lands on what holds the area or on a container
    // inside it.
    return item == nullptr || item == area_ || item->isAncestorOf(area_) ||
           area_->isAncestorOf(item);
}

bool FocusKeeper::lost(QQuickItem* item) const {
    // The focus fell onto a container, or stayed on a control that was
    // hidden or disabled (Qt leaves it there).
    return (dropped(item) && fellInArea(item)) ||
           (item != nullptr && item == last_ && (!item->isVisible() || !item->isEnabled()));
}

void FocusKeeper::focusMoved() {
    QQuickItem* item = window_ ? window_->activeFocusItem() : nullptr;
    if (!area_) {
        return;
    }
    if (!lost(item)) {
        pending_ = false;
        held_ = !dropped(item) && area_->isAncestorOf(item);
        last_ = held_ ? item : nullptr;
        following_ = held_ ? item->nextItemInFocusChain(true) : nullptr;
        watchHolder();
        return;
    }
    fall();
}

void FocusKeeper::watchHolder() {
    for (const QMetaObject::Connection& c : std::as_const(holderConnections_)) {
        disconnect(c);
    }
    holderConnections_.clear();
    // The control goes from sight when it or anything holding it is hidden
    // or disabled, up to the area.
    for (QQuickItem* up = last_; up != nullptr; up = up->parentItem()) {
        holderConnections_.append(
            connect(up, &QQuickItem::visibleChanged, this, &FocusKeeper::holderChanged));
        holderConnections_.append(
            connect(up, &QQuickItem::enabledChanged, this, &FocusKeeper::holderChanged));
        if (up == area_) {
            break;
        }
    }
}

void FocusKeeper::holderChanged() {
    if (window_ && last_ && window_->activeFocusItem() == last_ && lost(last_)) {
        fall();
    }
}

void FocusKeeper::fall() {
    // Give the fallen focus a place once what made it fall has settled.
    if (held_ && !pending_) {
        pending_ = true;
        QTimer::singleShot(0, this, &FocusKeeper::restore);
    }
}

void FocusKeeper::restore() {
    if (!pending_ || !ready_ || !window_ || !area_) {
        return;
    }
    if (!lost(window_->activeFocusItem())) {
        pending_ = false;
        return;
    }
    QQuickItem* to = target_;
    if (to == nullptr) {
        if (last_ && last_->isVisible() && last_->isEnabled() && last_->activeFocusOnTab()) {
            to = last_;
        } else if (last_ && last_->window() == window_) {
            to = last_->nextItemInFocusChain(true);
        } else {
            to = following_;
        }
    }
    if (to == nullptr || !to->isVisible() || !to->isEnabled() || to->window() != window_) {
        return;
    }
    pending_ = false;
    to->forceActiveFocus(Qt::TabFocusReason);
}
