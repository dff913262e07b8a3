// The relay against the real development backend on a free loopback port:
// registration, alerts reaching the owner's circle, the device claim with a
// real access token, and a server that is down or refuses.
#include "BackendProcess.h"
#include "LoopbackPort.h"
#include "Sandbox.h"

#include "StewardKit/ModelsJson.h"
#include "StewardKit/Platform.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace steward;
using backendtest::BackendProcess;
using backendtest::Json;

namespace {

// Kept in one place because the text goes to the tool as an argument and is later compared,
// character for character, with the message the backend stored for the event.
const QString kTestAlert =
    QStringLiteral("This is a Steward test alert. If you received it, notifications are working.");

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and sticky,
// so a regular file whose st_mode is 0100600 comes back as 0600. If stat fails, the expectation
// records it and the zeroed struct makes the result 0, which matches none of the modes the tests
// ask for.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// The log holds one JSON entry to a line, oldest first. Anything that doesn't parse is skipped,
// which also takes care of the empty piece that split leaves after the final newline, so the
// result can be shorter than the file and a malformed entry shows up only as a missing one.
QList<MessageEntry> messages(const Sandbox& box,
                             const QString& log = QStringLiteral("messages.log")) {
    QList<MessageEntry> entries;
    for (const QByteArray& line : Sandbox::read(box.state(log)).split('\n')) {
        if (const auto entry = fromJsonText<MessageEntry>(line)) {
            entries.append(*entry);
        }
    }
    return entries;
}

// Newest means last in the file. An empty log gives a blank entry instead of calling last() on an
// empty list, so the polling loops below can ask before anything has been logged and simply find
// that the event doesn't match yet.
MessageEntry lastMessage(const Sandbox& box, const QString& log = QStringLiteral("messages.log")) {
    const auto all = messages(box, log);
    return all.isEmpty() ? MessageEntry{} : all.last();
}

// Every file in the sandbox (hidden ones too) that holds `secret`.
QStringList filesHolding(const Sandbox& box, const QByteArray& secret) {
    // The Hidden filter matters because many of the relay's own files start with a dot and would
    // otherwise be passed over. Paths come back beneath box.root(), so a caller can compare them
    // with box.state(). The secret must not be empty: each file contains the empty byte string,
    // and all of them would be listed.
    QStringList found;
    QDirIterator it(box.root(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (Sandbox::read(file).contains(secret)) {
            found.append(file);
        }
    }
    return found;
}

// A failure is one line on standard error and nothing on standard output.
void expectOneLineFailure(const Sandbox::Run& r, const QByteArray& text = {}) {
    EXPECT_NE(r.status, 0) << describe(r);
    EXPECT_EQ(r.err.count('\n'), 1) << describe(r);
    EXPECT_TRUE(r.err.endsWith('\n')) << describe(r);
    EXPECT_TRUE(r.out.isEmpty()) << describe(r);
    if (!text.isEmpty()) {
        EXPECT_EQ(r.err, text + '\n');
    }
}

class RelayTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the backend is already running, with its
    // own data, when its address is read here and given to the installer.
    void SetUp() override { install(q(server.keys()["url"])); }

    void install(const QString& url) {
        // The delay is 0, and both the address and the key come from the running backend. The
        // ASSERT below leaves only this function, but GoogleTest skips the test body when SetUp
        // has recorded a fatal failure, so no test runs against a failed install.
        const auto r = box.install(
            {QStringLiteral("--password-file"), box.passwordFile("pw"), QStringLiteral("--delay"),
             QStringLiteral("0"), QStringLiteral("--categories"), QStringLiteral("adult"),
             QStringLiteral("--additions"), box.additions(), QStringLiteral("--backend-url"), url,
             QStringLiteral("--backend-key"), q(server.key())});
        ASSERT_EQ(r.status, 0) << describe(r);
    }

    // One of the tool's relay verbs ("flush": relay-flush), run directly,
    // as the administrator helper runs the app's claim.
    Sandbox::Run notify(QStringList args, const QByteArray& input = {}) const {
        // The list was passed by value, so the verb is rewritten in a copy: {"flush"} runs as
        // "relay-flush". The caller must give at least the verb, since element 0 is taken without
        // a check.
        args[0] = QStringLiteral("relay-") + args[0];
        return box.tool(args, {}, input);
    }
    Sandbox::Run enroll(const QString& address) const {
        return notify({QStringLiteral("enroll"), QStringLiteral("Jordan's Mac"), address});
    }
    Sandbox::Run claim(const QByteArray& token) const {
        // The token goes in on standard input, not as an argument, so it doesn't become part of
        // the tool's command line.
        return notify({QStringLiteral("claim")}, token);
    }
    Sandbox::Run sendTest() const {
        return notify({QStringLiteral("send"), QStringLiteral("test"), kTestAlert});
    }

    QJsonObject device() const {
        // Read from disk on each call, so the answer follows what the tool last wrote. Text that
        // isn't a JSON object gives an empty object, and deviceId() then returns an empty string,
        // which the tests take to mean that the machine has no registration.
        return QJsonDocument::fromJson(Sandbox::read(box.state(QStringLiteral("relay.device"))))
            .object();
    }
    std::string deviceId() const {
        return device().value(QStringLiteral("device_id")).toString().toStdString();
    }
    // Signs in again on each call. A test that wants to look for traces of a token afterwards has
    // to keep the one it passed on, as the claim test does with `jordan`.
    std::string token(const std::string& role) const {
        return server.signIn(server.seedEmail(role), server.seedPassword());
    }
    // The rows a signed-in user reads from a table.
    Json rows(const std::string& role, const std::string& target) const {
        // The request carries the role's own token, so the result shows what that person may see,
        // not what the table holds. A status other than 200 is recorded as a failure, but the body
        // is still parsed and returned.
        const auto reply = server.get(target, token(role));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }
    Json eventsOfThisMachine(const std::string& role) const {
        // Narrowed to this sandbox's device and sorted by creation time, oldest first; the claim
        // test relies on that order when it takes events.back() as the newest event.
        return rows(role, "/rest/v1/events?select=event_key,severity,message&device_id=eq." +
                              deviceId() + "&order=created_at.asc");
    }
    // Asks for the person's whole device list and looks for this machine in it, so the same call
    // serves to show that a refused claim linked nothing.
    bool ownerSees(const std::string& role) const {
        for (const auto& d : rows(role, "/rest/v1/devices?select=id")) {
            if (d["id"] == deviceId()) {
                return true;
            }
        }
        return false;
    }
    static bool hasEvent(const Json& events, const std::string& key) {
        for (const auto& e : events) {
            if (e["event_key"] == key) {
                return true;
            }
        }
        return false;
    }

    // Members are destroyed in reverse order, so the sandbox goes first, while its backend is
    // still running.
    BackendProcess server;
    Sandbox box;
};

} // namespace

