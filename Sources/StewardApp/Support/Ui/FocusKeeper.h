#pragma once
// Gives the keyboard's focus a place when the control holding it goes: hidden,
// disabled or destroyed with what it belonged to (a banner dismissed, a form
// replaced, the exercise closed). Qt then leaves the focus on a container that
// is no stop of the Tab chain, and the next Tab starts again at the window's
// first control. A keeper watches an `area`; when the focus drops out of a
// control inside it, the focus goes to `target` once `ready` holds (and the
// target can take it), or without a target to the control that now follows
// the lost one in the Tab chain.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

class FocusKeeper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)

public:
    using QObject::QObject;

    QQuickItem* area() const { return area_; }
    void setArea(QQuickItem* area);
    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    bool ready() const { return ready_; }
    void setReady(bool ready);

    // Whether `item`, the new holder of the focus, is no control: nothing, or
    // a container that is no stop of the Tab chain.
    static bool dropped(QQuickItem* item);

signals:
    void areaChanged();
    void targetChanged();
    void readyChanged();

private:
    void watchWindow();
    // Whether the focus, now on `item`, fell within the area rather than
    // moving elsewhere.
    bool fellInArea(QQuickItem* item) const;
    // Whether the focus, now on `item`, is lost: fallen, or on a control
    // that went from sight.
    bool lost(QQuickItem* item) const;
    // Follows whether the control holding the focus stays shown and enabled.
    void watchHolder();
    void holderChanged();
    void fall();
    void focusMoved();
    // Gives the dropped focus its place, when it can be given now.
    void restore();

    QPointer<QQuickItem> area_;
    QPointer<QQuickItem> target_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection focusConnection_;
    QList<QMetaObject::Connection> holderConnections_;
    // The control inside the area that last held the focus, and the one
    // after it in the Tab chain then.
    QPointer<QQuickItem> last_;
    QPointer<QQuickItem> following_;
    // Whether a control inside the area had the focus last.
    bool held_ = false;
    bool pending_ = false;
    bool ready_ = true;
};
