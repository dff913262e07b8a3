#include "OwnerFiles.h"

#include <QFile>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

namespace steward::apps {

Owner ownerFrom(const engine::OwnerInfo& record) {
    Owner owner;
    owner.uid = record.uid;
    owner.folder = QFile::decodeName(QByteArray::fromStdString(record.folder));
    owner.dataHome = owner.folder.left(owner.folder.lastIndexOf(QLatin1Char('/')));
    if (const passwd* entry = getpwuid(owner.uid)) {
        owner.home = QString::fromLocal8Bit(entry->pw_dir);
    }
    return owner;
}

engine::OwnerInfo Owner::record() const {
    return {uid, QFile::encodeName(folder).toStdString()};
}

std::optional<QByteArray> readPlainFile(const QString& path, FileOwner owner, qint64 maxBytes,
                                        bool followLinks) {
    // A path handle first: opening it for reading could start a device or
    // wait on a pipe, so that happens only once it is known to be a file.
    const engine::Fd handle(open(QFile::encodeName(path).constData(),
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
    const engine::Fd fd(open(reopen.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    std::string error;
    const auto text = engine::readOpenFile(fd.get(), std::size_t(maxBytes), error);
    if (!text) {
        return std::nullopt;
    }
    return QByteArray(text->data(), qsizetype(text->size()));
}

std::optional<ProgramKind> programKindOf(int pathFd) {
    struct stat st {};
    if (fstat(pathFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    const std::string reopen = "/proc/self/fd/" + std::to_string(pathFd);
    const engine::Fd fd(open(reopen.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    return classifyProgramFd(fd.get());
}

} // namespace steward::apps
