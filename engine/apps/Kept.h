#pragma once

#include "Resolver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What each blocked app has been found to run while it was blocked, kept
// by the service until protection is removed. A blocked app stays blocked
// whatever its id comes to mean later: an entry of the person's own with
// the same id (their folder comes first) adds to what is refused and never
// takes the old program's mark away.
namespace steward::apps {

struct KeptFile {
    QString path;
    bool script = false;
    bool operator==(const KeptFile&) const = default;
};

struct KeptApp {
    QString resolution; // the entry and what it starts, as last found
    QList<KeptFile> files;
    QStringList flatpaks;
    QStringList snaps;
};

class KeptResolutions {
public:
    // As the service stores it; anything unreadable is an empty record.
    static KeptResolutions fromJson(const QByteArray& text);
    QByteArray toJson() const;

    // Takes in a round's resolution of an app: its files, Flatpak and snap
    // are added to what is kept. Returns whether what the app resolves to
    // differs from what was kept before; the first resolution of an app,
    // and an app no entry is found for, are no change.
    bool take(const Resolved& resolved);

    // The resolution with everything kept for its app added: the kept
    // files as they are found now, through `fileAt`.
    Resolved joined(Resolved resolved,
                    const std::function<std::optional<Target>(const QString&)>& fileAt) const;

    bool changed() const { return changed_; }

private:
    QHash<QString, KeptApp> apps_;
    bool changed_ = false;
};

} // namespace steward::apps
