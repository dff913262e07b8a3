#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/types.h>

namespace steward::engine {

// A failure the service reports on one line of standard error, with the exit
// status it ends with (1 for a refused or failed operation, 2 for a usage
// mistake).
struct Failure : std::runtime_error {
    Failure(const QString& message, int status = 1)
        : std::runtime_error(message.toStdString()), status(status) {}
    int status;
};

// A command given the wrong arguments: "usage: " and the form it takes, with
// status 2.
inline Failure usage(const QString& form) {
    return Failure(QStringLiteral("usage: ") + form, 2);
}

// Who may own a file the service reads on someone's behalf: the user who
// asked for the run and root. Files of anyone else are refused.
std::set<uid_t> trustedOwners();

// Reads a file somebody else may control, without following a symbolic link
// at its last component, refusing anything but a regular file with one link,
// owned by a trusted owner and at most `cap` bytes long. On refusal the
// reason goes to `why` and nothing is returned.
std::optional<QByteArray> readUntrusted(const QString& path, qint64 cap, QString* why);
// The same for an entry of an open folder.
std::optional<QByteArray> readUntrustedAt(int dirFd, const QByteArray& name, qint64 cap,
                                          const std::set<uid_t>& owners, QString* why);

// Reads one of the service's own files; nothing when it is missing.
std::optional<QByteArray> readOwn(const QString& path);

// Replaces a file whole: the contents go to a hidden temporary file in the
// same folder, which is then renamed over the old one, so a reader sees the
// old file or the new one, never a mixture. Throws Failure.
void writeAtomic(const QString& path, const QByteArray& contents, mode_t mode = 0644);
// Writes a file of the machine's configuration in place (truncated, then
// written): it may be a bind mount (containers mount /etc/hosts and
// /etc/resolv.conf that way), which a rename could not replace, and its
// owner and mode stay as they are. Throws Failure.
void writeInPlace(const QString& path, const QByteArray& contents);
// Adds bytes to the end of one of the service's own files (created with
// `mode` when missing) with a single O_APPEND write, so the file is never
// read back or rewritten for it and concurrent appends never overwrite one
// another. A file whose last line was cut short (a crash mid-write) gets a
// line feed first, so the new line stays whole. Returns the file's size
// afterwards. Throws Failure.
qint64 appendToFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644);
// Removes a file if it is there. Throws Failure on any other error.
void removeFile(const QString& path);

// Makes a text safe for one line of a log or a message: control characters
// become "?" and it is cut to `max` characters.
QString printable(const QString& text, int max = 200);

// Text from a request or a caller, as it may be stored or sent to the
// circle: control characters (C0, DEL and C1, escape sequences' lead bytes
// among them) are removed, a tab becomes a space.
QString withoutControls(const QString& text);

// Holds the state folder's lock, so two runs of the service never interleave
// their changes to one file.
class StateLock {
public:
    explicit StateLock(const QString& stateDir);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    int fd_ = -1;
};

// Runs `run` with the standard streams named (STDIN_FILENO, STDERR_FILENO…)
// on /dev/null, then puts them back; returns what it returns.
int withStreamsSilenced(std::initializer_list<int> streams, const std::function<int()>& run);

} // namespace steward::engine
