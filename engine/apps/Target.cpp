#include "Target.h"

#include "OwnerFiles.h"
#include "StewardKit/AppLaunch.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::apps {
namespace {

// Where a name without a folder is looked up: the system's own folders and
// the export folders of Flatpak and snapd, never the user's PATH, which
// the service can't know.
const QStringList kSearchPath = {QStringLiteral("/usr/local/sbin"),
                                 QStringLiteral("/usr/local/bin"),
                                 QStringLiteral("/usr/sbin"),
                                 QStringLiteral("/usr/bin"),
                                 QStringLiteral("/sbin"),
                                 QStringLiteral("/bin"),
                                 QStringLiteral("/usr/local/games"),
                                 QStringLiteral("/usr/games"),
                                 QStringLiteral("/var/lib/flatpak/exports/bin"),
                                 QStringLiteral("/snap/bin")};

} // namespace

bool containsFile(const QList<Target>& targets, const Target& target) {
    return std::any_of(targets.cbegin(), targets.cend(),
                       [&](const Target& t) { return t.dev == target.dev && t.ino == target.ino; });
}

std::optional<Target> fileAt(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    struct stat st {};
    if (real.isEmpty() || stat(QFile::encodeName(real).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return Target{st.st_dev, st.st_ino, real, false};
}

std::optional<QString> refusalOfFile(const Target& target) {
    // A link may lead to what the session needs (/usr/bin/sh to dash).
    if (const auto kind = essentialKind(target.path)) {
        return essentialReason(target.path, *kind);
    }
    // Only what a person starts is ever marked: the loader or a library
    // is opened by every program on the machine.
    const engine::Fd handle(
        open(QFile::encodeName(target.path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    const bool same = handle.get() >= 0 && fstat(handle.get(), &st) == 0 &&
                      st.st_dev == target.dev && st.st_ino == target.ino;
    const auto kind = same ? programKindOf(handle.get()) : std::nullopt;
    return programRefusal(target.path, kind.value_or(ProgramKind::notProgram));
}

const QStringList& commandFolders() {
    return kSearchPath;
}

} // namespace steward::apps
