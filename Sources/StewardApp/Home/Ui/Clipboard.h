#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The system clipboard's plain text, for a message the person copies.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Clipboard(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE void setText(const QString& text);
    Q_INVOKABLE QString text() const;
};

} // namespace steward
