/*
 * Reads, replaces, appends to and removes files through POSIX calls, and provides the state lock
 * and the silencing of streams. The reads share one routine that checks the open descriptor before
 * taking its contents. They report a refusal by returning nothing, while writing, removing and
 * locking throw Failure with the system's reason. No file function takes the lock itself, so a
 * caller that reads, changes and writes back must hold a StateLock throughout.
 */
#include "state/Files.h"

#include "StewardKit/StateNames.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace steward::engine {
namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<uid_t> uidFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    // strtoul turns "-1" into a huge number, which the bound refuses. 0xFFFFFFFF is left out
    // because as a uid_t it is -1, the "no user" value. "1000x" fails on the character left at
    // `end`.
    const unsigned long uid = std::strtoul(value, &end, 10);
    if (errno != 0 || *end != '\0' || uid > 0xFFFFFFFEul) {
        return std::nullopt;
    }
    return static_cast<uid_t>(uid);
}

// Leaves closing `fd` to the caller. The checks ask the descriptor, not the path, so a file
// swapped in under the same name meanwhile is not the one read. `why` must not be null.
std::optional<QByteArray> readOpened(int fd, qint64 cap, const std::set<uid_t>& owners,
                                     QString* why) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *why = systemError(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    // A hard link can give an owner's file a second name in somebody else's folder, so the owner
    // alone doesn't show who put it there.
    if (st.st_nlink != 1) {
        *why = QStringLiteral("a file with more than one name");
        return std::nullopt;
    }
    if (!owners.count(st.st_uid)) {
        *why = QStringLiteral("owned by another user");
        return std::nullopt;
    }
    if (st.st_size > cap) {
        *why = QStringLiteral("larger than %1 bytes").arg(cap);
        return std::nullopt;
    }
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *why = systemError(errno);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, n);
        // The file may grow after fstat; the cap holds all the same.
        if (data.size() > cap) {
            *why = QStringLiteral("larger than %1 bytes").arg(cap);
            return std::nullopt;
        }
    }
    return data;
}

} // namespace

std::set<uid_t> trustedOwners() {
    std::set<uid_t> owners{0, getuid(), geteuid()};
    // Under sudo or pkexec the process runs as root, so the person who asked is known only from
    // these variables. An unset or malformed one adds nobody.
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        if (const auto uid = uidFromEnvironment(name)) {
            owners.insert(*uid);
        }
    }
    return owners;
}

std::optional<QByteArray> readUntrustedAt(int dirFd, const QByteArray& name, qint64 cap,
                                          const std::set<uid_t>& owners, QString* why) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the
    // regular-file check then refuses. O_NOFOLLOW makes a link at the last component fail with
    // ELOOP.
    const int fd = openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? QStringLiteral("a symbolic link") : systemError(errno);
        return std::nullopt;
    }
    auto data = readOpened(fd, cap, owners, why);
    close(fd);
    return data;
}

std::optional<QByteArray> readUntrusted(const QString& path, qint64 cap, QString* why) {
    return readUntrustedAt(AT_FDCWD, QFile::encodeName(path), cap, trustedOwners(), why);
}

std::optional<QByteArray> readOwn(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QString why;
    auto data = readOpened(fd, qint64(1) << 30, {getuid(), geteuid(), 0}, &why);
    close(fd);
    return data;
}

void writeAtomic(const QString& path, const QByteArray& contents, mode_t mode) {
    const QFileInfo info(path);
    // The temporary sits in the target's folder because rename can't cross filesystems. mkostemp
    // fills in the X's inside `temp`, so the same buffer later names the file for rename and
    // unlink.
    QByteArray temp = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() +
                                        QStringLiteral(".XXXXXX"));
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        throw Failure(QStringLiteral("Couldn't write %1: %2").arg(path, systemError(errno)));
    }
    const char* data = contents.constData();
    qint64 left = contents.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        data += n;
        left -= n;
    }
    // mkostemp creates the file as 0600. The wanted mode is set before the rename, so the new
    // contents never appear under the final name with another mode.
    if (!error && fchmod(fd, mode) != 0) {
        error = errno;
    }
    // A write error may surface only at close, so it has to be counted before the old file is
    // replaced.
    if (close(fd) != 0 && !error) {
        error = errno;
    }
    if (!error && rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        error = errno;
    }
    if (error) {
        unlink(temp.constData());
        throw Failure(QStringLiteral("Couldn't write %1: %2").arg(path, systemError(error)));
    }
}

