/*
 * Filters the key presses of one attached editor and turns Tab and Shift+Tab into focus moves;
 * other events pass on untouched.
 */
#include "TabLeavesEditor.h"

#include <QKeyEvent>

void TabLeavesEditor::setEditor(QQuickItem* editor) {
    if (editor_ == editor) {
        return;
    }
    if (editor_) {
        editor_->removeEventFilter(this);
    }
    editor_ = editor;
    if (editor_) {
        editor_->setActiveFocusOnTab(true);
        editor_->installEventFilter(this);
    }
    emit editorChanged();
}

bool TabLeavesEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editor_ || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    const bool forward = key->key() == Qt::Key_Tab && held == Qt::NoModifier;
    // Qt usually reports Shift+Tab as Key_Backtab, but Tab with Shift held counts too.
    const bool backward =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && held == Qt::ShiftModifier);
    if (!forward && !backward) {
        return QObject::eventFilter(watched, event);
    }
    if (QQuickItem* next = editor_->nextItemInFocusChain(forward); next && next != editor_) {
        next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    // Consumed even when no other item can take the focus, so the editor never inserts a tab.
    return true;
}
