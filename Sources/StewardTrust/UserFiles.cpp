/*
 * Opens and reads files whose folders another user may control, without following links on the
 * way. components splits a path, walk opens it one component at a time, fileAcceptable judges the
 * open file and readOpenFile reads it under a cap. Checks are made on open descriptors and not on
 * names, because a name can come to mean another file between a check and its use. readOwnerInfo
 * supplies the uid and folder that openUserFile then holds files against. Failures give -1 or
 * nothing, with the reason in `error`.
 */
#include "StewardTrust/UserFiles.h"

#include "StewardState/Names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <vector>

namespace steward::engine {

// Closes what was held before storing the new one, so never pass the descriptor already held.
void Fd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

namespace {

std::string systemError(int error) {
    return std::strerror(error);
}

// The components of a clean relative or absolute path; nothing for ".",
// "..", an empty component or a NUL.
std::optional<std::vector<std::string>> components(std::string_view path) {
    std::vector<std::string> parts;
    // The system calls read a name only up to a NUL, so the name opened would differ from the one
    // checked.
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t start = path.starts_with('/') ? 1 : 0;
    // Both "" and "/" give an empty list, which isn't a failure; callers have to decide whether
    // they accept it.
    if (start == path.size()) {
        return parts;
    }
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string_view part = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") {
            return std::nullopt;
        }
        parts.emplace_back(part);
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Takes over `from` and closes it on failure as well as on success. `flags` apply to the last
// component only, those before it being opened as folders; with no parts, `from` itself is
// returned.
int walk(int from, const std::vector<std::string>& parts, int flags, std::string& error) {
    Fd dir(from);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const int f =
            last ? flags | O_NOFOLLOW | O_CLOEXEC : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int next = ::openat(dir.get(), parts[i].c_str(), f);
        if (next < 0) {
            // Saved at once, because building the message could change errno.
            const int e = errno;
            error = e == ELOOP || e == ENOTDIR ? "a symbolic link (or not a folder) at \"" +
                                                     parts[i] + "\", which isn't followed"
                                               : systemError(e);
            return -1;
        }
        // The parent is closed only now that its child is open, so one folder at a time is held.
        dir.reset(next);
    }
    return dir.release();
}

} // namespace

// Leaves fd open for the caller. A file of exactly maxBytes passes; a longer one is refused after
// at most one buffer, 8192 bytes, beyond the cap.
std::optional<std::string> readOpenFile(int fd, std::size_t maxBytes, std::string& error) {
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = systemError(errno);
            return std::nullopt;
        }
        if (n == 0) {
            return data;
        }
        data.append(buffer, std::size_t(n));
        // The file may grow after it was measured; the cap holds all the same.
        if (data.size() > maxBytes) {
            error = "larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
    }
}

namespace {

// A regular file of one name owned by `uid` and at most `maxBytes` long.
bool fileAcceptable(int fd, uid_t uid, std::size_t maxBytes, std::string& error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = systemError(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    // A hard link isn't a symbolic link, so walk can't notice it; the count shows that the file
    // has another name, perhaps outside the folder.
    if (st.st_nlink != 1) {
        error = "a file with more than one name";
        return false;
    }
    if (st.st_uid != uid) {
        error = "owned by another user";
        return false;
    }
    if (std::size_t(st.st_size) > maxBytes) {
        error = "larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    return true;
}

} // namespace

// Strict on purpose of one meaning per file: a second "uid=" or "folder=" fails its have-flag test
// and ends up as an unknown line. Empty lines are skipped, and the last line may lack its line
// feed.
std::optional<OwnerInfo> parseOwnerInfo(std::string_view text, std::string& error) {
    OwnerInfo owner;
    bool haveUid = false;
    bool haveFolder = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with("uid=") && !haveUid) {
            const std::string_view digits = line.substr(4);
            unsigned long value = 0;
            // from_chars accepts neither a plus sign nor leading space, and `rest` has to reach
            // the end, so "501x" is refused. The limit leaves out 0xFFFFFFFF, which as uid_t(-1)
            // means "no user" to calls such as chown.
            const auto [rest, status] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (digits.empty() || status != std::errc() || rest != digits.data() + digits.size() ||
                value > 0xFFFFFFFEul) {
                error = "owner.conf holds a malformed uid";
                return std::nullopt;
            }
            owner.uid = uid_t(value);
            haveUid = true;
        } else if (line.starts_with("folder=") && !haveFolder) {
            owner.folder = std::string(line.substr(7));
            // components also accepts relative paths and gives an empty list for "/", so both are
            // excluded separately.
            const auto parts = components(owner.folder);
            if (!owner.folder.starts_with('/') || !parts || parts->empty() ||
                owner.folder.ends_with('/')) {
                error = "owner.conf holds a folder that isn't a clean absolute path";
                return std::nullopt;
            }
            haveFolder = true;
        } else if (!line.empty()) {
            error = "owner.conf holds an unknown line";
            return std::nullopt;
        }
    }
    if (!haveUid || !haveFolder) {
        error = "owner.conf lacks the uid or the folder";
        return std::nullopt;
    }
    return owner;
}

