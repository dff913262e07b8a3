#include "Desktop/SingleInstance.h"

#include "Support/PrivateFolder.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace steward {
namespace {

constexpr int kAnswerWaitMs = 2000;
const QByteArray kShow = "show\n";

} // namespace

QString SingleInstance::defaultSocketName() {
    // The runtime folder is the user's own and goes with the session; a
    // cache folder serves where a desktop sets none. Never a shared folder
    // such as /tmp, where another user could take the name first.
    QStringList bases;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        bases << runtime;
    }
    bases << QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    for (const QString& base : bases) {
        if (const auto folder = privateFolder(base)) {
            return *folder + QStringLiteral("/app.socket");
        }
    }
    return {};
}

std::optional<QString> SingleInstance::privateFolder(const QString& base, QString* why) {
    return makePrivateFolder(base, QStringLiteral("steward"), why);
}

std::optional<uid_t> SingleInstance::peerUid(const QLocalSocket& socket) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    const auto fd = socket.socketDescriptor();
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials) {
        return std::nullopt;
    }
    return credentials.uid;
}

SingleInstance::SingleInstance(QString socketName, QObject* parent)
    : QObject(parent), name_(std::move(socketName)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::folderIsPrivate() const {
    return !name_.isEmpty() && isPrivateFolder(QFileInfo(name_).path());
}

bool SingleInstance::askRunningCopyToShow() {
    if (!folderIsPrivate()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kAnswerWaitMs)) {
        return false;
    }
    // Only a copy of this same user may tell this one to end.
    if (peerUid(socket) != ::geteuid()) {
        return false;
    }
    socket.write(kShow);
    if (!socket.waitForBytesWritten(kAnswerWaitMs)) {
        return false;
    }
    // The running copy closes the connection once it has read the request.
    socket.waitForDisconnected(kAnswerWaitMs);
    return true;
}

bool SingleInstance::listen() {
    if (!folderIsPrivate()) {
        return false;
    }
    server_ = new QLocalServer(this);
    // Only this user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (server_->listen(name_)) {
        return true;
    }
    // A socket left behind by a copy that ended without closing it: nobody
    // of this user answers on it (askRunningCopyToShow found no one), so it
    // can go.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name_);
        return server_->listen(name_);
    }
    return false;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A process of another user is not heard at all.
        if (peerUid(*socket) != ::geteuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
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
