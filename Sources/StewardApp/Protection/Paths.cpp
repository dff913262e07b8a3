#include "Protection/Paths.h"

#include "StewardTrust/EngineTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace steward {
namespace {

// The folder part of a path, as the service expects the blocked-applications
// and mode files beside the additions file.
QString folderOf(const QString& path) {
    return QFileInfo(path).path();
}

QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// An engine folder is known by its service tool.
bool hasTool(const QString& dir) {
    return QFileInfo::exists(dir + QLatin1Char('/') + stateName(statefile::kTool));
}

QString resolveEngineDir(const QProcessEnvironment& env, const QString& programDir) {
    // An installed app carries its engine beside its program; that copy always wins.
    if (!programDir.isEmpty()) {
        const QString bundled = QDir::cleanPath(programDir + QStringLiteral("/../") +
                                                stateName(engine::kEngineUnderPrefix));
        if (hasTool(bundled)) {
            return bundled;
        }
    }
    if (env.contains(QStringLiteral("STEWARD_ENGINE_DIR"))) {
        return env.value(QStringLiteral("STEWARD_ENGINE_DIR"));
    }
    // A development build runs from the build tree: the staged copy of the
    // repository's engine folder, else the folder itself.
    const QString staged = QStringLiteral(STEWARD_BUILD_ENGINE_DIR);
    if (hasTool(staged)) {
        return staged;
    }
    return QStringLiteral(STEWARD_SOURCE_ENGINE_DIR);
}

} // namespace

Paths Paths::fromEnvironment(const QProcessEnvironment& env, const QString& homeDir,
                             const QString& programDir) {
    Paths p;
    QString root = env.value(QStringLiteral("STEWARD_ROOT"));
    if (!root.isEmpty()) {
        root = QDir::cleanPath(QDir(root).absolutePath());
        if (root == QLatin1String("/")) {
            root.clear();
        }
    }
    p.root = root;
    p.stateDir = root + kStateDir;
    p.serviceUnit = root + kServiceUnit;
    p.hostsFile = root + kHostsFile;
    p.productNameFile = kProductNameFile;

    p.homeDir = homeDir.isEmpty() ? QDir::homePath() : homeDir;
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    const QString dataHome = env.value(QStringLiteral("XDG_DATA_HOME"));
    p.userDir = joined(dataHome.startsWith(QLatin1Char('/')) ? QDir::cleanPath(dataHome)
                                                             : joined(p.homeDir, kDataDirUnderHome),
                       kUserDirName);

    // An empty value would put the user's files at the top of the file
    // system; it counts as unset.
    const QString additions = env.value(QStringLiteral("STEWARD_ADDITIONS_FILE"));
    p.additionsFile = additions.isEmpty() ? p.userDir + QStringLiteral("/blocklist.md") : additions;
    p.blockedAppsFile = joined(folderOf(p.additionsFile), stateName(statefile::kBlockedApps));
    p.modeFile = joined(folderOf(p.additionsFile), QStringLiteral("mode"));

    QString program = programDir;
    if (program.isEmpty() && QCoreApplication::instance()) {
        program = QCoreApplication::applicationDirPath();
    }
    p.engineDir = resolveEngineDir(env, program);
    return p;
}

} // namespace steward
