#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace steward {

// One application the person can start from their launcher: a desktop entry
// that is shown in menus.
struct InstalledApp {
    Q_GADGET
    QML_VALUE_TYPE(installedApp)
    // The desktop file id ("org.example.Writer.desktop"); the engine blocks by it.
    Q_PROPERTY(QString appID MEMBER appID)
    Q_PROPERTY(QString name MEMBER name)
    // The entry's Icon: a theme name, or an absolute path; empty for none.
    Q_PROPERTY(QString icon MEMBER icon)
    // The entry's file, which the engine reads.
    Q_PROPERTY(QString path MEMBER path)
    // What the launcher shows as the kind of app ("Word Processor"), and its
    // search words, both in the person's language.
    Q_PROPERTY(QString genericName MEMBER genericName)
    Q_PROPERTY(QString keywords MEMBER keywords)
    // Already on the person's list of blocked apps.
    Q_PROPERTY(bool blocked MEMBER blocked)

public:
    QString appID;
    QString name;
    QString icon;
    QString path;
    QString genericName;
    QString keywords;
    bool blocked = false;
    bool operator==(const InstalledApp&) const = default;
};

namespace installedapps {

// The folders desktop entries are installed in, the person's own first: the
// data home's and the person's Flatpak exports, then each of the data dirs
// (XDG_DATA_DIRS, or /usr/local/share and /usr/share), the system's Flatpak
// exports and snap's; each once. `env` supplies HOME, XDG_DATA_HOME and
// XDG_DATA_DIRS.
QStringList applicationFolders(const QProcessEnvironment& env);

// The applications in `folders` (earlier folders first), each desktop file id
// once: the first entry of an id shadows the later ones, even when it hides
// itself. Left out: entries that are not applications, that say NoDisplay or
// Hidden, or that can't be read. Sorted by name.
QList<InstalledApp> read(const QStringList& folders);

// The apps whose name, kind, search words or id hold every word of `query`,
// ignoring case and accents; all of them for a blank query.
QList<InstalledApp> matching(const QList<InstalledApp>& apps, const QString& query);

} // namespace installedapps
} // namespace steward
