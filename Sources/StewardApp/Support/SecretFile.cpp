/*
 * Writes a secret to a new file with a random name and ties its removal to the object returned.
 * create() picks the folder, makes the file and fills it; a failure returns nothing, with the
 * reason in `error` when one is given. Until the SecretFile object exists, create() itself must
 * remove a folder it made; after that the destructor does. A move hands over both paths and leaves
 * the source empty, so one object at a time owns the file.
 */
#include "Support/SecretFile.h"

#include "Support/PrivateFolder.h"

#include <QDir>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward {
namespace {

QString randomName() {
    unsigned char bytes[12];
    // RAND_bytes() returns 1 only on success; the empty name tells create() to stop.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return {};
    }
    return QStringLiteral("steward-%1.secret")
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<char*>(bytes), sizeof bytes).toHex()));
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        // write() may take fewer bytes than offered, so the loop goes on from `done`: of 100
        // bytes, a first write of 60 leaves 40 to offer next.
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

std::optional<SecretFile> SecretFile::create(const QByteArray& contents, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };

    QString folder;
    // Stays empty when the runtime folder is used, so no cleanup tries to remove that folder.
    QString owned;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(QString::fromLocal8Bit(runtime))) {
        folder = QString::fromLocal8Bit(runtime);
    } else {
        // tempPath() is empty when TMPDIR names a folder that does not exist;
        // the private folder must then not be made at the top of the tree.
        const QString base = QDir::tempPath();
        if (base.isEmpty()) {
            return fail(QStringLiteral("Could not create a private folder: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(ENOENT))));
        }
        QByteArray templ = QFile::encodeName(base) + "/steward-XXXXXX";
        // mkdtemp() replaces the six X's in place, so `templ` then holds the real name.
        if (!mkdtemp(templ.data())) {
            return fail(QStringLiteral("Could not create a private folder: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        folder = owned = QFile::decodeName(templ);
    }

    const QString name = randomName();
    if (name.isEmpty()) {
        if (!owned.isEmpty()) {
            ::rmdir(QFile::encodeName(owned).constData());
        }
        return fail(QStringLiteral("The system's random source failed."));
    }
    const QString path = folder + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(path);
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Taken before rmdir(), which may overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (!owned.isEmpty()) {
            ::rmdir(QFile::encodeName(owned).constData());
        }
        return fail(QStringLiteral("Could not create a private file: %1").arg(why));
    }
    SecretFile file(path, owned); // from here on the destructor cleans up
    const bool ok = writeAll(fd, contents);
    ::close(fd);
    if (!ok) {
        return fail(QStringLiteral("Could not write a private file."));
    }
    return file;
}

SecretFile::SecretFile(QString path, QString ownedFolder)
    : path_(std::move(path)), ownedFolder_(std::move(ownedFolder)) {}

SecretFile::SecretFile(SecretFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), ownedFolder_(std::exchange(other.ownedFolder_, {})) {}

SecretFile& SecretFile::operator=(SecretFile&& other) noexcept {
    // Without this test a self-move would delete the file it should keep.
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
        ownedFolder_ = std::exchange(other.ownedFolder_, {});
    }
    return *this;
}

SecretFile::~SecretFile() {
    remove();
}

// The file goes first because rmdir() takes only an empty folder. Clearing the paths makes a
// second call do nothing.
void SecretFile::remove() {
    if (!path_.isEmpty()) {
        ::unlink(QFile::encodeName(path_).constData());
        path_.clear();
    }
    if (!ownedFolder_.isEmpty()) {
        ::rmdir(QFile::encodeName(ownedFolder_).constData());
        ownedFolder_.clear();
    }
}

} // namespace steward
