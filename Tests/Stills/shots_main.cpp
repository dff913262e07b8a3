// steward-shots: renders every registered screen state offscreen to PNG files,
// so the screens can be looked at without a display.
//   steward-shots [outdir] [name …]   (default outdir: build/shots; names pick stills)
// STEWARD_SHOTS_WIDTH=N scales each picture down to N pixels wide (the
// README's pictures), keeping its proportions.
// STEWARD_SHOTS_HOLD=1 keeps each still on screen once it is taken, for a
// test that reads it through the accessibility tree: it prints one line of
// JSON saying what the still shows (see heldScene) and waits for a line on
// standard input, "again" to be told once more, anything else to go on.
#include "DesignSystem/AccessibleState.h"
#include "DesignSystem/Brand/BrandFonts.h"
#include "DesignSystem/Tokens.h"
#include "Home/HomePresenter.h"
#include "Stills.h"

#include <QAccessible>
#include <QAnimationDriver>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHashSeed>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(StewardPlugin)

namespace {

// The animations' clock: it moves only when the stills move it, in frames
// of a fixed length, so an animation that never ends (a spinner) is at the
// same point in every render.
class StillsAnimationDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return elapsed_; }
    void frame() {
        elapsed_ += 16;
        advance();
    }

private:
    qint64 elapsed_ = 0;
};

// Lets the scene settle: answers from the event loop, layouts, and the
// animations' frames of that time.
void settle(StillsAnimationDriver& driver, int ms) {
    for (int at = 0; at < ms; at += 16) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        driver.frame();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A spinner turns for as long as it shows: each is held upright before the
// picture is taken, so it stands at the same angle in every render.
void holdSpinners(QQuickWindow* window) {
    QList<QObject*> objects = window->findChildren<QObject*>();
    if (window->contentItem()) {
        objects += window->contentItem()->findChildren<QObject*>();
    }
    for (QObject* object : objects) {
        if (!object->inherits("QQuickRotationAnimator")) {
            continue;
        }
        object->setProperty("running", false);
        auto* target = qobject_cast<QQuickItem*>(object->property("target").value<QObject*>());
        if (!target) {
            target = qobject_cast<QQuickItem*>(object->parent());
        }
        if (target) {
            target->setRotation(0);
        }
    }
}

// The accessible properties an item was given in QML (its `Accessible`
// attached object, a child of the item), or none.
QObject* accessibleOf(QQuickItem* item) {
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) {
            return child;
        }
    }
    return nullptr;
}

// Whether any part of the item is drawn: visible, not faded out, inside the
// window and inside every clipping item around it.
bool drawn(QQuickItem* item, QQuickWindow* window) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) {
        return false;
    }
    QRectF shown(0, 0, window->width(), window->height());
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->opacity() < 0.01) {
            return false;
        }
        if (at != item && at->clip()) {
            shown &= at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
        }
    }
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return shown.intersects(rect);
}

// What a held still shows: {"still", "texts": [{"text", "decorative"}],
// "controls": [{"name", "role", "enabled"}]}, the words of every drawn text
// item and read-only editor (decorative: its accessible properties leave it
// out of the tree) and every drawn control.
QJsonObject heldScene(const QString& name, QQuickWindow* window) {
    QJsonArray texts;
    QJsonArray controls;
    QList<QQuickItem*> stack{window->contentItem()};
    while (!stack.isEmpty()) {
        QQuickItem* item = stack.takeLast();
        if (!item->isVisible()) {
            continue;
        }
        const QList<QQuickItem*> children = item->childItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.append(*it);
        }
        if (!drawn(item, window)) {
            continue;
        }
        QObject* accessible = accessibleOf(item);
        // Words drawn: a text, or an editor that only shows (a field's own
        // words are the person's).
        if (item->inherits("QQuickText") ||
            (item->inherits("QQuickTextEdit") && item->property("readOnly").toBool())) {
            const QString words = item->property("text").toString().simplified();
            if (!words.isEmpty()) {
                const bool decorative = accessible && accessible->property("ignored").toBool();
                texts.append(QJsonObject{{QStringLiteral("text"), words},
                                         {QStringLiteral("decorative"), decorative}});
            }
        }
        if (!accessible || accessible->property("ignored").toBool()) {
            continue;
        }
        const int role = accessible->property("role").toInt();
        if (role == QAccessible::Button || role == QAccessible::CheckBox ||
            role == QAccessible::RadioButton || role == QAccessible::PageTab ||
            role == QAccessible::ComboBox) {
            controls.append(
                QJsonObject{{QStringLiteral("name"), accessible->property("name").toString()},
                            {QStringLiteral("role"), role},
                            {QStringLiteral("enabled"), item->isEnabled()}});
        }
    }
    return {{QStringLiteral("still"), name},
            {QStringLiteral("texts"), texts},
            {QStringLiteral("controls"), controls}};
}

