#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace steward {

// One running app per desktop user. The first copy listens on a local socket
// in a folder only the user can enter; a later copy finds it there, asks it
// to show its window and ends, so there is never a second engine polling the
// same machine. Both ends check who is on the other side: a copy answers,
// and believes an answer, only from a process of the same user.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket, "app.socket" in the private folder "steward" of the user's
    // runtime folder, or of the user's cache folder where there is no usable
    // runtime folder; empty when no private folder can be had.
    static QString defaultSocketName();
    // `base`/steward, made 0700 when missing; nothing (and `why`) unless it
    // then is a real folder (not a link) owned by this user that nobody else
    // may enter, inside a `base` owned by this user or root that nobody else
    // may write to.
    static std::optional<QString> privateFolder(const QString& base, QString* why = nullptr);
    // The user id of the process at the other end of a connected local
    // socket; nothing when the system doesn't say.
    static std::optional<uid_t> peerUid(const QLocalSocket& socket);

    explicit SingleInstance(QString socketName = defaultSocketName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another copy of this user answered on the socket and was
    // asked to show its window: this copy should end.
    bool askRunningCopyToShow();
    // Starts answering later copies; false when the socket cannot be taken,
    // or its folder is not private.
    bool listen();

    QString socketName() const { return name_; }

signals:
    // A later copy asked for the window.
    void showRequested();

private:
    void accept();
    bool folderIsPrivate() const;

    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace steward
