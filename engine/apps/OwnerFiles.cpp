#include "OwnerFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace steward::apps {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::optional<std::string> readAll(int fd, std::size_t maxBytes) {
    std::string out;
    char buffer[8192];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return out;
        }
        out.append(buffer, std::size_t(n));
        if (out.size() > maxBytes) {
            return std::nullopt;
        }
    }
}

} // namespace

std::optional<Owner> readOwnerConf(const QString& stateDir) {
    QFile file(stateDir + QStringLiteral("/owner.conf"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4096) {
        return std::nullopt;
    }
    Owner owner;
    bool haveUid = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("uid=")) {
            bool ok = false;
            const qulonglong uid = line.mid(4).toULongLong(&ok);
            haveUid = ok && uid < 0xFFFFFFFFull;
            owner.uid = uid_t(uid);
        } else if (line.startsWith("folder=")) {
            owner.folder = QString::fromUtf8(line.mid(7));
        }
    }
    if (!haveUid || !owner.folder.startsWith(QLatin1Char('/')) ||
        owner.folder.contains(QLatin1String("/../")) ||
        owner.folder.endsWith(QLatin1String("/.."))) {
        return std::nullopt;
    }
    while (owner.folder.size() > 1 && owner.folder.endsWith(QLatin1Char('/'))) {
        owner.folder.chop(1);
    }
    owner.dataHome = owner.folder.left(owner.folder.lastIndexOf(QLatin1Char('/')));
    if (const passwd* entry = getpwuid(owner.uid)) {
        owner.home = QString::fromLocal8Bit(entry->pw_dir);
    }
    return owner;
}

std::optional<std::string> readOwnerFile(const Owner& owner, std::string_view name,
                                         std::size_t maxBytes, std::string& error) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
        error = "not a plain file name";
        return std::nullopt;
    }
    const std::string path =
        QFile::encodeName(owner.folder).toStdString() + "/" + std::string(name);
    open_how how{};
    how.flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const Fd fd(int(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)));
    if (fd.get() < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    if (st.st_uid != owner.uid) {
        error = "not the installing user's own file";
        return std::nullopt;
    }
    if (std::size_t(st.st_size) > maxBytes) {
        error = "too large";
        return std::nullopt;
    }
    auto text = readAll(fd.get(), maxBytes);
    if (!text) {
        error = "unreadable or too large";
    }
    return text;
}

std::optional<QByteArray> readPlainFile(const QString& path, FileOwner owner, qint64 maxBytes,
                                        bool followLinks) {
    // A path handle first: opening it for reading could start a device or
    // wait on a pipe, so that happens only once it is known to be a file.
    const Fd handle(open(QFile::encodeName(path).constData(),
                         O_PATH | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
    if (handle.get() < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(handle.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        return std::nullopt;
    }
    if ((owner.kind == FileOwner::Kind::root && st.st_uid != 0) ||
        (owner.kind == FileOwner::Kind::user && st.st_uid != owner.uid)) {
        return std::nullopt;
    }
    const std::string reopen = "/proc/self/fd/" + std::to_string(handle.get());
    const Fd fd(open(reopen.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    const auto text = readAll(fd.get(), std::size_t(maxBytes));
    if (!text) {
        return std::nullopt;
    }
    return QByteArray(text->data(), qsizetype(text->size()));
}

} // namespace steward::apps
