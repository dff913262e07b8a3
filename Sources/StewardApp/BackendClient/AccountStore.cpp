/*
 * Holds the signed-in session: it signs in and up over HTTP, keeps the session in the vault and
 * hands out access tokens, renewing them shortly before they expire. Results come through
 * callbacks, which may run before the call returns or later. signIn and signUp go through run for
 * the busy flag and error text, then post for the request and persist to store the result.
 * Whatever needs a token asks validAccessToken, which lets callers share one refresh. account_
 * mirrors the account inside session_, and the two must change together.
 */
#include "BackendClient/AccountStore.h"
#include "Support/AssignIfChanged.h"

#include "StewardKit/Platform.h"
#include "StewardKit/Text.h"

#include "Support/Scheduler.h"
#include "Support/SecretFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

#include <memory>

namespace steward {
namespace {

// Ends in an open parameter: callers append "password" or "refresh_token".
const QString kTokenPath = QStringLiteral("/auth/v1/token?grant_type=");
const QString kLogoutPath = QStringLiteral("/auth/v1/logout?scope=local");

// A body that is not JSON, or whose top level is an array, becomes an empty object, so callers can
// look up keys without a parse check of their own.
QJsonObject replyObject(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

// Wraps `done` so that it runs only while `context` lives (always, when no
// context was given).
template <typename... Args>
std::function<void(Args...)> guarded(QObject* context, std::function<void(Args...)> done) {
    // A null QPointer alone cannot tell "no context was given" from "the context was destroyed";
    // hadContext records which it was. An empty `done` is accepted and does nothing.
    return [context = QPointer<QObject>(context), hadContext = context != nullptr,
            done = std::move(done)](Args... args) {
        if (!done || (hadContext && !context)) {
            return;
        }
        done(std::forward<Args>(args)...);
    };
}

} // namespace

AccountStore::AccountStore(BackendConfig config, AccountStoreDeps deps, QObject* parent)
    : QObject(parent), config_(std::move(config)), deps_(std::move(deps)) {
    // These four are used without further checks. The claimDevice functions may be empty and are
    // tested in claimThisDevice.
    Q_ASSERT(deps_.transport && deps_.vault && deps_.scheduler && deps_.settings);
    start();
}

AccountStore::~AccountStore() = default;

// Restores the saved session. sessionChecked_ turns true only once the outcome is known: at once
// when nothing was saved, otherwise after validAccessToken has answered, so a session near its end
// is first renewed or dropped.
void AccountStore::start() {
    deps_.vault->load(this, [this](std::optional<StoredSession> loaded) {
        if (session_) {
            // Someone signed in before the keyring answered; that session wins.
            setSessionChecked();
            return;
        }
        session_ = loaded;
        if (loaded) {
            reownIfSignerChanged(*loaded);
        }
        account_ = loaded ? std::optional(loaded->account) : std::nullopt;
        // This also runs when nothing was loaded, which removes an owner name left in the
        // settings.
        applyDisplayNameRule();
        if (account_) {
            emit accountChanged();
        }
        if (!loaded) {
            setSessionChecked();
            return;
        }
        // The token itself is not needed here. A failed refresh counts as checked too: offline
        // keeps the session, a refusal has already cleared it.
        validAccessToken(this, [this](std::optional<QString>) { setSessionChecked(); });
    });
}

// Saves the session again when the recorded signer is missing or differs from the present one. The
// new signer is recorded only after the save succeeds with status 0, so a failed save is tried
// again at the next start.
void AccountStore::reownIfSignerChanged(const StoredSession& session) {
    const QString signer = deps_.signer;
    const QVariant recorded = deps_.settings->value(QString::fromLatin1(kSignerKey));
    if (recorded.isValid() && recorded.toString() == signer) {
        return;
    }
    deps_.vault->save(session, this, [this, signer](int status) {
        if (status == 0) {
            deps_.settings->setValue(QString::fromLatin1(kSignerKey), signer);
        }
    });
}

// Keeps the owner name in the settings equal to the account's display name. With no account, or an
// account without a name, the key is removed rather than left with an old value.
void AccountStore::applyDisplayNameRule() {
    const QString key = QString::fromLatin1(kOwnerNameKey);
    if (account_ && account_->displayName) {
        deps_.settings->setValue(key, *account_->displayName);
    } else {
        deps_.settings->remove(key);
    }
}

// The comparison comes before account_ is overwritten, so a renewed token for the same account
// emits nothing. The session, account and settings are all updated before the signal, and its
// handlers see the new state.
void AccountStore::setSession(const std::optional<StoredSession>& session) {
    session_ = session;
    const std::optional<StewardAccount> account =
        session ? std::optional(session->account) : std::nullopt;
    const bool changed = account != account_;
    account_ = account;
    applyDisplayNameRule();
    if (changed) {
        emit accountChanged();
    }
}

void AccountStore::setBusy(bool busy) {
    emitIfChanged(this, busy_, busy, &AccountStore::busyChanged);
}

void AccountStore::setLastError(const std::optional<QString>& text) {
    emitIfChanged(this, lastError_, text, &AccountStore::lastErrorChanged);
}

void AccountStore::setSessionChecked() {
    if (!sessionChecked_) {
        sessionChecked_ = true;
        emit sessionCheckedChanged();
    }
}

void AccountStore::setStorageWarning(const std::optional<QString>& text) {
    emitIfChanged(this, storageWarning_, text, &AccountStore::storageWarningChanged);
}

// The backend is told first because forgetSession clears the session whose tokens are needed. The
// local sign-out does not wait for the reply.
void AccountStore::signOut() {
    if (session_) {
        endOnBackend(*session_);
    }
    forgetSession();
}

// Shared by signOut and a refused refresh. It clears the last error too, so neither leaves a
// message behind.
void AccountStore::forgetSession() {
    deps_.vault->clear();
    setSession(std::nullopt);
    setLastError(std::nullopt);
}

// Failures are ignored, as the local sign-out does not depend on them. A session renewed here is
// used for the logout request only and never persisted, which would sign the user in again.
void AccountStore::endOnBackend(const StoredSession& session) {
    auto logout = [this](const QString& accessToken) {
        HttpRequest request = authRequest(kLogoutPath, QJsonObject());
        request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
        if (request.url.isValid() && !request.url.host().isEmpty()) {
            deps_.transport->send(request, this, [](const HttpReply&) {});
        }
    };
    if (deps_.scheduler->now() < session.expiresAt) {
        logout(session.accessToken);
        return;
    }
    // An access token that ran out is renewed once, only to end its session.
    const QJsonObject body{{QStringLiteral("refresh_token"), session.refreshToken}};
    post(kTokenPath + QStringLiteral("refresh_token"), body, [logout](AuthResult r) {
        if (const auto* fresh = std::get_if<StoredSession>(&r)) {
            logout(fresh->accessToken);
        }
    });
}

HttpRequest AccountStore::authRequest(const QString& path, const QJsonObject& body) const {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(config_.base + path);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("apikey", config_.anonKey.toUtf8());
    // The publishable key is the default bearer; endOnBackend sets this header again with the
    // access token.
    request.setHeader("Authorization", "Bearer " + config_.anonKey.toUtf8());
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.hasBody = true;
    return request;
}

// Sorts each reply into a session or an error. An unusable address or a failed transport is
// `offline`, a status of 500 or more is `server`, and other statuses outside 200 to 299 go to
// fromReply. The kind matters to startRefresh, which keeps the session on the first two.
void AccountStore::post(const QString& path, const QJsonObject& body,
                        std::function<void(AuthResult)> done) {
    const HttpRequest request = authRequest(path, body);
    if (!request.url.isValid() || request.url.host().isEmpty()) {
        done(AccountError::offline());
        return;
    }
    deps_.transport->send(request, this, [this, done](const HttpReply& reply) {
        if (reply.transportFailed) {
            done(AccountError::offline());
            return;
        }
        const QJsonObject object = replyObject(reply.body);
        if (reply.status < 200 || reply.status > 299) {
            if (reply.status < 500) {
                done(AccountError::fromReply(reply.status, object));
            } else {
                done(AccountError::server(
                    QStringLiteral("Steward's server had a problem (%1). Try again shortly.")
                        .arg(reply.status)));
            }
            return;
        }
        // A successful reply may carry no session. One that names an "id" or "user" means the
        // account exists but its address is not confirmed; without either it is reported as
        // unexpected.
        if (auto session = StoredSession::fromAuthReply(object, deps_.scheduler->now())) {
            done(*session);
        } else if (object.contains(QStringLiteral("id")) ||
                   object.contains(QStringLiteral("user"))) {
            done(AccountError{AccountError::Kind::emailNotConfirmed, {}});
        } else {
            done(AccountError::server(QStringLiteral("Unexpected response from the server.")));
        }
    });
}

// Wraps one operation in the busy flag and error text. The operation has to call its callback, or
// busy_ stays true. The error is set before busy_ drops, so a view reacting to the end of the work
// already finds it, and `done` comes last.
void AccountStore::run(
    std::function<void(std::function<void(std::optional<AccountError>)>)> operation,
    std::function<void()> done) {
    setBusy(true);
    setLastError(std::nullopt);
    operation([this, done](std::optional<AccountError> error) {
        if (error) {
            setLastError(error->description());
        }
        setBusy(false);
        if (done) {
            done();
        }
    });
}

// Applies the session in memory without waiting for the vault and calls `saved` once both have
// happened. If the vault answers at once, `stored` is set while `applied` is still false, and the
// last lines make the call; if it answers later, its callback does. A failed save only sets a
// warning, and the session stays in use.
void AccountStore::persist(const StoredSession& session, std::function<void()> saved) {
    struct Progress {
        bool stored = false;
        bool applied = false;
        std::function<void()> then;
    };
    auto progress = std::make_shared<Progress>();
    progress->then = std::move(saved);
    deps_.vault->save(session, this, [this, progress](int status) {
        if (status == 0) {
            setStorageWarning(std::nullopt);
        } else {
            setStorageWarning(
                QStringLiteral("Signed in, but this computer couldn't remember it (code "
                               "%1). You may have to sign in again next time.")
                    .arg(status));
        }
        progress->stored = true;
        if (progress->applied && progress->then) {
            progress->then();
        }
    });
    setSession(session);
    setSessionChecked();
    progress->applied = true;
    if (progress->stored && progress->then) {
        progress->then();
    }
}

void AccountStore::signIn(const QString& email, const QString& password,
                          std::function<void()> done) {
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password}};
    run(
        [this, body](auto complete) {
            post(kTokenPath + QStringLiteral("password"), body, [this, complete](AuthResult r) {
                if (auto* error = std::get_if<AccountError>(&r)) {
                    complete(*error);
                    return;
                }
                // The operation completes through `saved`, so busy_ stays true until the vault has
                // answered.
                persist(std::get<StoredSession>(r), [complete] { complete(std::nullopt); });
            });
        },
        std::move(done));
}

