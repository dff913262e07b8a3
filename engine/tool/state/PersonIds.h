#pragma once

// Every id the installing person can become without a password: their own
// uid and gid, and the subordinate ranges /etc/subuid and /etc/subgid list
// for their name or uid (with the setuid newuidmap and newgidmap, a person
// maps those into a user namespace of their own and runs as them). The
// installation and each watchdog round read those files and keep the set in
// the state folder ("person.ids"); the app blocker, the network rules and the
// mount watch all take it from there, so they never disagree about who the
// person is.

#include "state/Layout.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <string_view>
#include <sys/types.h>

namespace steward::engine {

// Ids from `first` to `last`, both included.
struct IdRange {
    quint32 first = 0;
    quint32 last = 0;
    bool operator==(const IdRange&) const = default;
};

struct PersonIds {
    QList<IdRange> uids; // sorted, none overlapping or touching another
    QList<IdRange> gids;

    bool hasUid(uid_t uid) const;
    bool operator==(const PersonIds&) const = default;

    // As the state folder keeps them: a line "uid FIRST-LAST" or "gid
    // FIRST-LAST" for each range (a single id as "uid N").
    QByteArray text() const;
    // Nothing unless every line reads and the uids hold `uid`.
    static std::optional<PersonIds> fromText(QByteArrayView text, uid_t uid);
    // The person's own ids alone.
    static PersonIds only(uid_t uid, std::optional<gid_t> gid);
};

// The ranges sorted, those that overlap or touch joined into one.
QList<IdRange> joinedRanges(QList<IdRange> ranges);

// The ranges of one subordinate-id file ("OWNER:FIRST:COUNT" lines) listed
// for the person, by their name or their uid. Lines that don't read exactly
// so are skipped, as is a range that takes in an id of the system's own
// (root and the system accounts below 1000, systemd's dynamic users and
// nobody from 61184 to 65535, and the invalid id 4294967295): the rules
// would catch the service's own programs. At most 64 ranges are taken.
QList<IdRange> subordinateRanges(QByteArrayView text, std::string_view name, uid_t uid);

// The person's ids as the machine's files give them now (the password
// database for their name and group, `/etc/subuid` and `/etc/subgid` under
// the root).
PersonIds currentPersonIds(const Layout& layout, uid_t uid);

// The set kept in the state folder for the person `uid`; their own ids
// alone while none is kept for them.
PersonIds keptPersonIds(const Layout& layout, uid_t uid);

// Reads the machine's files and keeps what they give for the installing
// person; true when the kept set changed. Throws Failure.
bool storePersonIds(const Layout& layout);

} // namespace steward::engine
