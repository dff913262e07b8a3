// The message log, the service log and the inbox under load: undelivered
// alerts are never trimmed away, the logs are appended rather than
// rewritten, and one round of the watchdog takes up a bounded part of
// whatever the inbox holds.
#include "Sandbox.h"

#include "StewardKit/ModelsJson.h"
#include "relay/Requests.h"
#include "state/State.h"

#include <QDirIterator>

#include <fcntl.h>
#include <sys/stat.h>

using namespace steward;
using namespace steward::engine;

namespace {

const QString kAlertId = QStringLiteral("00000000-0000-4000-8000-00000000A1E7");
// The status of an entry the relay has still to send, as the app and the
// relay read it.
const QString kUnsent = QStringLiteral("queued");

QByteArray entryLine(const QString& id, const QString& event, const QString& status) {
    return toJsonText(toJson(MessageEntry{id, QStringLiteral("2026-01-01T00:00:00Z"), event,
                                          QStringLiteral("detail"), status}));
}

QByteArray alertLine() {
    return entryLine(kAlertId, QStringLiteral("hosts-tampered"), kUnsent);
}

QByteArray sentLine(int n) {
    return entryLine(QStringLiteral("sent-%1").arg(n), QStringLiteral("site-reported"),
                     QStringLiteral("sent"));
}

QByteArray queuedLine(int n) {
    return entryLine(QStringLiteral("queued-%1").arg(n), QStringLiteral("site-reported"), kUnsent);
}

QString requestName(int n) {
    return QStringLiteral("%1-0000-4000-8000-000000000000")
        .arg(n, 8, 16, QLatin1Char('0'))
        .toUpper();
}

class InboxBoundsTest : public ::testing::Test {
protected:
    void SetUp() override { box.installPartnerFromCopy("pw", "# Steward blocklist\n"); }

    QString inboxDir() const { return box.state(QStringLiteral("inbox")); }
    QString inbox(const QString& name) const { return inboxDir() + QLatin1Char('/') + name; }
    QStringList inboxEntries() const {
        return QDir(inboxDir())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QList<QByteArray> logLines(const QString& log) const {
        const QByteArray text = Sandbox::read(box.state(log));
        QList<QByteArray> lines = text == "<absent>" ? QList<QByteArray>() : text.split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }
    QList<QByteArray> messageLines() const { return logLines(QStringLiteral("messages.log")); }
    QList<QByteArray> reportLines() const { return logLines(QStringLiteral("reports.log")); }
    // Everything waiting for the relay: the message log and the site reports.
    int queuedCount() const {
        int n = 0;
        for (const QByteArray& line : messageLines() + reportLines()) {
            const auto entry = fromJsonText<MessageEntry>(line);
            n += entry && entry->status == kUnsent ? 1 : 0;
        }
        return n;
    }
    QByteArray serviceLogText() const {
        const QByteArray text = Sandbox::read(box.state(QStringLiteral("service.log")));
        return text == "<absent>" ? QByteArray() : text;
    }
    qsizetype serviceLogLines() const { return serviceLogText().count('\n'); }

    Sandbox::Run tool(const QStringList& args, const Sandbox::Env& env = {}) const {
        return box.run(box.state(QStringLiteral("steward-engine-tool")),
                       QStringList{QStringLiteral("--root"), box.root()} + args, env);
    }
    // A relay that delivers to a port nothing listens on: the watchdog's
    // round never calls it, so its messages wait.
    void setUpRelay() const {
        const auto r = tool({QStringLiteral("relay-setup"), QStringLiteral("http://127.0.0.1:9"),
                             QStringLiteral("test-key")});
        ASSERT_EQ(r.status, 0) << describe(r);
    }
    void tick() const {
        const auto r = box.tick();
        ASSERT_EQ(r.status, 0) << describe(r);
    }
    void postSiteReport(int n) const {
        Sandbox::write(inbox(requestName(n)), "action=report-site\ndomain=site-" +
                                                  QByteArray::number(n) +
                                                  ".test\nsource=desktop-app\n");
    }
    // Sets a file's or a folder's modification time.
    static void setAge(const QString& path, qint64 secondsAgo) {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {QDateTime::currentSecsSinceEpoch() - secondsAgo, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
            << path.toStdString();
    }
    static ino_t inode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }

    Sandbox box;
};

// ---- the message log's trim ------------------------------------------------

struct TrimCase {
    const char* name;
    QList<QByteArray> seed; // the log's lines before one more entry is logged
    QByteArray tail;        // bytes after the last line feed (a line cut short)
    qsizetype lines;        // lines afterwards, the new entry included
    int queued;             // undelivered entries afterwards, the new one included
    bool alertKept;         // the seeded alert line is still there, byte for byte
    bool untouched;         // the seed is still the log's start, byte for byte
};
void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

QList<QByteArray> seedOf(std::initializer_list<std::function<void(QList<QByteArray>&)>> parts) {
    QList<QByteArray> lines;
    for (const auto& part : parts) {
        part(lines);
    }
    return lines;
}
auto alert() {
    return [](QList<QByteArray>& l) { l.append(alertLine()); };
}
auto sent(int count) {
    return [count](QList<QByteArray>& l) {
        for (int i = 0; i < count; ++i) {
            l.append(sentLine(l.size()));
        }
    };
}
auto queued(int count) {
    return [count](QList<QByteArray>& l) {
        for (int i = 0; i < count; ++i) {
            l.append(queuedLine(l.size()));
        }
    };
}
// Undelivered and delivered entries taking turns.
auto mixed(int count) {
    return [count](QList<QByteArray>& l) {
        for (int i = 0; i < count; ++i) {
            l.append(i % 2 ? sentLine(l.size()) : queuedLine(l.size()));
        }
    };
}
auto garbage() {
    return [](QList<QByteArray>& l) { l.append("not an entry"); };
}

class MessageTrimTest : public InboxBoundsTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(MessageTrimTest, KeepsEveryUndeliveredEntry) {
    const TrimCase& c = GetParam();
    setUpRelay();
    const QByteArray seed = c.seed.join('\n') + '\n';
    Sandbox::write(box.state(QStringLiteral("messages.log")), seed + c.tail);