std::optional<OwnerInfo> readOwnerInfo(const std::string& stateDir, std::string& error) {
    // O_NOFOLLOW covers only owner.conf itself; links in stateDir are followed.
    Fd fd(::open((stateDir + "/" + std::string(statefile::kOwner)).c_str(),
                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        error = "owner.conf: " + systemError(errno);
        return std::nullopt;
    }
    struct stat st {};
    // Whoever writes this file chooses whose files are read and from where, so it has to belong to
    // the user this process runs as.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        error = "owner.conf isn't the service's own file";
        return std::nullopt;
    }
    const auto text = readOpenFile(fd.get(), 4096, error);
    if (!text) {
        return std::nullopt;
    }
    return parseOwnerInfo(*text, error);
}

// The descriptor returned is the caller's to close. For "/" it is the root folder opened for
// reading, whatever `flags` say.
int openWithoutLinks(const std::string& path, int flags, std::string& error) {
    const auto parts = components(path);
    if (!path.starts_with('/') || !parts) {
        error = "not a clean absolute path";
        return -1;
    }
    const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        error = systemError(errno);
        return -1;
    }
    if (parts->empty()) {
        return root;
    }
    return walk(root, *parts, flags, error);
}

// Compares text only and opens nothing. The added slash keeps siblings out: with folder "/home/a",
// "/home/a/b/c" gives "b/c" but "/home/ab/c" gives nothing.
std::optional<std::string> relativeInside(const std::string& folder, const std::string& path) {
    if (folder.empty() || !path.starts_with(folder + "/")) {
        return std::nullopt;
    }
    std::string rest = path.substr(folder.size() + 1);
    const auto parts = components(rest);
    if (!parts || parts->empty() || rest.starts_with('/')) {
        return std::nullopt;
    }
    return rest;
}

int openUserFile(const OwnerInfo& owner, std::string_view name, std::size_t maxBytes,
                 std::string& error) {
    const auto parts = components(name);
    if (name.starts_with('/') || !parts || parts->empty()) {
        error = "not a plain name inside the folder";
        return -1;
    }
    Fd folder(openWithoutLinks(owner.folder, O_RDONLY | O_DIRECTORY, error));
    if (folder.get() < 0) {
        return -1;
    }
    struct stat st {};
    // walk goes on from this same descriptor, so the folder whose owner was checked is the one the
    // file is opened in.
    if (::fstat(folder.get(), &st) != 0 || st.st_uid != owner.uid) {
        error = "the folder isn't the installing user's";
        return -1;
    }
    // release hands the folder to walk, which closes it. O_NONBLOCK keeps a named pipe from
    // blocking the open before fileAcceptable can refuse it.
    Fd file(walk(folder.release(), *parts, O_RDONLY | O_NONBLOCK, error));
    if (file.get() < 0 || !fileAcceptable(file.get(), owner.uid, maxBytes, error)) {
        return -1;
    }
    return file.release();
}

std::optional<std::string> readUserFile(const OwnerInfo& owner, std::string_view name,
                                        std::size_t maxBytes, std::string& error) {
    Fd file(openUserFile(owner, name, maxBytes, error));
    if (file.get() < 0) {
        return std::nullopt;
    }
    // The cap is given twice: openUserFile measures the size, and this holds the limit while
    // reading.
    return readOpenFile(file.get(), maxBytes, error);
}

std::optional<std::string> readPrivateFile(const std::string& path, uid_t uid, std::size_t maxBytes,
                                           std::string& error) {
    const std::size_t slash = path.rfind('/');
    if (!path.starts_with('/') || slash == std::string::npos || slash + 1 == path.size()) {
        error = "not an absolute path to a file";
        return std::nullopt;
    }
    // A file directly under the root, such as "/x", has its slash at 0, where the cut would leave
    // an empty folder name.
    Fd folder(openWithoutLinks(slash == 0 ? std::string("/") : path.substr(0, slash),
                               O_RDONLY | O_DIRECTORY, error));
    if (folder.get() < 0) {
        return std::nullopt;
    }
    struct stat st {};
    // 077 covers every right of group and others: 0700 passes, 0750 doesn't. Other ordinary users
    // thus can't exchange the file inside.
    if (::fstat(folder.get(), &st) != 0 || st.st_uid != uid || (st.st_mode & 077) != 0) {
        error = "its folder isn't private to the calling user";
        return std::nullopt;
    }
    const std::string name = path.substr(slash + 1);
    // The name doesn't go through components, but "." or ".." opens a folder, which fileAcceptable
    // refuses as not a regular file.
    Fd file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        error = errno == ELOOP ? std::string("a link, which isn't followed") : systemError(errno);
        return std::nullopt;
    }
    if (!fileAcceptable(file.get(), uid, maxBytes, error)) {
        return std::nullopt;
    }
    return readOpenFile(file.get(), maxBytes, error);
}

} // namespace steward::engine
