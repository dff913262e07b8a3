/*
 * Builds a request as lines of text and delivers it as one file in the inbox folder. `compose`
 * makes the bytes and `post` stores them unchanged, so any cleaning of line breaks has to happen
 * in `compose`.
 */
#include "Protection/Inbox.h"

#include <QFile>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cstdio>

namespace steward::inbox {
namespace {

constexpr int kReasonLimit = 400;

// The first `limit` user-perceived characters (grapheme clusters) of `text`.
QString firstCharacters(const QString& text, int limit) {
    // Counts clusters because one may span several UTF-16 units, which a plain `left(limit)` could
    // split. With limit 2, "abc" stops at boundary 2 and gives "ab"; "a" runs out of boundaries
    // (-1) and returns whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        position = next;
        ++count;
    }
    return text.left(position);
}

} // namespace

QByteArray compose(const QString& action, const std::optional<QString>& reason,
                   const Fields& fields) {
    QString text = QStringLiteral("action=") + action + QLatin1Char('\n');
    for (const auto& [key, value] : fields) {
        QString clean = value;
        // A break left in the value would begin a new line that reads as another field.
        clean.remove(QLatin1Char('\n'));
        clean.remove(QLatin1Char('\r'));
        text += key + QLatin1Char('=') + clean + QLatin1Char('\n');
    }
    if (reason && !reason->isEmpty()) {
        QString clean = *reason;
        clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
        clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text +=
            QStringLiteral("reason=") + firstCharacters(clean, kReasonLimit) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

std::optional<QString> post(const QString& inboxDir, const QByteArray& contents) {
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString finalPath = inboxDir + QLatin1Char('/') + name;
    // Same folder as the final name, so the rename stays within one file system.
    const QString tempPath = inboxDir + QStringLiteral("/.") + name + QStringLiteral(".tmp");

    QFile temp(tempPath);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return std::nullopt;
    }
    const bool written = temp.write(contents) == contents.size() && temp.flush();
    temp.close();
    // The error is checked after closing, since closing can fail too; any failure removes the
    // temporary file.
    if (!written || temp.error() != QFileDevice::NoError ||
        std::rename(QFile::encodeName(tempPath).constData(),
                    QFile::encodeName(finalPath).constData()) != 0) {
        QFile::remove(tempPath);
        return std::nullopt;
    }
    return name;
}

} // namespace steward::inbox
