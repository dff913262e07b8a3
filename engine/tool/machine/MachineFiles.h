#pragma once

// Small readers of the machine's own files, for the rooms that set up or
// run things on the machine.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace steward::engine {

inline QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

inline bool entryExists(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline bool isSymlink(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Reads a file of the machine's configuration, following links.
inline std::optional<QByteArray> readMachineFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace steward::engine