void AccountStore::signUp(const QString& email, const QString& password,
                          const std::optional<QString>& displayName, std::function<void()> done) {
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    // The name is optional, and one made up only of spaces and tabs is left out of the request
    // instead of being sent empty.
    if (displayName) {
        const QString trimmed = trimmedAsciiSpacesAndTabs(*displayName);
        if (!trimmed.isEmpty()) {
            body.insert(QStringLiteral("data"),
                        QJsonObject{{QStringLiteral("display_name"), trimmed}});
        }
    }
    run(
        [this, body](auto complete) {
            post(QStringLiteral("/auth/v1/signup"), body, [this, complete](AuthResult r) {
                if (auto* error = std::get_if<AccountError>(&r)) {
                    complete(*error);
                    return;
                }
                const StoredSession& session = std::get<StoredSession>(r);
                // A session with an empty access token is no sign-in, so it is reported as
                // unconfirmed and not persisted.
                if (session.accessToken.isEmpty()) {
                    complete(AccountError{AccountError::Kind::emailNotConfirmed, {}});
                    return;
                }
                persist(session, [complete] { complete(std::nullopt); });
            });
        },
        std::move(done));
}

// Gives `done` a usable token, or nothing when there is none. A token with more than 60,000 ms
// left is handed out at once: 61 seconds left passes, while exactly 60 seconds leads to a refresh.
// Callers that arrive during a refresh join its waiters and send no second request.
void AccountStore::validAccessToken(QObject* context, TokenCallback done) {
    if (!session_) {
        guarded(context, std::move(done))(std::nullopt);
        return;
    }
    const qint64 left = deps_.scheduler->now().msecsTo(session_->expiresAt);
    if (left > 60'000) {
        guarded(context, std::move(done))(session_->accessToken);
        return;
    }
    const bool start = !refresh_;
    if (start) {
        refresh_ = Refresh{*session_, {}};
    }
    // The waiter is added before the refresh starts because post can fail at once, and
    // finishRefresh would then empty the list and reset refresh_ before this caller was in it.
    refresh_->waiters.emplace_back(QPointer<QObject>(context), guarded(context, std::move(done)));
    if (start) {
        startRefresh();
    }
}

