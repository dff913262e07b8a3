/*
 * Works out which user and group ids belong to the installing person: their own, plus the
 * subordinate ranges that /etc/subuid and /etc/subgid give them. storePersonIds needs the owner's
 * record to exist first; it writes the computed ranges as text, which keptPersonIds parses back,
 * falling back to the bare uid. Ranges include both ends and are sorted and joined before they are
 * stored, so equal sets give equal text.
 */
#include "state/PersonIds.h"

#include "StewardTrust/UserFiles.h"
#include "state/Files.h"
#include "state/Owner.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::engine {
namespace {

constexpr qsizetype kMaxRanges = 64;
constexpr std::size_t kMaxFileBytes = 1024 * 1024;
// Ids of the system's own: root and the system accounts, and systemd's
// dynamic users up to nobody and the 16-bit invalid id.
constexpr IdRange kSystemIds[] = {{0, 999}, {61184, 65535}, {4294967295u, 4294967295u}};

// Plain decimal digits, no sign or space, that fit in 32 bits.
std::optional<quint32> number(QByteArrayView text) {
    // The largest 32-bit number, 4294967295, has ten digits, so longer text can be refused at once
    // and the 64-bit sum can't overflow.
    if (text.isEmpty() || text.size() > 10) {
        return std::nullopt;
    }
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + quint64(c - '0');
    }
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return quint32(value);
}

bool overlaps(const IdRange& a, const IdRange& b) {
    return a.first <= b.last && b.first <= a.last;
}

} // namespace

QList<IdRange> joinedRanges(QList<IdRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const IdRange& a, const IdRange& b) { return a.first < b.first; });
    QList<IdRange> out;
    for (const IdRange& r : ranges) {
        // After sorting, a range can only meet the last one kept. Neighbours join too: 1000-1000
        // and 1001-1005 give 1000-1005. The sum is in 64 bits because 4294967295 + 1 would wrap to
        // 0, and the maximum keeps 10-50 whole when 20-30 follows.
        if (!out.isEmpty() && quint64(r.first) <= quint64(out.last().last) + 1) {
            out.last().last = std::max(out.last().last, r.last);
        } else {
            out.append(r);
        }
    }
    return out;
}

namespace {

// A system file (root's, written by no one else): nothing when it is missing
// or isn't such a file. In a sandbox root the user running it may own it.
std::optional<QByteArray> readSystemFile(const QString& path) {
    const Fd fd(open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        return std::nullopt;
    }
    std::string error;
    const auto text = readOpenFile(fd.get(), kMaxFileBytes, error);
    if (!text) {
        return std::nullopt;
    }
    return QByteArray::fromStdString(*text);
}

std::optional<IdRange> rangeOf(QByteArrayView text) {
    // "7" gives 7-7 and "7-9" gives 7-9, while "-9", "7-" and "9-7" give nothing.
    const qsizetype dash = text.indexOf('-');
    const auto first = number(dash < 0 ? text : text.first(dash));
    const auto last = dash < 0 ? first : number(text.sliced(dash + 1));
    if (!first || !last || *last < *first) {
        return std::nullopt;
    }
    return IdRange{*first, *last};
}

} // namespace

bool PersonIds::hasUid(uid_t uid) const {
    for (const IdRange& r : uids) {
        if (uid >= r.first && uid <= r.last) {
            return true;
        }
    }
    return false;
}

QByteArray PersonIds::text() const {
    QByteArray out;
    // Both words are four characters long with their space, which fromText relies on when it cuts
    // the first four off a line.
    for (const auto& [word, ranges] : {std::pair{"uid ", &uids}, std::pair{"gid ", &gids}}) {
        for (const IdRange& r : *ranges) {
            out += word + QByteArray::number(r.first);
            if (r.last != r.first) {
                out += '-' + QByteArray::number(r.last);
            }
            out += '\n';
        }
    }
    return out;
}