TEST_F(RelayTest, EnrolRegistersTheMachineAndKeepsItsCredentialsPrivate) {
    const auto r = enroll(QStringLiteral("sam@example.org"));
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "enrolled\n");
    const auto relay =
        fromJsonText<RelayState>(Sandbox::read(box.state(QStringLiteral("relay.state"))));
    ASSERT_TRUE(relay.has_value());
    // An address without a suffix is stored as a partner. The second enrolment below adds
    // ":member", which puts that address, without the suffix, in the other list.
    EXPECT_EQ(relay->partners, QList<QString>{QStringLiteral("sam@example.org")});

    EXPECT_FALSE(deviceId().empty());
    const QByteArray secret = device().value(QStringLiteral("device_secret")).toString().toUtf8();
    // This has to stop the test: an empty secret would be found in each file and in the server's
    // log, and the searches below would report leaks that aren't there.
    ASSERT_FALSE(secret.isEmpty());
    EXPECT_EQ(modeOf(box.state(QStringLiteral("relay.device"))), 0600u);
    // The list must hold exactly this one path, so a copy of the secret in the state, the
    // configuration, a log or a leftover temporary file fails the test.
    EXPECT_EQ(filesHolding(box, secret), QStringList{box.state(QStringLiteral("relay.device"))});
    EXPECT_FALSE(QString::fromStdString(server.logText()).contains(QString::fromUtf8(secret)));

    // The server's settings in relay.conf survive the enrolment.
    const QJsonObject conf =
        QJsonDocument::fromJson(Sandbox::read(box.state(QStringLiteral("relay.conf")))).object();
    EXPECT_EQ(conf.value(QStringLiteral("label")).toString(), QStringLiteral("Jordan's Mac"));
    EXPECT_EQ(conf.value(QStringLiteral("backend_url")).toString(), q(server.keys()["url"]));

    // The relay state, which the app reads, says what the backend knows this
    // machine as (and nothing of its secret).
    EXPECT_EQ(relay->deviceID, QString::fromStdString(deviceId()));
    EXPECT_EQ(relay->deviceLabel, QStringLiteral("Jordan's Mac"));

    // A second address keeps the same registration.
    const std::string first = deviceId();
    // The tool is run a second time with credentials already on disk. It must add the address
    // without registering again, because a new id would cut the machine off from what the backend
    // already holds under the old one.
    ASSERT_EQ(enroll(QStringLiteral("alex@example.org:member")).status, 0);
    EXPECT_EQ(deviceId(), first);
    const auto again =
        fromJsonText<RelayState>(Sandbox::read(box.state(QStringLiteral("relay.state"))));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->deviceID, QString::fromStdString(first));
    EXPECT_EQ(again->members, QList<QString>{QStringLiteral("alex@example.org")});
}

// Without a label from the app the machine goes by its model, as its firmware names it.
TEST_F(RelayTest, AMachineEnrolledWithoutALabelGoesByItsModel) {
    // The tool works below the sandbox's root, so this file takes the place of the real firmware
    // entry. Its line end must not become part of the label, which is compared below as "Latitude
    // 7440" exactly.
    Sandbox::write(box.root() + QStringLiteral("/sys/class/dmi/id/product_name"),
                   "Latitude 7440\n");
    const auto r = notify({QStringLiteral("enroll"), QString(), QStringLiteral("sam@example.org")});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The claim comes before the look at the device list because the list is read as the owner,
    // and a machine that isn't linked doesn't appear there.
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);
    bool seen = false;
    for (const auto& d : rows("user", "/rest/v1/devices?select=id,label")) {
        seen = seen || (d["id"] == deviceId() && d["label"] == "Latitude 7440");
    }
    EXPECT_TRUE(seen);
}

TEST_F(RelayTest, ClaimLinksTheMachineAndTheTestAlertReachesTheCircle) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    // Signed in once and kept, because the last part of the test searches the sandbox and the
    // server's log for this very token.
    const std::string jordan = token("user");
    const auto claimed = claim(QByteArray::fromStdString(jordan));
    ASSERT_EQ(claimed.status, 0) << describe(claimed);
    EXPECT_TRUE(claimed.err.isEmpty()) << describe(claimed);

    // The owner now sees the machine, with its label, under the platform
    // the app names this one by.
    bool seen = false;
    for (const auto& d : rows("user", "/rest/v1/devices?select=id,label,platform")) {
        seen = seen || (d["id"] == deviceId() && d["label"] == "Jordan's Mac" &&
                        d["platform"] == thisPlatform().toStdString());
    }
    EXPECT_TRUE(seen);

    const auto sent = sendTest();
    ASSERT_EQ(sent.status, 0) << describe(sent);
    EXPECT_EQ(lastMessage(box).event, QStringLiteral("test"));
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));

    // The same events are read twice, as the owner and as the steward, which shows that the alert
    // gets past the account that claimed the machine.
    for (const std::string role : {"user", "steward"}) {
        const Json events = eventsOfThisMachine(role);
        ASSERT_TRUE(events.is_array()) << role;
        // This event was logged by the installer, before the machine had a registration, so
        // finding it here shows that messages queued earlier are delivered and not only the one
        // just sent.
        EXPECT_TRUE(hasEvent(events, "steward-armed")) << role << events.dump();
        // Linking the machine is an internal step: the circle hears nothing of it.
        EXPECT_FALSE(hasEvent(events, "device-claimed")) << role << events.dump();
        ASSERT_TRUE(hasEvent(events, "test")) << role << events.dump();
        EXPECT_EQ(events.back()["event_key"], "test");
        EXPECT_EQ(events.back()["message"], kTestAlert.toStdString());
        EXPECT_EQ(events.back()["severity"], "info");
    }
    // The whole log is checked, not just the test alert, so an older message left queued or marked
    // failed is caught too.
    for (const MessageEntry& m : messages(box)) {
        EXPECT_EQ(m.status, QStringLiteral("sent")) << m.event.toStdString();
    }

    // Neither the token nor anything of it is left anywhere.
    EXPECT_EQ(filesHolding(box, QByteArray::fromStdString(jordan)), QStringList{});
    EXPECT_FALSE(server.logText().find(jordan) != std::string::npos);
    // Nor the relay's private folders.
    QStringList left = QDir(box.stateDir())
                           .entryList({QStringLiteral(".relay.*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The pattern ".relay.*" also matches the lock file, which is meant to stay. Names such as
    // .relay-retry-at have a dash where the pattern wants a dot, so they don't match in the first
    // place.
    left.removeAll(QStringLiteral(".relay.lock"));
    EXPECT_EQ(left, QStringList{});
}

// One way for a claim to be turned down. The token comes from a function that is given the
// backend, so a case can build it from the running server; the test calls it only after the
// machine is enrolled.
struct RefusedClaim {
    const char* name;
    std::function<QByteArray(const BackendProcess&)> token;
    QByteArray error; // empty: any one line
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be described by the raw bytes of the object.
void PrintTo(const RefusedClaim& c, std::ostream* os) {
    *os << c.name;
}

class RefusedClaimTest : public RelayTest, public ::testing::WithParamInterface<RefusedClaim> {};

TEST_P(RefusedClaimTest, FailsWithOneLineAndLinksNothing) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    const QByteArray bad = GetParam().token(server);
    const auto r = claim(bad);
    expectOneLineFailure(r, GetParam().error);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("claim.state"))));
    EXPECT_FALSE(ownerSees("user"));
    // The "Empty" case trims down to nothing, and searching for nothing would match each file, so
    // only cases with some text are looked for. The text is trimmed because a stored copy might
    // lack the line end.
    if (!bad.trimmed().isEmpty()) {
        EXPECT_EQ(filesHolding(box, bad.trimmed()), QStringList{});
    }
}

