#pragma once

#include "Answerer.h"

#include <QByteArray>
#include <QString>

// A file the enforcer marked, as it is kept for as long as the mark lasts:
// no open descriptor (a person can list as many programs as they like, and
// descriptors are few), only what finds the very file again when its mark
// is to come off or when it is asked whether the file still exists: its
// identity, the path it was found at, and the file system's own handle for
// it, which still leads to it once it has been moved or renamed, and once it
// has lost its last name, for as long as the kernel keeps it (a process
// runs it, a descriptor holds it).
namespace steward::apps {

class MarkedFile {
public:
    // The most a kept handle takes (the kernel's own bound on one).
    static constexpr int kHandleMaxBytes = 128;

    MarkedFile() = default;
    // The file behind `pathFd` (a path handle), found at `path`.
    static MarkedFile of(int pathFd, const QString& path);

    const FileKey& key() const { return key_; }
    const QString& path() const { return path_; }
    bool hasHandle() const { return !handle_.isEmpty(); }
    // The kernel's file handle, its header included; empty: none.
    const QByteArray& handle() const { return handle_; }

    // A new path handle on the very file (the caller's to close), wherever
    // it is now: at its path, else through its handle. -1 once the file is
    // gone or can't be reached; `gone` then says whether it is known to be
    // gone.
    int reopen(bool* gone = nullptr) const;

private:
    FileKey key_;
    QString path_;
    QByteArray handle_; // the kernel's file handle, its header included; empty: none
};

} // namespace steward::apps
