// The one main of every Qt Quick test runner. The runner's name comes from
// the build (STEWARD_QUICK_TEST_NAME), its tests' folder from
// QUICK_TEST_SOURCE_DIR and its own objects from quickTestSetup().
#include "QuickTestMain.h"

#include "DesignSystem/AccessibleState.h"
#include "DesignSystem/Brand/BrandFonts.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

namespace steward::test {

void QuickTestSetup::applicationAvailable() {
    // As the app does: disabled items are told as disabled.
    installAccessibleEnabledState();
    if (brandFonts_) {
        BrandFonts::registerFonts();
    }
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    // What the tests share (StewardTest).
    engine->addImportPath(QStringLiteral(STEWARD_TEST_QML_IMPORTS));
    for (const auto& [name, object] : exposed_) {
        engine->rootContext()->setContextProperty(name, object);
    }
}

} // namespace steward::test

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Runtime files (sockets, the keyring's) and settings stay in a folder of
    // this run's own, never the person's.
    QTemporaryDir home;
    if (home.isValid()) {
        qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    }
    QCoreApplication::setOrganizationName(QStringLiteral("StewardTests"));
    QCoreApplication::setApplicationName(QStringLiteral(STEWARD_QUICK_TEST_NAME));
    const auto setup = steward::test::quickTestSetup();
    return quick_test_main_with_setup(argc, argv, STEWARD_QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR,
                                      setup.get());
}
