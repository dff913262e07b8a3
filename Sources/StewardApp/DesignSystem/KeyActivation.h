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
