/*
 * Lets a later launch hand over to the copy already running, through one local socket. A launch
 * first calls askRunningCopyToShow; only when that returns false should it call listen, because
 * listen may delete a socket name it finds taken. In the listening copy, accept reads one short
 * line per connection, hangs up, and turns a matching line into showRequested.
 */
#include "Shell/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace steward {
namespace {

constexpr int kAnswerWaitMs = 2000;
const QByteArray kShow = "show\n";

} // namespace

QString SingleInstance::defaultSocketName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime + QStringLiteral("/steward-app.socket");
    }
    return QStringLiteral("steward-app-%1").arg(::getuid());
}

SingleInstance::SingleInstance(QString socketName, QObject* parent)
    : QObject(parent), name_(std::move(socketName)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::askRunningCopyToShow() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kAnswerWaitMs)) {
        return false;
    }
    socket.write(kShow);
    if (!socket.waitForBytesWritten(kAnswerWaitMs)) {
        return false;
    }
    // The running copy closes the connection once it has read the request.
    socket.waitForDisconnected(kAnswerWaitMs);
    // The request has been written by now, so a slow hang-up still counts as success.
    return true;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    // Only this user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (server_->listen(name_)) {
        return true;
    }
    // A socket left behind by a copy that ended without closing it: nobody
    // answers on it (askRunningCopyToShow found no one), so it can go.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name_);
        return server_->listen(name_);
    }
    return false;
}

void SingleInstance::accept() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Deletion is deferred because hanging up below can emit disconnected while the read
        // handler is still using the socket.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A line can arrive in pieces, so a partial one waits for more data; past 64 bytes
            // without a line end the connection is dropped.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) {
                    socket->disconnectFromServer();
                }
                return;
            }
            const QByteArray line = socket->readLine(64);
            socket->disconnectFromServer();
            if (line == kShow) {
                emit showRequested();
            }
        });
    }
}

} // namespace steward