    const auto r =
        tool({QStringLiteral("log"), QStringLiteral("test-alert"), QStringLiteral("the newest")});
    ASSERT_EQ(r.status, 0) << describe(r);

    const QList<QByteArray> after = messageLines();
    EXPECT_EQ(after.size(), c.lines);
    EXPECT_EQ(queuedCount(), c.queued);
    EXPECT_EQ(after.contains(alertLine()), c.alertKept);
    EXPECT_FALSE(after.contains("not an entry"));
    if (c.untouched) {
        EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("messages.log"))).startsWith(seed));
    }
    // Whatever went, the order stands and the newest entry is last.
    const auto newest = fromJsonText<MessageEntry>(after.last());
    ASSERT_TRUE(newest.has_value()) << after.last().toStdString();
    EXPECT_EQ(newest->detail, QStringLiteral("the newest"));
    EXPECT_EQ(newest->status, kUnsent);
    qsizetype at = -1;
    for (const QByteArray& line : after.mid(0, after.size() - 1)) {
        const qsizetype next = c.seed.indexOf(line);
        if (!c.tail.isEmpty() && line == c.tail) {
            continue;
        }
        ASSERT_GT(next, at) << line.toStdString();
        at = next;
    }
}

constexpr int kKept = kMessagesKept;
constexpr int kOver = kMessagesKept + kMessagesTrimSlack; // one more entry trims

