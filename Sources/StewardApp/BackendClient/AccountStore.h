#pragma once

#include "BackendClient/HttpTransport.h"
#include "BackendClient/Session.h"
#include "BackendClient/SessionVault.h"
#include "Support/BackendConfig.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QSettings;

namespace steward {

class Scheduler;

// How this computer is claimed for the signed-in account: the protection
// service does it once it reports to the backend. `ready()` says whether it
// does; `claim(tokenFile, context, done)` hands it the access token in a
// private file, and `done(true)` once the claim ran and succeeded.
struct DeviceClaim {
    std::function<bool()> ready;
    std::function<void(const QString& tokenFile, QObject* context,
                       std::function<void(bool ok)> done)>
        claim;
};

struct AccountStoreDeps {
    HttpTransport* transport = nullptr;
    SessionVault* vault = nullptr;
    Scheduler* scheduler = nullptr;              // the clock
    QSettings* settings = nullptr;               // the app's user defaults
    DeviceClaim claimDevice;                     // none: this computer is never claimed
    QString signer = QStringLiteral("unsigned"); // build identity that owns the keyring item
};

// Who is signed in to the hosted backend, and the only source of the user's
// access token. One instance for the app's whole life, on the main thread.
class AccountStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes the one account store.")
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString userID READ userID NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(QString displayName READ displayNameText NOTIFY accountChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool sessionChecked READ sessionChecked NOTIFY sessionCheckedChanged)
    Q_PROPERTY(QString storageWarning READ storageWarningText NOTIFY storageWarningChanged)

public:
    using TokenCallback = std::function<void(std::optional<QString>)>;
    using AuthResult = std::variant<StoredSession, AccountError>;

    static constexpr const char* kOwnerNameKey = "deviceOwnerFirstName";
    static constexpr const char* kSignerKey = "keychainSessionSigner";
    static constexpr const char* kUnsentWinsKey = "steward.cyclebreaker.unsent";

    AccountStore(BackendConfig config, AccountStoreDeps deps, QObject* parent = nullptr);
    ~AccountStore() override;

    const std::optional<StewardAccount>& account() const { return account_; }
    const std::optional<StoredSession>& session() const { return session_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    bool sessionChecked() const { return sessionChecked_; }
    const std::optional<QString>& storageWarning() const { return storageWarning_; }
    std::optional<QString> shownName() const { return steward::shownName(account_); }

    bool signedIn() const { return account_.has_value(); }
    QString userID() const { return account_ ? account_->userID : QString(); }
    QString email() const { return account_ ? account_->email : QString(); }
    QString displayNameText() const {
        return account_ && account_->displayName ? *account_->displayName : QString();
    }
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    QString storageWarningText() const { return storageWarning_.value_or(QString()); }

    const BackendConfig& config() const { return config_; }
    HttpTransport& transport() const { return *deps_.transport; }
    Scheduler& scheduler() const { return *deps_.scheduler; }
    // The user defaults the counted wins live in.
    QSettings& settings() const { return *deps_.settings; }

    // Sign-in and account creation report only through busy, lastError,
    // storageWarning and the account. `done` runs when they have finished.
    Q_INVOKABLE void signIn(const QString& email, const QString& password) {
        signIn(email, password, {});
    }
    void signIn(const QString& email, const QString& password, std::function<void()> done);
    Q_INVOKABLE void signUp(const QString& email, const QString& password,
                            const QString& displayName) {
        signUp(email, password, displayName, {});
    }
    void signUp(const QString& email, const QString& password,
                const std::optional<QString>& displayName, std::function<void()> done);

    // Forgets the session here and ends it on the backend (this session
    // only: the person's other devices stay signed in). The backend's answer
    // is not waited for.
    Q_INVOKABLE void signOut();

    // Takes the last failure's text away (the sign-in form does when it
    // switches between signing in and creating an account).
    Q_INVOKABLE void clearLastError() { setLastError(std::nullopt); }

    // A usable access token, refreshed first when it has 60 seconds or less
    // left; absent when signed out or when no fresh token could be had.
    void validAccessToken(QObject* context, TokenCallback done);
    // Whether a restored session still yields a token.
    void confirmSignedIn(QObject* context, std::function<void(bool)> done);

    // Links this machine to the account through the protection service.
    void claimThisDevice(QObject* context, std::function<void(bool)> done);
    Q_INVOKABLE void claimThisDevice();

    // Reports the counted but unsent cycle-breaker wins, 20 at a time.
    Q_INVOKABLE void sendCycleWins() { sendCycleWins({}); }
    void sendCycleWins(std::function<void()> done);

    // Makes a new session current (also the second step of signing out,
    // with an absent session).
    void setSession(const std::optional<StoredSession>& session);

    // The request every authentication call makes.
    HttpRequest authRequest(const QString& path, const QJsonObject& body) const;

signals:
    void accountChanged();
    void busyChanged();
    void lastErrorChanged();
    void sessionCheckedChanged();
    void storageWarningChanged();
    void claimFinished(bool linked);

private:
    struct Refresh {
        StoredSession from;
        std::vector<std::pair<QPointer<QObject>, TokenCallback>> waiters;
    };

    void start();
    void reownIfSignerChanged(const StoredSession& session);
    void applyDisplayNameRule();
    void setBusy(bool busy);
    void setLastError(const std::optional<QString>& text);
    void setSessionChecked();
    void setStorageWarning(const std::optional<QString>& text);
    // Forgets the session here only (the backend has ended it already).
    void forgetSession();
    void endOnBackend(const StoredSession& session);

    void post(const QString& path, const QJsonObject& body, std::function<void(AuthResult)> done);
    void run(std::function<void(std::function<void(std::optional<AccountError>)>)> operation,
             std::function<void()> done);
    void persist(const StoredSession& session, std::function<void()> saved);
    void startRefresh();
    void finishRefresh(std::optional<QString> token);
    void sendWinsBatch(const QString& bearer, std::function<void()> finish);

    BackendConfig config_;
    AccountStoreDeps deps_;
    std::optional<StewardAccount> account_;
    bool busy_ = false;
    std::optional<QString> lastError_;
    bool sessionChecked_ = false;
    std::optional<QString> storageWarning_;
    std::optional<StoredSession> session_;
    std::optional<Refresh> refresh_;
    bool sendingWins_ = false;
};

} // namespace steward
