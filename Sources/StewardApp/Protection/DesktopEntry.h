#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace steward {

// An application as this platform's launchers know it: a desktop entry file.
// Its identifier is the desktop file id (the file's name, or its path below an
// "applications" folder with "/" written as "-"), its name the entry's Name
// in the user's language.
struct DesktopApp {
    QString id;
    QString name;
};

// The desktop file id of the entry at `path`.
QString desktopFileId(const QString& path);

// The value of `key` in the user's language (Name[de_DE], Name[de], Name),
// empty when the entry has none.
QString localizedValue(const QHash<QString, QString>& keys, const QString& key);

// Nothing when the file is not a readable ".desktop" file with a
// [Desktop Entry] group.
std::optional<DesktopApp> readDesktopEntry(const QString& path);

// Why the entry at `path` must not be blocked, or nothing: what it starts
// is something a session can't do without (the list both the app and the
// service read), by its name or by where its link leads, or no program a
// person starts (the program loader, a shared library), by its content.
std::optional<QString> essentialRefusal(const QString& path);

} // namespace steward
