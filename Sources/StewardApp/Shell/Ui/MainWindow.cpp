#include "MainWindow.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Protection/Engine.h"
#include "Update/Updater.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQuickWindow>

namespace steward {

Q_LOGGING_CATEGORY(lcWindow, "steward.window")
// Quiet unless asked for (QT_LOGGING_RULES=steward.startup.info=true): the
// moment the start's first frame is drawn, which bench/app times.
Q_LOGGING_CATEGORY(lcStartup, "steward.startup", QtWarningMsg)

MainWindow::MainWindow(Stores stores, QObject* parent) : QObject(parent), stores_(stores) {
    qml_.addImportPath(QStringLiteral("qrc:/"));
    // The window's Quit (Ctrl+Q) ends the app, as the tray's does.
    connect(&qml_, &QQmlEngine::quit, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
    delete window_.data();
}

bool MainWindow::create() {
    QQmlComponent component(&qml_, QUrl(QStringLiteral("qrc:/Steward/Shell/StewardWindow.qml")));
    if (!component.isReady()) {
        for (const QQmlError& error : component.errors()) {
            qCCritical(lcWindow).noquote() << error.toString();
        }
        return false;
    }
    QObject* made = component.createWithInitialProperties({
        {QStringLiteral("engine"), QVariant::fromValue(stores_.engine)},
        {QStringLiteral("updater"), QVariant::fromValue(stores_.updater)},
        {QStringLiteral("accounts"), QVariant::fromValue(stores_.accounts)},
        {QStringLiteral("circle"), QVariant::fromValue(stores_.circle)},
    });
    window_ = qobject_cast<QQuickWindow*>(made);
    if (!window_) {
        delete made;
        for (const QQmlError& error : component.errors()) {
            qCCritical(lcWindow).noquote() << error.toString();
        }
        return false;
    }
    window_->setObjectName(QStringLiteral("main"));
    if (lcStartup().isInfoEnabled()) {
        // Said as the frame is swapped, on the render thread where there is
        // one, not when the main thread next gets to it.
        connect(
            window_, &QQuickWindow::frameSwapped, window_,
            [] { qCInfo(lcStartup) << "first frame drawn"; },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    }
    return true;
}

bool MainWindow::show() {
    if (!window_ && !create()) {
        return false;
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
    return true;
}

bool MainWindow::isShowing() const {
    return window_ && window_->isVisible();
}

} // namespace steward