// The two ways to fail can be told apart by their messages. "Forged" has the three dotted parts of
// a token, gets as far as the server and is refused there. The blank line and the text with a
// quote and a line break in it are reported as no token at all. The last argument turns each
// case's name into the test's suffix, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedClaimTest,
    ::testing::Values(
        RefusedClaim{"Forged",
                     [](const BackendProcess&) { return QByteArray("eyJhbGciOi.forged.sig"); },
                     "Steward's server didn't accept the account's sign-in; sign in again."},
        RefusedClaim{"Empty", [](const BackendProcess&) { return QByteArray("\n"); },
                     "No access token was given on standard input."},
        RefusedClaim{"NotATokensForm", [](const BackendProcess&) { return QByteArray("a\"b\n{}"); },
                     "No access token was given on standard input."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelayTest, AMachineLinkedToOneAccountIsRefusedToAnother) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);
    const auto other = claim(QByteArray::fromStdString(token("member")));
    expectOneLineFailure(other, "This machine is linked to another account.");
    // The first owner keeps it.
    const Json mine = rows("user", "/rest/v1/devices?select=owner_id&id=eq." + deviceId());
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["owner_id"], server.seedUserId("user"));
}

TEST_F(RelayTest, ARefusedMessageIsFailedAndATransientOneStaysQueued) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    // Tells the backend to answer a POST to the device function with 400; the 204 says the order
    // was accepted. Nothing in the test lifts a fault again, so it relies on each being used up by
    // the delivery that follows it.
    ASSERT_EQ(server
                  .admin("POST", "/admin/v1/faults",
                         {{"method", "POST"}, {"path", "/functions/v1/device"}, {"status", 400}})
                  .status,
              204);
    ASSERT_EQ(sendTest().status, 0);
    // A 400 means that sending the same message again wouldn't help, so it is given up as failed.
    // The 503 further down says only that the server can't answer now, so that message keeps its
    // place in the queue.
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("failed"));

    ASSERT_EQ(server
                  .admin("POST", "/admin/v1/faults",
                         {{"method", "POST"}, {"path", "/functions/v1/device"}, {"status", 503}})
                  .status,
              204);
    const auto r = sendTest();
    // The tool reports success although nothing was delivered: the message is safely in the log
    // and a later delivery will take it.
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));

    // The watchdog's delivery waits a while after a failure, then catches up.
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
    // Removing the stored time ends the wait at once, so the test needn't sleep through it. The
    // flush just before succeeded without sending anything; this next one has to deliver.
    QFile::remove(box.state(QStringLiteral(".relay-retry-at")));
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
}

TEST_F(RelayTest, AServerThatForgotTheMachineGetsItRegisteredAgain) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    const std::string first = deviceId();
    QJsonObject forged = device();
    // The device id stays the same and only the secret changes, so to the backend these are
    // credentials it doesn't recognise.
    forged.insert(QStringLiteral("device_secret"), QStringLiteral("forgotten-secret-000000"));
    Sandbox::write(box.state(QStringLiteral("relay.device")),
                   QJsonDocument(forged).toJson(QJsonDocument::Compact));
    // One command has to do it all: meet the refusal, register the machine anew and link the new
    // registration. The changed id below proves the second step, and the alert that follows proves
    // that the new credentials work.
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);
    EXPECT_NE(deviceId(), first);
    EXPECT_EQ(sendTest().status, 0);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
}

TEST(RelayDownTest, NothingFailsThatMustNotAndMessagesStayQueued) {
    // A plain TEST and not the fixture, whose SetUp would install against the live address. Here
    // the key is real but the address below is not this server's.
    BackendProcess server; // for its key only
    Sandbox box;
    // A loopback port nothing listens on.
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(test::freeLoopbackPort());
    const auto installed = box.install(
        {QStringLiteral("--password-file"), box.passwordFile("pw"), QStringLiteral("--delay"),
         QStringLiteral("0"), QStringLiteral("--additions"), box.additions(),
         QStringLiteral("--backend-url"), url, QStringLiteral("--backend-key"), q(server.key())});
    ASSERT_EQ(installed.status, 0) << describe(installed);

    const auto enrolled = box.tool(
        {QStringLiteral("relay-enroll"), QStringLiteral("Mac"), QStringLiteral("sam@example.org")});
    // Enrolling with no server still succeeds, because the addresses can be recorded locally. The
    // two checks below show the difference: relay.state is written, while relay.device is absent
    // because credentials can only come from a server's answer.
    ASSERT_EQ(enrolled.status, 0) << describe(enrolled);
    EXPECT_EQ(enrolled.out, "enrolled\n");
    EXPECT_TRUE(Sandbox::exists(box.state(QStringLiteral("relay.state"))));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("relay.device"))));

    const auto sent = box.tool({QStringLiteral("relay-send"), QStringLiteral("test"), kTestAlert});
    EXPECT_EQ(sent.status, 0) << describe(sent);
    // Covers the installer's own messages as well as the test alert. None may be marked failed
    // just because there was nobody to connect to.
    for (const MessageEntry& m : messages(box)) {
        EXPECT_EQ(m.status, QStringLiteral("queued")) << m.event.toStdString();
    }
    EXPECT_EQ(box.tick().status, 0);

    const QByteArray token = "eyJhbGciOi.down-token-value.sig";
    const auto claimed = box.tool({QStringLiteral("relay-claim")}, {}, token);
    // Unlike sending, a claim can't be put off: it needs the person's token, which isn't to be
    // stored, so it has to fail there and then with a reason.
    expectOneLineFailure(claimed, "Couldn't reach Steward's server to link this machine.");
    // Only the middle of the token is searched for, so a copy that had lost its first or last part
    // would be found as well.
    EXPECT_EQ(filesHolding(box, "down-token-value"), QStringList{});
}

