#include "Sandbox.h"

#include "StewardKit/ModelsJson.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

using namespace steward;

namespace {

const QString kName = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D");
const QString kName2 = QStringLiteral("1A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D");

class InboxTest : public ::testing::Test {
protected:
    void SetUp() override { box.installPartnerFromCopy("pw", "# Steward blocklist\n"); }
    QString inbox(const QString& name) const { return box.state(QStringLiteral("inbox/") + name); }
    void post(const QString& name, const QByteArray& contents) {
        Sandbox::write(inbox(name), contents);
    }
    std::optional<RemovalRequest> removal() const {
        const QJsonDocument doc =
            QJsonDocument::fromJson(Sandbox::read(box.state(QStringLiteral("removal.state"))));
        return fromJson<RemovalRequest>(doc.object().value(QStringLiteral("request")));
    }
    QStringList inboxEntries() const {
        return QDir(box.state(QStringLiteral("inbox")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QByteArray lastMessage(const QString& log = QStringLiteral("messages.log")) const {
        const QList<QByteArray> all = Sandbox::read(box.state(log)).trimmed().split('\n');
        return all.last();
    }

    Sandbox box;
};

struct ActionCase {
    const char* name;
    QByteArray request;
    const char* file;                 // state file to look at
    QByteArray contents;              // its contents afterwards ("<absent>" when gone)
    const char* event;                // last message's event
    const char* log = "messages.log"; // where that message is
};
void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

class InboxActionTest : public InboxTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(InboxActionTest, TakesUpTheRequestAndRemovesIt) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Sandbox::write(box.state(QStringLiteral("paused.until")),
                   QByteArray::number(now - 10) + ' ' + QByteArray::number(now + 3600) + '\n');
    post(kName, GetParam().request);
    const auto r = box.tick();
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(inboxEntries().isEmpty());
    if (!GetParam().contents.isNull()) {
        EXPECT_EQ(Sandbox::read(box.state(QString::fromLatin1(GetParam().file))),
                  GetParam().contents);
    }
    const QString log = QString::fromLatin1(GetParam().log);
    EXPECT_TRUE(lastMessage(log).contains(QByteArray("\"event\":\"") + GetParam().event + '"'))
        << lastMessage(log).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InboxActionTest,
    ::testing::Values(ActionCase{"CommentsOn", "action=youtube-comments\nvalue=on\n",
                                 "youtube-restricted.state", "off\n", "youtube-comments-on"},
                      ActionCase{"CommentsOff", "action=youtube-comments\nvalue=off\n",
                                 "youtube-restricted.state", "on\n", "youtube-comments-off"},
                      ActionCase{"Resume", "action=resume\n", "paused.until", "<absent>",
                                 "protection-resumed"},
                      ActionCase{"ReportSite",
                                 "action=report-site\ndomain=Good-Site.test\nsource=desktop-"
                                 "app\nreason=not adult=fine\n",
                                 "reports.log", QByteArray(), "site-reported", "reports.log"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InboxTest, PauseRequestApprovedBecomesAPauseWindow) {
    post(kName, "action=request-pause\nreason=a = b; $(touch pwned) `id` | rm -rf ~\n");
    ASSERT_EQ(box.tick().status, 0);
    auto request = removal();
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->isOpen());
    EXPECT_EQ(request->kind, RemovalRequest::Kind::disable);
    EXPECT_EQ(request->reason.value_or(QString()),
              QStringLiteral("a = b; $(touch pwned) `id` | rm -rf ~"));
    EXPECT_FALSE(request->immediate);
    EXPECT_FALSE(Sandbox::exists(box.home() + QStringLiteral("/pwned")));

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto approve = box.tool({QStringLiteral("approve"), QStringLiteral("2")});
    ASSERT_EQ(approve.status, 0) << describe(approve);
    request = removal();
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->isApplied());
    EXPECT_EQ(request->disableHours, 2);
    const QList<QByteArray> window =
        Sandbox::read(box.state(QStringLiteral("paused.until"))).trimmed().split(' ');
    ASSERT_EQ(window.size(), 2);
    EXPECT_GE(window[0].toLongLong(), before);
    EXPECT_EQ(window[1].toLongLong() - window[0].toLongLong(), 7200);
    EXPECT_TRUE(lastMessage().contains("\"event\":\"protection-paused\""));

    const auto again = box.tool({QStringLiteral("reject")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "There is no open request to decide.\n");
}

TEST_F(InboxTest, RejectedAndCancelledRequests) {
    post(kName, "action=request-pause\n");
    ASSERT_EQ(box.tick().status, 0);
    ASSERT_EQ(box.tool({QStringLiteral("reject")}).status, 0);
    auto request = removal();
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->wasRejected());
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));

