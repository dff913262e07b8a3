/*
 * Answers whether a link scheme has a default application. A query set through setQuery takes
 * precedence; otherwise xdg-mime runs as a child process and the calling thread blocks until it
 * answers or a wait runs out.
 */
#include "Desktop/SchemeHandlers.h"

#include <QProcess>

#include <algorithm>

namespace steward::SchemeHandlers {

namespace {

Query& standIn() {
    static Query query;
    return query;
}

bool lettersOnly(const QString& scheme) {
    return !scheme.isEmpty() && std::all_of(scheme.cbegin(), scheme.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

} // namespace

bool handles(const QString& scheme) {
    // An empty std::function tests as false, which is how setQuery with an empty value restores
    // the desktop's answer.
    if (const Query& query = standIn()) {
        return query(scheme);
    }
    return desktopHasDefault(scheme);
}

bool desktopHasDefault(const QString& scheme, const QProcessEnvironment& env) {
    if (!lettersOnly(scheme)) {
        return false;
    }
    QProcess query;
    query.setProcessEnvironment(env);
    // Any text on standard output counts as a yes below, so error messages must stay out of it.
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"),
                 QStringLiteral("x-scheme-handler/") + scheme.toLower()});
    if (!query.waitForStarted(2000)) {
        return false;
    }
    if (!query.waitForFinished(2000)) {
        // The short second wait lets the killed child be collected before the QProcess is
        // destroyed.
        query.kill();
        query.waitForFinished(500);
        return false;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        return false;
    }
    return !QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty();
}

void setQuery(Query query) {
    standIn() = std::move(query);
}

} // namespace steward::SchemeHandlers