// The address rule itself is a table in ParsersTest; here the installer is
// seen to apply it, before it writes anything.
TEST(RelaySetupTest, AServerThatIsNeitherHttpsNorLoopbackIsRefusedBeforeAnyFile) {
    Sandbox box;
    // Its name starts as loopback's address does; its host isn't loopback.
    const auto r = box.install({QStringLiteral("--remote"), QStringLiteral("--delay"),
                                QStringLiteral("0"), QStringLiteral("--additions"), box.additions(),
                                QStringLiteral("--backend-url"),
                                QStringLiteral("http://127.0.0.1.example.net:47800"),
                                QStringLiteral("--backend-key"), QStringLiteral("sb_key_1")});
    EXPECT_NE(r.status, 0) << describe(r);
    // The message is compared in full, so this also shows that the install stopped because of the
    // address and not over some other option.
    EXPECT_EQ(r.err.trimmed(), "The server's address must be an https address, or an http "
                               "address on this machine (loopback).");
    EXPECT_FALSE(Sandbox::exists(box.stateDir())) << "the installer wrote files first";
    EXPECT_FALSE(Sandbox::exists(box.unit()));
}

TEST_F(RelayTest, TheWatchdogDeliversWhatTheServiceLogs) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);

    QProcess watchdog;
    // The installed tool runs as a process of its own with a tenth of a second between rounds. The
    // request is dropped into the inbox only after it has started, so it must be picked up by a
    // running loop.
    watchdog.start(box.state(QStringLiteral("steward-engine-tool")),
                   {QStringLiteral("--root"), box.root(), QStringLiteral("watch"),
                    QStringLiteral("--every"), QStringLiteral("0.1")});
    ASSERT_TRUE(watchdog.waitForStarted(10000));
    // A request the user makes through the inbox becomes a logged event.
    Sandbox::write(box.state(QStringLiteral("inbox/0A1B2C3D-0000-4000-8000-00000000000A")),
                   "action=youtube-comments\nvalue=on\n");
    QDeadlineTimer deadline(30000);
    // Both the event and its status are awaited, because an entry is first logged as queued and
    // marked sent only after the delivery. If 30 seconds pass, the loop ends and the expectations
    // below fail, so the test can't hang.
    while (!deadline.hasExpired() &&
           !(lastMessage(box).event == QStringLiteral("youtube-comments-on") &&
             lastMessage(box).status == QStringLiteral("sent"))) {
        QThread::msleep(50);
    }
    // On Unix this sends SIGTERM, and the exit code of 0 expected below means that the watchdog
    // treats it as an ordinary request to stop.
    watchdog.terminate();
    EXPECT_TRUE(watchdog.waitForFinished(30000));
    EXPECT_EQ(watchdog.exitCode(), 0);

    EXPECT_EQ(lastMessage(box).event, QStringLiteral("youtube-comments-on"));
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
    EXPECT_TRUE(hasEvent(eventsOfThisMachine("steward"), "youtube-comments-on"));
}

// Each request to loosen protection reaches the circle as its own event,
// with the reason, as a warning.
TEST_F(RelayTest, APauseRequestAndARemovalRequestReachTheCircleApart) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);
    Sandbox::write(box.state(QStringLiteral("inbox/0A1B2C3D-0000-4000-8000-00000000000C")),
                   "action=request-pause\nreason=a trip\n");
    ASSERT_EQ(box.tick().status, 0);
    // A round runs after each file, so the requests are handled one at a time and in this order.
    // The pause is withdrawn before the removal is asked for, so the second request doesn't meet
    // the first still waiting.
    Sandbox::write(box.state(QStringLiteral("inbox/0A1B2C3D-0000-4000-8000-00000000000D")),
                   "action=cancel-request\n");
    ASSERT_EQ(box.tick().status, 0);
    Sandbox::write(box.state(QStringLiteral("inbox/0A1B2C3D-0000-4000-8000-00000000000E")),
                   "action=request-remove\nreason=done\n");
    ASSERT_EQ(box.tick().status, 0);
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);

    const Json events = eventsOfThisMachine("steward");
    // Returns a copy of the first event with that key, or a default Json when there is none. Both
    // returns have the type Json, which the deduced return type needs.
    const auto find = [&](const std::string& key) {
        for (const auto& event : events) {
            if (event["event_key"] == key) {
                return event;
            }
        }
        return Json();
    };
    EXPECT_EQ(find("pause-requested")["message"], "Asked for a pause: a trip") << events.dump();
    EXPECT_EQ(find("pause-requested")["severity"], "warning") << events.dump();
    // A request to remove is filed under the key "unlock-requested", not under a name like the
    // inbox action's, so this is the key to look for.
    EXPECT_EQ(find("unlock-requested")["message"], "Asked to remove Steward: done")
        << events.dump();
    EXPECT_EQ(find("unlock-requested")["severity"], "warning") << events.dump();
}

TEST_F(RelayTest, AReportedSiteReachesTheCirclesSiteReports) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);
    Sandbox::write(box.state(QStringLiteral("inbox/0A1B2C3D-0000-4000-8000-00000000000B")),
                   "action=report-site\ndomain=Docs.Example.ORG\nreason=Needed for school\n");
    // Taken before the round so that the comparison of ids further down can show that the round
    // added nothing to the message log.
    const MessageEntry before = lastMessage(box);
    ASSERT_EQ(box.tick().status, 0);
    // It waits for the relay beside the message log, not in it: the
    // activity never shows it.
    ASSERT_EQ(lastMessage(box, QStringLiteral("reports.log")).event,
              QStringLiteral("site-reported"));
    EXPECT_EQ(lastMessage(box).id, before.id);
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_EQ(lastMessage(box, QStringLiteral("reports.log")).status, QStringLiteral("sent"));

    const Json reports = rows(
        "steward", "/rest/v1/site_reports?select=domain,note,source&device_id=eq." + deviceId());
    ASSERT_EQ(reports.size(), 1u) << reports.dump();
    // The domain was written as "Docs.Example.ORG" and must arrive in lower case, while the note
    // keeps the person's own capitals.
    EXPECT_EQ(reports[0]["domain"], "docs.example.org");
    EXPECT_EQ(reports[0]["note"], "Needed for school");
    EXPECT_EQ(reports[0]["source"], "user");
    EXPECT_FALSE(hasEvent(eventsOfThisMachine("steward"), "site-reported"));
}

TEST_F(RelayTest, TheWatchdogChecksInOnlyWhenTheServerHeardNothingForAnHour) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    // Counts how often the path occurs in the server's log. The enrolment has already left some,
    // so the number means something only as a difference from an earlier count.
    const auto deviceCalls = [&] {
        const std::string log = server.logText();
        size_t n = 0;
        for (size_t at = log.find("/functions/v1/device"); at != std::string::npos;
             at = log.find("/functions/v1/device", at + 1)) {
            ++n;
        }
        return n;
    };
    const size_t before = deviceCalls();
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_EQ(deviceCalls(), before); // just heard from: nothing to say

    // Zero is the start of 1970, so the last contact looks far more than an hour old. The next
    // flush must make exactly one call and store a new time, which is why the flush after it stays
    // quiet again.
    Sandbox::write(box.state(QStringLiteral(".relay-heard-at")), "0\n");
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_EQ(deviceCalls(), before + 1);
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_EQ(deviceCalls(), before + 1);
}

