#pragma once

#include "StewardKit/Models.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a blocked app is, as launchers see it: a desktop entry file, the
// command its Exec line runs, and the program, Flatpak app or snap behind
// that command. Pure functions over text, shared by the app (which refuses
// an entry a session can't do without when it is chosen) and the service's
// enforcer (which resolves each entry and refuses the same entries).
namespace steward::apps {

// The most apps whose programs the service marks. The app refuses a block
// once this many apps are listed; the service marks the programs of the
// first this many, in the order they were first listed, and tells the circle
// of any it leaves out. What one app marks is bounded by its resolution (its
// entry's program, its package's and its launcher's), so this one number
// bounds the marks too.
constexpr int kMaxBlockedApps = 1000;

// The lines of the user's blocked-apps file as records, in file order:
// comments cut at "#", pieces split at the first "|", ids without a "." and
// empty lines skipped; a missing name is the id.
QList<BlockedApp> parseBlockedApps(const QString& text);

// The keys of an entry's [Desktop Entry] group that say what it starts.
struct EntryKeys {
    QString type;
    QString exec;
    QString tryExec;
    QString flatpak; // X-Flatpak: the Flatpak app id, for entries Flatpak exported
    QString snap;    // X-SnapInstanceName: the snap, for entries snapd exported
};

// Every key of the entry's first [Desktop Entry] group; nothing when it has
// none. Values are unescaped as the format says (\s, \n, \t, \r, \\); the
// first of a repeated key wins.
std::optional<QHash<QString, QString>> entryGroup(const QByteArray& text);

// The keys above of that group.
std::optional<EntryKeys> parseEntry(const QByteArray& text);

// An Exec value as arguments: double quotes group, and inside them a
// backslash keeps the next '"', '`', '$' or '\'; single quotes group
// literally, as launchers accept; field codes (%f, %U, ...)
// are dropped and %% is a %. Nothing for an unbalanced quote or an empty
// command.
std::optional<QStringList> splitExec(const QString& exec);

// A shell command as arguments, only when it is one simple command: words,
// single and double quotes and backslashes, optionally after "exec" and
// variable assignments. Nothing when it holds anything a shell would
// expand or join (; & | < > $ ` ( ) * ? [ ~ { } a line break or a
// comment), since then which program runs is not certain.
std::optional<QStringList> splitShell(const QString& command);

// What an entry starts.
struct Launch {
    enum class Kind { program, flatpak, snap, unknown };
    Kind kind = Kind::unknown;
    QString program; // as written: an absolute path or a name looked up on the PATH
    QString script;  // when the program is an interpreter: the script it runs
    QString appId;   // the Flatpak app id or the snap's name
    QString command; // a Flatpak's --command when the entry names one; a snap's app
    QString why;     // for unknown: why it couldn't be told
};

// The launch of arguments already split: env and "sh -c" wrappers are seen
// through while that stays unambiguous; "flatpak run ... ID" is the Flatpak
// app ID and /snap/bin/NAME or "snap run NAME" the snap NAME.
Launch launchOfCommand(const QStringList& arguments);

// The launch of an entry: X-Flatpak or X-SnapInstanceName first, then Exec,
// then TryExec when Exec can't be told.
Launch launchOf(const EntryKeys& keys);

// Programs a session can't do without, kept in this one list: shells, the
// display server and session manager, init and systemd, authentication,
// the package manager and Steward's own programs. `program` is a path or a
// name; what counts is its file name. Returns what the program is ("a
// shell", ...), or nothing for an ordinary program.
std::optional<QString> essentialKind(const QString& program);

// The reason an entry is refused, in a sentence: "sh is a shell, which
// this computer can’t work without."
QString essentialReason(const QString& program, const QString& kind);

// Why an entry's launch is refused, or nothing: its program is on the
// list above and runs no script of its own.
std::optional<QString> refusalOf(const Launch& launch);

// The desktop file id of a file at `relativePath` below an "applications"
// folder: the path with "/" written as "-". Nothing when it is no
// ".desktop" file.
std::optional<QString> desktopFileId(const QString& relativePath);

// Whether a systemd unit name is the one a launcher gives an app: a scope
// "app-[LAUNCHER-]ID-RANDOM.scope" or a service "app-[LAUNCHER-]ID@RANDOM.service"
// (or "app-[LAUNCHER-]ID.service"), where ID is `appId` with "-" written as
// "\x2d".
bool unitIsApp(const QString& unit, const QString& appId);

// The snap a unit belongs to ("snap.NAME.APP-UUID.scope",
// "snap.NAME.APP.service"), or nothing.
std::optional<QString> snapOfUnit(const QString& unit);

// The program an app of a snap runs, relative to the snap's folder, from
// the text of its meta/snap.yaml (apps: APP: command:), or nothing.
std::optional<QString> snapAppCommand(const QByteArray& snapYaml, const QString& app);

// The Flatpak app id in the text of a sandbox's /.flatpak-info
// ([Application] name=ID), or nothing.
std::optional<QString> flatpakAppOfInfo(const QByteArray& text);

} // namespace steward::apps
