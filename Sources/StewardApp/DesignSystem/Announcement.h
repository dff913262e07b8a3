#pragma once
// Tells assistive technology that a status line has something new to say.
// The line is an item whose accessible role is an alert: screen readers speak
// an alert when it comes into view, and Qt tells them when an item becomes
// visible. What Qt does not tell is new words in a line that already shows
// (a second error after a first): this says it the same way, as the alert
// showing again, once the words have settled.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Announcement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The status line (the item whose accessible name is `text`).
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    // What it says; empty says nothing.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    using QObject::QObject;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    QString text() const { return text_; }
    void setText(const QString& text);

signals:
    void targetChanged();
    void textChanged();
    // The words were told (not when the line's appearing told them).
    void said();

private:
    void settleLater();
    void settle();

    QPointer<QQuickItem> target_;
    QString text_;
    bool appeared_ = false; // the target became visible since the last settling
    bool changed_ = false;  // the words changed since then
    bool scheduled_ = false;
};
