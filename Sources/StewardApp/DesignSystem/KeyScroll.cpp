/*
 * Makes a Flickable a Tab stop while its content overflows and scrolls it from key presses caught
 * by an event filter. attach binds to the area, or waits for a ScrollView to get one; measure runs
 * on size changes, calls attach once an area has appeared and updates the Tab stop and
 * scrollable_. For a key press, scrollFor picks the move and eventFilter turns it into a target
 * that scrollTo keeps within the content.
 */
#include "KeyScroll.h"
#include "Support/AssignIfChanged.h"

#include "ScrollArea.h"

#include <QKeyEvent>
#include <QQuickItem>

#include <algorithm>
#include <limits>

KeyScrollAttached::KeyScrollAttached(QObject* owner) : QObject(owner), owner_(owner) {}

void KeyScrollAttached::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    attach();
    emit enabledChanged();
}

void KeyScrollAttached::setStep(qreal step) {
    if (qFuzzyCompare(step_, step)) {
        return;
    }
    step_ = step;
    emit stepChanged();
}

QQuickItem* KeyScrollAttached::flickable() const {
    return steward::scrollarea::flickableOf(owner_);
}

void KeyScrollAttached::attach() {
    // Everything from an earlier call is undone first, so attach can run again without doubling
    // filters or connections.
    for (const QMetaObject::Connection& c : std::as_const(connections_)) {
        disconnect(c);
    }
    connections_.clear();
    if (area_) {
        area_->removeEventFilter(this);
        area_->setActiveFocusOnTab(false);
    }
    area_ = enabled_ ? flickable() : nullptr;
    if (area_) {
        area_->installEventFilter(this);
        connections_.append(
            connect(area_, &QQuickItem::heightChanged, this, &KeyScrollAttached::measure));
        // Connected by name because area_ is typed as a plain QQuickItem, which does not declare
        // this signal.
        connections_.append(connect(area_, SIGNAL(contentHeightChanged()), this, SLOT(measure())));
    } else if (enabled_) {
        // A ScrollView makes its Flickable later: look again once it has.
        if (auto* item = qobject_cast<QQuickItem*>(owner_)) {
            connections_.append(connect(item, SIGNAL(contentItemChanged()), this, SLOT(measure())));
        }
    }
    measure();
}

void KeyScrollAttached::measure() {
    // attach calls measure again, but area_ is set by then, so this goes round only once.
    if (enabled_ && !area_ && flickable()) {
        attach();
        return;
    }
    // Half a point of slack: in an area 400 high, content of 400.4 does not count as scrollable
    // and 401 does.
    const bool scrollable =
        area_ && area_->property("contentHeight").toReal() > area_->height() + 0.5;
    if (area_) {
        // The focused area keeps its place in the chain until the focus leaves.
        area_->setActiveFocusOnTab(scrollable || area_->hasActiveFocus());
    }
    steward::emitIfChanged(this, scrollable_, scrollable, &KeyScrollAttached::scrollableChanged);
}

KeyScrollAttached::Scroll KeyScrollAttached::scrollFor(int key, Qt::KeyboardModifiers modifiers,
                                                       qreal step, qreal page) {
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return {};
    }
    // Keeps one step of the old page in view: a step of 40 in a page of 400 moves 360. In a page
    // of 60 it moves 40, never less than a step.
    const qreal pageStep = std::max(step, page - step);
    switch (key) {
    case Qt::Key_Up:
        return {Move::By, -step};
    case Qt::Key_Down:
        return {Move::By, step};
    case Qt::Key_PageUp:
        return {Move::By, -pageStep};
    case Qt::Key_PageDown:
        return {Move::By, pageStep};
    case Qt::Key_Home:
        return {Move::Top, 0};
    case Qt::Key_End:
        return {Move::Bottom, 0};
    default:
        return {};
    }
}

bool KeyScrollAttached::eventFilter(QObject* watched, QEvent* event) {
    if (watched != area_ || !enabled_ || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const Scroll scroll = scrollFor(key->key(), key->modifiers(), step_, area_->height());
    if (scroll.move == Move::None) {
        // Keys that do not scroll travel on as usual.
        return QObject::eventFilter(watched, event);
    }
    // A list lays out only the rows in view, so its ends are its own to find
    // first; then the margins around its rows show too.
    if (area_->inherits("QQuickItemView") && scroll.move != Move::By) {
        QMetaObject::invokeMethod(area_, scroll.move == Move::Top ? "positionViewAtBeginning"
                                                                  : "positionViewAtEnd");
    }
    const qreal contentY = area_->property("contentY").toReal();
    // The top is read after the positioning above, since a list may shift its origin as it creates
    // rows. For the bottom, the largest number is enough, because scrollTo cuts it to the end of
    // the content.
    const qreal target = scroll.move == Move::Top      ? steward::scrollarea::topOf(area_)
                         : scroll.move == Move::Bottom ? std::numeric_limits<qreal>::max()
                                                       : contentY + scroll.by;
    steward::scrollarea::scrollTo(area_, target);
    // Consumed even when the content is already at its end, so the key does not go on to an outer
    // area.
    return true;
}
