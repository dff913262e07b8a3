#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QIcon;

namespace steward {

class Engine;

// The app's item in the desktop's panel: the mark, and a menu with
// "Open Steward", the protection status line and "Quit Steward". Clicking the
// mark opens the window too.
class Tray : public QObject {
    Q_OBJECT

public:
    Tray(Engine& engine, std::function<void()> openWindow, QObject* parent = nullptr);
    ~Tray() override;

    // Whether this desktop shows panel items at all.
    static bool available();
    void show();

    QString statusLine() const;
    QMenu* menu() const { return menu_.get(); }

    // The mark tinted for a panel, in the panel sizes.
    static QIcon panelIcon();

private:
    void updateStatus();

    Engine& engine_;
    std::unique_ptr<QMenu> menu_;
    QAction* status_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
};

} // namespace steward
