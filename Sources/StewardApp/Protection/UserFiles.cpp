#include "Protection/UserFiles.h"

#include "Protection/StateFolder.h"
#include "StewardKit/Domain.h"
#include "StewardKit/Text.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace steward::userfiles {
namespace {

// Splits at the first separator that ends a non-empty piece; empty pieces are
// dropped and do not count as the split.
QStringList splitOnceDroppingEmpty(const QString& s, QChar separator) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != separator) {
            continue;
        }
        if (i > start) {
            pieces.append(s.mid(start, i - start));
            start = i + 1;
            if (start < s.size()) {
                pieces.append(s.mid(start));
            }
            return pieces;
        }
        start = i + 1;
    }
    if (start < s.size()) {
        pieces.append(s.mid(start));
    }
    return pieces;
}

} // namespace

void ensureAdditionsFile(const QString& additionsFile, const QString& dir) {
    QDir().mkpath(dir);
    if (state::entryExists(additionsFile)) {
        return;
    }
    QFile f(additionsFile);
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
    QList<BlockedApp> apps;
    const std::optional<QString> text = state::readText(blockedAppsFile);
    if (!text) {
        return apps;
    }
    for (QString line : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0) {
            line.truncate(hash);
        }
        line = trimmedSpacesAndTabs(line);
        if (line.isEmpty()) {
            continue;
        }
        const QStringList pieces = splitOnceDroppingEmpty(line, QLatin1Char('|'));
        if (pieces.isEmpty()) {
            continue;
        }
        const QString id = trimmedSpacesAndTabs(pieces[0]);
        if (id.isEmpty() || !id.contains(QLatin1Char('.'))) {
            continue;
        }
        const QString name = pieces.size() > 1 ? trimmedSpacesAndTabs(pieces[1]) : QString();
        apps.append(BlockedApp{id, name.isEmpty() ? id : name});
    }
    return apps;
}

StewardMode readMode(const QString& modeFile) {
    return state::readTrimmed(modeFile) == QStringLiteral("keeper") ? StewardMode::honorKeeper
                                                                    : StewardMode::partner;
}

bool writeMode(const QString& modeFile, StewardMode mode) {
    QSaveFile f(modeFile);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    f.write(rawValue(mode).toUtf8());
    return f.commit();
}

std::optional<QString> appendOrCreate(const QString& path, const QString& header,
                                      const QString& text) {
    QFile f(path);
    QByteArray bytes = text.toUtf8();
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    if (!state::entryExists(path)) {
        bytes.prepend(header.toUtf8());
        mode = QIODevice::WriteOnly | QIODevice::NewOnly;
    }
    if (!f.open(mode)) {
        return f.errorString();
    }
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
