#pragma once
// A multi-line editor that Tab leaves: Tab and Shift+Tab move the focus to the
// next or previous control of the chain, as everywhere else in the window,
// instead of typing a tab character into the text.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class TabLeavesEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The editor (a TextEdit or TextArea) Tab leaves.
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    using QObject::QObject;

    QQuickItem* editor() const { return editor_; }
    void setEditor(QQuickItem* editor);

signals:
    void editorChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> editor_;
};
