// Runs the protection pages' Qt Quick tests offscreen against the linked-in
// Steward QML module, with the real protection service in a sandbox root.
#include "DesignSystem/Brand/BrandFonts.h"
#include "ProtectionSandbox.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(StewardPlugin)

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { steward::BrandFonts::registerFonts(); }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("sandbox"), &sandbox_);
    }

private:
    ProtectionSandbox sandbox_;
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "PagesQml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "qml_main.moc"
