/*
 * Runs an account store in a test without a network, a stored login or real time. The transport
 * queues each request until the test answers it, while the vault calls back before its methods
 * return. The rig joins both with a virtual clock and a settings file of its own. A test sets the
 * rig's fields first, then builds the store with make() or makeSignedIn() and drives it by
 * answering the queued calls. The store is given raw pointers into the rig, so the rig has to
 * outlive it and stay where it is.
 */
#pragma once

#include "BackendClient/AccountStore.h"
#include "BackendClient/HttpTransport.h"
#include "BackendClient/SessionVault.h"
#include "Shell/AppStores.h"
#include "Support/Scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>
#include <vector>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace steward::test {

// Records every request and leaves it unanswered until the test answers it,
// in any order, so replies can race however a test needs.
class ScriptedTransport final : public HttpTransport {
public:
    // Calls are held by shared_ptr, so a reference from next() or last() stays valid when an
    // answer makes the client send again and the vector grows.
    struct Call {
        HttpRequest request;
        QPointer<QObject> context;
        // Tells a request sent without a context from one whose context has been destroyed since:
        // the QPointer is null in both cases.
        bool hadContext = false;
        Done done;
        bool answered = false;

        QString path() const { return request.url.path(); }
        // Path plus query, as the client wrote it.
        QString target() const {
            return request.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                        QUrl::FullyEncoded);
        }
        QJsonObject json() const { return QJsonDocument::fromJson(request.body).object(); }
        void answer(const HttpReply& reply) {
            // Set first, so the call counts as answered while done runs and also when the reply is
            // dropped below.
            answered = true;
            if (hadContext && !context) {
                return;
            }
            done(reply);
        }
        void reply(int status, const QByteArray& body = "{}") {
            HttpReply r;
            r.status = status;
            r.body = body;
            answer(r);
        }
        // Anything but an array goes through toObject(), so a string, a number or null is sent as
        // {}.
        void reply(int status, const QJsonValue& body) {
            reply(status, body.isArray()
                              ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                              : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
        }
        void fail() {
            HttpReply r;
            r.transportFailed = true;
            answer(r);
        }
    };

    void send(const HttpRequest& request, QObject* context, Done done) override {
        auto call = std::make_shared<Call>();
        call->request = request;
        call->context = context;
        call->hadContext = context != nullptr;
        call->done = std::move(done);
        calls.push_back(call);
    }

    int unanswered() const {
        int n = 0;
        for (const auto& c : calls) {
            n += c->answered ? 0 : 1;
        }
        return n;
    }
    // The oldest request still waiting for its answer.
    Call& next() {
        // Calls stay in sending order and are not removed here, so the first unanswered one is the
        // oldest.
        for (auto& c : calls) {
            if (!c->answered) {
                return *c;
            }
        }
        throw std::runtime_error("no request is waiting");
    }
    // Answered or not; at least one request must have been sent, as back() on an empty vector is
    // undefined.
    Call& last() { return *calls.back(); }

    std::vector<std::shared_ptr<Call>> calls;
};

// Keeps the session in memory; answers at once.
class MemoryVault final : public SessionVault {
public:
    void load(QObject*, std::function<void(std::optional<StoredSession>)> done) override {
        ++loads;
        done(item ? StoredSession::fromVaultForm(*item) : std::nullopt);
    }
    void save(const StoredSession& session, QObject*, std::function<void(int)> done) override {
        ++saves;
        // Any status but 0 plays a failed save, which also drops the session stored before, so a
        // later load finds none.
        if (saveStatus == 0) {
            item = session.toVaultForm();
        } else {
            item.reset();
        }
        done(saveStatus);
    }
    void clear() override {
        ++clears;
        item.reset();
    }

    std::optional<QByteArray> item;
    int saveStatus = 0;
    int loads = 0;
    int saves = 0;
    int clears = 0;
};

inline const QString kBase = QStringLiteral("http://127.0.0.1:9");
inline const QString kAnonKey = QStringLiteral("pk-test-publishable");
inline const QString kUserID = QStringLiteral("6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c");

inline StoredSession makeSession(const QDateTime& expiresAt, const QString& access = "access-1",
                                 const QString& refresh = "refresh-1") {
    StoredSession s;
    s.accessToken = access;
    s.refreshToken = refresh;
    s.expiresAt = expiresAt;
    s.account =
        StewardAccount{kUserID, QStringLiteral("jane@example.org"), QStringLiteral("Jane Doe")};
    return s;
}

inline QJsonObject authReply(const QString& access, const QString& refresh,
                             const QString& id = kUserID, int expiresIn = 3600) {
    return QJsonObject{
        {"access_token", access},
        {"refresh_token", refresh},
        {"expires_in", expiresIn},
        {"user", QJsonObject{{"id", id},
                             {"email", "jane@example.org"},
                             {"user_metadata", QJsonObject{{"display_name", "Jane Doe"}}}}}};
}

// Everything an account store needs, with virtual time and a private
// settings file.
struct AccountRig {
    // Declared first because the settings file and the state folder below take their paths from
    // it.
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedTransport transport;
    MemoryVault vault;
    std::unique_ptr<QSettings> settings{
        new QSettings(dir.filePath("defaults.ini"), QSettings::IniFormat)};
    QString stateFolder = dir.filePath("state");
    std::vector<steward::AdminCall> adminCommands;
    // Replace it to play a refusal, or to keep `done` and answer later.
    std::function<void(const steward::AdminCall&, std::function<void(bool)>)> adminBehaviour =
        [](const steward::AdminCall&, std::function<void(bool)> done) { done(true); };
    // Declared last, so it is destroyed first, while everything it points to still exists.
    std::unique_ptr<AccountStore> store;

    AccountStoreDeps deps() {
        AccountStoreDeps d;
        d.transport = &transport;
        d.vault = &vault;
        d.scheduler = &clock;
        d.settings = settings.get();
        steward::Paths paths;
        paths.stateDir = stateFolder;
        d.claimDevice = steward::protectionDeviceClaim(
            paths, [this](const steward::AdminCall& command, const QString&, QObject*,
                          std::function<void(bool)> done) {
                // Recorded before the behaviour runs, so a command that is never answered still
                // shows up.
                adminCommands.push_back(command);
                adminBehaviour(command, std::move(done));
            });
        return d;
    }
    AccountStore& make() {
        // On a second call the new store is built before the old one is destroyed, and both share
        // the same vault, transport and settings.
        store = std::make_unique<AccountStore>(BackendConfig{kBase, kAnonKey}, deps());
        return *store;
    }
    // Signed in with a token that stays fresh for an hour of virtual time.
    AccountStore& makeSignedIn() {
        // The session has to be in the vault before the store is built over it.
        vault.item = makeSession(clock.now().addSecs(3600)).toVaultForm();
        return make();
    }
};

} // namespace steward::test
