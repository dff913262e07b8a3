/*
 * Merges name lists of any length into one sorted file without duplicates, while holding only a
 * bounded part in memory. A list is read in pieces that end at line ends, each piece is turned
 * into names, and SortedNames gathers them, writing a sorted run to a temporary file whenever its
 * buffer is full. Once every name has been added, one drain passes them on in order, and
 * ReplacedFile collects the output beside its target until commit puts it in place. Errors in
 * writing are thrown as Failure; a list that can't be read is only reported by a false return.
 */
#include "lists/NameMerge.h"

#include "StewardDNSCore/ListFile.h"
#include "state/Files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <queue>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::engine {
namespace {

constexpr std::size_t kPieceBytes = std::size_t(4) << 20;

// The caller owns the returned stream. The file has no name left by then, so closing it, or the
// process ending, frees its space with nothing to delete.
std::FILE* unnamedFile(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without unnamed files: a named one, removed at once.
        QByteArray pattern = path + "/.merge-run.XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::unlink(pattern.constData());
        }
    }
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w+") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw Failure(QStringLiteral("The lists couldn't be merged: no room for a temporary "
                                     "file in %1 (%2).")
                          .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return file;
}

} // namespace

// False when the file can't be opened or a read fails, but pieces passed on before the failure
// stay passed on. An empty file gives true and no call. The view points into the reused buffer, so
// `each` must copy what it keeps.
bool forEachListPiece(const QString& path, const std::function<void(std::string_view)>& each) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string buffer;
    buffer.resize(kPieceBytes);
    std::size_t held = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + held, buffer.size() - held);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ok = false;
            break;
        }
        held += std::size_t(n);
        // Nothing is passed on until the buffer is full or the file has ended, since a single read
        // may return less than was asked for.
        if (n == 0 || held == buffer.size()) {
            const std::string_view text(buffer.data(), held);
            // A piece ends after its last line feed (or carriage return, in a
            // list without line feeds); a line longer than a piece is cut.
            std::size_t cut = text.size();
            if (n != 0) {
                std::size_t end = text.rfind('\n');
                if (end == std::string_view::npos) {
                    end = text.rfind('\r');
                }
                if (end != std::string_view::npos) {
                    cut = end + 1;
                }
            }
            if (cut > 0) {
                each(text.substr(0, cut));
            }
            // The unfinished line moves to the front and the next read continues it. A full buffer
            // gives a cut of at least 1, so there is always room again; a read of zero bytes would
            // look like the end of the file.
            std::memmove(buffer.data(), buffer.data() + cut, held - cut);
            held -= cut;
        }
        if (n == 0) {
            break;
        }
    }
    ::close(fd);
    return ok;
}

void forEachName(std::string_view piece, const std::function<void(std::string_view)>& each) {
    const dns::ListFile::DomainPart part = dns::ListFile::readPart(piece);
    std::size_t begin = 0;
    // The names lie end to end and `ends` holds where each one stops: "a.comb.org" with ends 5 and
    // 10 gives "a.com" and "b.org". The views last only as long as `part`.
    for (const std::size_t end : part.ends) {
        each(std::string_view(part.names).substr(begin, end - begin));
        begin = end;
    }
}

SortedNames::SortedNames(QString spillDir, std::size_t runBytes)
    : spillDir_(std::move(spillDir)), runBytes_(runBytes) {
    arena_.reserve(runBytes_ + 256);
}

SortedNames::~SortedNames() {
    for (std::FILE* run : runs_) {
        std::fclose(run);
    }
}

// Empty names and those over 1024 bytes are dropped silently. A name must not hold a line feed,
// because the runs are stored one name per line.
void SortedNames::add(std::string_view name) {
    if (name.empty() || name.size() > 1024) {
        return;
    }
    // With a limit of 10 and 8 bytes held, a name of 3 bytes spills first and then starts at
    // offset 0. A name longer than the whole limit is still taken, alone, instead of spilling an
    // empty run.
    if (arena_.size() + name.size() > runBytes_ && !spans_.empty()) {
        spill();
    }
    // Offsets are 32 bits wide, so the run size must stay below 4 GiB.
    spans_.emplace_back(std::uint32_t(arena_.size()), std::uint32_t(name.size()));
    arena_.append(name);
}

// Only the spans are sorted; the bytes in the arena stay where they are. Duplicates go within this
// run alone, those across runs in drain.
void SortedNames::sortRun() {
    const std::string_view all(arena_);
    const auto view = [&](const std::pair<std::uint32_t, std::uint32_t>& s) {
        return all.substr(s.first, s.second);
    };
    std::sort(spans_.begin(), spans_.end(),
              [&](const auto& a, const auto& b) { return view(a) < view(b); });
    spans_.erase(std::unique(spans_.begin(), spans_.end(),
                             [&](const auto& a, const auto& b) { return view(a) == view(b); }),
                 spans_.end());
}

