/*
 * Puts the app into the desktop's panel as an icon with a menu. The constructor builds both, then
 * connects two engine signals to updateStatus, which rewrites the disabled status entry. Nothing
 * appears until show is called. The engine is held by reference, so it must outlive the tray's use
 * of it.
 */
#include "Tray.h"

#include "DesignSystem/Brand/StewardMarkImage.h"
#include "Desktop/TrayStatus.h"
#include "Protection/Engine.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace steward {
namespace {

// Panels are dark on most desktops; the template mark is drawn light on them.
const QColor kPanelTint(0xF2, 0xF2, 0xF2);

QImage tinted(const QImage& mark, const QColor& color) {
    // The premultiplied format has an alpha channel to paint through. SourceIn then keeps the
    // mark's alpha and replaces its colour, so soft edges stay soft.
    QImage image = mark.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

Tray::Tray(Engine& engine, std::function<void()> openWindow, QObject* parent)
    : QObject(parent), engine_(engine), menu_(std::make_unique<QMenu>()) {
    QAction* open = menu_->addAction(QStringLiteral("Open Steward"));
    connect(open, &QAction::triggered, this, [openWindow] { openWindow(); });
    status_ = menu_->addAction(QString());
    // Disabled, so the entry reads as text and cannot be chosen.
    status_->setEnabled(false);
    menu_->addSeparator();
    QAction* quit = menu_->addAction(QStringLiteral("Quit Steward"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    icon_ = new QSystemTrayIcon(panelIcon(), this);
    icon_->setToolTip(QStringLiteral("Steward"));
    // The tray icon does not take ownership of its context menu, so menu_ keeps it alive.
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this,
            [openWindow](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as the right click that brings up the menu, must not open
                // the window.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    openWindow();
                }
            });

    connect(&engine_, &Engine::statusChanged, this, &Tray::updateStatus);
    connect(&engine_, &Engine::installedChanged, this, &Tray::updateStatus);
    // The signals report later changes only, so the first text is set here.
    updateStatus();
}

// Defined here because destroying the unique_ptr needs the full QMenu type, which the header only
// declares.
Tray::~Tray() = default;

bool Tray::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void Tray::show() {
    icon_->show();
}

QString Tray::statusLine() const {
    return status_->text();
}

void Tray::updateStatus() {
    const QString line = trayStatusLine(engine_.status().hostsApplied, engine_.installed());
    if (status_->text() != line) {
        status_->setText(line);
    }
}

QIcon Tray::panelIcon() {
    QIcon icon;
    for (const int size : {16, 18, 22, 24, 32, 48, 64}) {
        const StewardMarkImage::Image mark = StewardMarkImage::menuBar(size);
        // A size without a bitmap is skipped, so the icon may hold fewer sizes than listed.
        if (!mark.bitmap.isNull()) {
            icon.addPixmap(QPixmap::fromImage(tinted(mark.bitmap, kPanelTint)));
        }
    }
    return icon;
}

} // namespace steward