TEST_F(RelayTest, AnUpdateKeepsTheServerAndAnotherServerForgetsTheCredentials) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    const std::string first = deviceId();
    // No backend options are given, so the upgrade has to carry over the address, the key and the
    // registration. The test alert afterwards shows that they still work together.
    const auto updated = box.upgrade({QStringLiteral("--additions"), box.additions()});
    ASSERT_EQ(updated.status, 0) << describe(updated);
    EXPECT_EQ(deviceId(), first);
    ASSERT_EQ(sendTest().status, 0);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));

    // The address lies under a reserved example domain, so the upgrade has to succeed without an
    // answer from it. The old credentials were issued by the other server and mean nothing to this
    // one, hence the missing relay.device below; the label describes the machine itself and is
    // kept.
    const auto moved =
        box.upgrade({QStringLiteral("--additions"), box.additions(),
                     QStringLiteral("--backend-url"), QStringLiteral("https://other.example"),
                     QStringLiteral("--backend-key"), QStringLiteral("sb_other")});
    ASSERT_EQ(moved.status, 0) << describe(moved);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("relay.device"))));
    const QJsonObject conf =
        QJsonDocument::fromJson(Sandbox::read(box.state(QStringLiteral("relay.conf")))).object();
    EXPECT_EQ(conf.value(QStringLiteral("backend_url")).toString(),
              QStringLiteral("https://other.example"));
    EXPECT_EQ(conf.value(QStringLiteral("label")).toString(), QStringLiteral("Jordan's Mac"));
}

// Under systemd root never talks to the backend: each watchdog round hands
// the relay's calls to the network unit, which posts them as a user of its
// own and leaves the answers in its folder for the next round to take up.
class HandOverTest : public RelayTest {
protected:
    // Overriding SetUp replaces the fixture's own, so the install has to be called by hand. The
    // folder is then created as if the network unit had started; without it the hand-over writes
    // no batch.
    void SetUp() override {
        RelayTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(unitFolder()));
    }
    QString unitFolder() const {
        return box.root() + QStringLiteral("/var/lib/private/steward-network");
    }
    QString answers() const { return unitFolder() + QStringLiteral("/relay-answers.json"); }
    // Passes the words on as they are, unlike notify(), which puts "relay-" before the verb. The
    // difference matters for enrolling: "enroll" leaves the registration to a later batch, while
    // "relay-enroll" contacts the server at once.
    Sandbox::Run tool(const QStringList& args) const {
        return box.run(box.state(QStringLiteral("steward-engine-tool")),
                       QStringList{QStringLiteral("--root"), box.root()} + args);
    }
    // The watchdog's part of a round.
    void handOver() const {
        // A failed ASSERT here or in post() leaves only the helper; the test that called it goes
        // on, so the first failure reported is the one to read.
        const auto r = tool({QStringLiteral("relay-hand-over")});
        ASSERT_EQ(r.status, 0) << describe(r);
    }
    // The network unit's part.
    void post() const {
        const auto r = tool({QStringLiteral("relay-post"), QStringLiteral("--into"), unitFolder()});
        ASSERT_EQ(r.status, 0) << describe(r);
    }
    QString batchFile() const { return box.state(QStringLiteral("relay-outbox/batch.json")); }
    // Reads the id of the batch that root is waiting on, from root's own note and not from the
    // outbox. It is empty when there is no such note. Answers count only if they name this id.
    QString outstandingBatch() const {
        return QJsonDocument::fromJson(Sandbox::read(box.state(QStringLiteral(".relay-batch"))))
            .object()
            .value(QStringLiteral("batch"))
            .toString();
    }
    // Counts by the wording of the log line, so a change to that message in the tool must be made
    // here too, or the count silently becomes 0.
    int refusals() const {
        return int(Sandbox::read(box.state(QStringLiteral("service.log")))
                       .count("network unit's answers couldn't be used"));
    }
};

TEST_F(HandOverTest, ATamperAlertQueuedByRootReachesTheCircleThroughTheNetworkUnit) {
    ASSERT_EQ(tool({QStringLiteral("enroll"), QStringLiteral("Jordan's Mac"),
                    QStringLiteral("sam@example.org")})
                  .status,
              0);
    // The first batch registers the machine; its credentials come back
    // through the unit's folder.
    handOver();
    ASSERT_TRUE(Sandbox::exists(batchFile()));
    EXPECT_EQ(modeOf(batchFile()), 0400u);
    // The batch only asks for a registration. The credentials can't exist until post() has made
    // the call and a second handOver() has taken up the answer.
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("relay.device"))));
    post();
    EXPECT_EQ(modeOf(answers()), 0600u);
    // One round does two things: it takes up the answer that brings the credentials, then writes
    // the next batch, which the check below already finds.
    handOver();
    ASSERT_FALSE(deviceId().empty());
    // With the credentials the messages waiting since the install go next.
    ASSERT_TRUE(Sandbox::exists(batchFile()));
    post();
    handOver();
    EXPECT_EQ(lastMessage(box).event, QStringLiteral("steward-armed"));
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
    EXPECT_FALSE(Sandbox::exists(batchFile())) << "nothing else was waiting";
    // The steward can read this machine's events only once it is linked to an account, and the end
    // of the test reads them in that role.
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);

    ASSERT_EQ(tool({QStringLiteral("log"), QStringLiteral("service-tamper"),
                    QStringLiteral("A protection unit was changed; it was put back.")})
                  .status,
              0);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
    handOver();
    // The unit posts a batch once; a second look finds its answers there.
    post();
    // The answers are kept and compared after a second post() of the same batch. Identical bytes
    // show that the unit recognised it as done and didn't send the alert twice.
    const QByteArray answered = Sandbox::read(answers());
    post();
    EXPECT_EQ(Sandbox::read(answers()), answered);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued")) << "root marks, not the unit";
    handOver();
    EXPECT_EQ(lastMessage(box).event, QStringLiteral("service-tamper"));
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
    const Json events = eventsOfThisMachine("steward");
    ASSERT_TRUE(hasEvent(events, "service-tamper")) << events.dump();
    for (const auto& e : events) {
        if (e["event_key"] == "service-tamper") {
            // Only a key and a text were given to "log", so the severity has been derived from the
            // key "service-tamper".
            EXPECT_EQ(e["severity"], "critical");
        }
    }
}

// The program the unit runs picks up a batch as soon as it appears.
TEST_F(HandOverTest, TheUnitsOwnProgramPostsWhatTheWatchdogHandsIt) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_TRUE(Sandbox::exists(box.state(QStringLiteral("relay.device"))));
    QProcess unit;
    unit.start(box.state(QStringLiteral("steward-engine-tool")),
               {QStringLiteral("--root"), box.root(), QStringLiteral("network"),
                QStringLiteral("--into"), unitFolder()});
    ASSERT_TRUE(unit.waitForStarted(10000));
    ASSERT_EQ(
        tool({QStringLiteral("log"), QStringLiteral("service-tamper"), QStringLiteral("x")}).status,
        0);
    handOver();
    // The id is read from root's note after the hand-over, so the loop below waits for the answer
    // to this batch and can't be satisfied by an older one left in the file.
    const QString batch = outstandingBatch();
    ASSERT_FALSE(batch.isEmpty());
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && !Sandbox::read(answers()).contains(batch.toLatin1())) {
        QThread::msleep(50);
    }
    // The program is killed outright and its exit status ignored; by now its answer is on disk,
    // which is all that the last hand-over needs.
    unit.kill();
    unit.waitForFinished(10000);
    handOver();
    EXPECT_EQ(lastMessage(box).event, QStringLiteral("service-tamper"));
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
}