// Tells what the still shows and waits, the event loop running (the
// accessibility bridge answers from it), for the next line on standard input.
void hold(const QString& name, QQuickWindow* window) {
    QSocketNotifier input(0, QSocketNotifier::Read);
    for (;;) {
        const QByteArray told =
            QJsonDocument(heldScene(name, window)).toJson(QJsonDocument::Compact);
        std::printf("%s\n", told.constData());
        std::fflush(stdout);
        QEventLoop loop;
        QByteArray line;
        QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
            char c = 0;
            while (::read(0, &c, 1) == 1) {
                if (c == '\n') {
                    loop.quit();
                    return;
                }
                line.append(c);
            }
            loop.quit(); // the input has ended
        });
        loop.exec();
        if (line.trimmed() != "again") {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Hashes iterate in the same order in every run, so whatever is laid out
    // or cached from one is the same from render to render.
    QHashSeed::setDeterministicGlobalSeed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Nothing of the user's own home, settings or keyring is touched.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "steward-shots: no temporary folder\n");
        return 1;
    }
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toLocal8Bit());

    QGuiApplication::setOrganizationName(QStringLiteral("StewardStills"));
    QGuiApplication::setApplicationName(QStringLiteral("app"));
    QGuiApplication app(argc, argv);
    steward::installAccessibleEnabledState();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       home.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       home.path() + QStringLiteral("/config"));

    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QStringLiteral("--list")) {
        for (const steward::Still& still : steward::StillRegistration::all()) {
            std::printf("%s\n", qPrintable(still.name));
        }
        return 0;
    }
    const QString outDir = args.isEmpty() ? QStringLiteral("build/shots") : args.first();
    const QStringList wanted = args.mid(1);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "steward-shots: cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    steward::BrandFonts::registerFonts();
    // Pictures show each screen at rest: entrances and glows at their end state.
    SD3Motion::setReduceMotionFlag(true);
    // A text cursor shows steadily instead of blinking on the wall clock.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    StillsAnimationDriver animations;
    animations.install();

    const int width = qEnvironmentVariableIntValue("STEWARD_SHOTS_WIDTH");
    const bool held = qEnvironmentVariableIntValue("STEWARD_SHOTS_HOLD") == 1;
    int failed = 0;
    int written = 0;
    for (const steward::Still& still : steward::StillRegistration::all()) {
        if (!wanted.isEmpty() && !wanted.contains(still.name)) {
            continue;
        }
        steward::StillStage stage;
        still.stage(stage);
        QQuickWindow* window = stage.window();
        // Pictures greet the stills' own person, not whoever renders them.
        if (QQuickItem* section = stage.find(QStringLiteral("home.section"))) {
            if (auto* home = qobject_cast<steward::HomePresenter*>(
                    section->property("presenter").value<QObject*>())) {
                home->setFullUserName(QStringLiteral("Jordan Avery"));
            }
        }
        settle(animations, 250);
        window = stage.window();
        if (window) {
            // A stopped animator hands its last angle back to its item at the
            // next frame: the item is set upright again after that.
            holdSpinners(window);
            settle(animations, 50);
            holdSpinners(window);
            settle(animations, 50);
        }
        QImage image = window ? window->grabWindow() : QImage();
        // A picture is taken once two frames in a row are the same: a layout
        // still settling (a font's metrics, a sheet sized by its content, a
        // fade) would otherwise differ from one render to the next.
        for (int frame = 0; window && frame < 40; ++frame) {
            settle(animations, 50);
            QImage next = window->grabWindow();
            if (next == image) {
                break;
            }
            image = std::move(next);
        }
        if (width > 0 && image.width() > width) {
            image = image.scaledToWidth(width, Qt::SmoothTransformation);
        }
        const QString path = QDir(outDir).filePath(still.name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "steward-shots: %s: nothing to photograph or cannot write %s\n",
                         qPrintable(still.name), qPrintable(path));
            ++failed;
            continue;
        }
        ++written;
        if (held) {
            hold(still.name, window);
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    if (written == 0 && failed == 0) {
        std::fprintf(stderr, "steward-shots: no still matched\n");
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
