#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace steward {

// One running app per desktop user. The first copy listens on a local socket
// of the user's own; a later copy finds it there, asks it to show its window
// and ends, so there is never a second engine polling the same machine.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket: in the user's private runtime folder when there is one,
    // else a name of the user's own in the temporary folder.
    static QString defaultSocketName();

    explicit SingleInstance(QString socketName = defaultSocketName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another copy answered on the socket and was asked to show
    // its window: this copy should end.
    bool askRunningCopyToShow();
    // Starts answering later copies; false when the socket cannot be taken.
    bool listen();

    QString socketName() const { return name_; }

signals:
    // A later copy asked for the window.
    void showRequested();

private:
    void accept();

    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace steward
