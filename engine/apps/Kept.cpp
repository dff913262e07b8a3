/*
 * Keeps, for each app id, the files, Flatpaks and snaps it has resolved to, as a record that grows
 * and is stored as JSON. A stored record is parsed first; take() then adds a round's resolution to
 * it, and joined() gives a resolution back with the kept items added. Nothing here removes an
 * entry, so a program found once stays in the record after the app resolves to something else.
 */
#include "Kept.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace steward::apps {
namespace {

// Bounds on what one app can make the service keep.
constexpr qsizetype kMaxFiles = 64;
constexpr qsizetype kMaxSandboxes = 16;

// A full list ignores new values, so the earliest ones stay. A repeated value keeps its old place.
void addOnce(QStringList& list, const QString& value) {
    if (!value.isEmpty() && !list.contains(value) && list.size() < kMaxSandboxes) {
        list.append(value);
    }
}

QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isString()) {
            list.append(item.toString());
        }
    }
    return list;
}

} // namespace

// Relative paths and files past the bound are dropped. Records go straight into the map, so a
// freshly loaded object reports no change.
KeptResolutions KeptResolutions::fromJson(const QByteArray& text) {
    KeptResolutions kept;
    const QJsonObject apps = QJsonDocument::fromJson(text).object();
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        const QJsonObject app = it.value().toObject();
        KeptApp record;
        record.resolution = app.value(QStringLiteral("resolution")).toString();
        for (const QJsonValue& file : app.value(QStringLiteral("files")).toArray()) {
            const QJsonObject f = file.toObject();
            const QString path = f.value(QStringLiteral("path")).toString();
            if (path.startsWith(QLatin1Char('/')) && record.files.size() < kMaxFiles) {
                record.files.append(KeptFile{path, f.value(QStringLiteral("script")).toBool()});
            }
        }
        record.flatpaks = strings(app.value(QStringLiteral("flatpaks"))).mid(0, kMaxSandboxes);
        record.snaps = strings(app.value(QStringLiteral("snaps"))).mid(0, kMaxSandboxes);
        kept.apps_.insert(it.key(), record);
    }
    return kept;
}

QByteArray KeptResolutions::toJson() const {
    QJsonObject apps;
    for (auto it = apps_.cbegin(); it != apps_.cend(); ++it) {
        QJsonArray files;
        for (const KeptFile& file : it->files) {
            files.append(QJsonObject{{QStringLiteral("path"), file.path},
                                     {QStringLiteral("script"), file.script}});
        }
        apps.insert(
            it.key(),
            QJsonObject{{QStringLiteral("resolution"), it->resolution},
                        {QStringLiteral("files"), files},
                        {QStringLiteral("flatpaks"), QJsonArray::fromStringList(it->flatpaks)},
                        {QStringLiteral("snaps"), QJsonArray::fromStringList(it->snaps)}});
    }
    return QJsonDocument(apps).toJson(QJsonDocument::Indented);
}

bool KeptResolutions::take(const Resolved& resolved) {
    // Must be read before the next line, since operator[] creates the record.
    const bool known = apps_.contains(resolved.app.id);
    KeptApp& app = apps_[resolved.app.id];
    changed_ = changed_ || !known;
    for (const Target& target : resolved.targets) {
        const KeptFile file{target.path, target.script};
        if (!app.files.contains(file) && app.files.size() < kMaxFiles) {
            app.files.append(file);
            changed_ = true;
        }
    }
    // The lists only grow, so comparing the summed sizes shows an addition: 1 + 0 before and 1 + 1
    // after sets the flag.
    const qsizetype sandboxes = app.flatpaks.size() + app.snaps.size();
    addOnce(app.flatpaks, resolved.flatpak);
    addOnce(app.snaps, resolved.snap);
    changed_ = changed_ || app.flatpaks.size() + app.snaps.size() != sandboxes;
    // An empty resolution leaves the kept one in place: after "A", an empty round and then "A"
    // again is no change, while "A" then "B" returns true.
    if (resolved.resolution.isEmpty() || resolved.resolution == app.resolution) {
        return false;
    }
    const bool differs = !app.resolution.isEmpty();
    app.resolution = resolved.resolution;
    changed_ = true;
    return differs;
}

Resolved
KeptResolutions::joined(Resolved resolved,
                        const std::function<std::optional<Target>(const QString&)>& fileAt) const {
    const auto found = apps_.constFind(resolved.app.id);
    if (found == apps_.cend()) {
        return resolved;
    }
    for (const KeptFile& file : found->files) {
        auto target = fileAt(file.path);
        // The file is skipped for this round only; its record stays, so it counts again once it is
        // found.
        if (!target) {
            continue;
        }
        target->script = file.script;
        // Compared by device and inode, not path, so two hard links to one file give one target,
        // and the one already there wins.
        const bool present =
            std::any_of(resolved.targets.cbegin(), resolved.targets.cend(), [&](const Target& t) {
                return t.dev == target->dev && t.ino == target->ino;
            });
        if (!present) {
            resolved.targets.append(*target);
        }
    }
    if (resolved.flatpak.isEmpty() && !found->flatpaks.isEmpty()) {
        // The last is the one most recently added, not most recently seen: with A, B kept, finding
        // A again still leaves B last.
        resolved.flatpak = found->flatpaks.last();
        resolved.unitIds.append(resolved.flatpak);
    }
    if (resolved.snap.isEmpty() && !found->snaps.isEmpty()) {
        resolved.snap = found->snaps.last();
    }
    return resolved;
}

} // namespace steward::apps
