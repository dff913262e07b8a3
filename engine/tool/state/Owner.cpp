/*
 * Checks and stores who installed protection and where their Steward folder is, and reads that
 * record back. The checks come before the first write, so a refused call leaves the stored files
 * alone and --check can return just before the writing starts.
 */
#include "state/Owner.h"

#include "state/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::engine {

int ownerRecord(const Layout& layout, const QStringList& given) {
    QStringList args = given;
    const bool check = !args.isEmpty() && args[0] == QLatin1String("--check");
    if (check) {
        args.removeFirst();
    }
    if (args.size() < 2 || args.size() > 3) {
        throw Failure(QStringLiteral("usage: owner-record [--check] UID FOLDER [ADDITIONS]"), 2);
    }
    // The very bytes written later go through the parser first, and the ownership check below uses
    // the uid and folder it found in them.
    const QByteArray record = "uid=" + args[0].toUtf8() + "\nfolder=" + args[1].toUtf8() + '\n';
    std::string error;
    const auto owner = parseOwnerInfo(record.toStdString(), error);
    if (!owner) {
        throw Failure(QStringLiteral("The user's Steward folder must be a clean absolute path."));
    }
    std::optional<std::string> additions;
    if (args.size() == 3 && !args[2].isEmpty()) {
        additions = relativeInside(owner->folder, args[2].toStdString());
        if (!additions) {
            throw Failure(QStringLiteral("The additions file must name a file in the user's "
                                         "Steward folder (%1).")
                              .arg(args[1]));
        }
    }
    const int fd = openWithoutLinks(owner->folder, O_RDONLY | O_DIRECTORY, error);
    struct stat st {};
    // The reason is available only as text, so it is compared with the text for ENOENT. A folder
    // that doesn't exist yet is accepted.
    const bool missing = fd < 0 && error == std::strerror(ENOENT);
    const bool owned = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == owner->uid;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!missing && !owned) {
        throw Failure(QStringLiteral("The user's Steward folder (%1) must be a folder of the "
                                     "installing user's own, reached without a link.")
                          .arg(args[1]));
    }
    if (check) {
        return 0;
    }
    writeAtomic(layout.file(statefile::kOwner), record, 0644);
    if (args.size() == 3 && !args[2].isEmpty()) {
        writeAtomic(layout.file(statefile::kAdditionsPath), args[2].toUtf8() + '\n', 0600);
    } else {
        // Without an additions argument, or with an empty one, a path stored earlier is removed so
        // that it doesn't outlive the record it came with.
        removeFile(layout.file(statefile::kAdditionsPath));
    }
    return 0;
}

// `why` may be null when the caller needs no reason, and is left untouched when a record is found.
std::optional<OwnerInfo> installingOwner(const Layout& layout, QString* why) {
    std::string error;
    const auto owner = readOwnerInfo(layout.stateDir.toStdString(), error);
    if (!owner && why) {
        *why = QString::fromStdString(error);
    }
    return owner;
}

} // namespace steward::engine
