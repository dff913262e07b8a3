/*
 * Finds, downloads, verifies and unpacks an update in one chain driven by the event loop: check()
 * or apply() leads to startApply(), whose finished handler calls downloaded(), which calls
 * installVerified(). A failed check goes quietly back to Idle, while failures from startApply() on
 * pass through fail() and show a text. busy_ keeps a second chain out, so each ending except the
 * hand-over to the swap script has to clear it. offered_ carries the release from a check to a
 * later apply(). makeAppUpdater() decides whether an install gets this updater or an idle one.
 */
#include "Update/ReleaseUpdater.h"

#include "Desktop/LoginItem.h"
#include "StewardKit/Platform.h"
#include "Support/BackendConfig.h"
#include "Support/PrivateFolder.h"
#include "Update/ReleaseArchive.h"
#include "UpdateSwapScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace steward {
namespace {

Q_LOGGING_CATEGORY(lcUpdate, "steward.update")

// A folder of this user's alone: a real folder (not a link), owned by the
// effective user, with no access for anyone else.
bool writable(const QString& path) {
    // access() tests write permission alone, for the real user id, and follows links.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// Redirects are followed only to addresses a first request could have used.
void guardRedirects(QNetworkReply* reply) {
    // Under the user-verified policy a redirect waits until redirectAllowed is emitted. Refusing
    // aborts the reply, which still emits finished, so the caller's own handler reports the
    // failure.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& url) {
        if (secureTransport(url)) {
            emit reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
}

// Gives 0 when no HTTP status arrived, for example when the connection failed; startApply() relies
// on that to tell a network error from a server's refusal.
int httpStatus(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

} // namespace

ReleaseUpdater::ReleaseUpdater(ReleaseUpdaterConfig config, QObject* parent)
    : Updater(parent), config_(std::move(config)), network_(new QNetworkAccessManager(this)) {
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

ReleaseUpdater::~ReleaseUpdater() {
    // abort() emits finished at once, so the reply is disconnected first; otherwise the handler
    // would run on an object that is being destroyed.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

QString ReleaseUpdater::integrityText() {
    return QStringLiteral("Update failed its integrity check.");
}

QString ReleaseUpdater::signatureText() {
    return QStringLiteral("Update signature invalid — refusing to install.");
}

std::optional<QString> ReleaseUpdater::privateWorkBase(const QString& cacheDir) {
    // mkpath() also succeeds for a folder that already exists, so only an empty path or a failed
    // creation ends here.
    if (cacheDir.isEmpty() || !QDir().mkpath(cacheDir)) {
        return std::nullopt;
    }
    return makePrivateFolder(cacheDir, QStringLiteral("updates"));
}

void ReleaseUpdater::checkOnLaunch() {
    if (busy_) {
        return;
    }
    check();
}

void ReleaseUpdater::check() {
    // Without a running build number there is nothing to compare a release with, so the check ends
    // before any state is published.
    const std::optional<qint64> running = ReleaseRules::installedBuildNumber(config_.installDir);
    if (!running) {
        return;
    }
    busy_ = true;
    publish(State::Checking);
    const QUrl endpoint(config_.endpoint, QUrl::StrictMode);
    if (!secureTransport(endpoint)) {
        // busy_ is cleared before publishing because stateChanged runs its direct listeners inside
        // publish(), and one of them may call back into this object.
        busy_ = false;
        publish(State::Idle);
        return;
    }
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(60000);
    if (!config_.anonKey.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + config_.anonKey.toUtf8());
        request.setRawHeader("apikey", config_.anonKey.toUtf8());
    }
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    guardRedirects(reply);
    // Both handlers outlive this call, so they share the flag through a shared_ptr.
    auto oversized = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [reply, oversized](qint64 received, qint64 total) {
                // A declared total over the limit stops the transfer early; total is -1 when the
                // server gives no length, and then the count of received bytes decides.
                if (received > ReleaseRules::kMaxManifestBytes ||
                    total > ReleaseRules::kMaxManifestBytes) {
                    *oversized = true;
                    reply->abort();
                }
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply, oversized, running] {
        reply->deleteLater();
        const QByteArray body = reply->read(ReleaseRules::kMaxManifestBytes + 1);
        const bool answered =
            !*oversized && reply->error() == QNetworkReply::NoError && httpStatus(reply) == 200;
        const std::optional<ReleaseInfo> release =
            answered ? ReleaseRules::parseManifest(body) : std::nullopt;
        // No answer, a status other than 200, an oversized body and a manifest that does not parse
        // all end here, with no text for the user.
        if (!release) {
            busy_ = false;
            publish(State::Idle);
            return;
        }
        // Stored before the state is published, so a listener that calls apply() on Available
        // already finds its release.
        offered_ = release;
        const Release shown{release->version, release->notes};
        switch (ReleaseRules::decide(*release, *running)) {
        case ReleaseRules::Decision::UpToDate:
            busy_ = false;
            publish(State::UpToDate);
            return;
        case ReleaseRules::Decision::Available:
            busy_ = false;
            publish(State::Available, shown);
            return;
        // busy_ stays true from the check into the download, so no call to apply() can start a
        // second one.
        case ReleaseRules::Decision::Required:
            publish(State::Required, shown);
            startApply(*release);
            return;
        }
    });
}

void ReleaseUpdater::apply() {
    // The banner offers only an available release; a required one is
    // already being applied.
    if (busy_ || state() != State::Available || !offered_) {
        return;
    }
    busy_ = true;
    startApply(*offered_);
}

void ReleaseUpdater::startApply(const ReleaseInfo& release) {
    publish(State::Downloading);
    const QUrl url(release.downloadURL, QUrl::StrictMode);
    // The three tests run from general to specific, each with its own text. A file: address is
    // valid and absolute, so it passes this one and is stopped by the scheme test before the
    // network manager could open it.
    if (!url.isValid() || url.isRelative()) {
        fail(QStringLiteral("bad url"));
        return;
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        fail(QStringLiteral("download failed"));
        return;
    }
    if (!secureTransport(url)) {
        fail(QStringLiteral("Update refused: it is not offered over a secure connection."));
        return;
    }
    QNetworkRequest request(url);
    // This limits the time without any transferred bytes, in milliseconds, not the whole download:
    // a slow archive may take longer than a minute as long as data keeps coming.
    request.setTransferTimeout(60000);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    guardRedirects(reply);
    // The manifest can lower the limit but not raise it: a size of 1 GiB still leaves 512 MiB. The
    // reply holds the archive in memory, so this also bounds memory use.
    const qint64 limit = std::min(release.size.value_or(ReleaseRules::kMaxArchiveBytes),
                                  ReleaseRules::kMaxArchiveBytes);
    auto oversized = std::make_shared<bool>(false);
    auto shownPercent = std::make_shared<int>(0);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply, limit, oversized, shownPercent](qint64 received, qint64 total) {
                if (received > limit || total > limit) {
                    *oversized = true;
                    reply->abort();
                    return;
                }
                // Without a declared total the limit stands in for it: 128 MiB received against
                // 512 MiB shows as 25 percent. The test for zero below avoids a division by zero
                // when the manifest gives a size of 0.
                const qint64 whole = total > 0 ? total : limit;
                const int percent = whole > 0 ? static_cast<int>(received * 100 / whole) : 0;
                // Publishing only when the whole percentage changes keeps stateChanged from firing
                // for each network chunk.
                if (percent != *shownPercent && state() == State::Downloading) {
                    *shownPercent = percent;
                    publishProgress(percent / 100.0);
                }
            });
    // The release is captured by value because check() passes a local of its own handler, which is
    // gone when the download finishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, release, oversized] {
        reply->deleteLater();
        // Tested first because the abort also leaves an error on the reply, which would hide the
        // real reason.
        if (*oversized) {
            fail(QStringLiteral("The update is larger than its release says — refusing it."));
            return;
        }
        const int status = httpStatus(reply);
        // Qt reports a status such as 404 as an error too, so this comes before the error test and
        // gives the short text; Qt's own text is kept for failures without a status.
        if (status != 0 && status != 200) {
            fail(QStringLiteral("download failed"));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            fail(reply->errorString());
            return;
        }
        if (status == 0) {
            fail(QStringLiteral("download failed"));
            return;
        }
        downloaded(release, reply->readAll());
    });
}