void writeInPlace(const QString& path, const QByteArray& contents) {
    const int fd =
        open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw Failure(QStringLiteral("Couldn't write %1: %2").arg(path, systemError(errno)));
    }
    const char* data = contents.constData();
    qint64 left = contents.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            close(fd);
            throw Failure(QStringLiteral("Couldn't write %1: %2").arg(path, systemError(error)));
        }
        data += n;
        left -= n;
    }
    close(fd);
}

qint64 appendToFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    const int fd = open(QFile::encodeName(path).constData(),
                        O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        throw Failure(QStringLiteral("Couldn't write %1: %2").arg(path, systemError(errno)));
    }
    int error = 0;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = errno ? errno : EINVAL;
    } else if ((st.st_mode & 07777) != mode && fchmod(fd, mode) != 0) {
        error = errno;
    }
    QByteArray data = bytes;
    char last = '\n';
    // An empty file leaves `last` as the line feed it starts with, so nothing is prepended. A file
    // ending in "ab" that gets "cd\n" ends in "ab\ncd\n".
    if (!error && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
        data.prepend('\n');
    }
    const char* p = data.constData();
    qint64 left = data.size();
    while (!error && left > 0) {
        const ssize_t n = write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        p += n;
        left -= n;
    }
    // The size is taken again after the writes, so it includes the added line feed and whatever
    // other processes appended meanwhile.
    if (!error && fstat(fd, &st) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && !error) {
        error = errno;
    }
    if (error) {
        throw Failure(QStringLiteral("Couldn't write %1: %2").arg(path, systemError(error)));
    }
    return qint64(st.st_size);
}

void removeFile(const QString& path) {
    if (unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        throw Failure(QStringLiteral("Couldn't remove %1: %2").arg(path, systemError(errno)));
    }
}

// The ellipsis comes on top of `max`: with 3, "abcd" gives "abc…" while "abc" stays as it is. Line
// and paragraph separators also become "?".
QString printable(const QString& text, int max) {
    QString out;
    for (const QChar c : text) {
        if (out.size() >= max) {
            out += QStringLiteral("…");
            break;
        }
        out += (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                c.category() == QChar::Separator_Paragraph)
                   ? QLatin1Char('?')
                   : c;
    }
    return out;
}

QString withoutControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // A tab is itself a control character, so it must be tested first: "a\tb\n" becomes "a b".
        if (c == QLatin1Char('\t')) {
            out += QLatin1Char(' ');
        } else if (c.category() != QChar::Other_Control) {
            out += c;
        }
    }
    return out;
}

StateLock::StateLock(const QString& stateDir) {
    const QByteArray path =
        QFile::encodeName(stateDir + QLatin1Char('/') + stateName(statefile::kStateLock));
    fd_ = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        throw Failure(
            QStringLiteral("Couldn't open the state folder's lock: %1").arg(systemError(errno)));
    }
    // flock waits for the holder without a time limit. The lock belongs to this one open of the
    // file, so a second StateLock on the same folder within the process would wait for the first
    // forever.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            close(fd_);
            throw Failure(
                QStringLiteral("Couldn't lock the state folder: %1").arg(systemError(error)));
        }
    }
}

StateLock::~StateLock() {
    if (fd_ >= 0) {
        close(fd_); // releases the lock
    }
}

int withStreamsSilenced(std::initializer_list<int> streams, const std::function<int()>& run) {
    // Text already buffered must reach the real streams now, or it would be flushed into /dev/null
    // later.
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<std::pair<int, int>> saved;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const int stream : streams) {
        // Copies are numbered from 3 up, so none takes the place of a standard stream. A stream
        // that can't be copied or redirected stays as it is, and `run` still goes ahead.
        const int copy = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
        if (copy >= 0 && null >= 0 && ::dup2(null, stream) >= 0) {
            saved.emplace_back(stream, copy);
        } else if (copy >= 0) {
            ::close(copy);
        }
    }
    if (null >= 0) {
        ::close(null);
    }
    // The flush comes first so that what `run` left buffered still goes to /dev/null. dup2 clears
    // close-on-exec, so child programs inherit the restored streams.
    const auto restore = [&] {
        std::fflush(stdout);
        std::fflush(stderr);
        for (const auto& [stream, copy] : saved) {
            ::dup2(copy, stream);
            ::close(copy);
        }
    };
    try {
        const int status = run();
        restore();
        return status;
    } catch (...) {
        restore();
        throw;
    }
}

} // namespace steward::engine
