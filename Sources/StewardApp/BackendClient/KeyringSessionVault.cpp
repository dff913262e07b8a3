/*
 * Keeps the session as one item in the system keyring, under a fixed service and key that load,
 * save and clear share. Each operation starts an asynchronous QtKeychain job that deletes itself
 * once finished, and a job's result reaches the callback of load or save only while the caller's
 * context object still exists.
 */
#include "BackendClient/HttpTransport.h"
#include "BackendClient/SessionVault.h"

#include <QPointer>

#include <qt6keychain/keychain.h>

namespace steward {
namespace {

template <typename Job> Job* makeJob() {
    auto* job = new Job(QString::fromLatin1(KeyringSessionVault::kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text copy of the session
    job->setKey(QString::fromLatin1(KeyringSessionVault::kKey));
    return job;
}

} // namespace

void KeyringSessionVault::load(QObject* context,
                               std::function<void(std::optional<StoredSession>)> done) {
    auto* job = makeJob<QKeychain::ReadPasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, context = QPointer<QObject>(context), done = std::move(done)] {
                         std::optional<StoredSession> session;
                         if (job->error() == QKeychain::NoError) {
                             session = StoredSession::fromVaultForm(job->binaryData());
                         } else if (job->error() != QKeychain::EntryNotFound) {
                             // A missing entry just means no session was stored, so it is not
                             // logged; on this and other errors done receives an empty optional.
                             qCInfo(lcBackend) << "keyring read failed:" << job->error();
                         }
                         // A null context looks the same as a destroyed one here, so done would
                         // not run for it.
                         if (context) {
                             done(session);
                         }
                     });
    job->start();
}

void KeyringSessionVault::save(const StoredSession& session, QObject* context,
                               std::function<void(int status)> done) {
    const QByteArray data = session.toVaultForm();
    if (data.isEmpty()) {
        // With nothing to store, no job starts and an earlier item stays in place. Here done runs
        // before save returns.
        done(-50);
        return;
    }
    // Writing replaces any earlier item under the same key.
    auto* job = makeJob<QKeychain::WritePasswordJob>();
    job->setBinaryData(data);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, context = QPointer<QObject>(context), done = std::move(done)] {
                         const int status = int(job->error());
                         if (status != 0) {
                             qCInfo(lcBackend) << "keyring write failed:" << job->error();
                         }
                         if (context) {
                             done(status);
                         }
                     });
    job->start();
}

void KeyringSessionVault::clear() {
    auto* job = makeJob<QKeychain::DeletePasswordJob>();
    job->start();
}

} // namespace steward
