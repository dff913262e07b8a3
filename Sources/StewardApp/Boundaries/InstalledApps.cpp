/*
 * Finds the applications described by desktop entry files and filters them by typed words.
 * applicationFolders() derives the folders to search from the environment, read() turns their
 * entries into one sorted list, and matching() narrows that list without going back to the disk.
 * The order of the folders carries meaning: the first one that holds an id decides for that id, so
 * a user's own entry takes the place of a system one.
 */
#include "Boundaries/InstalledApps.h"

#include "Protection/DesktopEntry.h"
#include "Protection/StateFolder.h"
#include "StewardKit/AppLaunch.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace steward::installedapps {

namespace {

const QString kApplications = QStringLiteral("/applications");

// Only lower case "true" counts, with spaces around it allowed. A missing key reads as an empty
// string and so as false.
bool isTrue(const QHash<QString, QString>& keys, const QString& key) {
    return keys.value(key).trimmed() == QLatin1String("true");
}

// Lower case without accents, so "cafe" finds "Café".
QString folded(const QString& text) {
    // Decomposition splits "é" into "e" and a combining accent, and the loop then drops the
    // accent. The compatibility form also unfolds characters such as the "fi" ligature into plain
    // letters.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c);
        }
    }
    return out.toCaseFolded();
}

// The entry files of one folder, those in its subfolders included (their ids
// name the subfolder); links to files are read, links to folders are not followed.
QStringList entryFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    // The file system's order is no order: the same folders give the same list.
    files.sort();
    return files;
}

} // namespace

QStringList applicationFolders(const QProcessEnvironment& env) {
    const QString home = env.value(QStringLiteral("HOME"));
    QString dataHome = env.value(QStringLiteral("XDG_DATA_HOME"));
    // An unset or relative value falls back to the folder under HOME. Without HOME as well,
    // dataHome stays empty and the user's folders are left out, rather than becoming paths at the
    // root.
    if (!dataHome.startsWith(QLatin1Char('/'))) {
        dataHome = home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
    }
    QStringList dataDirs;
    for (const QString& dir :
         env.value(QStringLiteral("XDG_DATA_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries are not meant for anyone; the format ignores them.
        if (dir.startsWith(QLatin1Char('/'))) {
            dataDirs.append(dir);
        }
    }
    // The defaults also apply when the variable was set but held only relative entries.
    if (dataDirs.isEmpty()) {
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    }

    QStringList folders;
    if (!dataHome.isEmpty()) {
        folders.append(dataHome + kApplications);
        folders.append(dataHome + QStringLiteral("/flatpak/exports/share") + kApplications);
    }
    for (const QString& dir : dataDirs) {
        folders.append(dir + kApplications);
    }
    // These two are added whatever the environment says. If it names them already, the earlier
    // place wins below.
    folders.append(QStringLiteral("/var/lib/flatpak/exports/share") + kApplications);
    folders.append(QStringLiteral("/var/lib/snapd/desktop") + kApplications);

    // A list and not a set, because the order must survive. Cleaning makes different spellings
    // equal: "/usr/share/" gives "/usr/share//applications", which becomes
    // "/usr/share/applications".
    QStringList unique;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(folder);
        if (!unique.contains(clean)) {
            unique.append(clean);
        }
    }
    return unique;
}

QList<InstalledApp> read(const QStringList& folders) {
    QList<InstalledApp> apps;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        for (const QString& path : entryFiles(folder)) {
            const QString id = desktopFileId(path);
            if (seen.contains(id)) {
                continue;
            }
            // The id is taken before the entry is read or judged. A user's entry that is hidden or
            // unreadable therefore still suppresses the system entry with the same id.
            seen.insert(id);
            const std::optional<QString> text = state::readText(path);
            const auto group = text ? apps::entryGroup(text->toUtf8()) : std::nullopt;
            if (!group) {
                continue;
            }
            const QHash<QString, QString>& keys = *group;
            const QString type = keys.value(QStringLiteral("Type")).trimmed();
            // An entry without a Type is accepted as an application; other types, such as Link,
            // are skipped.
            if ((!type.isEmpty() && type != QLatin1String("Application")) ||
                isTrue(keys, QStringLiteral("NoDisplay")) ||
                isTrue(keys, QStringLiteral("Hidden"))) {
                continue;
            }
            InstalledApp app;
            app.appID = id;
            app.path = path;
            app.name = localizedValue(keys, QStringLiteral("Name")).trimmed();
            if (app.name.isEmpty()) {
                // An entry without a name shows its id minus the suffix: "editor.desktop" becomes
                // "editor".
                app.name = id.chopped(int(QStringLiteral(".desktop").size()));
            }
            app.icon = keys.value(QStringLiteral("Icon")).trimmed();
            app.genericName = localizedValue(keys, QStringLiteral("GenericName")).trimmed();
            // Turns a list such as "text;code;" into "text code" for the search.
            app.keywords = localizedValue(keys, QStringLiteral("Keywords"))
                               .split(QLatin1Char(';'), Qt::SkipEmptyParts)
                               .join(QLatin1Char(' '));
            apps.append(app);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&](const InstalledApp& a, const InstalledApp& b) {
        const int byName = collator.compare(a.name, b.name);
        // Names that differ only in case compare as equal, so the id settles their order. Ids are
        // unique in this list, so the result does not depend on which folder an app came from.
        return byName != 0 ? byName < 0 : a.appID < b.appID;
    });
    return apps;
}

QList<InstalledApp> matching(const QList<InstalledApp>& apps, const QString& query) {
    const QStringList words =
        folded(query).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank query is no filter and gives the whole list.
    if (words.isEmpty()) {
        return apps;
    }
    QList<InstalledApp> found;
    for (const InstalledApp& app : apps) {
        // The spaces between the fields keep a word from matching across the end of one and the
        // start of the next. Both sides are folded alike, or accents and capitals would prevent
        // matches.
        const QString haystack =
            folded(app.name + QLatin1Char(' ') + app.genericName + QLatin1Char(' ') + app.keywords +
                   QLatin1Char(' ') + app.appID);
        // Every word must occur somewhere, in any order and also inside longer words: "ed tex"
        // finds "Text Editor". Matches keep the order of the given list.
        const bool all = std::all_of(words.cbegin(), words.cend(),
                                     [&](const QString& word) { return haystack.contains(word); });
        if (all) {
            found.append(app);
        }
    }
    return found;
}

} // namespace steward::installedapps