INSTANTIATE_TEST_SUITE_P(Cases, MessageTrimTest,
                         ::testing::Values(
                             // The oldest entry is an alert the relay hasn't sent: a flood of
                             // delivered entries behind it trims them, not the alert.
                             TrimCase{"OldestUndeliveredAlertSurvives",
                                      seedOf({alert(), sent(kOver)}),
                                      {},
                                      kKept,
                                      2,
                                      true,
                                      false},
                             // Undelivered entries alone over the cap: all stay, the delivered
                             // ones go.
                             TrimCase{"UndeliveredOverTheCapAllStay",
                                      seedOf({alert(), queued(kKept), mixed(400)}),
                                      {},
                                      1 + kKept + 200 + 1,
                                      1 + kKept + 200 + 1,
                                      true,
                                      false},
                             // Below the slack nothing is rewritten: the new line is appended.
                             TrimCase{"UnderTheSlackOnlyAppended",
                                      seedOf({alert(), sent(kOver - 2)}),
                                      {},
                                      kOver,
                                      2,
                                      true,
                                      true},
                             // A line nobody can read goes before delivered ones that are newer.
                             TrimCase{"UnreadableLinesGoByAge",
                                      seedOf({garbage(), alert(), sent(kOver - 1)}),
                                      {},
                                      kKept,
                                      2,
                                      true,
                                      false},
                             // A last line cut short by a crash stays a line of its own; the new
                             // entry is not glued to it.
                             TrimCase{"CutLastLineStaysApart", seedOf({alert(), sent(3)}),
                                      "{\"id\":\"cut", 6, 2, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a relay nothing is ever sent: undelivered entries are the machine's
// own record and the log keeps its newest entries whatever their status.
TEST_F(InboxBoundsTest, WithoutRelayTheOldestGoWhateverTheirStatus) {
    const QList<QByteArray> seed = seedOf({alert(), queued(kOver)});
    Sandbox::write(box.state(QStringLiteral("messages.log")), seed.join('\n') + '\n');

    const auto r =
        tool({QStringLiteral("log"), QStringLiteral("test-alert"), QStringLiteral("the newest")});
    ASSERT_EQ(r.status, 0) << describe(r);

    const QList<QByteArray> after = messageLines();
    EXPECT_EQ(after.size(), kKept);
    EXPECT_FALSE(after.contains(alertLine()));
    EXPECT_EQ(after.first(), seed.at(seed.size() - kKept + 1));
}

// ---- the service log ---------------------------------------------------------

TEST_F(InboxBoundsTest, ServiceLogIsAppendedInPlace) {
    const QString log = box.state(QStringLiteral("service.log"));
    Sandbox::write(log, "2026-01-01T00:00:00Z an earlier line\n");
    const ino_t before = inode(log);
    for (int i = 0; i < 3; ++i) {
        Sandbox::write(inbox(QStringLiteral("junk-%1").arg(i)), "x");
    }
    Sandbox::write(inbox(requestName(1)), "action=resume\n");
    tick();
    const QByteArray text = serviceLogText();
    EXPECT_TRUE(text.startsWith("2026-01-01T00:00:00Z an earlier line\n")) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 3) << text.toStdString(); // the request, then the junk at once
    EXPECT_TRUE(text.contains("removed 3 entries that are not requests")) << text.toStdString();
    // Same file, not a rewritten copy renamed over it.
    EXPECT_EQ(inode(log), before);
}

TEST_F(InboxBoundsTest, ServiceLogPastItsSizeMovesAsideWhole) {
    const QString log = box.state(QStringLiteral("service.log"));
    const QByteArray old = QByteArray(kServiceLogRotateAt, 'o') + '\n';
    Sandbox::write(log, old);
    Sandbox::write(inbox(QStringLiteral("junk")), "x");
    tick();
    EXPECT_EQ(Sandbox::read(log + QStringLiteral(".1")), old);
    const QByteArray fresh = serviceLogText();
    EXPECT_EQ(fresh.count('\n'), 1) << fresh.toStdString();
    EXPECT_TRUE(fresh.contains("inbox: removed 1 entry that is not a request: \"junk\""));
}

// ---- one round of the inbox --------------------------------------------------

TEST_F(InboxBoundsTest, ARoundTakesTheOldestRequestsAndTheRestWait) {
    const int total = kRequestsPerTick + 30;
    for (int n = 0; n < total; ++n) {
        Sandbox::write(inbox(requestName(n)), "action=youtube-comments\nvalue=on\n");
        setAge(inbox(requestName(n)), 10000 - n); // the lower the number, the older
    }
    tick();
    QStringList waiting = inboxEntries();
    waiting.sort();
    QStringList newest;
    for (int n = kRequestsPerTick; n < total; ++n) {
        newest.append(requestName(n));
    }
    EXPECT_EQ(waiting, newest);
    EXPECT_EQ(serviceLogText().count(" youtube-comments\n"), kRequestsPerTick);

    tick();
    EXPECT_TRUE(inboxEntries().isEmpty());
}

TEST_F(InboxBoundsTest, ThousandsOfJunkFilesCostARoundLittle) {
    const int junk = 3000;
    for (int n = 0; n < junk; ++n) {
        Sandbox::write(inbox(QStringLiteral("junk-%1").arg(n)), "x");
    }
    Sandbox::write(inbox(requestName(1)), "action=youtube-comments\nvalue=off\n");
    Sandbox::write(inbox(requestName(2)), "action=request-pause\nreason=one\n");

    tick();
    // Both requests are taken up in the first round, whatever else is there.
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("youtube-restricted.state"))), "on\n");
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("removal.state"))).contains("\"one\""));
    EXPECT_FALSE(Sandbox::exists(inbox(requestName(1))));
    EXPECT_FALSE(Sandbox::exists(inbox(requestName(2))));
    // A bounded part of the junk goes, with one line for all of it.
    EXPECT_EQ(inboxEntries().size(), junk - kJunkPerTick);
    EXPECT_EQ(serviceLogLines(), 3) << serviceLogText().toStdString();
    EXPECT_TRUE(serviceLogText().contains(
        QStringLiteral("removed %1 entries that are not requests").arg(kJunkPerTick).toUtf8()));

    tick();
    EXPECT_EQ(inboxEntries().size(), junk - 2 * kJunkPerTick);
    EXPECT_EQ(serviceLogLines(), 4);
}

