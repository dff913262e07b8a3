#pragma once

#include "StewardDNS/Locked.h"
#include "StewardDNSCore/FilterPolicy.h"
#include "StewardState/Names.h"

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace steward::dns {

using PolicyHandle = std::shared_ptr<const FilterPolicy>;

// Watches the state folder's list and switch files and rebuilds the whole
// filter policy when one of them changes or the pause window opens or closes.
// Used only by start-up and then by the maintenance timer, one call at a time.
class ListLoader {
public:
    static constexpr std::array<std::string_view, 9> watched = {
        statefile::kContentList,   statefile::kAdList,        statefile::kAdBlockSwitch,
        statefile::kExceptionList, statefile::kSafeSearchMap, statefile::kSafeSearchSwitch,
        statefile::kYouTubeMap,    statefile::kYouTubeSwitch, statefile::kPausedUntil};

    // `now` gives seconds since the epoch; tests move it.
    ListLoader(std::string dir, Locked<PolicyHandle>& policy,
               std::function<double()> now = nullptr);

    // Rebuilds when needed; true when it did.
    bool reloadIfNeeded();

    // One version of a watched file: where it is, how long, when written.
    struct FileStamp {
        dev_t device;
        ino_t inode;
        off_t size;
        time_t seconds;
        long nanoseconds;
        bool operator==(const FileStamp&) const = default;
    };

private:
    std::string text(std::string_view name) const;
    bool switchOn(std::string_view name) const;
    bool pausedNow() const;
    void rebuild(bool paused);

    std::string dir;
    Locked<PolicyHandle>& policy;
    std::function<double()> now;
    std::map<std::string, FileStamp> stamps;
    mutable std::set<std::string> notRegular; // names already logged as such
    std::optional<bool> lastPaused;
    // The policy replaced last, kept until the next check so the last handle
    // is dropped here rather than on a thread answering queries.
    PolicyHandle retired;
};

} // namespace steward::dns
