/*
 * Decides by two separate routes whether an engine folder may be installed from. checkSignedEngine
 * goes by signature: it verifies the manifest's raw bytes before parsing them, then hashes each
 * listed file and, given a staging folder, copies the bytes it hashed. installedEngineFolder goes
 * by place and ownership: the path has to be one of the known ones, and the tree under it has to
 * be closed to writers other than root. Nothing is kept between calls; descriptors live in
 * OwnedFd, and a refusal comes back as a text.
 */
#include "StewardTrust/EngineTrust.h"

#include "StewardState/EngineVersion.h"
#include "StewardTrust/ReleaseSignature.h"
#include "StewardTrust/UserFiles.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace steward::engine {
namespace {

constexpr std::size_t kManifestCap = 256 * 1024;
// Holds for each file by itself, not for the sum of them.
constexpr std::size_t kFileCap = 256 * 1024 * 1024;
// The top folder counts as depth 0, so folders eight levels below it are still read and a ninth
// level is refused.
constexpr int kTreeDepth = 8;

// The descriptor sits on the heap so that a unique_ptr can own it. The pointer is set even for a
// failed open, which is why callers test *fd for a negative value and not the pointer.
struct FdCloser {
    void operator()(int* fd) const {
        if (*fd >= 0) {
            ::close(*fd);
        }
        delete fd;
    }
};
using OwnedFd = std::unique_ptr<int, FdCloser>;
OwnedFd own(int fd) {
    return OwnedFd(new int(fd));
}

// Judges owner and mode bits alone: root's 0755 passes, root's 0775 fails on the group's write
// bit.
bool rootOnly(const struct stat& st) {
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Declared early because treeBelow needs it, while its body relies on rootOwnedPath, which comes
// further down.
bool rootOwnedTarget(const std::string& link, std::string& error);

// Checks all that lies below an open folder, calling itself for each subfolder; the folder itself
// is the caller's to check. dirFd stays the caller's to close. `shown` is the folder's path, used
// in messages and to resolve links. Pass `error` in empty, since the general messages are filled
// in only when a deeper call left none.
bool treeBelow(int dirFd, const std::string& shown, int depth, std::string& error) {
    if (depth > kTreeDepth) {
        error = shown + " is nested too deeply";
        return false;
    }
    // fdopendir takes over the descriptor it gets and closedir closes it, so it is given a
    // duplicate; dirFd is still needed for fstatat and openat.
    DIR* dir = ::fdopendir(::dup(dirFd));
    if (!dir) {
        error = shown + ": " + std::strerror(errno);
        return false;
    }
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> closer(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        // Looks at the entry itself, so a link is seen as a link and not as what it leads to.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            error = shown + "/" + name + ": " + std::strerror(errno);
            return false;
        }
        // Links come before the rootOnly test because a link's own mode usually reads 0777 and
        // would fail it. They are never descended into: the target has to be a regular file.
        if (S_ISLNK(st.st_mode)) {
            // A link of root's, in a folder only root may change, to a file
            // of root's alone (a package keeps the engine's programs in
            // libexec and links them here).
            if (st.st_uid != 0 || !rootOwnedTarget(shown + "/" + name, error)) {
                if (error.empty()) {
                    error = shown + "/" + name + " could be changed by someone other than root";
                }
                return false;
            }
            continue;
        }
        if (!rootOnly(st)) {
            error = shown + "/" + name + " could be changed by someone other than root";
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            // Opened relative to the parent's descriptor and without following links, so a folder
            // exchanged for a link after the fstatat makes the open fail.
            auto sub =
                own(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (*sub < 0 || !treeBelow(*sub, shown + "/" + name, depth + 1, error)) {
                // An empty error here means that the open failed, as treeBelow sets a reason
                // whenever it refuses; errno is then still the open's.
                if (error.empty()) {
                    error = shown + "/" + name + ": " + std::strerror(errno);
                }
                return false;
            }
        }
    }
    return true;
}

// A base64 text as the signature file and the build's key hold it: one line,
// its line break at the end allowed.
std::string_view oneLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// One manifest line after its checks: sha256 is 64 lowercase hex digits, mode has no bits outside
// 0755, and path has passed plainRelative.
struct Entry {
    std::string sha256;
    mode_t mode;
    std::string path;
};

// Capital digits are refused because checkFile compares the digest as text with the lowercase
// output of hex().
bool hexDigest(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Keeps a manifest's paths inside the folder they are opened from. No component may be empty or
// begin with a dot, which rules out ".." and hidden files alike: "lib/a.so" passes, while "/a",
// "lib/", "lib//a" and "../a" don't. The narrow character set also excludes spaces, which separate
// the manifest's fields.
bool plainRelative(std::string_view path) {
    if (path.empty() || path.size() > 200 || path.starts_with('/') || path.ends_with('/')) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string_view part = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == ".." || part.starts_with('.')) {
            return false;
        }
        for (char c : part) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
            if (!ok) {
                return false;
            }
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

// Known only so that such a manifest gets its own message; parseManifest accepts kHeader alone.
constexpr std::string_view kFirstKind = "steward-engine-manifest 1\n";
constexpr std::string_view kHeader = "steward-engine-manifest 2\n";
constexpr std::string_view kVersionWord = "version ";
constexpr const char* kVersionFile = "VERSION";
// Fifteen digits stay below 10^15, so wholeNumber can't overflow a long long. checkFile also sizes
// its kept bytes by this.
constexpr std::size_t kVersionDigits = 15;

// A whole number of at most kVersionDigits digits, with no sign or space.
std::optional<long long> wholeNumber(std::string_view text) {
    if (text.empty() || text.size() > kVersionDigits) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// VERSION's text as the installer reads it (StewardState/EngineVersion.h).
std::optional<long long> versionText(std::string_view text) {
    return statefile::parseEngineVersion(text);
}

struct Manifest {
    long long version = 0;
    std::vector<Entry> entries;
};

// Takes the manifest whole or not at all: one bad line discards everything. It doesn't look at the
// signature, so call it only on text whose signature holds.
std::optional<Manifest> parseManifest(std::string_view text) {
    if (!text.starts_with(kHeader) || !text.ends_with('\n')) {
        return std::nullopt;
    }
    text.remove_prefix(kHeader.size());
    // With nothing after the header this finds no line break, but the version line is then empty
    // and is refused before lineEnd is used as a position.
    const std::size_t lineEnd = text.find('\n');
    const std::string_view versionLine = text.substr(0, lineEnd);
    if (!versionLine.starts_with(kVersionWord)) {
        return std::nullopt;
    }
    const auto version = wholeNumber(versionLine.substr(kVersionWord.size()));
    if (!version) {
        return std::nullopt;
    }
    text.remove_prefix(lineEnd + 1);
    std::vector<Entry> entries;
    while (!text.empty()) {
        // Always finds a line break: the text was required to end in one, and whole lines are
        // taken off the front.
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // "<64 hex> <3 or 4 octal digits> <path>"
        const std::size_t first = line.find(' ');
        // A line without a first space gives npos here too, so the one test below covers both
        // missing separators.
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view digest = line.substr(0, first);
        const std::string_view mode = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (!hexDigest(digest) || mode.size() < 3 || mode.size() > 4 || !plainRelative(path)) {
            return std::nullopt;
        }
        // Read as octal: "755" goes 7, 61, 493, which is 0755. A mode such as "775" leaves bit 020
        // outside the mask below and is refused.
        mode_t value = 0;
        for (char c : mode) {
            if (c < '0' || c > '7') {
                return std::nullopt;
            }
            value = value * 8 + mode_t(c - '0');
        }
        if ((value & ~mode_t(0755)) != 0) {
            return std::nullopt; // no set-id bits, nothing writable by others
        }
        // A path listed twice could carry two digests, and its second staging copy would fail on
        // O_EXCL. The plain scan stays affordable because kManifestCap leaves room for fewer than
        // 3,700 lines of at least 71 bytes.
        for (const Entry& seen : entries) {
            if (seen.path == path) {
                return std::nullopt;
            }
        }
        entries.push_back(Entry{std::string(digest), value, std::string(path)});
    }
    return Manifest{*version, std::move(entries)};
}

// Reads a small regular file directly inside dirFd. Every failure gives nothing, while an empty
// file gives an empty string. O_NONBLOCK keeps the open from waiting on a named pipe before fstat
// can refuse it.
std::optional<std::string> readAt(int dirFd, const char* name, std::size_t cap) {
    auto fd = own(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (*fd < 0 || ::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        std::size_t(st.st_size) > cap) {
        return std::nullopt;
    }
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(*fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The cap is tested again on the bytes read, since the file can grow after fstat measured
        // it.
        if (n < 0 || data.size() + std::size_t(n) > cap) {
            return std::nullopt;
        }
        if (n == 0) {
            return data;
        }
        data.append(buffer, std::size_t(n));
    }
}

// High half of each byte first: 0xAF becomes "af".
std::string hex(const unsigned char* bytes, unsigned int size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Opens `path` below `dirFd` without following links, making the folders
// on the way when `create` (for the staging copy).
int openBelow(int dirFd, const std::string& path, bool create, mode_t mode) {
    // The loop closes each folder as it moves down, so it starts from a duplicate and leaves the
    // caller's descriptor open.
    auto dir = own(::dup(dirFd));
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
        if (end == std::string::npos) {
            // O_EXCL makes the staging copy a new file; one that already exists fails the call.
            // The descriptor returned is the caller's to close.
            return create ? ::openat(*dir, part.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)
                          : ::openat(*dir, part.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        // An existing folder is expected, as an earlier entry may have made it. If the name is
        // something else, the O_DIRECTORY and O_NOFOLLOW open below refuses it.
        if (create && ::mkdirat(*dir, part.c_str(), 0755) != 0 && errno != EEXIST) {
            return -1;
        }
        auto next =
            own(::openat(*dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (*next < 0) {
            return -1;
        }
        dir = std::move(next);
        start = end + 1;
    }
}

// With `kept`, the file's first bytes (up to its capacity) are kept there.
std::optional<std::string> checkFile(int engineFd, int stageFd, const Entry& entry,
                                     std::string* kept = nullptr) {
    const std::string refused = "The engine folder's " + entry.path + " ";
    auto in = own(openBelow(engineFd, entry.path, false, 0));
    struct stat st {};
    if (*in < 0 || ::fstat(*in, &st) != 0 || !S_ISREG(st.st_mode)) {
        return refused + "is missing or isn't a plain file.";
    }
    // Stays -1 when there is no staging folder; the file is then hashed without being copied.
    OwnedFd out = own(-1);
    if (stageFd >= 0) {
        out = own(openBelow(stageFd, entry.path, true, entry.mode));
        // The mode given to openat is cut by the umask, so under 077 a 0755 program would end up
        // 0700; fchmod sets the signed mode exactly.
        if (*out < 0 || ::fchmod(*out, entry.mode) != 0) {
            return "Couldn't copy the engine to check it: " + std::string(std::strerror(errno)) +
                   ".";
        }
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        return std::string("Couldn't check the engine's files.");
    }
    std::size_t total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(*in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return refused + "couldn't be read.";
        }
        if (n == 0) {
            break;
        }
        // Counts what was really read rather than trusting st_size, so a file that grows meanwhile
        // is stopped as well.
        total += std::size_t(n);
        if (total > kFileCap) {
            return refused + "is too large.";
        }
        // The digest and the copy are fed from the same buffer, so a change to the source between
        // two reads can't make them differ.
        EVP_DigestUpdate(ctx.get(), buffer, std::size_t(n));
        // At most 23 bytes are kept (15 + 8), across as many reads as it takes: after a first read
        // of 10, up to 13 more are added.
        if (kept && kept->size() < kVersionDigits + 8) {
            kept->append(buffer, std::min(std::size_t(n), kVersionDigits + 8 - kept->size()));
        }
        // write may take only part of the buffer, so the loop goes on from where it stopped; an
        // interrupted call counts as 0 bytes and is tried again.
        for (ssize_t done = 0; *out >= 0 && done < n;) {
            const ssize_t w = ::write(*out, buffer + done, std::size_t(n - done));
            if (w < 0 && errno != EINTR) {
                return "Couldn't copy the engine to check it: " +
                       std::string(std::strerror(errno)) + ".";
            }
            done += w < 0 ? 0 : w;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &size);
    // The digest is known only at the end, so a file refused here has already been written to the
    // staging folder in full.
    if (hex(digest, size) != entry.sha256) {
        return refused + "was changed after the engine was signed.";
    }
    return std::nullopt;
}

} // namespace

// Write access to a parent folder is enough to rename a child away and put another in its place,
// so the file's own mode proves little by itself.
bool rootOwnedPath(const std::string& path, std::string& error) {
    if (!path.starts_with('/')) {
        error = path + " isn't an absolute path";
        return false;
    }
    // Every folder above, from "/" down, and the path itself.
    std::string prefix;
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = path.find('/', start);
        prefix = end == std::string::npos ? path : path.substr(0, end);
        if (prefix.empty()) {
            prefix = "/";
        }
        struct stat st {};
        // lstat sees a link as a link, so one is refused even when root owns it. A prefix that
        // doesn't exist gets the same message.
        if (::lstat(prefix.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || !rootOnly(st)) {
            error = prefix + " could be changed by someone other than root";
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

namespace {

// Where `link` leads, every folder on the way and the file itself, is
// root's alone, and it is a regular file.
bool rootOwnedTarget(const std::string& link, std::string& error) {
    // realpath resolves every link on the way, which matters because rootOwnedPath refuses any
    // link it meets. Its result is malloc's, hence std::free.
    std::unique_ptr<char, decltype(&std::free)> target(::realpath(link.c_str(), nullptr),
                                                       &std::free);
    struct stat st {};
    if (!target || ::stat(target.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = link + " leads to no file";
        return false;
    }
    // The reason from rootOwnedPath is replaced so that the message names the link inside the
    // engine folder.
    if (!rootOwnedPath(target.get(), error)) {
        error = link + " leads to a file someone other than root could change";
        return false;
    }
    return true;
}

} // namespace

// Checks the path first and what lies below it second. openWithoutLinks also refuses a path with
// "..", "." or an empty component.
bool rootOwnedTree(const std::string& path, std::string& error) {
    if (!rootOwnedPath(path, error)) {
        return false;
    }
    std::string why;
    auto dir = own(openWithoutLinks(path, O_RDONLY | O_DIRECTORY, why));
    if (*dir < 0) {
        error = path + ": " + why;
        return false;
    }
    return treeBelow(*dir, path, 0, error);
}

std::optional<std::string> checkSignedEngine(const std::string& engineDir,
                                             const std::string& publicKeyBase64,
                                             const std::string* stageDir, long long* version) {
    // Line breaks at the end are taken off here because the signature functions want the bare
    // base64.
    const std::string_view key = oneLine(publicKeyBase64);
    if (!trust::releaseKeyReadable(key)) {
        return std::string("This build has no release key to check an engine with.");
    }
    // Links are followed here, since trust comes from the signature and not the place. The folder
    // stays open throughout, so all reads go to the same one even if its path is renamed
    // meanwhile.
    auto engine = own(::open(engineDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (*engine < 0) {
        return "The engine folder " + engineDir + " can't be opened.";
    }
    const auto manifest = readAt(*engine, kManifestName, kManifestCap);
    const auto signatureText = readAt(*engine, kSignatureName, 4096);
    if (!manifest || !signatureText) {
        return std::string("The engine folder isn't signed: it has no manifest and signature.");
    }
    // Comes before any parsing, so nothing the manifest says is acted on until the key vouches for
    // its bytes.
    if (!trust::releaseSignatureValid(key, oneLine(*signatureText), *manifest)) {
        return std::string("The engine folder's manifest isn't signed by Steward's release key.");
    }
    // Without this test a signed manifest of the first kind would be called malformed by the parse
    // below.
    if (std::string_view(*manifest).starts_with(kFirstKind)) {
        return std::string("The engine folder's manifest is of an older kind that doesn't sign "
                           "its version, so it can't be installed.");
    }
    const auto parsed = parseManifest(*manifest);
    if (!parsed || parsed->entries.empty()) {
        return std::string("The engine folder's manifest is malformed.");
    }
    // If VERSION weren't listed, the comparison in the loop below would never run and the signed
    // version would be tied to no file.
    bool versionListed = false;
    for (const Entry& entry : parsed->entries) {
        versionListed = versionListed || entry.path == kVersionFile;
    }
    if (!versionListed) {
        return std::string("The engine folder's manifest doesn't list its VERSION.");
    }
    auto stage = own(-1);
    if (stageDir) {
        stage = own(::open(stageDir->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (*stage < 0) {
            return std::string("Couldn't make a private copy of the engine.");
        }
    }
    // Stops at the first refusal. Files the manifest doesn't list are neither checked nor copied,
    // so they never reach the staging folder.
    for (const Entry& entry : parsed->entries) {
        std::string kept;
        const bool isVersion = entry.path == kVersionFile;
        if (auto refused = checkFile(*engine, *stage, entry, isVersion ? &kept : nullptr)) {
            return refused;
        }
        // An unreadable VERSION gives an empty optional, which is unequal to any number and so is
        // refused here too.
        if (isVersion && versionText(kept) != parsed->version) {
            return std::string("The engine folder's VERSION isn't the version its manifest "
                               "signs.");
        }
    }
    // Written only on success; after a refusal the caller's value is unchanged.
    if (version) {
        *version = parsed->version;
    }
    return std::nullopt;
}

// The path's name only selects the candidates; what admits one is the ownership check at the end,
// which the built-in folder has to pass as well.
bool installedEngineFolder(const std::string& path, const std::string& builtIn,
                           std::string& error) {
    const std::string kBesideApp = "/" + std::string(kEngineUnderPrefix);
    if (path != builtIn && !std::string_view(path).ends_with(kBesideApp)) {
        error = path + " isn't where Steward installs its engine";
        return false;
    }
    // For "/usr/local/share/steward/engine" the 21 characters of the suffix come off and the app
    // looked for is "/usr/local/bin/StewardApp".
    if (path != builtIn) {
        // The app it was installed with, where only root could have put it.
        const std::string app = path.substr(0, path.size() - kBesideApp.size()) + "/bin/StewardApp";
        struct stat st {};
        if (!rootOwnedPath(app, error) || ::lstat(app.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = path + " isn't beside an app installed where only root can write";
            return false;
        }
    }
    return rootOwnedTree(path, error);
}

// Reads the number without checking any signature, so it is only what the folder says of itself. A
// VERSION of more than 64 bytes gives nothing.
std::optional<long long> engineVersion(const std::string& engineDir) {
    auto engine = own(::open(engineDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (*engine < 0) {
        return std::nullopt;
    }
    const auto text = readAt(*engine, kVersionFile, 64);
    return text ? versionText(*text) : std::nullopt;
}

} // namespace steward::engine
