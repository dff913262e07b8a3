#include "MarkedFile.h"

#include "StewardTrust/UserFiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::apps {
namespace {

bool isFile(int fd, const FileKey& key) {
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == key.dev &&
           st.st_ino == key.ino;
}

} // namespace

MarkedFile MarkedFile::of(int pathFd, const QString& path) {
    MarkedFile file;
    struct stat st {};
    if (fstat(pathFd, &st) == 0) {
        file.key_ = FileKey{st.st_dev, st.st_ino};
    }
    file.path_ = path;
    alignas(file_handle) char buffer[sizeof(file_handle) + kHandleMaxBytes];
    auto* handle = reinterpret_cast<file_handle*>(buffer);
    handle->handle_bytes = kHandleMaxBytes;
    int mountId = 0;
    // A file system without handles (some don't give them) keeps the path
    // alone: the file is then found again only where it was.
    if (name_to_handle_at(pathFd, "", handle, &mountId, AT_EMPTY_PATH) == 0) {
        file.handle_ = QByteArray(buffer, qsizetype(sizeof(file_handle) + handle->handle_bytes));
    }
    return file;
}

int MarkedFile::reopen(bool* gone) const {
    if (gone != nullptr) {
        *gone = false;
    }
    const QByteArray path = QFile::encodeName(path_);
    // At its path, unless its inode number now names another file there.
    if (const int fd = open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        isFile(fd, key_) && (handle_.isEmpty() || hasFileHandle(fd, "", AT_EMPTY_PATH, handle_))) {
        return fd;
    } else if (fd >= 0) {
        close(fd);
    }
    if (handle_.isEmpty()) {
        return -1;
    }
    // A handle is read against any folder of the same file system: the
    // nearest folder above the path that is still there, opened for reading
    // (the kernel takes no path handle for it).
    QByteArray folder = path;
    while (folder.size() > 1) {
        folder.truncate(std::max<qsizetype>(folder.lastIndexOf('/'), 1));
        const engine::Fd mount(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (mount.get() < 0 || fstat(mount.get(), &st) != 0 || st.st_dev != key_.dev) {
            continue;
        }
        alignas(file_handle) char buffer[sizeof(file_handle) + kHandleMaxBytes];
        std::memcpy(buffer, handle_.constData(), std::size_t(handle_.size()));
        const int fd = open_by_handle_at(mount.get(), reinterpret_cast<file_handle*>(buffer),
                                         O_PATH | O_CLOEXEC);
        if (fd < 0 && gone != nullptr) {
            *gone = errno == ESTALE;
        }
        if (isFile(fd, key_)) {
            return fd;
        }
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return -1;
}

} // namespace steward::apps