    post(kName2, "action=request-pause\nreason=again\n");
    ASSERT_EQ(box.tick().status, 0);
    ASSERT_TRUE(removal().has_value() && removal()->isOpen());
    post(kName, "action=cancel-request\n");
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("removal.state"))), "{\"request\":null}\n");
}

TEST_F(InboxTest, ApprovedRemovalTakesProtectionAway) {
    post(kName, "action=request-remove\nreason=moving on\n");
    ASSERT_EQ(box.tick().status, 0);
    ASSERT_EQ(box.tool({QStringLiteral("approve")}).status, 0);
    EXPECT_FALSE(Sandbox::exists(box.unit()));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.hash"))));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("master-blocklist.txt"))));
    EXPECT_FALSE(Sandbox::read(box.hosts()).contains("STEWARD START"));
    // Nothing of the block page or the browsers' policies is left.
    EXPECT_FALSE(Sandbox::exists(box.root() +
                                 QStringLiteral("/etc/systemd/system/steward-blockpage.service")));
    for (const char* folder : {"authority", "signer", "blockpage"}) {
        EXPECT_FALSE(Sandbox::exists(box.state(QLatin1String(folder)))) << folder;
    }
    for (const char* folder :
         {"/etc/firefox", "/etc/chromium", "/etc/chromium-browser", "/etc/opt", "/etc/brave"}) {
        EXPECT_FALSE(Sandbox::exists(box.root() + QLatin1String(folder))) << folder;
    }
    const auto request = removal();
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->isApplied());
    EXPECT_EQ(request->kind, RemovalRequest::Kind::remove);

    // Installed again, nothing of the old request or its inbox remains.
    post(kName2, "action=request-pause\n");
    const auto again = box.installPartner("pw2");
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("removal.state"))));
    EXPECT_TRUE(inboxEntries().isEmpty());
    EXPECT_TRUE(box.verifies(QStringLiteral("pw2")));
}

TEST_F(InboxTest, RequestsAreTakenUpOldestFirst) {
    post(kName2, "action=request-pause\nreason=first\n");
    {
        QFile f(inbox(kName2));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                  QFileDevice::FileModificationTime));
    }
    post(kName, "action=cancel-request\n");
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("removal.state"))), "{\"request\":null}\n");
}

// Every hostile file is refused whole and removed; nothing runs and nothing
// outside the state folder changes.
struct HostileCase {
    const char* name;
    std::function<void(const QString& inbox, const QString& outside)> plant;
};
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileInboxTest : public InboxTest, public ::testing::WithParamInterface<HostileCase> {};

QMap<QString, QByteArray> snapshot(const QString& root, const QString& skip) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(skip)) {
            files.insert(path,
                         QFileInfo(path).isFile() ? Sandbox::read(path) : QByteArray("<entry>"));
        }
    }
    return files;
}