// A folder the inbox can't remove is set aside once, unread, and never
// logged again; it takes no request's place.
TEST_F(InboxBoundsTest, AFolderIsDealtWithOnce) {
    const QString empty = inbox(QStringLiteral("empty-folder"));
    QDir().mkpath(empty);
    const int folders = kJunkPerTick + 20;
    for (int n = 0; n < folders; ++n) {
        // Named as requests, so they would stand first in line if the
        // inbox took them for requests.
        const QString folder = inbox(requestName(1000 + n));
        Sandbox::write(folder + QStringLiteral("/inner/keep.txt"), "the user's own");
        setAge(folder, 20000);
    }
    Sandbox::write(inbox(QStringLiteral("photos/keep.txt")), "the user's own");
    Sandbox::write(inbox(requestName(1)), "action=youtube-comments\nvalue=off\n");

    tick();
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("youtube-restricted.state"))), "on\n");
    tick();
    tick();
    const QByteArray log = serviceLogText();
    // Every folder with contents set aside, each logged in one of two
    // rounds; the empty one removed.
    EXPECT_FALSE(Sandbox::exists(empty));
    QStringList entries = inboxEntries();
    EXPECT_EQ(entries.size(), folders + 1);
    for (const QString& name : entries) {
        EXPECT_TRUE(name.startsWith(QString::fromLatin1(kSetAsidePrefix))) << name.toStdString();
    }
    EXPECT_EQ(log.count("inbox: set aside "), 2) << log.toStdString();
    EXPECT_EQ(log.count("inbox: removed 1 entry that is not a request: \"empty-folder\""), 1);
    // Their contents are untouched.
    int kept = 0;
    QDirIterator it(inboxDir(), {QStringLiteral("keep.txt")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        EXPECT_EQ(Sandbox::read(it.next()), "the user's own");
        ++kept;
    }
    EXPECT_EQ(kept, folders + 1);

    // Later rounds leave them be, silently.
    const qsizetype lines = serviceLogLines();
    tick();
    tick();
    EXPECT_EQ(serviceLogLines(), lines) << serviceLogText().toStdString();
    EXPECT_EQ(inboxEntries().size(), folders + 1);
}

