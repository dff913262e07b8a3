#pragma once

#include "DnsDaemon.h"
#include "Protection/Engine.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// The real protection service in a sandbox root, driven by the app's real
// Engine for a Qt Quick test: the staged service copied into a temporary
// folder, administrator commands run directly as this user, the app's timers
// on virtual time that starts at the real time (so the service's time stamps
// read as current), and the steward's side run as the steward would.
class ProtectionSandbox : public QObject {
    Q_OBJECT
    Q_PROPERTY(steward::Engine* engine READ engine NOTIFY engineChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit ProtectionSandbox(QObject* parent = nullptr);
    ~ProtectionSandbox() override;

    steward::Engine* engine() const { return engine_.get(); }
    bool ready() const { return ready_; }

    // A fresh root with the service installed in partner mode through the
    // engine; `ready` turns true once the installation has finished.
    Q_INVOKABLE void reset();
    // One round of the service's watchdog: it takes up the inbox and merges lists.
    Q_INVOKABLE bool tick();
    // The steward's side of the service (approve, reject, ...): the tool's
    // verbs.
    Q_INVOKABLE bool remote(const QStringList& arguments);
    Q_INVOKABLE void advance(int milliseconds);
    // Brings the virtual clock a little past the real one.
    Q_INVOKABLE void catchUp();
    Q_INVOKABLE QString lastInboxRequest() const;

    // The DNS daemon on a free loopback port reading the sandbox's state
    // folder; false when it did not come up.
    Q_INVOKABLE bool startResolver();
    // Its A answer for a name, as dig prints it shortly; "" when none.
    Q_INVOKABLE QString resolve(const QString& name);
    Q_INVOKABLE static bool canResolve();

signals:
    void engineChanged();
    void readyChanged();

private:
    bool run(const QString& program, const QStringList& arguments);
    // The state folder's tool with one of its verbs, on the sandbox's root.
    bool toolVerb(const QStringList& arguments);
    void stopResolver();

    std::unique_ptr<QTemporaryDir> dir_;
    QTemporaryDir secrets_;
    std::unique_ptr<steward::VirtualScheduler> scheduler_;
    steward::ProcessRunner programs_;
    steward::SystemAdminRunner admin_;
    steward::Paths paths_;
    std::unique_ptr<steward::Engine> engine_;
    steward::test::DnsDaemon resolver_;
    bool ready_ = false;
};
