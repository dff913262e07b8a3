// Runs the Devices screens' Qt Quick tests offscreen against the linked-in
// Steward QML module, with a scripted backend the tests answer themselves.
#include "QuickTestMain.h"
#include "ScriptedBackend.h"

using namespace steward;
using namespace steward::test;

// A signed-in (or not) account store over a scripted transport on virtual
// time, rebuilt for every test.
class TestBackend : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* accounts READ accounts NOTIFY accountsChanged)

public:
    QObject* accounts() const { return rig_ ? rig_->store.get() : nullptr; }

    Q_INVOKABLE void reset(bool signedIn) {
        rig_ = std::make_unique<AccountRig>();
        signedIn ? rig_->makeSignedIn() : rig_->make();
        emit accountsChanged();
    }
    Q_INVOKABLE int unanswered() const { return rig_->transport.unanswered(); }
    Q_INVOKABLE QVariantMap next() { return rig_->transport.next().json().toVariantMap(); }
    Q_INVOKABLE void answer(int status, const QVariantMap& body) {
        rig_->transport.next().reply(status, QJsonObject::fromVariantMap(body));
    }
    Q_INVOKABLE void advance(int ms) { rig_->clock.advance(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE int sent(const QString& op) const {
        int n = 0;
        for (const auto& call : rig_->transport.calls) {
            n += call->json().value("op").toString() == op ? 1 : 0;
        }
        return n;
    }

signals:
    void accountsChanged();

private:
    std::unique_ptr<AccountRig> rig_;
};

class Setup : public QuickTestSetup {
public:
    Setup() { expose(QStringLiteral("backend"), &backend_); }

private:
    TestBackend backend_;
};

std::unique_ptr<QuickTestSetup> steward::test::quickTestSetup() {
    return std::make_unique<Setup>();
}

#include "qml_main.moc"
