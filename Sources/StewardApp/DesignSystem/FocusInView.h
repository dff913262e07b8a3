#pragma once
// Keeps the focused control in sight: a scrolling area that says
// `FocusInView.enabled: true` (a Flickable, or a ScrollView through its
// Flickable) scrolls, whenever the keyboard's focus moves to something inside
// it, just far enough to show that item whole with `margin` around it (room for
// the focus ring). Scrolling areas inside one another each do their part, the
// innermost first. The focused control stays in sight when something put
// above it pushes it down, or the area grows shorter (a banner over it).

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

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

private slots:
    // The area changed size or the focused control moved in its content:
    // shows the control again when it was pushed down or the area shrank, not
    // when the content only grew below it.
    void areaResized();

private:
    void watchWindow();
    void focusMoved();
    // Where the focused control sits in the content, or nothing when it is
    // not in this area.
    std::optional<qreal> trackedTop() const;
    void track(QQuickItem* item);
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
    QList<QMetaObject::Connection> sizeConnections_;
    QList<QMetaObject::Connection> trackConnections_;
    QPointer<QQuickItem> tracked_;
    qreal trackedTop_ = 0;
    qreal trackedHeight_ = 0;
    bool revealQueued_ = false;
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