// A delivery the person asks for (a test alert) goes out at once; the
// batch the unit had not posted yet is taken back, so nothing reaches the
// circle twice.
TEST_F(HandOverTest, ADeliveryThePersonAsksForTakesBackTheBatchWaiting) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);
    ASSERT_EQ(
        tool({QStringLiteral("log"), QStringLiteral("service-tamper"), QStringLiteral("x")}).status,
        0);
    handOver();
    ASSERT_TRUE(Sandbox::exists(batchFile()));
    // Sends everything that is waiting, the tamper alert included, and so has to withdraw the
    // batch first. The post() below then finds nothing to send; with the batch still there, the
    // alert would be counted twice at the end.
    ASSERT_EQ(sendTest().status, 0);
    EXPECT_FALSE(Sandbox::exists(batchFile()));
    post();
    handOver();
    const Json events = eventsOfThisMachine("steward");
    int tampers = 0;
    for (const auto& e : events) {
        // The comparison is a bool that adds 1 or 0, so the sum is the number of tamper alerts the
        // steward sees.
        tampers += e["event_key"] == "service-tamper";
    }
    EXPECT_EQ(tampers, 1) << events.dump();
    for (const MessageEntry& m : messages(box)) {
        EXPECT_EQ(m.status, QStringLiteral("sent")) << m.event.toStdString();
    }
}

TEST_F(HandOverTest, TheWatchdogHandsOverOnlyWhileTheUnitIsThereAndAWaitingServerIsWaitedFor) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    QDir(unitFolder()).removeRecursively();
    ASSERT_EQ(tool({QStringLiteral("log"), QStringLiteral("test"), kTestAlert}).status, 0);
    handOver();
    EXPECT_FALSE(Sandbox::exists(batchFile())) << "no unit has started to read it";

    ASSERT_TRUE(QDir().mkpath(unitFolder()));
    ASSERT_EQ(server
                  .admin("POST", "/admin/v1/faults",
                         {{"method", "POST"}, {"path", "/functions/v1/device"}, {"status", 503}})
                  .status,
              204);
    handOver();
    post();
    // Takes up the answer with the 503: the message stays queued and the wait begins. The
    // hand-over after it falls within that wait and must not write a batch, although a message is
    // waiting.
    handOver();
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
    handOver();
    EXPECT_FALSE(Sandbox::exists(batchFile())) << "a minute passes before the next try";
    QFile::remove(box.state(QStringLiteral(".relay-retry-at")));
    handOver();
    post();
    handOver();
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
}

// What the unit's folder holds is data: anything not exactly in the form
// the unit writes marks nothing and is logged once.
struct BadAnswers {
    // The writer is given the path of the answers file and the id of the batch outstanding. Apart
    // from the case that isn't JSON at all, the cases use the correct id, so they can be refused
    // only for the one thing that is wrong with each.
    const char* name;
    std::function<void(const QString& path, const QString& batch)> write;
};

void PrintTo(const BadAnswers& c, std::ostream* os) {
    *os << c.name;
}

class BadAnswersTest : public HandOverTest, public ::testing::WithParamInterface<BadAnswers> {};

TEST_P(BadAnswersTest, MarkNothingAndAreLoggedOnce) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(
        tool({QStringLiteral("log"), QStringLiteral("service-tamper"), QStringLiteral("x")}).status,
        0);
    handOver();
    const QString batch = outstandingBatch();
    ASSERT_FALSE(batch.isEmpty());
    GetParam().write(answers(), batch);
    // Two rounds in a row see the same bad file. The message must stay queued through both, and
    // the count of 1 below shows that the second round didn't log the refusal again.
    handOver();
    handOver();
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
    EXPECT_EQ(refusals(), 1);
    // Two of the cases carry the word "forged" in what they write. Its absence shows that the log
    // reports the refusal without quoting the file.
    EXPECT_FALSE(Sandbox::read(box.state(QStringLiteral("service.log"))).contains("forged"));

    // The calls are asked anew once the relay's minute is over, and the
    // unit's real answer is taken up.
    QFile::remove(box.state(QStringLiteral(".relay-retry-at")));
    handOver();
    // The repeated calls get a new id, so the bad file, which names the old one, can't be taken
    // for their answer.
    ASSERT_NE(outstandingBatch(), batch);
    post();
    handOver();
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
    EXPECT_EQ(refusals(), 1);
}

// Builds the outer form the unit itself uses, so a case varies only the answers. For a batch "b1"
// and answers "[]" it gives {"batch":"b1","answers":[]} and a line end.
QByteArray answersText(const QString& batch, const QByteArray& answers) {
    return "{\"batch\":\"" + batch.toLatin1() + "\",\"answers\":" + answers + "}\n";
}

