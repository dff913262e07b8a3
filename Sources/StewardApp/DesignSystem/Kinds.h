/*
 * Each class offers its table twice: a static look that takes the enum and returns the whole
 * record, and invokable getters that take an int and return one field. The getters check the range
 * first, so a number outside the enum shows as the first enumerator. The classes keep no data
 * members.
 */
#pragma once
// The tables behind the components' kinds and statuses: what each one shows and in which
// colours. QML reads them through the singletons (SD2Status.label(SD2Status.Offline)).

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SD2Status : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The values index the table of words in look, so a change of order or a new entry needs the
    // matching row there.
    enum Status { Active, Attention, Offline, Pending, Awaiting, Approved, Declined, Incomplete };
    Q_ENUM(Status)

    struct Look {
        QString label;
        QString symbol;
        QColor foreground;
        QColor fill;
        QColor border;
        // Has no default, so whoever builds a Look must set it; look does so for each status.
        bool dashed;
    };
    static Look look(Status s);
    // Attention and incomplete are drawn as alerts.
    static bool isAlert(Status s) { return s == Attention || s == Incomplete; }

    explicit SD2Status(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString label(int status) const;
    Q_INVOKABLE QString symbol(int status) const;
    Q_INVOKABLE QColor foreground(int status) const;
    Q_INVOKABLE QColor fill(int status) const;
    Q_INVOKABLE QColor border(int status) const;
    Q_INVOKABLE bool dashed(int status) const;
};

// What a button kind shows, at a size.
struct ButtonLook {
    // Both button look functions fill these fields by position, so their order must stay
    // foreground, fill, border, padding, height.
    QColor foreground;
    QColor fill;
    QColor border;
    qreal padding;
    qreal height;
};

class SD2ButtonKind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not interchangeable with SD3ButtonKind's numbers: 2 is Plain here and Text there.
    enum Kind { Primary, Secondary, Plain };
    Q_ENUM(Kind)

    using Look = ButtonLook;
    static Look look(Kind k, bool small);

    explicit SD2ButtonKind(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QColor foreground(int kind) const;
    Q_INVOKABLE QColor fill(int kind) const;
    Q_INVOKABLE QColor border(int kind) const;
    // Only padding and height vary with the size, so only these two getters take small.
    Q_INVOKABLE qreal padding(int kind, bool small) const;
    Q_INVOKABLE qreal height(int kind, bool small) const;
};

class SD3ButtonKind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Primary and Attention mark the ends of the accepted range; a kind placed after Attention
    // would be drawn as Primary until that range is widened.
    enum Kind { Primary, Secondary, Text, Attention };
    Q_ENUM(Kind)

    using Look = ButtonLook;
    static Look look(Kind k, bool small);

    explicit SD3ButtonKind(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QColor foreground(int kind) const;
    Q_INVOKABLE QColor fill(int kind) const;
    Q_INVOKABLE QColor border(int kind) const;
    Q_INVOKABLE qreal padding(int kind, bool small) const;
    Q_INVOKABLE qreal height(int kind, bool small) const;
};
