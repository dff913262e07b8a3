/*
 * Gets a certificate into the user's NSS database through a chain of certutil runs: list the
 * names, create a database if there is none, then add. Each step starts from the previous one's
 * callback, so this object must stay alive until the chain ends. Each path ends in one call to
 * done, with no value for success or nothing to do.
 */
#include "Protection/CertificateTrust.h"

#include "Protection/StateFolder.h"

#include <QDir>
#include <QFile>

namespace steward {

CertificateTrust::CertificateTrust(ProgramRunner& runner, QString databaseDir)
    : runner_(runner), databaseDir_(std::move(databaseDir)) {}

void CertificateTrust::ensureTrusted(const QString& certificate, QObject* context, Done done) {
    // Here done runs before ensureTrusted returns, so callers must be ready for that.
    if (!state::entryExists(certificate)) {
        done(std::nullopt);
        return;
    }
    const QString database = QStringLiteral("sql:") + databaseDir_;
    runner_.run(kCertutil, {QStringLiteral("-L"), QStringLiteral("-d"), database}, context,
                [this, certificate, context, done](const RunResult& listed) {
                    // A listing that fails counts as an empty one.
                    const QString names = listed.ok ? listed.output : QString();
                    // The match is by name only and ignores case; a different certificate already
                    // listed under that name is left in place.
                    if (names.contains(kName, Qt::CaseInsensitive)) {
                        done(std::nullopt);
                        return;
                    }
                    add(certificate, context, done);
                });
}

void CertificateTrust::add(const QString& certificate, QObject* context, Done done) {
    const QString database = QStringLiteral("sql:") + databaseDir_;
    // "C,," trusts the authority for TLS servers only; the empty second and third fields grant
    // nothing for mail or code signing.
    const QStringList addArgs = {QStringLiteral("-A"),
                                 QStringLiteral("-d"),
                                 database,
                                 QStringLiteral("-n"),
                                 kName,
                                 QStringLiteral("-t"),
                                 QStringLiteral("C,,"),
                                 QStringLiteral("-i"),
                                 certificate};
    // Captures by value, because the copy held by the creation callback runs after add() has
    // returned.
    auto addIt = [this, addArgs, context, done] {
        runner_.run(kCertutil, addArgs, context, [done](const RunResult& added) {
            done(added.ok ? std::nullopt : std::optional<QString>(added.error));
        });
    };
    // cert9.db is the certificate file of the "sql:" database format.
    if (QFile::exists(databaseDir_ + QStringLiteral("/cert9.db"))) {
        addIt();
        return;
    }
    // A user who never ran a browser that uses it has no database yet.
    QDir().mkpath(databaseDir_);
    QFile::setPermissions(databaseDir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    runner_.run(
        kCertutil,
        {QStringLiteral("-N"), QStringLiteral("-d"), database, QStringLiteral("--empty-password")},
        context, [addIt, done](const RunResult& created) {
            if (!created.ok) {
                done(created.error);
                return;
            }
            addIt();
        });
}

} // namespace steward
