// Runs the Devices screens' Qt Quick tests offscreen against the linked-in
// Steward QML module, with a scripted backend the tests answer themselves.
#include "BackendClientTests/TestSupport.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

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

class Setup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("backend"), &backend_);
    }

private:
    TestBackend backend_;
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir runtime;
    if (runtime.isValid()) {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "DevicesQml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "qml_main.moc"
