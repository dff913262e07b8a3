#include "StewardDNS/ListLoader.h"

#include "StewardDNS/Log.h"
#include "StewardDNS/Processors.h"
#include "StewardDNSCore/ListFile.h"
#include "StewardState/Names.h"
#include "StewardState/PauseFile.h"
#include "StewardState/SwitchFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace steward::dns {
namespace {

// What tells a list file's versions apart: its modification time alone is
// not enough, as the clock the kernel stamps files with moves in ticks of a
// few milliseconds, and a list replaced (written and renamed into place)
// within the tick of the last read would keep its old time.
std::optional<ListLoader::FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return ListLoader::FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                                 info.st_mtim.tv_nsec};
}

double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void logDropped(std::string_view name, const ListReport& report) {
    if (report.invalidLines == 0)
        return;
    std::string lines;
    for (const auto line : report.firstInvalid)
        lines.append(lines.empty() ? "" : ", ").append(std::to_string(line));
    if (report.invalidLines > report.firstInvalid.size())
        lines += ", ...";
    log(std::string(name) + ": skipped " + std::to_string(report.invalidLines) +
        " lines that are not valid UTF-8 (line " + lines + ")");
}

// A large list is read on up to four threads, each taking a part of the text;
// the parts then go into one set. A small list is read where it is. The text
// is let go before the set is built, as the parts hold what it listed.
DomainSet domainList(std::string text, ListReport* report) {
    const auto pieces = ListFile::parts(text, std::min<size_t>(usableProcessors(), 4));
    if (pieces.size() == 1)
        return ListFile::domains(text, report);
    std::vector<ListFile::DomainPart> read(pieces.size());
    std::vector<std::thread> helpers;
    helpers.reserve(pieces.size());
    for (size_t i = 1; i < pieces.size(); ++i) {
        try {
            helpers.emplace_back([&read, &pieces, i] { read[i] = ListFile::readPart(pieces[i]); });
        } catch (const std::system_error&) {
            read[i] = ListFile::readPart(pieces[i]); // no thread to be had: read it here
        }
    }
    read[0] = ListFile::readPart(pieces[0]);
    for (auto& helper : helpers)
        helper.join();
    std::string().swap(text);
    return ListFile::join(read, report);
}

} // namespace

ListLoader::ListLoader(std::string dir, Locked<PolicyHandle>& policy, std::function<double()> now)
    : dir(std::move(dir)), policy(policy), now(now ? std::move(now) : wallClock) {}

std::string ListLoader::text(std::string_view fileName) const {
    const std::string name(fileName);
    // Only regular files are read: a FIFO or device under a watched name
    // must not stall the timer.
    const int fd = ::open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string content;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Said once per name until it is a regular file again, not every check.
    if (!regular && notRegular.insert(name).second)
        log(name + " is not a regular file: it is read as empty, so nothing in it takes effect");
    if (regular) {
        notRegular.erase(name);
        content.reserve(static_cast<size_t>(info.st_size));
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                content.clear();
                break;
            }
            if (n == 0)
                break;
            content.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return content;
}

bool ListLoader::switchOn(std::string_view name) const {
    return statefile::switchOn(text(name));
}

bool ListLoader::pausedNow() const {
    return statefile::pausedAt(text(statefile::kPausedUntil), now());
}

bool ListLoader::reloadIfNeeded() {
    if (retired) {
        retired.reset();
        // The old lists' memory goes back to the system, not just to the heap,
        // so resident memory stays flat across reloads of large lists.
        malloc_trim(0);
    }
    bool changed = false;
    for (const std::string_view watchedName : watched) {
        const std::string name(watchedName);
        const auto stamp = stampOf(dir + "/" + name);
        const auto known = stamps.find(name);
        if (stamp) {
            if (known == stamps.end() || known->second != *stamp) {
                stamps[name] = *stamp;
                changed = true;
            }
        } else if (known != stamps.end()) {
            stamps.erase(known);
            changed = true;
        }
    }
    const bool paused = pausedNow();
    if (!changed && lastPaused && *lastPaused == paused)
        return false;
    rebuild(paused);
    return true;
}

void ListLoader::rebuild(bool paused) {
    const auto started = std::chrono::steady_clock::now();
    auto next = std::make_shared<FilterPolicy>();
    ListReport report;
    next->content = domainList(text(statefile::kContentList), &report);
    logDropped(statefile::kContentList, report);
    if (switchOn(statefile::kAdBlockSwitch)) {
        report = {};
        next->ads = domainList(text(statefile::kAdList), &report);
        logDropped(statefile::kAdList, report);
    }
    report = {};
    next->exceptions = domainList(text(statefile::kExceptionList), &report);
    logDropped(statefile::kExceptionList, report);
    if (switchOn(statefile::kSafeSearchSwitch)) {
        std::string map = text(statefile::kSafeSearchMap);
        if (switchOn(statefile::kYouTubeSwitch))
            map.append("\n").append(text(statefile::kYouTubeMap));
        report = {};
        next->safeSearch = ListFile::safeSearch(map, &report);
        logDropped(statefile::kSafeSearchMap, report);
    }
    next->paused = paused;
    const size_t counts[4] = {next->content.size(), next->ads.size(), next->exceptions.size(),
                              next->safeSearch.size()};
    retired = policy.replace(std::move(next));
    lastPaused = paused;
    malloc_trim(0); // the list texts read for this rebuild are gone

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char line[200];
    std::snprintf(line, sizeof line,
                  "lists loaded: %zu blocked, %zu ads, %zu exceptions, %zu SafeSearch names%s "
                  "(%.2fs)",
                  counts[0], counts[1], counts[2], counts[3], paused ? ", PAUSED" : "", seconds);
    log(line);
}

} // namespace steward::dns
