#include "lists/Lists.h"

#include "state/Owner.h"

#include "StewardKit/Domain.h"
#include "StewardKit/ServiceHosts.h"
#include "StewardKit/Text.h"
#include "StewardState/Categories.h"
#include "lists/NameMerge.h"
#include "lists/Pause.h"
#include "network/ServiceHosts.h"
#include "state/Files.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace steward::engine {
namespace {

constexpr qint64 kAdditionsCap = 8 * 1024 * 1024;

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QStringList sortedUnique(QStringList list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// What the merge depends on, so an unchanged world costs no rewrite. The
// additions file is known by the descriptor its checked open gave, never by
// its path: a file refused (behind a link, someone else's) leaves no trace.
QByteArray mergeStamp(const Layout& layout, const QString& additionsPath, const Fd& additions) {
    QByteArray stamp;
    struct stat st {};
    if (additions.get() >= 0 && fstat(additions.get(), &st) == 0) {
        stamp += QByteArray::number(qint64(st.st_ino)) + ' ' +
                 QByteArray::number(qint64(st.st_size)) + ' ' +
                 QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                 QByteArray::number(qint64(st.st_mtim.tv_nsec));
    } else {
        stamp += "none";
    }
    stamp += '\n' + additionsPath.toUtf8() + '\n';
    stamp += readOwn(layout.file(statefile::kCategories)).value_or("") + '\n';
    stamp += readOwn(layout.file(statefile::kEngineVersion)).value_or("") + '\n';
    stamp += serviceHosts(layout).join(QLatin1Char(' ')).toUtf8() + '\n';
    return stamp;
}

} // namespace

QStringList listDomains(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    QStringList domains;
    QString normalisedEnds = text;
    normalisedEnds.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QString line : normalisedEnds.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0) {
            line.truncate(hash);
        }
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        const QStringList tokens = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (tokens.isEmpty()) {
            continue;
        }
        QString token = tokens.last().toLower();
        if (token.endsWith(QLatin1Char('.'))) {
            token.chop(1);
        }
        if (token.startsWith(QLatin1String("www."))) {
            token.remove(0, 4);
        }
        if (!token.contains(QLatin1Char('.')) || token == QLatin1String("localhost") ||
            token.startsWith(QLatin1Char('.'))) {
            continue;
        }
        const bool allowed = std::all_of(token.cbegin(), token.cend(), [](QChar c) {
            return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                   c == QLatin1Char('_');
        });
        if (!allowed || isDottedQuad(token)) {
            continue;
        }
        domains.append(token);
    }
    return domains;
}

QStringList additionDomains(const QByteArray& bytes, QStringList* dropped) {
    const auto text = decodeUtf8(bytes);
    return text ? blockListDomains(*text, dropped) : QStringList{};
}

QByteArray contentList(const QStringList& domains) {
    QByteArray out;
    for (const QString& domain : sortedUnique(domains)) {
        out += domain.toUtf8() + '\n';
    }
    return out;
}

namespace {

// The numbers of the lines of `text` that were left out, for the log: a
// line the service refused is never written anywhere, only where it was.
QString droppedLineNumbers(const QByteArray& text, const QStringList& dropped) {
    const QSet<QString> refused(dropped.cbegin(), dropped.cend());
    QStringList numbers;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size() && numbers.size() < 10; ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (refused.contains(trimmedSpacesAndTabs(QString::fromUtf8(line)))) {
            numbers.append(QString::number(i + 1));
        }
    }
    return numbers.join(QStringLiteral(", ")) +
           (dropped.size() > numbers.size() ? QStringLiteral(", ...") : QString());
}

// The person's own additions, read only as theirs: from their folder as
// the install recorded it, without following a link, owned by them.
// The person's additions file opened as theirs (-1 when there is none to
// read); why not, for the log, in `why`.
int openAdditions(const Layout& layout, const QString& additionsPath, QString& why) {
    QString ownerWhy;
    const auto owner = installingOwner(layout, &ownerWhy);
    if (!owner) {
        why = QStringLiteral("additions file not read: %1").arg(ownerWhy);
        return -1;
    }
    const auto name = relativeInside(owner->folder, additionsPath.toStdString());
    if (!name) {
        why = QStringLiteral("additions file not read: it isn't in the installing user's "
                             "Steward folder");
        return -1;
    }
    std::string error;
    const int file = openUserFile(*owner, *name, kAdditionsCap, error);
    if (file < 0 && error != std::strerror(ENOENT)) {
        why = QStringLiteral("additions file %1 not read: %2")
                  .arg(additionsPath, QString::fromStdString(error));
    }
    return file;
}

