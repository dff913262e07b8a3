#pragma once

#include "BackendClient/AccountStore.h"
#include "BackendClient/HttpTransport.h"
#include "Support/Scheduler.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace steward {

enum class PairingKind { signin, device };

QString pairingKindText(PairingKind kind);

// How a role a device names someone in ("steward" or "member") is shown.
QString addressRoleTitle(const QString& role);
std::optional<PairingKind> pairingKindFromText(const QString& text);

struct PairingCode {
    QString code;
    QString url;
    PairingKind kind = PairingKind::signin;
    QDateTime expiresAt;

    bool operator==(const PairingCode&) const = default;
};

// An address a waiting device names, and as what ("steward" or "member").
struct NamedAddress {
    QString email;
    QString role;

    bool operator==(const NamedAddress&) const = default;
};

// A phone waiting to sign in (`signin`), or a set-up device waiting to be
// linked to the account (`device`); either waits for the user's decision. A
// device's claim comes with the addresses it names, each of whom approving
// invites.
struct PendingClaim {
    QString code;
    QString label;
    QString platform;
    QString verificationCode;
    PairingKind kind = PairingKind::signin;
    QList<NamedAddress> addresses = {};

    bool operator==(const PendingClaim&) const = default;
};

// The model behind the "Add a device" sheet: one-time pairing codes from the
// backend's pairing function, their countdown, the watch for a phone or a
// device waiting for approval, and the user's decision. Created by the sheet and owned by it.
class PairingStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        steward::AccountStore* accounts READ accounts WRITE setAccounts NOTIFY accountsChanged)
    Q_PROPERTY(QString code READ codeText NOTIFY currentChanged)
    Q_PROPERTY(QString url READ urlText NOTIFY currentChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(int secondsRemaining READ secondsRemaining NOTIFY secondsRemainingChanged)
    Q_PROPERTY(QString outcome READ outcomeText NOTIFY outcomeChanged)
    Q_PROPERTY(QString kind READ kindText WRITE setKindText NOTIFY kindChanged)

public:
    static constexpr std::chrono::seconds kTick{1};
    static constexpr std::chrono::seconds kWatchInterval{2};

    explicit PairingStore(QObject* parent = nullptr);
    explicit PairingStore(AccountStore* accounts, QObject* parent = nullptr);

    AccountStore* accounts() const { return accounts_; }
    void setAccounts(AccountStore* accounts);

    const std::optional<PairingCode>& current() const { return current_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    int secondsRemaining() const { return secondsRemaining_; }
    const std::optional<PendingClaim>& pending() const { return pending_; }
    const std::optional<QString>& outcome() const { return outcome_; }
    PairingKind kind() const { return kind_; }
    void setKind(PairingKind kind);
    bool watching() const { return watchTimer_ != 0 || watchActive_; }

    Q_INVOKABLE void mint() { mint({}); }
    void mint(std::function<void()> done);
    Q_INVOKABLE void decide(bool approve) { decide(approve, {}); }
    void decide(bool approve, std::function<void()> done);
    Q_INVOKABLE void clear();

signals:
    void accountsChanged();
    void currentChanged();
    void busyChanged();
    void lastErrorChanged();
    void secondsRemainingChanged();
    void pendingChanged();
    void outcomeChanged();
    void kindChanged();

private:
    struct CallResult {
        bool ok = false;
        QJsonObject object;
        QString error;
    };

    void call(QJsonObject body, const QString& token, std::function<void(CallResult)> done);
    void startTicking(int seconds);
    void stopTicking();
    void scheduleTick(quint64 generation);
    void startWatching();
    void stopWatching();
    void watchPass(quint64 generation);
    void checkPending(std::function<void()> done);
    void withToken(std::function<void(std::optional<QString>)> next);

    void setCurrent(const std::optional<PairingCode>& code);
    void setBusy(bool busy);
    void setLastError(const std::optional<QString>& text);
    void setSecondsRemaining(int seconds);
    void setPending(const std::optional<PendingClaim>& claim);
    void setOutcome(const std::optional<QString>& text);
    void failMint(const QString& text);

    QString codeText() const { return current_ ? current_->code : QString(); }
    QString urlText() const { return current_ ? current_->url : QString(); }
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    QString outcomeText() const { return outcome_.value_or(QString()); }
    QString kindText() const { return pairingKindText(kind_); }
    void setKindText(const QString& text);

    QPointer<AccountStore> accounts_;
    QString functionsBase_;
    QString anonKey_;

    std::optional<PairingCode> current_;
    bool busy_ = false;
    std::optional<QString> lastError_;
    int secondsRemaining_ = 0;
    std::optional<PendingClaim> pending_;
    std::optional<QString> outcome_;
    PairingKind kind_ = PairingKind::signin;

    quint64 tickGeneration_ = 0;
    Scheduler::TimerId tickTimer_ = 0;
    quint64 watchGeneration_ = 0;
    Scheduler::TimerId watchTimer_ = 0;
    bool watchActive_ = false;
};

} // namespace steward
