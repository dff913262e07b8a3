/*
 * Reads and writes the user's own block lists and mode file. Reads go through the state folder's
 * text readers, so an unreadable file gives an empty list or the partner mode. The lists grow by
 * appending in place, while the mode is replaced whole.
 */
#include "Protection/UserFiles.h"

#include "Protection/StateFolder.h"
#include "StewardKit/AppLaunch.h"
#include "StewardKit/Domain.h"
#include "StewardKit/Text.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace steward::userfiles {
void ensureAdditionsFile(const QString& additionsFile, const QString& dir) {
    QDir().mkpath(dir);
    if (state::entryExists(additionsFile)) {
        return;
    }
    QFile f(additionsFile);
    // NewOnly fails if the file appeared after the check above, so existing entries are never
    // truncated.
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        f.write(kAdditionsHeader.toUtf8());
        f.close();
    }
}

QList<QString> readSites(const QString& additionsFile) {
    const std::optional<QString> text = state::readText(additionsFile);
    return text ? blockListDomains(*text) : QList<QString>{};
}

QList<BlockedApp> readBlockedApps(const QString& blockedAppsFile) {
    const std::optional<QString> text = state::readText(blockedAppsFile);
    return text ? apps::parseBlockedApps(*text) : QList<BlockedApp>{};
}

StewardMode readMode(const QString& modeFile) {
    // Any other content, or no file, means partner mode.
    return state::readTrimmed(modeFile) == QStringLiteral("keeper") ? StewardMode::honorKeeper
                                                                    : StewardMode::partner;
}

bool writeMode(const QString& modeFile, StewardMode mode) {
    QSaveFile f(modeFile);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    f.write(rawValue(mode).toUtf8());
    // The old file stays until commit renames the new one over it. commit also fails if the write
    // above did.
    return f.commit();
}

std::optional<QString> appendOrCreate(const QString& path, const QString& header,
                                      const QString& text) {
    QFile f(path);
    QByteArray bytes = text.toUtf8();
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    if (!state::entryExists(path)) {
        bytes.prepend(header.toUtf8());
        // The header goes in only with a new file, and NewOnly refuses one created since the
        // check.
        mode = QIODevice::WriteOnly | QIODevice::NewOnly;
    }
    if (!f.open(mode)) {
        return f.errorString();
    }
    // Flushing brings errors such as a full disk out here, where they can be returned.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        return f.errorString();
    }
    f.close();
    if (f.error() != QFileDevice::NoError) {
        return f.errorString();
    }
    return std::nullopt;
}

} // namespace steward::userfiles
