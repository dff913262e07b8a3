/*
 * Opens without following a symbolic link at the path's end, checks type and size on the open
 * descriptor so they describe the file being read, and fails if the single read comes up short.
 */
#include "PemFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::blockpage {

bool readPemFile(const std::string& path, std::string& text) {
    constexpr std::size_t kMaxPem = 64 * 1024;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= kMaxPem;
    if (ok) {
        text.resize(std::size_t(st.st_size));
        ok = ::read(fd, text.data(), text.size()) == st.st_size;
    }
    close(fd);
    return ok;
}

} // namespace steward::blockpage
