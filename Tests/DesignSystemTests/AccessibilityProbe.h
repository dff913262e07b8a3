#pragma once
// What assistive technology learns of an item: the accessible interface Qt's
// bridge reads (role, name, state, children) and its press action. The
// design system's Qt Quick tests read it as `accessibility`.

#include <QObject>
#include <QStringList>
#include <QVariantMap>

class AccessibilityProbe : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // {role, name, description, disabled, invisible, focusable, actions} of
    // the item as the bridge sees it; empty when it has no interface.
    Q_INVOKABLE QVariantMap node(QObject* item);
    // The names of what the bridge lists under the item (under its window
    // when the item itself is not in the tree), depth first, as "role:name"
    // (role as QAccessible::Role's number).
    Q_INVOKABLE QStringList tree(QObject* item);
    // The bridge's "Press" on the item; false when it has no such action.
    Q_INVOKABLE bool press(QObject* item);
};
