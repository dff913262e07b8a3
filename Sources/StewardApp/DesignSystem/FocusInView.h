#pragma once
// Keeps the focused control in sight: a scrolling area that says
// `FocusInView.enabled: true` (a Flickable, or a ScrollView through its
// Flickable) scrolls, whenever the keyboard's focus moves to something inside
// it, just far enough to show that item whole with `margin` around it (room for
// the focus ring). Scrolling areas inside one another each do their part, the
// innermost first.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

class FocusInViewAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // Points kept between the item and the area's edge.
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)

public:
    explicit FocusInViewAttached(QObject* owner);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    qreal margin() const { return margin_; }
    void setMargin(qreal margin);

    // Scrolls every keeping area around `item`, innermost first, to show it.
    static void reveal(QQuickItem* item);

signals:
    void enabledChanged();
    void marginChanged();

private:
    void watchWindow();
    void focusMoved();
    // The scrolling item this area moves: the owner, or a ScrollView's Flickable.
    QQuickItem* flickable() const;
    // The keeper in charge of `flickable`, when one is enabled.
    static FocusInViewAttached* keeperOf(QQuickItem* flickable);
    // Scrolls so that `rect` (in the flickable's own coordinates) shows;
    // returns how far the content moved.
    static qreal scrollToShow(QQuickItem* flickable, const QRectF& rect);

    QPointer<QQuickItem> owner_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection focusConnection_;
    bool enabled_ = false;
    qreal margin_ = 12;
};

class FocusInView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FocusInView is set on a Flickable or ScrollView as attached properties.")
    QML_ATTACHED(FocusInViewAttached)

public:
    static FocusInViewAttached* qmlAttachedProperties(QObject* object) {
        return new FocusInViewAttached(object);
    }
};