TEST_P(HostileInboxTest, IsRefusedWholeRemovedAndLogged) {
    // A valid pause request outside the inbox: the target of links.
    const QString outside = box.home() + QStringLiteral("/outside-request");
    Sandbox::write(outside, "action=request-pause\nreason=from a link\n");
    GetParam().plant(box.state(QStringLiteral("inbox")), outside);

    const auto before = snapshot(box.root(), box.stateDir());
    const QByteArray removalBefore = Sandbox::read(box.state(QStringLiteral("removal.state")));
    const QByteArray messagesBefore = Sandbox::read(box.state(QStringLiteral("messages.log")));

    const auto r = box.tick();
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(snapshot(box.root(), box.stateDir()), before);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("removal.state"))), removalBefore);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("messages.log"))), messagesBefore);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("youtube-restricted.state"))), "off\n");
    EXPECT_FALSE(Sandbox::exists(box.home() + QStringLiteral("/pwned")));
    EXPECT_FALSE(Sandbox::exists(QStringLiteral("/tmp/steward-pwned")));
    EXPECT_TRUE(inboxEntries().isEmpty()) << inboxEntries().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("service.log"))).contains("inbox: "));
}

void writeAt(const QString& dir, const QString& name, const QByteArray& bytes) {
    Sandbox::write(dir + QLatin1Char('/') + name, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInboxTest,
    ::testing::Values(
        HostileCase{"SymbolicLink",
                    [](const QString& in, const QString& out) {
                        QFile::link(out, in + QLatin1Char('/') + kName);
                    }},
        HostileCase{"HardLink",
                    [](const QString& in, const QString& out) {
                        ::link(QFile::encodeName(out).constData(),
                               QFile::encodeName(in + QLatin1Char('/') + kName).constData());
                    }},
        HostileCase{"Oversized",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName,
                                "action=request-pause\nreason=" + QByteArray(70000, 'x') + "\n");
                    }},
        HostileCase{"SecondActionLine",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName,
                                "action=youtube-comments\nvalue=on\naction=request-remove\n");
                    }},
        HostileCase{"ActionSmuggledInAValue",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName, "action=youtube-comments\nvalue=on\r\naction=resume\n");
                    }},
        HostileCase{"ShellTextInAValue",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName,
                                "action=youtube-comments\nvalue=$(touch /tmp/steward-pwned)\n");
                    }},
        HostileCase{"ShellTextAsAction",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName, "action=resume; touch ../pwned\n");
                    }},
        HostileCase{"UnknownKey",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName, "action=youtube-comments\nvalue=on\nPATH=/tmp\n");
                    }},
        HostileCase{"MissingValue",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName, "action=youtube-comments\n");
                    }},
        HostileCase{"LineWithoutEquals",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName, "action=request-pause\nrm -rf /\n");
                    }},
        HostileCase{"NotUtf8",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName, "action=request-pause\nreason=\xff\xfe\n");
                    }},
        HostileCase{"NulByte",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName, QByteArray("action=request-pause\nreason=a\0b\n", 33));
                    }},
        HostileCase{"NoFinalLineFeed",
                    [](const QString& in, const QString&) {
                        writeAt(in, kName, "action=youtube-comments\nvalue=on");
                    }},
        HostileCase{"NotARequestName",
                    [](const QString& in, const QString&) {
                        writeAt(in, QStringLiteral("x;touch pwned"),
                                "action=youtube-comments\nvalue=on\n");
                        writeAt(in, kName.toLower(), "action=youtube-comments\nvalue=on\n");
                    }},
        HostileCase{"NamedPipe",
                    [](const QString& in, const QString&) {
                        mkfifo(QFile::encodeName(in + QLatin1Char('/') + kName).constData(), 0600);
                    }},
        HostileCase{"Folder",
                    [](const QString& in, const QString&) {
                        QDir().mkpath(in + QLatin1Char('/') + kName);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InboxTest, AFileStillBeingWrittenIsLeftAloneUntilItIsStale) {
    const QString temp = QStringLiteral(".") + kName + QStringLiteral(".tmp");
    post(temp, "action=youtube-comments\n");
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_TRUE(Sandbox::exists(inbox(temp)));
    {
        QFile f(inbox(temp));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-7200),
                                  QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_FALSE(Sandbox::exists(inbox(temp)));
}

} // namespace