std::optional<PersonIds> PersonIds::fromText(QByteArrayView text, uid_t uid) {
    PersonIds ids;
    for (const QByteArrayView line : QByteArray(text.toByteArray()).split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const auto range = line.size() > 4 ? rangeOf(line.sliced(4)) : std::nullopt;
        // The limit is on both kinds together: 64 subordinate ranges and the person's own one for
        // each, 130 in all.
        if (!range || ids.uids.size() + ids.gids.size() >= 2 * (kMaxRanges + 1)) {
            return std::nullopt;
        }
        if (line.startsWith("uid ")) {
            ids.uids.append(*range);
        } else if (line.startsWith("gid ")) {
            ids.gids.append(*range);
        } else {
            return std::nullopt;
        }
    }
    ids.uids = joinedRanges(ids.uids);
    ids.gids = joinedRanges(ids.gids);
    // A well-formed record that lacks the asked-for uid counts as no record, and so does an empty
    // text.
    if (!ids.hasUid(uid)) {
        return std::nullopt;
    }
    return ids;
}

PersonIds PersonIds::only(uid_t uid, std::optional<gid_t> gid) {
    PersonIds ids;
    ids.uids = {IdRange{uid, uid}};
    if (gid) {
        ids.gids = {IdRange{*gid, *gid}};
    }
    return ids;
}

QList<IdRange> subordinateRanges(QByteArrayView text, std::string_view name, uid_t uid) {
    const QByteArray byUid = QByteArray::number(qulonglong(uid));
    QList<IdRange> ranges;
    for (const QByteArrayView line : QByteArray(text.toByteArray()).split('\n')) {
        if (ranges.size() >= kMaxRanges) {
            break;
        }
        // An entry is NAME:FIRST:COUNT, where the name may be the login name or the uid in
        // decimal.
        const QList<QByteArray> fields = QByteArray(line.toByteArray()).split(':');
        if (fields.size() != 3 || fields[0].isEmpty() ||
            (fields[0] != byUid &&
             (name.empty() || fields[0] != QByteArrayView(name.data(), qsizetype(name.size()))))) {
            continue;
        }
        const auto first = number(fields[1]);
        const auto count = number(fields[2]);
        // Both ends are included, hence the - 1: a first id of 100000 and a count of 65536 give
        // 100000-165535. A count of zero would put the end before the start. The sum is in 64 bits
        // so that an overflow is seen instead of wrapping.
        if (!first || !count || *count == 0 || quint64(*first) + *count - 1 > 0xFFFFFFFFull) {
            continue;
        }
        const IdRange range{*first, quint32(quint64(*first) + *count - 1)};
        // A range that meets the system's ids is dropped whole, not trimmed: 60000 with a count of
        // 5000 ends at 64999, reaches into 61184-65535 and adds nothing.
        if (std::none_of(std::begin(kSystemIds), std::end(kSystemIds),
                         [&](const IdRange& system) { return overlaps(range, system); })) {
            ranges.append(range);
        }
    }
    return ranges;
}

PersonIds currentPersonIds(const Layout& layout, uid_t uid) {
    std::string name;
    std::optional<gid_t> gid;
    // getpwuid asks the running system even when there is a sandbox root. A later lookup may
    // overwrite its entry, so the name is copied. Without an entry, only lines that give the uid
    // as a number match.
    if (const passwd* entry = getpwuid(uid)) {
        name = entry->pw_name;
        gid = entry->pw_gid;
    }
    PersonIds ids = PersonIds::only(uid, gid);
    const auto read = [&](const char* file) {
        return subordinateRanges(readSystemFile(layout.root + QLatin1String(file)).value_or(""),
                                 name, uid);
    };
    ids.uids = joinedRanges(ids.uids + read("/etc/subuid"));
    ids.gids = joinedRanges(ids.gids + read("/etc/subgid"));
    return ids;
}

PersonIds keptPersonIds(const Layout& layout, uid_t uid) {
    const auto text = readOwn(layout.file(statefile::kPersonIds));
    if (const auto kept = text ? PersonIds::fromText(*text, uid) : std::nullopt) {
        return *kept;
    }
    return PersonIds::only(uid, std::nullopt);
}

bool storePersonIds(const Layout& layout) {
    const auto owner = installingOwner(layout, nullptr);
    if (!owner) {
        return false;
    }
    const QByteArray text = currentPersonIds(layout, owner->uid).text();
    // A missing record compares unequal and is therefore written. True means the file was changed;
    // false covers both an unchanged record and no owner.
    if (readOwn(layout.file(statefile::kPersonIds)) == text) {
        return false;
    }
    writeAtomic(layout.file(statefile::kPersonIds), text, 0644);
    return true;
}

} // namespace steward::engine