void SortedNames::spill() {
    sortRun();
    std::FILE* run = unnamedFile(spillDir_);
    // Listed before the first write, so the destructor closes it if a write throws.
    runs_.push_back(run);
    for (const auto& [offset, length] : spans_) {
        if (std::fwrite(arena_.data() + offset, 1, length, run) != length ||
            std::fputc('\n', run) == EOF) {
            throw Failure(QStringLiteral("The lists couldn't be merged: writing a temporary "
                                         "file in %1 failed.")
                              .arg(spillDir_));
        }
    }
    // Buffered bytes must reach the file before the names are cleared from memory, or a full disk
    // would go unnoticed here.
    if (std::fflush(run) != 0) {
        throw Failure(
            QStringLiteral("The lists couldn't be merged: writing a temporary file in %1 failed.")
                .arg(spillDir_));
    }
    arena_.clear();
    spans_.clear();
}

// Empties the object: a second call passes nothing on until names are added again.
void SortedNames::drain(const std::function<void(std::string_view)>& each) {
    if (runs_.empty()) {
        sortRun();
        for (const auto& [offset, length] : spans_) {
            each(std::string_view(arena_).substr(offset, length));
        }
        arena_.clear();
        spans_.clear();
        return;
    }
    if (!spans_.empty()) {
        spill();
    }
    // Swapping gives the memory back before the merge, which clear() would not do.
    std::string().swap(arena_);
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(spans_);

    // A k-way merge of the sorted runs, one line of each in memory.
    struct Head {
        std::string name;
        std::size_t run;
    };
    // The queue puts its greatest element on top, so the reversed comparison brings out the
    // smallest name. It compares bytes as sortRun does, which the merge relies on.
    const auto later = [](const Head& a, const Head& b) { return a.name > b.name; };
    std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
    char* line = nullptr;
    std::size_t capacity = 0;
    const auto next = [&](std::size_t run) {
        const ssize_t n = ::getline(&line, &capacity, runs_[run]);
        if (n > 0) {
            heads.push({std::string(line, std::size_t(n) - (line[n - 1] == '\n' ? 1 : 0)), run});
        }
    };
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        std::rewind(runs_[run]);
        next(run);
    }
    std::string last;
    bool any = false;
    while (!heads.empty()) {
        Head head = heads.top();
        heads.pop();
        // Equal names from different runs come out one after another: runs "a.com, c.com" and
        // "a.com, b.com" give a.com, b.com, c.com.
        if (!any || head.name != last) {
            each(head.name);
            last = head.name;
            any = true;
        }
        next(head.run);
    }
    std::free(line);
    for (std::FILE* run : runs_) {
        std::fclose(run);
    }
    runs_.clear();
}

ReplacedFile::ReplacedFile(QString path, mode_t mode) : path_(std::move(path)), mode_(mode) {
    const QFileInfo info(path_);
    // In the target's own folder, because a rename can't cross file systems.
    temp_ = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() +
                              QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) {
        temp_.clear();
        fail(errno);
    }
    file_ = ::fdopen(fd, "w+");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
}

// Without a commit that replaced the target, the temporary file is deleted and the target stays as
// it was.
ReplacedFile::~ReplacedFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
    }
}

void ReplacedFile::fail(int error) {
    throw Failure(QStringLiteral("Couldn't write %1: %2")
                      .arg(path_, QString::fromLocal8Bit(std::strerror(error))));
}

void ReplacedFile::write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        fail(errno);
    }
}

void ReplacedFile::line(std::string_view text) {
    write(text);
    if (std::fputc('\n', file_) == EOF) {
        fail(errno);
    }
}

// Returns false, leaving the target untouched, when its bytes are already the same. After true the
// stream is closed and nothing more may be written.
bool ReplacedFile::commit() {
    if (std::fflush(file_) != 0) {
        fail(errno);
    }
    // Compared a block at a time with the file in place.
    bool same = false;
    const int old = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (old >= 0) {
        std::rewind(file_);
        std::string a(1 << 16, '\0');
        std::string b(1 << 16, '\0');
        for (same = true; same;) {
            const std::size_t n = std::fread(a.data(), 1, a.size(), file_);
            std::size_t m = 0;
            while (m < n) {
                const ssize_t got = ::read(old, b.data() + m, n - m);
                if (got <= 0) {
                    break;
                }
                m += std::size_t(got);
            }
            same = m == n && std::memcmp(a.data(), b.data(), n) == 0;
            if (n < a.size()) {
                char extra = 0;
                // The old file may go on after the new one ends: "a\nb\n" against "a\nb\nc\n"
                // matches for 4 bytes, and this extra byte tells them apart.
                same = same && ::read(old, &extra, 1) == 0;
                break;
            }
        }
        ::close(old);
    }
    if (same) {
        return false;
    }
    const int fd = ::fileno(file_);
    // The contents are on disk before the rename, so a crash can't leave the target's name on a
    // half-written file.
    if (::fchmod(fd, mode_) != 0 || ::fsync(fd) != 0) {
        fail(errno);
    }
    if (std::fclose(file_) != 0) {
        file_ = nullptr;
        fail(errno);
    }
    file_ = nullptr;
    if (::rename(temp_.constData(), QFile::encodeName(path_).constData()) != 0) {
        fail(errno);
    }
    temp_.clear();
    return true;
}

} // namespace steward::engine
