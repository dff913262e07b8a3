/*
 * Reads Qt's accessibility interfaces so a caller can check what assistive technology would find
 * for an item, and press it the same way. Each call looks the interface up afresh and keeps
 * nothing between calls; an item without one gives an empty result or false instead of an error.
 */
#include "AccessibilityProbe.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Lists descendants depth first, each parent before its children, as "role:name" with the numeric
// role, so a button named OK reads "43:OK". The starting node itself is left out.
void walk(QAccessibleInterface* node, QStringList& out) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) {
            continue;
        }
        out.append(QString::number(child->role()) + QLatin1Char(':') +
                   child->text(QAccessible::Name));
        walk(child, out);
    }
}

} // namespace

QVariantMap AccessibilityProbe::node(QObject* item) {
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!node || !node->isValid()) {
        return {};
    }
    const QAccessible::State state = node->state();
    QStringList actions;
    if (QAccessibleActionInterface* act = node->actionInterface()) {
        actions = act->actionNames();
    }
    // The state flags are one-bit integer fields; the casts store them as booleans instead of
    // numbers.
    return {{QStringLiteral("role"), static_cast<int>(node->role())},
            {QStringLiteral("name"), node->text(QAccessible::Name)},
            {QStringLiteral("description"), node->text(QAccessible::Description)},
            {QStringLiteral("disabled"), bool(state.disabled)},
            {QStringLiteral("invisible"), bool(state.invisible)},
            {QStringLiteral("focusable"), bool(state.focusable)},
            {QStringLiteral("actions"), actions}};
}

QStringList AccessibilityProbe::tree(QObject* item) {
    QStringList out;
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    // This fallback walks the whole window, so the list can also hold entries from outside the
    // item.
    if (auto* quick = qobject_cast<QQuickItem*>(item); !node && quick && quick->window()) {
        // An item without accessible properties is not in the tree itself:
        // what it holds is listed under its window.
        node = QAccessible::queryAccessibleInterface(quick->window());
    }
    if (node) {
        walk(node, out);
    }
    return out;
}

bool AccessibilityProbe::press(QObject* item) {
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* act = node ? node->actionInterface() : nullptr;
    if (!act || !act->actionNames().contains(QAccessibleActionInterface::pressAction())) {
        return false;
    }
    // doAction returns nothing, so true means the press was offered and requested, not that it had
    // an effect.
    act->doAction(QAccessibleActionInterface::pressAction());
    return true;
}
