// Runs the design system's Qt Quick tests (qml/tst_*.qml) offscreen against the linked-in
// Steward QML module.
#include "DesignSystem/Brand/BrandFonts.h"

#include <QByteArray>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { steward::BrandFonts::registerFonts(); }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    if (runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "DesignSystemQml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "qml_main.moc"
