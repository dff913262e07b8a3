// StewardApp: the desktop program. An image export (see ExportSwitches.h)
// renders its file and ends before any window or display is needed. A second
// start asks the running copy to show its window and ends. Otherwise the app
// makes its four long-lived objects, shows its window and its panel item,
// and keeps running in the panel when the window is closed.
#include "BackendClient/CircleStore.h"
#include "BackendClient/Ui/CircleWindowHooks.h"
#include "DesignSystem/AccessibleState.h"
#include "DesignSystem/Brand/BrandFonts.h"
#include "DesignSystem/Brand/StewardMarkImage.h"
#include "Desktop/LoginItem.h"
#include "Desktop/SingleInstance.h"
#include "Desktop/Ui/Tray.h"
#include "Protection/DeviceName.h"
#include "Shell/AppStores.h"
#include "Shell/ExportSwitches.h"
#include "Shell/RenderChoice.h"
#include "Shell/Ui/Exports.h"
#include "Shell/Ui/MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(StewardPlugin)

using namespace steward;

namespace {

Q_LOGGING_CATEGORY(lcApp, "steward.app")

int runExportOffscreen(int argc, char** argv, const ExportRequest& request) {
    // An export needs no display: it draws into an image. Its only words are
    // its own, so Qt's notes about the session stay unsaid.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QGuiApplication app(argc, argv);
    BrandFonts::registerFonts();
    return runExport(request);
}

} // namespace

int main(int argc, char** argv) {
    // Before Qt sees the arguments: it takes some out, and a switch's value
    // may be any word at all.
    if (const auto request = scanExportSwitches(argc, argv)) {
        return runExportOffscreen(argc, argv, *request);
    }

    QApplication::setOrganizationName(QStringLiteral("Steward"));
    QApplication::setApplicationName(QStringLiteral("Steward"));
    QApplication::setDesktopFileName(QStringLiteral("steward"));
    QApplication app(argc, argv);
    installAccessibleEnabledState();

    SingleInstance instance;
    if (instance.askRunningCopyToShow()) {
        return 0;
    }
    if (!instance.listen()) {
        qCWarning(lcApp) << "Another start will not find this one:"
                         << (instance.socketName().isEmpty()
                                 ? QStringLiteral("no private folder for its socket")
                                 : instance.socketName());
    }

    if (RenderChoice::preferSoftware(QProcessEnvironment::systemEnvironment(),
                                     [](const QString& path) { return QFileInfo::exists(path); })) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qCInfo(lcApp) << "No graphics device: Steward draws its window with Qt Quick's software "
                         "renderer.";
    }

    DeviceName::refresh();
    AppStores stores;
    BrandFonts::registerFonts();
    attachCircleToApplication(stores.circle(), app);

    const StewardMarkImage::Image icon = StewardMarkImage::appIcon(512);
    if (!icon.bitmap.isNull()) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon.bitmap)));
    }

    MainWindow window({&stores.engine(), &stores.updater(), &stores.accounts(), &stores.circle()});
    QObject::connect(&instance, &SingleInstance::showRequested, &window,
                     [&window] { window.show(); });

    std::unique_ptr<Tray> tray;
    if (Tray::available()) {
        tray = std::make_unique<Tray>(stores.engine(), [&window] { window.show(); });
        tray->show();
        QApplication::setQuitOnLastWindowClosed(false);
    } else {
        // Without a panel item nothing could bring a closed window back or
        // quit the app, so closing the window quits.
        qCInfo(lcApp) << "This desktop has no system tray: Steward runs in its window only, and "
                         "closing the window quits it.";
        QApplication::setQuitOnLastWindowClosed(true);
    }

    if (!window.show()) {
        return 1;
    }
    // A copy run from a build tree registers nothing; failures wait for the next launch.
    LoginItem::registerAtLaunch(QCoreApplication::applicationDirPath(),
                                QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    return app.exec();
}
