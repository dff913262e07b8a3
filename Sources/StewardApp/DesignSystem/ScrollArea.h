#pragma once
// What the keyboard's helpers of a scrolling area share: the item that
// scrolls, and how far its content may go.

#include <QObject>
#include <QQuickItem>

#include <algorithm>

namespace steward::scrollarea {

// The scrolling item of `owner`: the owner itself when it is a Flickable (a
// ListView too), or the Flickable a ScrollView scrolls through.
inline QQuickItem* flickableOf(QObject* owner) {
    auto* item = qobject_cast<QQuickItem*>(owner);
    if (item == nullptr) {
        return nullptr;
    }
    if (item->inherits("QQuickFlickable")) {
        return item;
    }
    auto* content = item->property("contentItem").value<QQuickItem*>();
    return content && content->inherits("QQuickFlickable") ? content : nullptr;
}

// Moves the content of `flickable` to `contentY`, kept between its top and
// its end (margins included); returns where it went.
inline qreal scrollTo(QQuickItem* flickable, qreal contentY) {
    const qreal originY = flickable->property("originY").toReal();
    const qreal lowest = originY - flickable->property("topMargin").toReal();
    const qreal highest =
        std::max(lowest, originY + flickable->property("contentHeight").toReal() +
                             flickable->property("bottomMargin").toReal() - flickable->height());
    const qreal target = std::clamp(contentY, lowest, highest);
    flickable->setProperty("contentY", target);
    return target;
}

// Where the top of the content is, its margin included.
inline qreal topOf(QQuickItem* flickable) {
    return flickable->property("originY").toReal() - flickable->property("topMargin").toReal();
}

} // namespace steward::scrollarea