INSTANTIATE_TEST_SUITE_P(
    Relay, BadAnswersTest,
    ::testing::Values(
        BadAnswers{"NotJson", [](const QString& path,
                                 const QString&) { Sandbox::write(path, "forged: 200\n"); }},
        BadAnswers{"StatusAsText",
                   [](const QString& path, const QString& batch) {
                       Sandbox::write(path,
                                      answersText(batch, "[{\"status\":\"200\",\"body\":\"\"}]"));
                   }},
        BadAnswers{"StatusOutOfRange",
                   [](const QString& path, const QString& batch) {
                       Sandbox::write(path,
                                      answersText(batch, "[{\"status\":2000,\"body\":\"\"}]"));
                   }},
        BadAnswers{"MoreAnswersThanCalls",
                   [](const QString& path, const QString& batch) {
                       // Each answer is well formed by itself; the number of them is what's wrong.
                       // The case counts on the batch holding a single call, for the one alert
                       // logged just before.
                       Sandbox::write(path, answersText(batch, "[{\"status\":200,\"body\":\"\"},"
                                                               "{\"status\":200,\"body\":\"\"}]"));
                   }},
        BadAnswers{"AnExtraField",
                   [](const QString& path, const QString& batch) {
                       Sandbox::write(
                           path,
                           answersText(batch, "[{\"status\":200,\"body\":\"\",\"forged\":1}]"));
                   }},
        BadAnswers{"Oversized",
                   [](const QString& path, const QString& batch) {
                       // 4 << 20 is 4194304, so four mebibytes of spaces follow a proper answer.
                       // JSON allows trailing white space, which leaves the size as the only
                       // reason to refuse it.
                       Sandbox::write(path, answersText(batch, "[{\"status\":200,\"body\":\"\"}]") +
                                                QByteArray(4 << 20, ' '));
                   }},
        BadAnswers{"ALink",
                   [](const QString& path, const QString& batch) {
                       // The content is a proper answer, but it lies in a file beside the expected
                       // one, and the expected name is only a symbolic link to it. Being a link is
                       // enough for it to be refused.
                       Sandbox::write(path + ".real",
                                      answersText(batch, "[{\"status\":200,\"body\":\"\"}]"));
                       QFile::link(path + ".real", path);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- when the relay delivers -------------------------------------------------

namespace {

// The relay's lock held as another delivery (or a script of an earlier
// version) holds it.
class HeldRelayLock {
public:
    // The lock belongs to the open file, and a child process that inherited the descriptor would
    // go on holding it after release(). O_CLOEXEC prevents that, which matters because a test
    // starts the tool while holding the lock. O_CREAT covers a lock file that doesn't exist yet,
    // and LOCK_NB turns a lock already taken into a failed expectation instead of a hang.
    explicit HeldRelayLock(const Sandbox& box)
        : fd_(::open(QFile::encodeName(box.state(QStringLiteral(".relay.lock"))).constData(),
                     O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldRelayLock() { release(); }
    // Two copies would share one descriptor and both close it.
    HeldRelayLock(const HeldRelayLock&) = delete;
    HeldRelayLock& operator=(const HeldRelayLock&) = delete;
    // Closing the descriptor gives up the lock. Setting it to -1 makes a second call do nothing,
    // so the destructor can follow an explicit release without closing a number that has since
    // been given to another file.
    void release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

qint64 nowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

// Counts mentions of the path in the log from the start of the server's run, so the tests compare
// two counts and don't rely on the number itself.
size_t deviceCalls(const BackendProcess& server) {
    const std::string log = server.logText();
    size_t n = 0;
    for (size_t at = log.find("/functions/v1/device"); at != std::string::npos;
         at = log.find("/functions/v1/device", at + 1)) {
        ++n;
    }
    return n;
}

// The tool's own command line for a relay verb.
QStringList toolArgs(const Sandbox& box, const QStringList& verb) {
    return QStringList{QStringLiteral("--root"), box.root()} + verb;
}

} // namespace

// A delivery the person asked for waits for one under way; the watchdog's
// skips it, and a claim that waited in vain says so.
TEST_F(RelayTest, WhileAnotherDeliveryRunsTheWatchdogsSkipsAndThePersonsWaits) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);
    // Shortens the wait for the lock to a second, so that the send and the claim below give up
    // quickly. The flush gets no such setting because it isn't supposed to wait.
    const Sandbox::Env shortWait{{QStringLiteral("STEWARD_RELAY_LOCK_WAIT"), QStringLiteral("1")}};
    {
        HeldRelayLock other(box);
        const size_t before = deviceCalls(server);
        const auto sent =
            box.tool({QStringLiteral("relay-send"), QStringLiteral("test"), kTestAlert}, shortWait);
        EXPECT_EQ(sent.status, 0) << describe(sent);
        EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
        const auto flushed = notify({QStringLiteral("flush")});
        EXPECT_EQ(flushed.status, 0) << describe(flushed);
        EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
        const auto claimed = box.tool({QStringLiteral("relay-claim")}, shortWait,
                                      QByteArray::fromStdString(token("user")));
        expectOneLineFailure(claimed, "The relay is busy; try again.");
        // Signing in for the token uses another path, so it doesn't count here. With the lock
        // taken, neither the send, the flush nor the claim may have called the device function.
        EXPECT_EQ(deviceCalls(server), before);
    }
    // Finding the relay busy isn't a failed delivery and must not start the minute's wait. That is
    // why this flush, run straight after the lock is free, can send the message.
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));

    // A send started while the lock is held goes out once it is free.
    HeldRelayLock other(box);
    QProcess send;
    send.start(box.state(QStringLiteral("steward-engine-tool")),
               toolArgs(box, {QStringLiteral("relay-send"), QStringLiteral("test"),
                              QStringLiteral("after the other delivery")}));
    ASSERT_TRUE(send.waitForStarted(10000));
    QDeadlineTimer deadline(30000);
    // Waits until the new entry is in the log, which shows that the tool logs a message before it
    // tries for the lock. The check that it is still queued has to come before the release.
    while (!deadline.hasExpired() &&
           lastMessage(box).detail != QStringLiteral("after the other delivery")) {
        QThread::msleep(20);
    }
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
    other.release();
    // The environment isn't shortened for this process, so it uses the tool's ordinary wait, which
    // has to outlast the loop above.
    ASSERT_TRUE(send.waitForFinished(60000));
    EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    EXPECT_EQ(lastMessage(box).detail, QStringLiteral("after the other delivery"));
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
}

// The watchdog's delivery goes by two times the relay keeps: a minute's
// wait after a failure, and a check-in once the server has heard nothing
// for an hour. Each is set here as the relay would have left it.
struct DueCase {
    const char* name;
    const char* file;
    qint64 secondsFromNow;
    bool queueAMessage;
    bool posts;
};
void PrintTo(const DueCase& c, std::ostream* os) {
    *os << c.name;
}

class RelayDueTest : public RelayTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(RelayDueTest, TheWatchdogsDeliveryPostsOnlyWhenDue) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(claim(QByteArray::fromStdString(token("user"))).status, 0);
    ASSERT_EQ(lastMessage(box).status, QStringLiteral("sent"));
    // Marks the server as heard from just now, so no check-in is due and only the time set for the
    // case decides. The cases about the check-in itself overwrite this value further down.
    Sandbox::write(box.state(QStringLiteral(".relay-heard-at")),
                   QByteArray::number(nowSecs()) + '\n');
    if (GetParam().queueAMessage) {
        const auto logged =
            box.run(box.state(QStringLiteral("steward-engine-tool")),
                    toolArgs(box, {QStringLiteral("log"), QStringLiteral("service-tamper"),
                                   QStringLiteral("x")}));
        ASSERT_EQ(logged.status, 0) << describe(logged);
    }
    Sandbox::write(box.state(QString::fromLatin1(GetParam().file)),
                   QByteArray::number(nowSecs() + GetParam().secondsFromNow) + '\n');
    const size_t before = deviceCalls(server);
    const auto flushed = notify({QStringLiteral("flush")});
    ASSERT_EQ(flushed.status, 0) << describe(flushed);
    EXPECT_EQ(deviceCalls(server) > before, GetParam().posts);
    if (GetParam().queueAMessage) {
        EXPECT_EQ(lastMessage(box).status,
                  GetParam().posts ? QStringLiteral("sent") : QStringLiteral("queued"));
    }
    if (GetParam().posts) {
        // A delivery that got through must leave no wait behind. It must also renew the time of
        // the last contact: the stored 3700 seconds ago would fail the check below, which allows
        // 60.
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral(".relay-retry-at"))));
        bool ok = false;
        const qint64 heard =
            Sandbox::read(box.state(QStringLiteral(".relay-heard-at"))).trimmed().toLongLong(&ok);
        EXPECT_TRUE(ok);
        EXPECT_GE(heard, nowSecs() - 60);
    }
}

