/*
 * Checks how a computer's display name is put together and how a desktop entry file is read. A
 * name joins the owner's first name with a model; the model comes from a remembered setting, then
 * the firmware's product name, then the host name. The tables that store a model per row build a
 * fresh settings file for each, so nothing one row stores reaches the next. The background refresh
 * needs a fixed order: its result can be read only after the thread pool has finished.
 */
#include "Protection/DeviceName.h"
#include "Protection/DesktopEntry.h"
#include "TestRoot.h"

#include <QFile>
#include <QThreadPool>

using namespace steward;

namespace {

// The order of the members matters: path is built from dir and settings from path, and destruction
// runs backwards, so QSettings writes its pending changes before the folder is deleted.
struct SettingsFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("settings.ini"));
    QSettings settings{path, QSettings::IniFormat};
};

} // namespace

TEST(DeviceName, FriendlyLabels) {
    struct Row {
        std::optional<QString> name;
        std::optional<QString> model;
        QString expected;
    };
    // The first word of the owner's name is kept, with quotation marks and full stops dropped:
    // “Bo” Lee gives Bo and J.R. gives JR. Straight and curly apostrophes, hyphens and combining
    // accents survive, and a no-break space ends the word as a plain one does. A first word
    // without a letter, such as 1234 or #!?, counts as no owner, which leaves the bare model or
    // host name.
    const std::vector<Row> rows = {
        {std::nullopt, std::nullopt, QStringLiteral("ana-desk")},
        {QStringLiteral("Ana Lima"), std::nullopt, QStringLiteral("Ana's ana-desk")},
        {QStringLiteral("Ana Lima"), QStringLiteral("ThinkPad X1"),
         QStringLiteral("Ana's ThinkPad X1")},
        {QStringLiteral("\u201CBo\u201D Lee"), QStringLiteral("M"), QStringLiteral("Bo's M")},
        {QStringLiteral("1234 Five"), QStringLiteral("M"), QStringLiteral("M")},
        {QStringLiteral("#!?"), std::nullopt, QStringLiteral("ana-desk")},
        {QStringLiteral("O'Neil"), QStringLiteral("M"), QStringLiteral("O'Neil's M")},
        {QStringLiteral("D\u2019Arcy"), QStringLiteral("M"), QStringLiteral("D\u2019Arcy's M")},
        {QStringLiteral("Mary-Jo Smith"), QStringLiteral("M"), QStringLiteral("Mary-Jo's M")},
        {QStringLiteral("J.R."), QStringLiteral("M"), QStringLiteral("JR's M")},
        {QStringLiteral(" \t Anna\u00a0Maria"), QStringLiteral("M"), QStringLiteral("Anna's M")},
        {QStringLiteral("Jose\u0301"), QStringLiteral("M"), QStringLiteral("Jose\u0301's M")},
        {QStringLiteral("\u674E\u660E"), QStringLiteral("M"), QStringLiteral("\u674E\u660E's M")},
        {QString(), QStringLiteral("M"), QStringLiteral("M")},
    };
    for (const Row& row : rows) {
        SettingsFile file;
        if (row.model) {
            file.settings.setValue(DeviceName::kModelKey, *row.model);
        }
        // No product name can be read, so an unknown model is the host name.
        EXPECT_EQ(DeviceName::friendly(row.name, file.settings, file.dir.filePath("missing"),
                                       QStringLiteral("ana-desk")),
                  row.expected)
            << row.name.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// Until a model is remembered: the firmware's product name, then the host name.
TEST(DeviceName, ModelFallsBackToTheProductThenTheHostName) {
    struct Row {
        std::optional<QByteArray> productName;
        QString hostName;
        QString expected;
    };
    // Both sources are trimmed: the line feed after Latitude 7440 goes, and a product name of only
    // white space falls through to the host name. With an empty host name as well, the fixed word
    // Computer is the last resort.
    const std::vector<Row> rows = {
        {QByteArray("Latitude 7440\n"), QStringLiteral("ana-desk"),
         QStringLiteral("Latitude 7440")},
        {QByteArray(" \n"), QStringLiteral("ana-desk"), QStringLiteral("ana-desk")},
        {std::nullopt, QStringLiteral(" ana-desk\n"), QStringLiteral("ana-desk")},
        {std::nullopt, QString(), QStringLiteral("Computer")},
    };
    for (const Row& row : rows) {
        SettingsFile file;
        const QString product = file.dir.filePath(QStringLiteral("product_name"));
        if (row.productName) {
            QFile out(product);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            // The QFile is destroyed at the end of this block, which flushes and closes it before
            // model() opens the same path.
            out.write(*row.productName);
        }
        EXPECT_EQ(DeviceName::model(file.settings, product, row.hostName), row.expected);
        // The product file is still in place for the second call, so the result shows that a
        // remembered model outranks it.
        file.settings.setValue(DeviceName::kModelKey, QStringLiteral("XPS 13"));
        EXPECT_EQ(DeviceName::model(file.settings, product, row.hostName),
                  QStringLiteral("XPS 13"));
    }
}

TEST(DeviceName, ThisComputerUsesTheOwnersName) {
    SettingsFile file;
    file.settings.setValue(DeviceName::kOwnerKey, QStringLiteral("Ana Lima"));
    file.settings.setValue(DeviceName::kModelKey, QStringLiteral("XPS 13"));
    EXPECT_EQ(DeviceName::thisComputer(file.settings), QStringLiteral("Ana's XPS 13"));
}

// Once the protection service registered this computer, the label it
// registered with is the name: the one its addresses and events carry.
TEST(DeviceName, ThisComputerIsWhatTheServiceRegistered) {
    SettingsFile file;
    file.settings.setValue(DeviceName::kOwnerKey, QStringLiteral("Jordan"));
    file.settings.setValue(DeviceName::kModelKey, QStringLiteral("vm"));
    struct Row {
        std::optional<QString> registered;
        QString expected;
    };
    // One settings file serves these rows because only the registered label changes. A label of
    // only spaces counts as none and gives Jordan's vm, the name built from the settings.
    const std::vector<Row> rows = {
        {std::nullopt, QStringLiteral("Jordan's vm")},
        {QStringLiteral("  "), QStringLiteral("Jordan's vm")},
        {QStringLiteral("Jordan's Demo Machine"), QStringLiteral("Jordan's Demo Machine")},
        {QStringLiteral("Front desk"), QStringLiteral("Front desk")},
    };
    for (const Row& row : rows) {
        RelayState relay{true, {}, {}, {}};
        // The device ID is set even in the row without a label, so an ID alone does not replace
        // the name built from the settings.
        relay.deviceID = QStringLiteral("d-this");
        relay.deviceLabel = row.registered;
        EXPECT_EQ(DeviceName::thisComputer(relay, file.settings), row.expected)
            << row.registered.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST(DeviceName, ModelNameFromTheFirmware) {
    struct Row {
        std::optional<QByteArray> productName;
        QString expected; // after an earlier "Old" was stored
    };
    // Only the first row has a usable name. Blank, empty and missing files must leave Old in
    // place, so a failed read does not wipe a model learnt earlier.
    const std::vector<Row> rows = {
        {QByteArray("ThinkPad X1 Carbon\n"), QStringLiteral("ThinkPad X1 Carbon")},
        {QByteArray("  \n"), QStringLiteral("Old")},
        {QByteArray(""), QStringLiteral("Old")},
        {std::nullopt, QStringLiteral("Old")},
    };
    for (const Row& row : rows) {
        SettingsFile file;
        file.settings.setValue(DeviceName::kModelKey, QStringLiteral("Old"));
        const QString product = file.dir.filePath(QStringLiteral("product_name"));
        if (row.productName) {
            TestRoot::write(product, *row.productName);
        }
        DeviceName::storeModelName(product, file.settings);
        EXPECT_EQ(file.settings.value(DeviceName::kModelKey).toString(), row.expected);
    }
}

TEST(DeviceName, RefreshRunsInTheBackground) {
    QTemporaryDir dir;
    const QString product = dir.filePath(QStringLiteral("product_name"));
    const QString settingsPath = dir.filePath(QStringLiteral("settings.ini"));
    TestRoot::write(product, "Framework Laptop\n");
    DeviceName::refresh(product, settingsPath);
    // refresh() hands its work to the global pool, so the test waits up to 10 seconds for the pool
    // to drain. QSettings is opened only afterwards and therefore reads what the worker wrote to
    // the file.
    QThreadPool::globalInstance()->waitForDone(10000);
    const QSettings settings(settingsPath, QSettings::IniFormat);
    EXPECT_EQ(DeviceName::friendly(QStringLiteral("Ana"), settings),
              QStringLiteral("Ana's Framework Laptop"));
}

TEST(DesktopEntry, Reading) {
    QTemporaryDir dir;
    struct Row {
        const char* label;
        QString relativePath;
        std::optional<QByteArray> contents;
        std::optional<QString> id;
        QString name;
    };
    // Below a folder named applications the id is the remaining path with slashes turned into
    // dashes, so kde/org.kde.kate.desktop becomes kde-org.kde.kate.desktop; elsewhere it is the
    // file name alone. Name counts only inside the [Desktop Entry] group, and without one the file
    // name minus its suffix is used. In the escapes row the file holds A\sB\\C, which reads as a
    // space and a single backslash.
    const std::vector<Row> rows = {
        {"plain", QStringLiteral("a/firefox.desktop"),
         QByteArray("[Desktop Entry]\nType=Application\nName=Firefox\n"),
         QStringLiteral("firefox.desktop"), QStringLiteral("Firefox")},
        {"under an applications folder",
         QStringLiteral("share/applications/kde/org.kde.kate.desktop"),
         QByteArray("[Desktop Entry]\nName=Kate\n"), QStringLiteral("kde-org.kde.kate.desktop"),
         QStringLiteral("Kate")},
        {"no name", QStringLiteral("b/tool.desktop"), QByteArray("[Desktop Entry]\nExec=tool\n"),
         QStringLiteral("tool.desktop"), QStringLiteral("tool")},
        {"other group first", QStringLiteral("c/x.desktop"),
         QByteArray("[Desktop Action new]\nName=New Window\n[Desktop Entry]\nName=X\n"),
         QStringLiteral("x.desktop"), QStringLiteral("X")},
        {"escapes", QStringLiteral("d/y.desktop"), QByteArray("[Desktop Entry]\nName=A\\sB\\\\C\n"),
         QStringLiteral("y.desktop"), QStringLiteral("A B\\C")},
        {"no desktop entry group", QStringLiteral("e/z.desktop"), QByteArray("Name=Z\n"),
         std::nullopt, QString()},
        {"not a desktop file", QStringLiteral("f/z.txt"), QByteArray("[Desktop Entry]\nName=Z\n"),
         std::nullopt, QString()},
        {"missing", QStringLiteral("g/none.desktop"), std::nullopt, std::nullopt, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const QString path = dir.filePath(row.relativePath);
        if (row.contents) {
            TestRoot::write(path, *row.contents);
        }
        const auto app = readDesktopEntry(path);
        // This has to be an ASSERT: the lines below dereference row.id whenever an entry was read,
        // and a mismatch could leave it empty.
        ASSERT_EQ(app.has_value(), row.id.has_value());
        if (app) {
            EXPECT_EQ(app->id, *row.id);
            EXPECT_EQ(app->name, row.name);
        }
    }
}
