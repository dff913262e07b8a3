/*
 * Writes a desktop autostart entry for an installed copy of the program. registerAtLaunch drives
 * the rest: installedProgram decides whether there is anything to register, entryPath names the
 * target file, and desktopEntry builds the text, with execValue escaping the path. A failure at
 * any step ends in false.
 */
#include "Desktop/LoginItem.h"

#include "StewardKit/StateNames.h"
#include "StewardTrust/EngineTrust.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace steward::LoginItem {

std::optional<QString> installedProgram(const QString& programDir, const QString& programName) {
    // An empty folder would make QDir mean the current directory, so it is ruled out first.
    if (programDir.isEmpty()) {
        return std::nullopt;
    }
    // The engine folder is known by its service tool.
    const QString engine = QDir::cleanPath(programDir + QStringLiteral("/../") +
                                           stateName(engine::kEngineUnderPrefix) +
                                           QLatin1Char('/') + stateName(statefile::kTool));
    const QFileInfo program(QDir(programDir).filePath(programName));
    if (!QFileInfo::exists(engine) || !program.isExecutable()) {
        return std::nullopt;
    }
    return program.absoluteFilePath();
}

QString execValue(const QString& program) {
    // Inside double quotes, the characters " ` $ \ take a backslash; then
    // the value as a whole has its backslashes doubled, and a field code's
    // percent sign is written twice.
    QString quoted;
    // For a file named a$b the loop gives a\$b, and the doubling below makes it "a\\$b" inside the
    // quotes. The order matters: doubling first would leave the backslashes added here single.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QString desktopEntry(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Steward\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(program));
}

QString entryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, or the entry would land wherever the app was
    // started.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/autostart/steward.desktop");
}

bool registerAtLaunch(const QString& programDir, const QString& programName) {
    const std::optional<QString> program = installedProgram(programDir, programName);
    // A line break in the path would end the Exec line early and turn the rest into further lines
    // of the entry.
    if (!program || program->contains(QLatin1Char('\n')) || program->contains(QLatin1Char('\r'))) {
        return false;
    }
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result of write needs no check: QSaveFile remembers a failed write, and commit then
    // returns false and leaves an existing entry as it was.
    file.write(desktopEntry(*program).toUtf8());
    return file.commit();
}

} // namespace steward::LoginItem
