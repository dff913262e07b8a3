// Boundaries' screen states for steward-shots: the section in its main states
// inside the main window, and each of its panels open over it.
#include "Boundaries/AppPickerPresenter.h"
#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Shell/WindowSize.h"
#include "StewardState/Names.h"
#include "Stills.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQuickItem>

namespace {

using steward::ManagementFrame;
using steward::StillStage;

// The relay.state text for the report panel with a partner enrolled. The still without a steward
// leaves this file unwritten.
const QByteArray kSteward =
    R"({"enrolled":true,"partners":["sam.lee@example.com"],"members":["alex@example.org"],"verificationSentTo":[]})";

// Opens the window on the section and lets it settle, so that the page exists when a still calls
// functions on it by name. Stills write their switches, categories and sites before calling this,
// so the page comes up with them in place.
void boundaries(StillStage& s, QSize size = QSize(1240, 900)) {
    s.showWindow(size);
    s.frame()->select(ManagementFrame::Section::Boundaries);
    s.settleNow();
}

// A folder of installed apps in the sandbox, most with an icon of their own
// and one whose icon is nowhere to be found.
QString installedApps(StillStage& s) {
    const QString folder = s.paths().root + QStringLiteral("/apps/applications");
    QDir().mkpath(folder);
    struct App {
        const char* file;
        const char* name;
        const char* kind;
        // Null marks the app without an icon; the loop tests this pointer, not the name.
        const char* colour; // of its icon; none for an icon that can't be found
    };
    const App apps[] = {
        {"org.example.Writer.desktop", "Writer", "Word Processor", "#3a7bd5"},
        {"org.example.Chat.desktop", "Chat", "Messaging", "#2bb673"},
        {"org.example.Dice.desktop", "Dice Night", "Card and dice games", "#d5533a"},
        {"org.example.Browser.desktop", "Browser", "Web Browser", "#e0a526"},
        {"org.example.Photos.desktop", "Photos", "Image Viewer", "#8e5bd6"},
        {"org.example.Notes.desktop", "Notes", "", nullptr},
        {"org.example.Video.desktop", "Video Player", "Media Player", "#1f9bb5"},
        {"org.example.Music.desktop", "Music", "Audio Player", "#d63a8e"},
    };
    for (const App& app : apps) {
        // Stays the icon's name when no colour is given; no image is drawn under it, so the lookup
        // fails as the still wants.
        QString icon = QStringLiteral("org.example.missing-icon");
        if (app.colour) {
            // The images go one level up, beside the applications folder, so that the folder the
            // picker reads holds desktop entries and nothing else.
            icon =
                folder + QStringLiteral("/../") + QLatin1String(app.file) + QStringLiteral(".png");
            QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
            // A new QImage's pixels are uninitialised, and the rounded corners and the 8-pixel
            // margin are never painted over.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // No outline round the square. The pen has to be set again before the letter, because
            // drawText draws with the pen and not the brush.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(QLatin1String(app.colour)));
            painter.drawRoundedRect(QRectF(8, 8, 112, 112), 28, 28);
            painter.setPen(Qt::white);
            QFont font = painter.font();
            font.setPixelSize(64);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRectF(8, 8, 112, 112), Qt::AlignCenter,
                             QString(QLatin1Char(app.name[0])));
            // Ends the painting before the save, so the painter is done with the image when it is
            // written out.
            painter.end();
            image.save(icon);
        }
        QFile entry(folder + QLatin1Char('/') + QLatin1String(app.file));
        if (entry.open(QIODevice::WriteOnly)) {
            // Notes has an empty kind, which leaves a GenericName line with no value rather than
            // leaving the key out.
            entry.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + app.name +
                        "\nGenericName=" + app.kind + "\nExec=/opt/example/" + app.file +
                        "\nIcon=" + icon.toUtf8() + "\n");
        }
    }
    return folder;
}

// The app picker over Boundaries, reading the sandbox's apps.
steward::AppPickerPresenter* appPicker(StillStage& s, QSize size = QSize(1240, 900)) {
    // The order matters: the entries are on disk and the folder is set before addApp opens the
    // picker, and the sheet can be looked for only once the window has settled.
    s.installProtection();
    const QString folder = installedApps(s);
    boundaries(s, size);
    s.frame()->parent()->setProperty("appFolders", QStringList{folder});
    s.frame()->addApp();
    s.settleNow();
    QQuickItem* sheet = s.find(QStringLiteral("appPickerSheet"));
    // Null when the sheet isn't found or its presenter is of another type, so callers that go on
    // to use the picker test it first.
    return sheet ? qobject_cast<steward::AppPickerPresenter*>(
                       sheet->property("presenter").value<QObject*>())
                 : nullptr;
}