// The retry time is the moment from which a delivery is allowed: 50 seconds ahead still blocks it,
// one second ago doesn't. The other is the moment of the last contact: 3000 seconds is under the
// hour's 3600 and stays quiet, 3700 is over it and brings a check-in even with no message queued.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayDueTest,
    ::testing::Values(DueCase{"AWaitAfterAFailureNotOver", ".relay-retry-at", 50, true, false},
                      DueCase{"AWaitAfterAFailureOver", ".relay-retry-at", -1, true, true},
                      DueCase{"HeardWithinTheHour", ".relay-heard-at", -3000, false, false},
                      DueCase{"HeardNothingForAnHour", ".relay-heard-at", -3700, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelayTest, AFailedDeliveryHoldsTheWatchdogsNextForAMinute) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    ASSERT_EQ(server
                  .admin("POST", "/admin/v1/faults",
                         {{"method", "POST"}, {"path", "/functions/v1/device"}, {"status", 503}})
                  .status,
              204);
    // The tool computes its retry time at some second between these two readings. Adding 60 to
    // both gives the range it must fall in: with readings of 1000 and 1002, anything from 1060 to
    // 1062 passes.
    const qint64 before = nowSecs();
    ASSERT_EQ(sendTest().status, 0);
    const qint64 after = nowSecs();
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
    bool ok = false;
    const qint64 retryAt =
        Sandbox::read(box.state(QStringLiteral(".relay-retry-at"))).trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(retryAt, before + 60);
    EXPECT_LE(retryAt, after + 60);
    // The watchdog's delivery within that minute leaves it waiting.
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
}

// A message answered 401 drops the credentials the server forgot; the next
// delivery registers the machine again and sends it.
TEST_F(RelayTest, TheWatchdogsDeliveryRegistersAgainAMachineTheServerForgot) {
    ASSERT_EQ(enroll(QStringLiteral("sam@example.org")).status, 0);
    const std::string first = deviceId();
    QJsonObject forged = device();
    forged.insert(QStringLiteral("device_secret"), QStringLiteral("forgotten-secret-000000"));
    Sandbox::write(box.state(QStringLiteral("relay.device")),
                   QJsonDocument(forged).toJson(QJsonDocument::Compact));
    const auto logged =
        box.run(box.state(QStringLiteral("steward-engine-tool")),
                toolArgs(box, {QStringLiteral("log"), QStringLiteral("service-tamper"),
                               QStringLiteral("x")}));
    ASSERT_EQ(logged.status, 0) << describe(logged);
    // Clears any wait, so the flush is sure to reach the server and meet the refusal.
    QFile::remove(box.state(QStringLiteral(".relay-retry-at")));
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    // Unlike a claim, a flush doesn't register again in the same run: it drops the credentials,
    // keeps the message and starts the wait. The second flush, once that wait is removed, does the
    // rest under a new id.
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("relay.device"))));
    EXPECT_TRUE(Sandbox::exists(box.state(QStringLiteral(".relay-retry-at"))));

    QFile::remove(box.state(QStringLiteral(".relay-retry-at")));
    ASSERT_EQ(notify({QStringLiteral("flush")}).status, 0);
    EXPECT_FALSE(deviceId().empty());
    EXPECT_NE(deviceId(), first);
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("sent"));
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("service.log")))
                    .contains("the server no longer knows this machine"));
}

// A delivery stopped while its call hangs leaves nothing behind: its curl
// ends with it, and its private folder is gone.
struct StopCase {
    const char* name;
    int signal;
    int status;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class RelayStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(RelayStopTest, KillsItsCurlAndRemovesItsPrivateFolder) {
    // A server that takes the connection and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the zeroed address is 0, so the kernel picks a free one, and getsockname() below
    // reads back which. No accept() is needed: the kernel completes connections for a listening
    // socket, so the client connects and then waits for an answer that doesn't come.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);

    Sandbox box;
    const auto installed = box.install(
        {QStringLiteral("--remote"), QStringLiteral("--delay"), QStringLiteral("0"),
         QStringLiteral("--additions"), box.additions(), QStringLiteral("--backend-url"),
         QStringLiteral("http://127.0.0.1:%1").arg(ntohs(a.sin_port)),
         QStringLiteral("--backend-key"), QStringLiteral("sb_publishable_test")});
    ASSERT_EQ(installed.status, 0) << describe(installed);

    QProcess send;
    send.start(box.state(QStringLiteral("steward-engine-tool")),
               toolArgs(box, {QStringLiteral("relay-send"), QStringLiteral("test"), kTestAlert}));
    ASSERT_TRUE(send.waitForStarted(10000));
    // The curl of its private folder, once it runs.
    const QByteArray folder = QFile::encodeName(box.stateDir() + QStringLiteral("/.relay."));
    // Goes through the numbered entries of /proc and keeps the processes whose command line
    // mentions such a folder. The tool itself is started with the root and the verb only, so it
    // doesn't match.
    const auto curls = [&] {
        QList<int> found;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const int id = pid.toInt(&number);
            if (number &&
                Sandbox::read(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(folder)) {
                found.append(id);
            }
        }
        return found;
    };
    QDeadlineTimer deadline(30000);
    // The signal must arrive while the call hangs. Sent any earlier, it would stop the tool before
    // there was a curl to end or a folder to remove.
    while (!deadline.hasExpired() && curls().isEmpty()) {
        QThread::msleep(20);
    }
    ASSERT_FALSE(curls().isEmpty());
    ::kill(pid_t(send.processId()), GetParam().signal);
    ASSERT_TRUE(send.waitForFinished(30000));
    // A process killed by the signal would count as a crash here. A normal exit shows that the
    // tool caught the signal, cleaned up and then ended with its own status.
    EXPECT_EQ(send.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(send.exitCode(), GetParam().status);
    // Checked as soon as the tool has ended, with no grace period, so the curl has to be gone
    // before the tool exits.
    EXPECT_EQ(curls(), QList<int>{});
    QStringList left = QDir(box.stateDir())
                           .entryList({QStringLiteral(".relay.*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral(".relay.lock"));
    EXPECT_EQ(left, QStringList{});
    // An interrupted delivery counts neither as sent nor as failed, so a later one can pick the
    // message up.
    EXPECT_EQ(lastMessage(box).status, QStringLiteral("queued"));
    close(silent);
}

INSTANTIATE_TEST_SUITE_P(Signals, RelayStopTest,
                         ::testing::Values(StopCase{"Term", SIGTERM, 143},
                                           StopCase{"Interrupt", SIGINT, 130}),
                         [](const auto& info) { return std::string(info.param.name); });