// The inbox waits for the relay only where there is one: without it nothing
// is ever sent, and waiting would stop every request for good.
struct WaitCase {
    const char* name;
    bool relay;
    int undelivered; // messages waiting before the round
    bool taken;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class InboxWaitTest : public InboxBoundsTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(InboxWaitTest, TakesRequestsWhileTheRelayKeepsUp) {
    const WaitCase& c = GetParam();
    if (c.relay) {
        setUpRelay();
    }
    Sandbox::write(box.state(QStringLiteral("messages.log")),
                   seedOf({queued(c.undelivered), sent(50)}).join('\n') + '\n');
    Sandbox::write(inbox(requestName(1)), "action=youtube-comments\nvalue=off\n");
    tick();
    EXPECT_EQ(!Sandbox::exists(inbox(requestName(1))), c.taken);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("youtube-restricted.state"))),
              c.taken ? "on\n" : "off\n");
    EXPECT_EQ(Sandbox::exists(box.state(stateName(statefile::kInboxWaiting))), !c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InboxWaitTest,
    ::testing::Values(WaitCase{"RelayBehind", true, kUndeliveredInboxLimit, false},
                      WaitCase{"RelayOneShort", true, kUndeliveredInboxLimit - 1, true},
                      WaitCase{"NoRelay", false, kUndeliveredInboxLimit, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- an inbox flood against an undelivered alert ---------------------------------

TEST_F(InboxBoundsTest, AFloodCannotPushOutAnUndeliveredAlert) {
    setUpRelay();
    const auto logged = tool({QStringLiteral("log"), QStringLiteral("hosts-tampered"),
                              QStringLiteral("The hosts file was changed.")});
    ASSERT_EQ(logged.status, 0) << describe(logged);
    const QByteArray alert = messageLines().last();
    const int before = queuedCount();

    const int flood = 3000;
    for (int n = 0; n < flood; ++n) {
        postSiteReport(n);
    }
    auto tickUntilStill = [&] {
        for (qsizetype left = inboxEntries().size(), rounds = 0; rounds < 40; ++rounds) {
            tick();
            const qsizetype now = inboxEntries().size();
            if (now == left) {
                return;
            }
            left = now;
        }
        FAIL() << "the inbox never settled";
    };
    tickUntilStill();

    // The relay has sent nothing: the inbox waits once the limit is reached,
    // and says so once. The reports wait beside the message log, which
    // the flood never reaches.
    EXPECT_EQ(queuedCount(), kUndeliveredInboxLimit);
    EXPECT_EQ(inboxEntries().size(), flood - (kUndeliveredInboxLimit - before));
    EXPECT_TRUE(messageLines().contains(alert));
    for (const QByteArray& line : messageLines()) {
        EXPECT_FALSE(line.contains("site-reported")) << line.toStdString();
    }
    tick();
    EXPECT_EQ(serviceLogText().count("requests wait until the relay has sent them"), 1);
    EXPECT_TRUE(Sandbox::exists(box.state(stateName(statefile::kInboxWaiting))));

    // The relay delivers everything but the alert (its server refused it
    // for now); the waiting requests are taken up and the delivered
    // entries trimmed.
    for (const QString& log : {QStringLiteral("messages.log"), QStringLiteral("reports.log")}) {
        QByteArray text;
        for (const QByteArray& line : logLines(log)) {
            text += (line == alert ? line
                                   : QByteArray(line).replace("\"status\":\"queued\"",
                                                              "\"status\":\"sent\"")) +
                    '\n';
        }
        Sandbox::write(box.state(log), text);
    }
    tickUntilStill();

    EXPECT_TRUE(inboxEntries().isEmpty());
    const QList<QByteArray> lines = messageLines();
    EXPECT_EQ(lines.count(alert), 1);
    EXPECT_LE(lines.size(), kMessagesKept + kMessagesTrimSlack);
    EXPECT_LE(reportLines().size(), kMessagesKept + kMessagesTrimSlack);
    EXPECT_EQ(serviceLogText().count("requests are taken up again"), 1);
    EXPECT_FALSE(Sandbox::exists(box.state(stateName(statefile::kInboxWaiting))));

    // The alert is still the first the relay would send.
    const auto pending = tool({QStringLiteral("relay-pending")});
    ASSERT_EQ(pending.status, 0) << describe(pending);
    EXPECT_TRUE(pending.out.startsWith(fromJsonText<MessageEntry>(alert)->id.toUtf8() + '\n'))
        << pending.out.toStdString();
}

} // namespace