void AccountStore::startRefresh() {
    // The user may sign out or in again while the request runs. This copy is compared with
    // session_ on return, so an old reply cannot overwrite or clear a newer session.
    const StoredSession from = refresh_->from;
    const QJsonObject body{{QStringLiteral("refresh_token"), from.refreshToken}};
    post(kTokenPath + QStringLiteral("refresh_token"), body, [this, from](AuthResult r) {
        std::optional<QString> token;
        if (auto* fresh = std::get_if<StoredSession>(&r)) {
            if (session_ == from) {
                // The empty callback means waiters get the new token without waiting for the
                // vault.
                persist(*fresh, {});
                token = fresh->accessToken;
            } else if (session_) {
                token = session_->accessToken; // signed in again meanwhile
            }
        } else {
            const auto kind = std::get<AccountError>(r).kind;
            // Being offline or a server fault says nothing about the refresh token, so the session
            // is kept for a later try and the waiters get no token this time.
            const bool transient =
                kind == AccountError::Kind::offline || kind == AccountError::Kind::server;
            if (!transient && session_ == from) {
                // The backend refused the refresh token: a silent sign-out.
                forgetSession();
            }
        }
        finishRefresh(token);
    });
}

// The list is moved out and refresh_ reset before the callbacks run. A waiter may ask for a token
// again, and it must start a new refresh instead of growing the list being walked.
void AccountStore::finishRefresh(std::optional<QString> token) {
    auto waiters = std::move(refresh_->waiters);
    refresh_.reset();
    for (auto& waiter : waiters) {
        waiter.second(token);
    }
}

