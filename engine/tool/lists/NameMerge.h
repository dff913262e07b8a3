#pragma once

#include <QString>

#include <QByteArray>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace steward::engine {

// Large lists read and merged in bounded memory: a list is read a few
// megabytes at a time, and the merged names are sorted in runs that spill to
// temporary files and are merged back, so a list of millions of names costs
// about the same memory as one of thousands.

// Calls `each` with consecutive pieces of a file, each ending at a line end
// (but the last), a few megabytes at a time; false when it can't be opened
// or read.
bool forEachListPiece(const QString& path, const std::function<void(std::string_view)>& each);

// The names of a piece of a list, as the DNS filter reads them.
void forEachName(std::string_view piece, const std::function<void(std::string_view)>& each);

// Names gathered in any order and given back sorted (byte order), each once.
class SortedNames {
public:
    // Runs of about `runBytes` of names go to unnamed files in `spillDir`.
    explicit SortedNames(QString spillDir, std::size_t runBytes = std::size_t(16) << 20);
    ~SortedNames();
    SortedNames(const SortedNames&) = delete;
    SortedNames& operator=(const SortedNames&) = delete;

    // Throws Failure when a run can't be written.
    void add(std::string_view name);
    // Hands out every distinct name once, in order; the names are gone after.
    void drain(const std::function<void(std::string_view)>& each);

private:
    void sortRun();
    void spill();

    QString spillDir_;
    std::size_t runBytes_;
    std::string arena_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_; // offset, length
    std::vector<std::FILE*> runs_;
};

// A file written a line at a time into a hidden temporary file beside it,
// which takes the file's place at commit() only when its bytes differ, so
// readers see the old file or the new one and an unchanged list is never
// rewritten. Dropped without commit(), it leaves the file as it was.
class ReplacedFile {
public:
    explicit ReplacedFile(QString path, mode_t mode = 0644); // throws Failure
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    void write(std::string_view bytes); // throws Failure
    void line(std::string_view text);   // text and a line feed; throws Failure
    // Whether the file was replaced; throws Failure.
    bool commit();

private:
    [[noreturn]] void fail(int error);

    QString path_;
    QByteArray temp_;
    mode_t mode_;
    std::FILE* file_ = nullptr;
};

} // namespace steward::engine
