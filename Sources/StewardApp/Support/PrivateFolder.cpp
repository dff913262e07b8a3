/*
 * Creates and checks folders that only the current user can enter. makePrivateFolder vets the
 * parent first, then creates or adopts the child, narrows its mode, and finally has
 * isPrivateFolder confirm the result on disk.
 */
#include "Support/PrivateFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace steward {

bool isPrivateFolder(const QString& path) {
    struct stat st {};
    // lstat looks at the path itself, so a link to a private folder does not pass; 077 covers
    // every group and other permission bit.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::optional<QString> makePrivateFolder(const QString& parent, const QString& name, QString* why) {
    const auto fail = [why](const QString& text) -> std::optional<QString> {
        if (why) {
            *why = text;
        }
        return std::nullopt;
    };
    if (!parent.startsWith(QLatin1Char('/')) || name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return fail(QStringLiteral("no folder to keep it in"));
    }
    struct stat st {};
    if (::stat(QFile::encodeName(parent).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return fail(parent + QStringLiteral(" is not a folder"));
    }
    // A parent with mode 1777 is refused too, because 022 tests the write bits and ignores the
    // sticky bit.
    if ((st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & 022) != 0) {
        return fail(parent + QStringLiteral(" is open to other users"));
    }
    const QString path = parent + QLatin1Char('/') + name;
    const QByteArray encoded = QFile::encodeName(path);
    // An existing entry is no error here; the checks below decide whether it can be used.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        return fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return fail(path + QStringLiteral(" is not a folder of this user's own"));
    }
    // Reached only once ownership is established, so a folder of another user is reported above
    // instead of being changed.
    if ((st.st_mode & 077) != 0 && ::chmod(encoded.constData(), 0700) != 0) {
        return fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!isPrivateFolder(path)) {
        return fail(path + QStringLiteral(" is not private"));
    }
    return path;
}

} // namespace steward