void mergeUserAdditions(const Layout& layout, const Fd& file, const QString& why,
                        QStringList& additions) {
    if (file.get() < 0) {
        if (!why.isEmpty()) {
            serviceLog(layout, why);
        }
        return;
    }
    std::string error;
    const auto bytes = readOpenFile(file.get(), kAdditionsCap, error);
    if (!bytes) {
        serviceLog(
            layout,
            QStringLiteral("additions file not read: %1").arg(QString::fromStdString(error)));
        return;
    }
    const QByteArray text = QByteArray::fromStdString(*bytes);
    QStringList dropped;
    additions += additionDomains(text, &dropped);
    if (!dropped.isEmpty()) {
        // Addresses and malformed lines never reach the lists or the hosts
        // file; the log says where they are, so the user can mend them.
        serviceLog(layout, QStringLiteral("additions file: %1 lines name no site and were left "
                                          "out (line %2)")
                               .arg(dropped.size())
                               .arg(droppedLineNumbers(text, dropped)));
    }
}

} // namespace

bool mergeLists(const Layout& layout, bool force) {
    const QString additionsPath =
        QString::fromUtf8(readOwn(layout.file(statefile::kAdditionsPath)).value_or("")).trimmed();
    QString additionsWhy;
    const Fd additionsFile(
        additionsPath.isEmpty() ? -1 : openAdditions(layout, additionsPath, additionsWhy));
    const QByteArray stamp = mergeStamp(layout, additionsPath, additionsFile);
    const QString stampPath = layout.file(statefile::kMergeStamp);
    const QString contentPath = layout.file(statefile::kContentList);
    if (!force && readOwn(stampPath) == stamp && QFileInfo::exists(contentPath)) {
        return false;
    }

    // The service keeps every site the user ever added: taking a line out of
    // the user's own file does not unblock it (removing needs the steward).
    QStringList additions =
        additionDomains(readOwn(layout.file(statefile::kUserAdditions)).value_or(""));
    if (!additionsPath.isEmpty()) {
        mergeUserAdditions(layout, additionsFile, additionsWhy, additions);
    }
    additions = sortedUnique(additions);

    // The service's own hosts stay reachable whatever a list says.
    const QStringList ownHosts = serviceHosts(layout);
    std::vector<std::string> ownHostBytes;
    for (const QString& host : ownHosts) {
        ownHostBytes.push_back(host.toStdString());
    }
    QStringList spared;
    const auto sparing = [&](std::string_view name) {
        for (const std::string& host : ownHostBytes) {
            if (blocksHost(name, host)) {
                if (spared.size() < 5) {
                    spared.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
                }
                return true;
            }
        }
        return false;
    };

    // The content list is merged in bounded memory: category lists may hold
    // millions of names.
    SortedNames content(layout.stateDir);
    for (const QString& domain : additions) {
        content.add(domain.toStdString());
    }
    const QByteArray categories = readOwn(layout.file(statefile::kCategories)).value_or("");
    for (const std::string& name : statefile::parseCategories(
             std::string_view(categories.constData(), std::size_t(categories.size())))) {
        const QString list =
            layout.listsFile(QString::fromStdString(name) + QStringLiteral(".txt"));
        forEachListPiece(list, [&](std::string_view piece) {
            forEachName(piece, [&](std::string_view name) { content.add(name); });
        });
    }
    // Public encrypted-DNS servers, whatever the categories: a program that
    // looks one up by name reaches the block page instead.
    forEachListPiece(layout.file(statefile::kEncryptedDnsList), [&](std::string_view piece) {
        forEachName(piece, [&](std::string_view name) { content.add(name); });
    });
    ReplacedFile contentFile(contentPath);
    content.drain([&](std::string_view name) {
        if (!sparing(name)) {
            contentFile.line(name);
        }
    });

    if (!spared.isEmpty()) {
        serviceLog(layout, QStringLiteral("lists: %1 left out: the service itself needs %2")
                               .arg(spared.join(QStringLiteral(", ")),
                                    ownHosts.join(QStringLiteral(", "))));
    }
    const QByteArray additionsText = contentList(additions);
    if (readOwn(layout.file(statefile::kUserAdditions)) != additionsText) {
        writeAtomic(layout.file(statefile::kUserAdditions), additionsText);
    }
    contentFile.commit();
    // The hosts block follows the kept sites, and a running pause.
    writeHostsForNow(layout);
    // Root's alone: it tells of the person's file.
    writeAtomic(stampPath, stamp, 0600);
    return true;
}

// merge [--force]
int mergeCommand(const Layout& layout, const QStringList& args) {
    const bool force = args == QStringList{QStringLiteral("--force")};
    if (!args.isEmpty() && !force) {
        throw usage(QStringLiteral("merge [--force]"));
    }
    StateLock lock(layout.stateDir);
    mergeLists(layout, force);
    return 0;
}

} // namespace steward::engine