// The answer is whether a token can be had now, not whether a session is stored: with an expired
// token and no connection it is false although session_ remains.
void AccountStore::confirmSignedIn(QObject* context, std::function<void(bool)> done) {
    auto reply = guarded(context, std::move(done));
    if (!session_) {
        setSessionChecked();
        reply(false);
        return;
    }
    validAccessToken(this, [this, reply](std::optional<QString> token) {
        setSessionChecked();
        reply(token.has_value());
    });
}

void AccountStore::claimThisDevice() {
    claimThisDevice(this, [this](bool linked) { emit claimFinished(linked); });
}

void AccountStore::claimThisDevice(QObject* context, std::function<void(bool)> done) {
    auto reply = guarded(context, std::move(done));
    // With either function absent, or the device not ready, the answer is false before a token is
    // requested or written to disk.
    if (!deps_.claimDevice.ready || !deps_.claimDevice.claim || !deps_.claimDevice.ready()) {
        reply(false);
        return;
    }
    validAccessToken(this, [this, reply](std::optional<QString> token) {
        if (!token) {
            reply(false);
            return;
        }
        // The token travels in a private file that the administrator helper
        // reads and hands to the service on its standard input; it never
        // appears on a command line.
        auto made = SecretFile::create(token->toUtf8());
        if (!made) {
            reply(false);
            return;
        }
        // The claim finishes later, so its callback holds the file to keep it alive until then. It
        // is shared because std::function needs captures it can copy. The file is removed before
        // the reply, whether or not the claim worked.
        auto file = std::make_shared<SecretFile>(std::move(*made));
        deps_.claimDevice.claim(file->path(), this, [file, reply](bool ok) {
            file->remove();
            reply(ok);
        });
    });
}

// Sends the unsent wins unless a run is already going or the session is still unchecked, when it
// is not yet known whether to send them as an account. `done` runs in those cases too. With no
// account the publishable key is the bearer; an account without a usable token sends nothing, and
// the count stays for the next call.
void AccountStore::sendCycleWins(std::function<void()> done) {
    if (!sessionChecked_ || sendingWins_) {
        if (done) {
            done();
        }
        return;
    }
    sendingWins_ = true;
    auto finish = [this, done] {
        // Cleared before `done` runs, so `done` may start another run.
        sendingWins_ = false;
        if (done) {
            done();
        }
    };
    if (!account_) {
        sendWinsBatch(config_.anonKey, finish);
        return;
    }
    validAccessToken(this, [this, finish](std::optional<QString> token) {
        if (!token) {
            finish();
            return;
        }
        sendWinsBatch(*token, finish);
    });
}

// Sends at most 20 wins per request and calls itself until none are left: 45 go out as 20, 20 and
// 5. The stored count drops only after a successful reply, so a failed request ends the run and
// keeps the rest.
void AccountStore::sendWinsBatch(const QString& bearer, std::function<void()> finish) {
    const QString key = QString::fromLatin1(kUnsentWinsKey);
    const qint64 unsent = deps_.settings->value(key, 0).toLongLong();
    if (unsent <= 0) {
        finish();
        return;
    }
    const qint64 n = std::min<qint64>(unsent, 20);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(config_.base + QStringLiteral("/rest/v1/rpc/record_cycle_wins"));
    request.setHeader("Content-Type", "application/json");
    request.setHeader("apikey", config_.anonKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("p_platform"), thisPlatform()},
                                             {QStringLiteral("p_wins"), n}})
                       .toJson(QJsonDocument::Compact);
    request.hasBody = true;
    if (!request.url.isValid()) {
        finish();
        return;
    }
    deps_.transport->send(request, this, [this, key, n, bearer, finish](const HttpReply& reply) {
        if (!reply.ok()) {
            finish();
            return;
        }
        // Wins may have been counted while the request ran.
        const qint64 now = deps_.settings->value(key, 0).toLongLong();
        // The amount sent is taken from the current count, not the earlier one: with 5 sent and 2
        // counted meanwhile, 7 - 5 leaves 2. A result below 1 is stored as 0.
        deps_.settings->setValue(key, now - n < 1 ? 0 : now - n);
        sendWinsBatch(bearer, finish);
    });
}

} // namespace steward