const steward::StillRegistration stills({
    {"boundaries",
     [](StillStage& s) {
         s.installProtection();
         boundaries(s);
     }},
    {"boundaries-everything-on",
     [](StillStage& s) {
         s.installProtection();
         // The switches, categories and sites are written before the window opens, so the section
         // is first shown with them on.
         s.writeSwitch(steward::statefile::kSafeSearchSwitch, true);
         s.writeSwitch(steward::statefile::kYouTubeSwitch, true);
         s.writeSwitch(steward::statefile::kAdBlockSwitch, true);
         s.writeSwitch(steward::statefile::kAiAgentsSwitch, true);
         s.writeCategories({"adult", "gambling", "social"});
         s.engine().addSite("example-one.test");
         s.engine().addSite("example-two.test");
         boundaries(s);
     }},
    {"boundaries-unreadable",
     [](StillStage& s) {
         s.installProtection();
         // Taken away after protection is installed, so the page finds no file for this switch,
         // while the one written next is plainly off. The still shows the two cases together.
         QFile::remove(s.paths().stateFile(steward::statefile::kSafeSearchSwitch));
         s.writeSwitch(steward::statefile::kAiAgentsSwitch, false);
         boundaries(s);
     }},
    {"boundaries-panel-sites",
     [](StillStage& s) {
         s.installProtection();
         for (const char* site : {"casino.example", "news.example", "shop.example"}) {
             s.engine().addSite(site);
         }
         boundaries(s);
         s.invoke("boundariesPage", "openSites");
     }},
    {"boundaries-panel-sites-empty",
     [](StillStage& s) {
         s.installProtection();
         boundaries(s);
         s.invoke("boundariesPage", "openSites");
     }},
    // Text the list can't take stays in the field, with the reason under it.
    {"boundaries-panel-sites-refused",
     [](StillStage& s) {
         s.installProtection();
         boundaries(s);
         s.invoke("boundariesPage", "openSites");
         // The text is set on the frame and then submitted through the page, the way typed text
         // is, so the refusal comes from the same path. The panel is opened first, since the
         // reason appears in it.
         s.frame()->setNewSite("not a site");
         s.invoke("boundariesPage", "addTypedSite");
     }},
    {"boundaries-panel-sites-service-host",
     [](StillStage& s) {
         s.installProtection();
         // The list source's host is a subdomain of the name typed below, so that entry would
         // cover an address the lists come from. The source has to be on disk before the site is
         // added.
         s.writeStateFile("lists/sources.conf",
                          "adult https://raw.githubusercontent.com/lists/adult/hosts\n");
         s.engine().addSite("news.example");
         boundaries(s);
         s.invoke("boundariesPage", "openSites");
         s.frame()->setNewSite("githubusercontent.com");
         s.invoke("boundariesPage", "addTypedSite");
     }},
    {"boundaries-panel-report",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kSteward);
         boundaries(s);
         s.invoke("boundariesPage", "openReport");
     }},
    {"boundaries-app-picker", [](StillStage& s) { appPicker(s); }},
    {"boundaries-app-picker-smallest",
     [](StillStage& s) {
         appPicker(s,
                   QSize(steward::WindowSize::kMinimumWidth, steward::WindowSize::kMinimumHeight));
     }},
    {"boundaries-app-picker-search",
     [](StillStage& s) {
         if (auto* picker = appPicker(s)) {
             // Two of the apps match "player", Video Player and Music, and blocking the first
             // beforehand gives one result that is already blocked and one that isn't. Music
             // matches by its kind, "Audio Player", and not by its name.
             s.engine().blockApp(s.paths().root +
                                 QStringLiteral("/apps/applications/org.example.Video.desktop"));
             picker->setQuery(QStringLiteral("player"));
         }
         s.settleNow();
     }},
    {"boundaries-app-picker-no-match",
     [](StillStage& s) {
         if (auto* picker = appPicker(s)) {
             // Found in none of the staged names or kinds, so the list comes up empty.
             picker->setQuery(QStringLiteral("spreadsheet"));
         }
         s.settleNow();
     }},
    {"boundaries-app-picker-confirm",
     [](StillStage& s) {
         if (auto* picker = appPicker(s)) {
             // Apps are chosen by the name of their desktop file, not by the name shown, which
             // here is "Dice Night".
             picker->choose(QStringLiteral("org.example.Dice.desktop"));
         }
         s.settleNow();
     }},
    {"boundaries-app-picker-confirm-smallest",
     [](StillStage& s) {
         if (auto* picker = appPicker(s, QSize(steward::WindowSize::kMinimumWidth,
                                               steward::WindowSize::kMinimumHeight))) {
             // Notes has neither a kind nor an icon that can be found, so the smallest window
             // shows the confirmation with both lacking.
             picker->choose(QStringLiteral("org.example.Notes.desktop"));
         }
         s.settleNow();
     }},
    {"boundaries-app-picker-refused",
     [](StillStage& s) {
         if (auto* picker = appPicker(s)) {
             // An entry that starts a shell: the engine refuses it.
             QFile shell(s.paths().root + QStringLiteral("/apps/applications/shell.desktop"));
             if (shell.open(QIODevice::WriteOnly)) {
                 shell.write("[Desktop Entry]\nType=Application\nName=Terminal\nExec=/bin/bash\n");
             }
             // Closing flushes the entry to disk. The picker had read the folder before this file
             // existed, so it is opened again before the entry is chosen; block then takes the
             // choice to the engine.
             shell.close();
             picker->open();
             picker->choose(QStringLiteral("shell.desktop"));
             picker->block();
         }
         s.settleNow();
     }},
    {"boundaries-panel-report-no-steward",
     [](StillStage& s) {
         s.installProtection();
         boundaries(s);
         s.invoke("boundariesPage", "openReport");
     }},
});

} // namespace
