#pragma once
// Scrolling by the keyboard in an area that holds no controls (a list of
// messages, a feed, a code to read): an area that says
// `KeyScroll.enabled: true` (a Flickable, a ListView, or a ScrollView
// through its Flickable) is a stop of the Tab chain while its content is
// taller than it, and, focused, scrolls by the arrows (a line), Page Up and
// Page Down (a page less a line) and Home and End (to either end). The view
// draws the focus ring (`SD3FocusRing` over the area, shown while it has the
// focus) and names the area for assistive technology.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

class KeyScrollAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // Whether the content is taller than the area, so there is somewhere to go.
    Q_PROPERTY(bool scrollable READ scrollable NOTIFY scrollableChanged)
    // Points one arrow key moves.
    Q_PROPERTY(qreal step READ step WRITE setStep NOTIFY stepChanged)

public:
    explicit KeyScrollAttached(QObject* owner);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool scrollable() const { return scrollable_; }
    qreal step() const { return step_; }
    void setStep(qreal step);

    // What a key does: how far it moves the content (negative: up), or to
    // which end; nothing for a key that does not scroll.
    enum class Move { None, By, Top, Bottom };
    struct Scroll {
        Move move = Move::None;
        qreal by = 0;
    };
    static Scroll scrollFor(int key, Qt::KeyboardModifiers modifiers, qreal step, qreal page);

signals:
    void enabledChanged();
    void scrollableChanged();
    void stepChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void measure();

private:
    void attach();
    QQuickItem* flickable() const;

    QPointer<QObject> owner_;
    QPointer<QQuickItem> area_;
    QList<QMetaObject::Connection> connections_;
    bool enabled_ = false;
    bool scrollable_ = false;
    qreal step_ = 40;
};

class KeyScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("KeyScroll is set on a Flickable or ScrollView as attached properties.")
    QML_ATTACHED(KeyScrollAttached)

public:
    static KeyScrollAttached* qmlAttachedProperties(QObject* object) {
        return new KeyScrollAttached(object);
    }
};
