/*
 * Unpacks a release archive through libarchive, checking each entry's name and type before writing
 * it. unpack() splits the name with insideParts(), tests links with linkStaysInside(), makes the
 * folders on the way with ensureFolder() and streams file data through writeFile(). One Budget,
 * set from the archive's size, is shared by the file entries and shrinks as they are written. The
 * steps that write return a text on failure and nothing on success, and the first failure ends the
 * run.
 */
#include "Update/ReleaseArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::ReleaseArchive {
namespace {

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// The parts of a relative name with "." dropped; nothing when the name is
// absolute, empty or walks up with "..".
std::optional<QStringList> insideParts(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            return std::nullopt;
        }
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    // A name made only of "." parts, such as "./", ends up here and is refused.
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts;
}

// A symbolic link at `entryParts` stays inside the top folder holding it
// (the install folder, "share/esc -> ../.." leaves it) when its target is
// relative, climbs ("..") only at its start and no higher than that folder.
// Climbing after a named part is refused: that part may itself be a link,
// and ".." then leaves from wherever it points.
bool linkStaysInside(const QStringList& entryParts, const QString& target) {
    if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) {
        return false;
    }
    // For "app/bin/tool" there are 3 parts, so room is 1: "../lib/x" brings it to 0 and stays in
    // "app", while "../../x" brings it to -1 and is refused. A link at the top starts at -1, so it
    // cannot climb at all.
    qsizetype room = entryParts.size() - 2; // folders between the top one and the link
    bool descended = false;
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (descended || --room < 0) {
                return false;
            }
        } else if (part != QLatin1String(".")) {
            descended = true;
        }
    }
    return true;
}

QString readError(struct archive* a) {
    const char* text = archive_error_string(a);
    return QStringLiteral("the update archive cannot be read: ") +
           (text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error"));
}

QString fileError(const QByteArray& path) {
    return QString::fromLocal8Bit(path) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

// Makes `path` a real folder (not a link), creating it when missing.
std::optional<QString> ensureFolder(const QByteArray& path, mode_t mode) {
    struct stat st {};
    // lstat() looks at the link itself; stat() would follow it and take a link to a folder for a
    // folder.
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            return QStringLiteral("the update archive writes through a link or file: ") +
                   QString::fromLocal8Bit(path);
        }
        return std::nullopt;
    }
    // errno still comes from lstat() here. mkdir() makes one level only, so the caller must go
    // from the top down.
    if (errno != ENOENT || ::mkdir(path.constData(), mode) != 0) {
        return fileError(path);
    }
    return std::nullopt;
}

// What may still be unpacked, in bytes; each file takes its size, holes
// included, so a sparse entry counts as what it would fill.
struct Budget {
    qint64 left;
    qint64 limit;
};

QString tooLarge(const Budget& budget) {
    return QStringLiteral("the update archive unpacks to more than %1 bytes").arg(budget.limit);
}

// Writes the current entry's data to a new file. O_EXCL makes an existing name a failure, so a
// repeated file entry ends the unpacking instead of overwriting. The file starts as 0600 and gets
// its real mode last through fchmod(), which the umask does not alter.
std::optional<QString> writeFile(struct archive* reader, const QByteArray& path, mode_t mode,
                                 Budget& budget) {
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fileError(path);
    }
    std::optional<QString> failure;
    qint64 extent = 0; // the file's size so far
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r != ARCHIVE_OK) {
            failure = readError(reader);
            break;
        }
        const qint64 end = qint64(offset) + qint64(size);
        // The budget pays for how far the file reaches, not for the bytes in a block. With 100
        // left, a first block of 10 bytes at offset 80 takes 90; a later one ending at 70 takes
        // nothing, and one ending at 101 is refused.
        if (offset < 0 || end > extent + budget.left) {
            failure = tooLarge(budget);
            break;
        }
        if (end > extent) {
            budget.left -= end - extent;
            extent = end;
        }
        const char* bytes = static_cast<const char*>(block);
        while (size > 0) {
            // Writing at the block's own offset leaves the gaps between blocks as holes.
            const ssize_t n = ::pwrite(fd, bytes, size, offset);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                failure = fileError(path);
                break;
            }
            bytes += n;
            size -= static_cast<size_t>(n);
            offset += n;
        }
        if (failure) {
            break;
        }
    }
    if (!failure && ::fchmod(fd, mode) != 0) {
        failure = fileError(path);
    }
    // close() can report a late write error, so its result counts, but it does not replace an
    // earlier reason.
    if (::close(fd) != 0 && !failure) {
        failure = fileError(path);
    }
    return failure;
}

} // namespace

// Comparing by division keeps the product from overflowing. The cap applies from 2 GiB / 16 = 128
// MiB on; a 10 MiB archive may unpack to 160 MiB.
qint64 unpackedLimit(qint64 archiveBytes) {
    if (archiveBytes <= 0) {
        return 0;
    }
    return archiveBytes >= kMaxUnpackedBytes / kExpansion ? kMaxUnpackedBytes
                                                          : archiveBytes * kExpansion;
}

std::optional<QString> unpack(const QString& archivePath, const QString& destination) {
    Reader reader(archive_read_new(), &archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(),
                                   64 * 1024) != ARCHIVE_OK) {
        return readError(reader.get());
    }
    // This folder must exist already, since the loop makes only folders below it.
    const QString top = QDir(destination).absolutePath();
    Budget budget{0, 0};
    budget.limit = budget.left = unpackedLimit(QFileInfo(archivePath).size());

    for (;;) {
        struct archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF) {
            break;
        }
        if (rc != ARCHIVE_OK) {
            return readError(reader.get());
        }
        const char* rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        const auto parts = insideParts(name);
        if (!parts) {
            return QStringLiteral("the update archive names a path outside its folder: ") + name;
        }
        // A hard link can carry the type of a regular file, so the type test below would not catch
        // it.
        if (archive_entry_hardlink(entry)) {
            return QStringLiteral("the update archive holds a hard link: ") + name;
        }
        const mode_t type = archive_entry_filetype(entry);
        const mode_t mode = archive_entry_perm(entry) & 0777;
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !linkStaysInside(*parts, QString::fromUtf8(target))) {
                return QStringLiteral("the update archive holds a link pointing outside it: ") +
                       name;
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return QStringLiteral("the update archive holds a special file: ") + name;
        }
        // Every folder on the way must be a real folder: nothing is ever
        // written through a link, even one pointing inside.
        QString path = top;
        for (qsizetype i = 0; i + 1 < parts->size(); ++i) {
            path += QLatin1Char('/') + parts->at(i);
            if (auto failure = ensureFolder(QFile::encodeName(path), 0755)) {
                return failure;
            }
        }
        path += QLatin1Char('/') + parts->last();
        const QByteArray target = QFile::encodeName(path);
        std::optional<QString> failure;
        if (type == AE_IFDIR) {
            // The owner's bits are forced on, or a read-only folder could block later entries
            // inside it. The chmod() also sets the mode of a folder already made as 0755 for an
            // earlier entry.
            failure = ensureFolder(target, mode | 0700);
            if (!failure && ::chmod(target.constData(), mode | 0700) != 0) {
                failure = fileError(target);
            }
        } else if (type == AE_IFLNK) {
            if (::symlink(archive_entry_symlink(entry), target.constData()) != 0) {
                failure = fileError(target);
            }
        } else if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > budget.left) {
            failure = tooLarge(budget);
        } else {
            failure = writeFile(reader.get(), target, mode, budget);
        }
        if (failure) {
            return failure;
        }
    }
    return std::nullopt;
}

} // namespace steward::ReleaseArchive
