#pragma once

// Files of the person who installed protection, read by root as data and
// nothing more. The install records that person ("owner.conf" in the state
// folder: their uid and their Steward folder); a file is read only from that
// folder, reached without following any link, owned by that uid, a regular
// file of one name and no larger than asked. Plain C++ and the C library, so
// the administrator helper uses the same checks without Qt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace steward::engine {

// An open file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(-1); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd);

private:
    int fd_;
};

// What is left to read of `fd`, refused once it passes `maxBytes` (a file
// may grow after it was measured).
std::optional<std::string> readOpenFile(int fd, std::size_t maxBytes, std::string& error);

struct OwnerInfo {
    uid_t uid = 0;
    std::string folder; // absolute, without a trailing slash
};

// "owner.conf": "uid=<decimal>" and "folder=<absolute path>" lines.
std::optional<OwnerInfo> parseOwnerInfo(std::string_view text, std::string& error);
// Reads "owner.conf" of the state folder; nothing (and why) when it is
// missing or malformed.
std::optional<OwnerInfo> readOwnerInfo(const std::string& stateDir, std::string& error);

// Opens an absolute path one component at a time, following no symbolic
// link anywhere in it ("." and ".." are refused too). `flags` are the last
// component's (O_NOFOLLOW and O_CLOEXEC are added). Returns the descriptor,
// or -1 with the reason in `error`.
int openWithoutLinks(const std::string& path, int flags, std::string& error);

// `name` (a plain relative path inside the owner's folder) opened for
// reading with every check above; -1 with the reason in `error` otherwise.
// What is known of the file is what this descriptor shows.
int openUserFile(const OwnerInfo& owner, std::string_view name, std::size_t maxBytes,
                 std::string& error);

// `name` (a plain relative path inside the owner's folder) read whole.
std::optional<std::string> readUserFile(const OwnerInfo& owner, std::string_view name,
                                        std::size_t maxBytes, std::string& error);

// Whether `path` lies inside `folder` (both absolute and clean); gives the
// part below the folder.
std::optional<std::string> relativeInside(const std::string& folder, const std::string& path);

// A short-lived secret a caller hands over by path (a password, a token):
// a regular file of one name owned by `uid`, in a folder of that uid that
// nobody else may enter, reached without following a link.
std::optional<std::string> readPrivateFile(const std::string& path, uid_t uid, std::size_t maxBytes,
                                           std::string& error);

} // namespace steward::engine
