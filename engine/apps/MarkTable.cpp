#include "MarkTable.h"

#include "state/Files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace steward::apps {
namespace {

constexpr uint64_t kMarkMask = FAN_OPEN_EXEC_PERM | FAN_OPEN_PERM;

QString fdPath(int fd) {
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

std::optional<FileKey> keyOf(const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        return std::nullopt;
    }
    return FileKey{st.st_dev, st.st_ino};
}

// The cap counts the apps that mark something, in the order they were
// listed: an id that names no entry, or an entry that leads to nothing
// a person starts, takes no place from the apps listed after it.
class Cap {
public:
    explicit Cap(const QList<Resolved>& enforced)
        : enforced_(enforced), counted_(std::size_t(enforced.size()), false) {}

    // Whether `app` may mark a file: it marks one already, or there is room.
    bool room(int app) {
        if (counted_[std::size_t(app)]) {
            return true;
        }
        if (marking_ < kMaxBlockedApps) {
            counted_[std::size_t(app)] = true;
            ++marking_;
            return true;
        }
        if (!leftOut_.contains(enforced_[app].app.id)) {
            leftOut_.append(enforced_[app].app.id);
        }
        return false;
    }
    bool leftSomeOut() const { return !leftOut_.isEmpty(); }

private:
    const QList<Resolved>& enforced_;
    std::vector<bool> counted_;
    int marking_ = 0;
    QStringList leftOut_; // apps listed past the cap
};

// The files marked before, by their app's id.
QHash<QString, std::vector<FileKey>> heldBy(const MarkTable::Marks& marks,
                                            const QList<Resolved>& before) {
    QHash<QString, std::vector<FileKey>> held;
    for (const auto& [key, mark] : marks) {
        if (mark.app >= 0 && mark.app < before.size()) {
            held[before[mark.app].app.id].push_back(key);
        }
    }
    return held;
}

} // namespace

Rules MarkTable::Round::rules(const QList<Resolved>& enforced) const {
    Rules rules;
    for (const auto& [key, mark] : marks) {
        rules.emplace(key, Rule{enforced[mark.app].app.id, mark.script, mark.file.handle()});
    }
    return rules;
}

MarkTable::Round MarkTable::plan(const QList<Resolved>& enforced, const QList<Resolved>& before,
                                 QList<Said>& failures) {
    Round next;
    const QHash<QString, std::vector<FileKey>> heldBefore = heldBy(marks_, before);
    Cap cap(enforced);
    for (int app = 0; app < enforced.size(); ++app) {
        for (const Target& target : enforced[app].targets) {
            const FileKey key{target.dev, target.ino};
            if (next.marks.count(key)) {
                if (target.script) {
                    next.scripts.insert(target.path, app);
                }
                continue;
            }
            // A file marked before, unless its inode number now names
            // another file (the marked one gone since): its handle tells.
            if (auto old = marks_.find(key);
                old != marks_.end() &&
                (!old->second.file.hasHandle() ||
                 hasFileHandle(AT_FDCWD, QFile::encodeName(target.path).constData(), 0,
                               old->second.file.handle()))) {
                if (cap.room(app)) {
                    next.marks[key] = Mark{old->second.file, app, target.script};
                    if (target.script) {
                        next.scripts.insert(target.path, app);
                    }
                }
                continue;
            }
            // The mark goes on the very file that was looked at: a path
            // handle is checked, then marked through itself.
            // The path was resolved free of links; one planted since (in a
            // folder of the user's) is refused, so the mark can't be steered
            // onto another file.
            open_how how{};
            how.flags = O_PATH | O_CLOEXEC;
            how.resolve = RESOLVE_NO_SYMLINKS;
            const engine::Fd fd(
                int(syscall(SYS_openat2, AT_FDCWD, QFile::encodeName(target.path).constData(), &how,
                            sizeof how)));
            struct stat st {};
            // Whatever led here, nothing but a program a person starts is
            // marked: told from the very file about to be marked.
            if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || FileKey{st.st_dev, st.st_ino} != key ||
                essentialKind(target.path) ||
                !isBlockable(programKindOf(fd.get()).value_or(ProgramKind::notProgram)) ||
                !cap.room(app)) {
                continue;
            }
            if (fanotify_mark(fanotify_, FAN_MARK_ADD, kMarkMask, AT_FDCWD,
                              QFile::encodeName(fdPath(fd.get())).constData()) != 0) {
                failures.append(
                    Said{QStringLiteral("Blocked app %1 can't be blocked: its program %2 can't be "
                                        "marked (%3).")
                             .arg(enforced[app].app.id, target.path,
                                  QString::fromLocal8Bit(std::strerror(errno))),
                         true});
                continue;
            }
            if (target.script) {
                next.scripts.insert(target.path, app);
            }
            // The mark holds no descriptor: what finds the file again is kept.
            next.marks[key] = Mark{MarkedFile::of(fd.get(), target.path), app, target.script};
        }
        // A file the app led to stays refused while the app is listed and
        // the file exists, wherever it has moved: renaming a program, or the
        // entry no longer finding it, frees nothing. A file that lost its
        // last name (deleted, or an update renamed a new one over it) still
        // exists while the kernel keeps it, and is found by its handle
        // until then.
        for (const FileKey& key : heldBefore.value(enforced[app].app.id)) {
            if (next.marks.count(key)) {
                continue;
            }
            const Mark& mark = marks_.at(key);
            const engine::Fd fd(mark.file.reopen());
            if (fd.get() >= 0 && cap.room(app)) {
                next.marks[key] = Mark{mark.file, app, mark.script};
            }
        }
    }
    if (cap.leftSomeOut()) {
        failures.append(Said{QStringLiteral("Blocked apps: more apps are listed than the "
                                            "blocker marks (at most %1), so the apps listed "
                                            "last aren't blocked.")
                                 .arg(kMaxBlockedApps),
                             true});
    }
    return next;
}