void ReleaseUpdater::downloaded(const ReleaseInfo& release, const QByteArray& data) {
    // The manifest's hash may be in upper case, while sha256Hex() gives lower case.
    if ((release.size && data.size() != *release.size) ||
        ReleaseRules::sha256Hex(data) != release.sha256.toLower()) {
        fail(integrityText());
        return;
    }
    if (!ReleaseRules::signatureValid(config_.publicKey, release.ed25519Sig, data)) {
        fail(signatureText());
        return;
    }
    publish(State::Applying);
    // Runs on this thread and returns only after a failure or once the script is started. It
    // writes out the same bytes that were just verified, not a second copy fetched from elsewhere.
    if (const auto failure = installVerified(data, release)) {
        fail(*failure);
        return;
    }
    qCInfo(lcUpdate) << "Version" << release.version
                     << "is unpacked; the app quits so it can be swapped in.";
    // busy_ stays true here, so no new check or apply can touch the working folder while the
    // script is using it.
    if (config_.quit) {
        config_.quit();
    }
}

std::optional<QString> ReleaseUpdater::installVerified(const QByteArray& data,
                                                       const ReleaseInfo& release) {
    // Checked again at the time of use, since the folder may have changed after the updater was
    // made.
    if (!isPrivateFolder(config_.workBase)) {
        return QStringLiteral("The update's working folder is not private: ") + config_.workBase;
    }
    const QString work =
        config_.workBase + QLatin1Char('/') + ReleaseRules::workFolderName(release.version);
    // Clears what an earlier attempt at the same version left behind. If something remains,
    // mkdir() fails with EEXIST instead of reusing it.
    QDir(work).removeRecursively();
    if (::mkdir(QFile::encodeName(work).constData(), 0700) != 0) {
        return work + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    // The working folder goes on every way out: here, unless the swap took
    // it over, and then the swap removes it once it has copied the new
    // folder out.
    bool handedOver = false;
    // Declared before the QFile objects, so on an early return they are closed first and the
    // folder is removed after them.
    const auto cleanUp = qScopeGuard([&] {
        if (!handedOver) {
            QDir(work).removeRecursively();
        }
    });
    const QString archivePath = work + QStringLiteral("/update.tar.gz");
    QFile archive(archivePath);
    // flush() brings out write errors such as a full disk here, before unpack() reads the file.
    if (!archive.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        archive.write(data) != data.size() || !archive.flush()) {
        return archive.errorString();
    }
    archive.close();
    const QString unpacked = work + QStringLiteral("/x");
    if (::mkdir(QFile::encodeName(unpacked).constData(), 0700) != 0) {
        return unpacked + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (const auto failure = ReleaseArchive::unpack(archivePath, unpacked)) {
        return failure;
    }

    // The archive holds one folder: the new install folder.
    const QFileInfoList top =
        QDir(unpacked).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Hidden entries count, so even one stray dot file beside the folder is refused. isDir()
    // follows links, hence the separate test for a link.
    if (top.size() != 1 || !top.first().isDir() || top.first().isSymLink()) {
        return QStringLiteral("no install folder inside the update archive");
    }
    const QString fresh = top.first().absoluteFilePath();
    const QFileInfo program(fresh + QStringLiteral("/bin/StewardApp"));
    if (!program.isFile() || program.isSymLink() || !program.isExecutable()) {
        return QStringLiteral("update folder is malformed");
    }
    // The signature covers the archive, not the manifest's build number: a
    // manifest must not pass off an older signed archive as a newer release.
    if (ReleaseRules::installedBuildNumber(fresh) != release.versionCode) {
        // An unreadable release.json ends here too, since an empty optional never equals a number.
        // With a versionCode of 42, a folder whose build is "41" is refused.
        return QStringLiteral("The update's build number does not match its release.");
    }

    // Removing a trailing slash matters for the parent below: "/opt/steward/" would give
    // "/opt/steward" as its own parent instead of "/opt".
    const QString dest = QDir::cleanPath(config_.installDir);
    if (!ReleaseRules::installedBuildNumber(dest) ||
        !QFileInfo(dest + QStringLiteral("/bin/StewardApp")).isExecutable()) {
        return QStringLiteral("not running from an installed folder");
    }
    const QString parent = QFileInfo(dest).absolutePath();
    // Replacing a folder changes names in its parent, so both need write permission. Testing now
    // lets the app show the text while it still runs.
    if (!writable(parent) || !writable(dest)) {
        return ReleaseRules::unwritableInstallText(parent);
    }

    const QString script = work + QStringLiteral("/swap.sh");
    QFile scriptFile(script);
    const QByteArray text(kUpdateSwapScript);
    if (!scriptFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        scriptFile.write(text) != text.size() || !scriptFile.flush()) {
        return scriptFile.errorString();
    }
    // The script sees the process id as $1, the new folder as $2, the installed one as $3, the
    // grace seconds as $4 and the working folder as $5; this order must match what it reads.
    scriptFile.close();
    // The values travel as arguments: no path ever becomes shell text.
    if (!QProcess::startDetached(QStringLiteral("/bin/bash"),
                                 {script, QString::number(config_.appPid), fresh, dest,
                                  QString::number(config_.startGraceSeconds), work})) {
        return QStringLiteral("/bin/bash could not be started");
    }
    // Set only after a successful start, so a bash that cannot be started still leaves the cleanup
    // to this method.
    handedOver = true;
    return std::nullopt;
}

void ReleaseUpdater::fail(const QString& text) {
    // After Failed, apply() does nothing because it requires Available; a new check has to offer
    // the release again.
    busy_ = false;
    publish(State::Failed, std::nullopt, text);
}

std::unique_ptr<Updater> makeAppUpdater(const std::optional<BackendConfig>& backend,
                                        const QString& programDir, const QString& programName,
                                        const QString& publicKey, const QString& cacheDir) {
    // A programDir of "/opt/steward/bin" gives "/opt/steward".
    const QString installDir = QDir::cleanPath(programDir + QStringLiteral("/.."));
    // A packaged install is updated by the system's package manager.
    if (!backend || publicKey.isEmpty() || !LoginItem::installedProgram(programDir, programName) ||
        !ReleaseRules::installedBuildNumber(installDir) ||
        ReleaseRules::managedBySystem(installDir)) {
        return std::make_unique<IdleUpdater>();
    }
    // Comes after the tests above, so an install that cannot update itself gets no working folder
    // created.
    const std::optional<QString> workBase = ReleaseUpdater::privateWorkBase(cacheDir);
    if (!workBase) {
        return std::make_unique<IdleUpdater>();
    }
    ReleaseUpdaterConfig config;
    config.endpoint =
        backend->base + QStringLiteral("/functions/v1/latest-release?platform=") + thisPlatform();
    config.anonKey = backend->anonKey;
    config.publicKey = publicKey;
    // Links are resolved so that the swap replaces the real folder and not a link pointing to it.
    config.installDir = QFileInfo(installDir).canonicalFilePath();
    config.workBase = *workBase;
    config.appPid = QCoreApplication::applicationPid();
    config.quit = [] { QCoreApplication::quit(); };
    return std::make_unique<ReleaseUpdater>(std::move(config));
}

} // namespace steward
