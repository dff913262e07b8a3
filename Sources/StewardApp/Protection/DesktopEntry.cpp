/*
 * Turns a launcher's ".desktop" file into an id and a display name, and decides whether the
 * program it starts must stay startable. Reading an entry goes from the file's text to its key
 * group, then to the localized name. The refusal check parses the same text separately, follows
 * the command to a real file, and looks at that file's path first and its content last.
 */
#include "Protection/DesktopEntry.h"

#include "Protection/StateFolder.h"
#include "StewardKit/AppLaunch.h"
#include "StewardKit/ProgramFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace steward {

// The last "/applications/" in the path counts, so "/usr/share/applications/kde/viewer.desktop"
// gives "kde-viewer.desktop". Without such a folder the bare file name is the id.
QString desktopFileId(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString marker = QStringLiteral("/applications/");
    const qsizetype at = absolute.lastIndexOf(marker);
    if (at >= 0) {
        QString relative = absolute.mid(at + marker.size());
        return relative.replace(QLatin1Char('/'), QLatin1Char('-'));
    }
    return QFileInfo(path).fileName();
}

QString localizedValue(const QHash<QString, QString>& keys, const QString& key) {
    const QString locale = QLocale().name(); // e.g. de_DE
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    for (const QString& wanted : {QStringLiteral("%1[%2]").arg(key, locale),
                                  QStringLiteral("%1[%2]").arg(key, language), key}) {
        // An empty translation is passed over like a missing one, so the plain key can still
        // answer.
        if (!keys.value(wanted).isEmpty()) {
            return keys.value(wanted);
        }
    }
    return QString();
}

std::optional<DesktopApp> readDesktopEntry(const QString& path) {
    if (!path.endsWith(QLatin1String(".desktop"))) {
        return std::nullopt;
    }
    const std::optional<QString> text = state::readText(path);
    if (!text) {
        return std::nullopt;
    }
    const auto group = apps::entryGroup(text->toUtf8());
    if (!group) {
        return std::nullopt;
    }
    const QHash<QString, QString>& keys = *group;
    const QString id = desktopFileId(path);
    QString name = localizedValue(keys, QStringLiteral("Name"));
    if (name.isEmpty()) {
        // The id keeps the ".desktop" ending tested at the top, so cutting that many characters
        // leaves just the stem.
        name = id.chopped(int(QStringLiteral(".desktop").size()));
    }
    return DesktopApp{id, name};
}

std::optional<QString> essentialRefusal(const QString& path) {
    const std::optional<QString> text = state::readText(path);
    const auto keys = text ? apps::parseEntry(text->toUtf8()) : std::nullopt;
    if (!keys) {
        return std::nullopt;
    }
    const apps::Launch launch = apps::launchOf(*keys);
    if (const auto why = apps::refusalOf(launch)) {
        return why;
    }
    if (launch.kind != apps::Launch::Kind::program) {
        return std::nullopt;
    }
    // When an interpreter runs a script, the script is what gets judged, not the interpreter.
    const QString target = launch.script.isEmpty() ? launch.program : launch.script;
    const QString found =
        target.startsWith(QLatin1Char('/')) ? target : QStandardPaths::findExecutable(target);
    // The canonical path resolves links and is empty for a file that doesn't exist.
    const QString real = found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
    if (real.isEmpty()) {
        return std::nullopt; // not installed: nothing to tell it by
    }
    if (const auto kind = apps::essentialKind(real)) {
        return apps::essentialReason(real, *kind);
    }
    // The loader or a library would be refused to every program the person
    // starts, not to one app.
    const int fd =
        open(QFile::encodeName(real).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK keeps the open from hanging on a FIFO. A file that can't be opened gives no
    // refusal.
    if (fd < 0) {
        return std::nullopt;
    }
    const apps::ProgramKind kind = apps::classifyProgramFd(fd);
    close(fd);
    return apps::programRefusal(real, kind);
}

} // namespace steward