void MarkTable::take(Round round, QList<Said>& failures) {
    Marks gone;
    for (auto& [key, mark] : marks_) {
        if (!round.marks.count(key)) {
            gone.emplace(key, std::move(mark));
        }
    }
    unmark(gone, round.marks, failures);
    marks_ = std::move(round.marks);
    scripts_ = std::move(round.scripts);
}

void MarkTable::unmark(const Marks& gone, const Marks& held, QList<Said>& failures) const {
    bool stuck = false;
    for (const auto& [key, mark] : gone) {
        bool deleted = false;
        const engine::Fd fd(mark.file.reopen(&deleted));
        if (fd.get() >= 0) {
            fanotify_mark(fanotify_, FAN_MARK_REMOVE, kMarkMask, AT_FDCWD,
                          QFile::encodeName(fdPath(fd.get())).constData());
        }
        // A deleted file's mark went with it.
        stuck = stuck || (fd.get() < 0 && !deleted);
    }
    if (!stuck) {
        return;
    }
    // A file that can't be reached any more (moved on a file system without
    // handles) still carries its mark: every mark comes off and what is
    // held goes back on.
    fanotify_mark(fanotify_, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
    for (const auto& [key, mark] : held) {
        const engine::Fd fd(mark.file.reopen());
        if (fd.get() < 0 || fanotify_mark(fanotify_, FAN_MARK_ADD, kMarkMask, AT_FDCWD,
                                          QFile::encodeName(fdPath(fd.get())).constData()) != 0) {
            failures.append(Said{
                QStringLiteral("Blocked apps: %1 can't be marked again.").arg(mark.file.path()),
                true});
        }
    }
}

int MarkTable::appRunBy(pid_t pid) const {
    const QByteArray exe = QStringLiteral("/proc/%1/exe").arg(pid).toLatin1();
    if (const auto key = keyOf(exe.constData())) {
        if (const auto found = marks_.find(*key);
            found != marks_.end() && (!found->second.file.hasHandle() ||
                                      hasFileHandle(AT_FDCWD, exe.constData(), AT_SYMLINK_FOLLOW,
                                                    found->second.file.handle()))) {
            return found->second.app;
        }
    }
    return -1;
}

} // namespace steward::apps
