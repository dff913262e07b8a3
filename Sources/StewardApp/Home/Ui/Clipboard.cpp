/*
 * Puts plain text on the system clipboard and reads it back, through the clipboard that
 * QGuiApplication holds.
 */
#include "Home/Ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace steward {

void Clipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
}

QString Clipboard::text() const {
    return QGuiApplication::clipboard()->text();
}

} // namespace steward
