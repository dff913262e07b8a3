#pragma once
// The keyboard half of a clickable surface: it makes the control it is given
// a stop of the Tab chain and turns Space, Return and Enter pressed on it
// into `activated`, the way a click is.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class KeyActivation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The control that takes the keyboard's focus (the one a screen reader names).
    Q_PROPERTY(QQuickItem* control READ control WRITE setControl NOTIFY controlChanged)
    // Off, the control leaves the Tab chain and ignores the keys.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    using QObject::QObject;

    QQuickItem* control() const { return control_; }
    void setControl(QQuickItem* control);
    bool active() const { return active_; }
    void setActive(bool active);

    // Whether a key activates a focused control.
    static bool activates(int key, Qt::KeyboardModifiers modifiers);

    // Activates the control as a click does (the pointer or assistive
    // technology): `activated`, with the control noted as the one just
    // activated.
    Q_INVOKABLE void activate();

signals:
    void controlChanged();
    void activeChanged();
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QPointer<QQuickItem> control_;
    bool active_ = true;
};

// The control a person activated last, by key, pointer or assistive
// technology, while the event that activated it is handled. A sheet that
// opens from it gives the focus back to it on closing, even when the focus
// was elsewhere as it was clicked.
class ActivatedControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The control activated in the event being handled; null once it is handled.
    Q_INVOKABLE static QQuickItem* justActivated();
    // Notes `control` as just activated.
    Q_INVOKABLE static void note(QQuickItem* control);
};
