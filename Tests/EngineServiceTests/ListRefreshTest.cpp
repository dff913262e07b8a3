/*
 * Installs and refreshes block lists in a sandbox while a small Python server on loopback plays
 * the download site, then checks which bytes reach the stored list, the merged list, the hosts
 * file and the log. The fixture starts the server first, because the sources file needs its port,
 * and an installation then takes those sources into the state folder. From there a test changes
 * what is served, or points the stored sources elsewhere, and runs a refresh. Later thresholds are
 * measured against the 1000 names served at the start.
 */
#include "DnsDaemon.h"
#include "Sandbox.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>

#include <sys/stat.h>

// The service's list downloads against a real HTTP server on loopback: each
// path names how the server answers ("/good/NAME" serves the file NAME with
// an ETag and honours If-None-Match, "/truncate/NAME" promises more bytes
// than it sends, "/hang/NAME" never answers), and every answer's status is
// written to the server's log.
namespace {

// Port 0 lets the system pick a free port, and the script prints it as its first line; the flush
// is needed because output to a pipe is otherwise held back. The ETag comes from the body's hash,
// so the same bytes keep their tag and new bytes change it. "truncate" promises 5000 bytes too
// many and closes. "hang" sleeps in its own thread and is never logged. A log line holds the path,
// the status and the tag the client sent, or "-" for none.
const char* kServer = R"PY(
import hashlib, os, sys, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
root = sys.argv[1]
class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def note(self, status):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write("%s %d %s\n" % (self.path, status, self.headers.get("If-None-Match", "-")))
    def do_GET(self):
        _, mode, name = self.path.split("/", 2)
        if mode == "hang":
            time.sleep(3600)
            return
        with open(os.path.join(root, name), "rb") as f:
            body = f.read()
        etag = '"%s"' % hashlib.sha256(body).hexdigest()[:16]
        if mode == "good" and self.headers.get("If-None-Match") == etag:
            self.note(304)
            self.send_response(304)
            self.send_header("ETag", etag)
            self.end_headers()
            return
        self.note(200)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body) + (5000 if mode == "truncate" else 0)))
        self.send_header("ETag", etag)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

QByteArray namesList(const char* stem, int count, const char* extra = "") {
    QByteArray text = "# a test list\n";
    for (int i = 0; i < count; ++i) {
        text +=
            (i % 2 ? "0.0.0.0 " : "") + QByteArray(stem) + '-' + QByteArray::number(i) + ".test\n";
    }
    return text + extra;
}

// Owns the Python process and the folder it serves; the object is ready for requests once the
// constructor has read the port.
class ListServer {
public:
    explicit ListServer(const QString& dir) : dir_(dir) {
        Sandbox::write(dir + QStringLiteral("/server.py"), kServer);
        process_.start(QStringLiteral("python3"), {dir + QStringLiteral("/server.py"), dir});
        EXPECT_TRUE(process_.waitForStarted(10000));
        // Waits for a whole line, so that half a port number is never read. The loop also ends
        // when the time is up or the script has died; the line is then empty, the port becomes 0
        // and the check below reports it.
        QDeadlineTimer deadline(30000);
        while (!process_.canReadLine() && !deadline.hasExpired() &&
               process_.state() == QProcess::Running) {
            process_.waitForReadyRead(100);
        }
        port_ = process_.readLine().trimmed().toInt();
        EXPECT_NE(port_, 0);
    }
    // The script serves forever, so it has to be killed. Waiting for its end keeps it from
    // outliving the folder it serves.
    ~ListServer() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    // The server opens the file anew for each request, so a new body counts from the next request
    // on, without a restart.
    void serve(const QString& name, const QByteArray& body) const {
        Sandbox::write(dir_ + QLatin1Char('/') + name, body);
    }
    // The port is filled in first and the other two together, so a "%" in a file name isn't taken
    // for a placeholder. The mode and the name become the two path parts that the handler splits
    // again.
    QString url(const char* mode, const QString& name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2/%3")
            .arg(port_)
            .arg(QLatin1String(mode), name);
    }
    QByteArray requests() const { return Sandbox::read(dir_ + QStringLiteral("/requests.log")); }

private:
    QString dir_;
    QProcess process_;
    int port_ = 0;
};

// The file's identity: a rewrite, even with the same bytes, changes it.
std::pair<ino_t, qint64> identity(const QString& path) {
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    // A file renamed into place gets another inode, and one rewritten in place a new time, so the
    // pair catches both. The seconds are widened before they are multiplied: some 1.7 billion
    // seconds become about 1.7e18 nanoseconds, which 64 bits hold and 32 wouldn't.
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

class ListRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ListServer>(box.home() + QStringLiteral("/www"));
        server->serve(QStringLiteral("gambling.txt"), namesList("bet", 1000));
        Sandbox::write(box.home() + QStringLiteral("/sources.conf"),
                       "# test sources\ngambling " +
                           server->url("good", QStringLiteral("gambling.txt")).toUtf8() + '\n');
        // Downloads normally need https; this setting lets the plain loopback server through. The
        // refusal case that sets it to "0" shows the rule itself.
        env = {{QStringLiteral("STEWARD_LISTS_LOOPBACK_HTTP"), QStringLiteral("1")}};
    }

    // The sources file is named only here. Later refreshes read the copy in the state folder, the
    // one pointAt rewrites. Inside this function the parameter hides the fixture's server and
    // stands for extra options, such as those from backend().
    Sandbox::Run install(const QStringList& server = {}) {
        Sandbox::Env e = env;
        e.insert(QStringLiteral("STEWARD_LISTS_SOURCES"),
                 box.home() + QStringLiteral("/sources.conf"));
        return box.install(QStringList{QStringLiteral("--password-file"), box.passwordFile("pw"),
                                       QStringLiteral("--delay"), QStringLiteral("0"),
                                       QStringLiteral("--categories"), QStringLiteral("gambling"),
                                       QStringLiteral("--additions"), box.additions()} +
                               server,
                           e);
    }
    // The relay's server, as an installation names it.
    static QStringList backend() {
        return {QStringLiteral("--backend-url"), QStringLiteral("https://circle.example.net"),
                QStringLiteral("--backend-key"), QStringLiteral("publishable-key")};
    }
    // Runs the installed copy of the tool. Inserting an existing key replaces its value, so a
    // test's own setting wins over the fixture's.
    Sandbox::Run refresh(const Sandbox::Env& extra = {}) {
        Sandbox::Env e = env;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            e.insert(it.key(), it.value());
        }
        return box.run(box.state(QStringLiteral("steward-engine-tool")),
                       {QStringLiteral("--root"), box.root(), QStringLiteral("lists-refresh")}, e);
    }
    // Replaces the whole stored sources file, which leaves this one source. It has to come after
    // install(), which puts the fixture's sources there.
    void pointAt(const QString& url) {
        Sandbox::write(box.state(QStringLiteral("lists/sources.conf")),
                       "gambling " + url.toUtf8() + '\n');
    }
    // The downloaded list as stored, before merging; content() is the merged result the blocking
    // works from.
    QByteArray installed() const {
        return Sandbox::read(box.state(QStringLiteral("lists/gambling.txt")));
    }
    QByteArray content() const {
        return Sandbox::read(box.state(QStringLiteral("master-blocklist.txt")));
    }

    // Members are destroyed in reverse order, so the server stops before the sandbox that holds
    // its folder goes away.
    Sandbox box;
    std::unique_ptr<ListServer> server;
    Sandbox::Env env;
};

} // namespace

TEST_F(ListRefresh, InstallSwapsInTheDownloadedListAndMergesIt) {
    Sandbox::write(box.additions(), "# Steward blocklist\nmy-own.test\n");
    const auto run = install();
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_FALSE(run.out.contains("couldn't be downloaded")) << describe(run);
    // The list is stored byte for byte as it was served, with its comment and hosts-file lines;
    // only merging brings the names to one form.
    EXPECT_EQ(installed(), namesList("bet", 1000));
    const QByteArray merged = content();
    EXPECT_TRUE(merged.contains("\nbet-7.test\n"));
    EXPECT_TRUE(merged.contains("\nmy-own.test\n"));        // the user's own stay
    EXPECT_FALSE(merged.contains("casino-royale.example")); // the shipped list is gone
    EXPECT_TRUE(merged.contains("adult-site.example")); // adult has no source here: shipped list
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("ad-blocklist.txt"))),
              Sandbox::read(Sandbox::engineDir() + QStringLiteral("/lists/ads.txt")));
}

TEST_F(ListRefresh, AGoodUpdateIsAnsweredByTheDaemon) {
    if (!steward::test::DnsDaemon::canAsk() ||
        !QFileInfo::exists(Sandbox::engineDir() + QStringLiteral("/steward-dns"))) {
        GTEST_SKIP() << "dig or steward-dns is not there";
    }
    ASSERT_EQ(install().status, 0);
    steward::test::DnsDaemon daemon;
    ASSERT_TRUE(daemon.start(box.state(QStringLiteral("steward-dns")), box.stateDir()))
        << daemon.log().toStdString();
    const auto ask = [&](const char* name) { return daemon.ask(QString::fromLatin1(name), 2); };
    EXPECT_EQ(ask("bet-7.test"), "127.0.0.1");
    // This name isn't in the list itself; it is blocked because "bet-8.test" above it is.
    EXPECT_EQ(ask("www.bet-8.test"), "127.0.0.1");
    // Asked before the update, so that the same question afterwards shows a change. Only the
    // blocked answer is ruled out, since what else comes back depends on the machine's network.
    EXPECT_NE(ask("new-casino.test"), "127.0.0.1");

    server->serve(QStringLiteral("gambling.txt"), namesList("bet", 1000, "new-casino.test\n"));
    const auto run = refresh();
    ASSERT_EQ(run.status, 0) << describe(run);
    // The daemon takes up changed lists on its own round; wait for that,
    // bounded, rather than for a fixed time.
    QByteArray answer;
    // The last answer is kept when the loop ends, so running out of time shows up below as a wrong
    // answer and not as a hang.
    QDeadlineTimer reloaded(30000);
    while ((answer = ask("new-casino.test")) != "127.0.0.1" && !reloaded.hasExpired()) {
        QThread::msleep(100);
    }
    EXPECT_EQ(answer, "127.0.0.1");
    EXPECT_EQ(ask("bet-7.test"), "127.0.0.1");
}

TEST_F(ListRefresh, NotModifiedRewritesNothing) {
    ASSERT_EQ(install().status, 0);
    // Taken after the installation, which did the first download and stored the ETag this refresh
    // sends.
    const auto list = identity(box.state(QStringLiteral("lists/gambling.txt")));
    const auto merged = identity(box.state(QStringLiteral("master-blocklist.txt")));
    const auto run = refresh();
    ASSERT_EQ(run.status, 0) << describe(run);
    // The quote after the status is the start of the tag the client sent. A refresh without a
    // stored tag would have logged "200 -" instead.
    EXPECT_TRUE(server->requests().contains(" 304 \"")) << server->requests().toStdString();
    EXPECT_EQ(identity(box.state(QStringLiteral("lists/gambling.txt"))), list);
    EXPECT_EQ(identity(box.state(QStringLiteral("master-blocklist.txt"))), merged);
}

TEST_F(ListRefresh, OfflineInstallGoesOnWithTheShippedLists) {
    // Listening for a moment yields a port that was free, and closing it again makes a connection
    // fail at once instead of waiting for a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there now
    Sandbox::write(
        box.home() + QStringLiteral("/sources.conf"),
        QStringLiteral("gambling http://127.0.0.1:%1/good/gambling.txt\n").arg(port).toUtf8());
    const auto run = install();
    // Failed downloads don't fail an installation, which has the shipped lists to fall back on. A
    // refresh in the same trouble ends with status 1.
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(run.out.contains("Some lists couldn't be downloaded")) << describe(run);
    EXPECT_TRUE(content().contains("casino-royale.example"));
    EXPECT_TRUE(
        Sandbox::read(box.state(QStringLiteral("service.log"))).contains("gambling not updated"));
}

// One way a download can go wrong: how the server answers, with which body, under which extra
// settings, and a piece of the reason that must be logged.
struct Refusal {
    const char* name;
    const char* mode;
    QByteArray body;
    Sandbox::Env env;
    const char* logged;
};

// ListRefresh is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefusedDownload : public ListRefresh, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedDownload, KeepsTheLastGoodList) {
    const Refusal& r = GetParam();
    ASSERT_EQ(install().status, 0);
    const QByteArray good = installed();
    const QByteArray merged = content();
    // Makes sure that the list to be kept is the downloaded one with its 1000 names, since
    // comparing two empty files would prove nothing.
    ASSERT_TRUE(good.contains("bet-999.test"));

    server->serve(QStringLiteral("next.txt"), r.body);
    pointAt(server->url(r.mode, QStringLiteral("next.txt")));
    const auto run = refresh(r.env);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(installed(), good);
    EXPECT_EQ(content(), merged);
    const QByteArray log = Sandbox::read(box.state(QStringLiteral("service.log")));
    EXPECT_TRUE(log.contains("gambling not updated")) << log.toStdString();
    // The reason is checked as well, so a case can't pass by being refused on other grounds.
    EXPECT_TRUE(log.contains(r.logged)) << log.toStdString();
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("lists/.gambling.download"))));
}

// The page mentions hundreds of sites, each wrapped in markup, so it is turned down for its form
// and not for being short.
QByteArray htmlPage() {
    QByteArray page = "<!doctype html>\n<html><body>\n";
    for (int i = 0; i < 400; ++i) {
        page += "<p><a href=\"https://site-" + QByteArray::number(i) + ".test/\">link</a></p>\n";
    }
    return page + "<p>see example.com for more</p>\n</body></html>\n";
}

// Bodies are sized so that one rule decides. The cut list has 1500 names and the plain-http one
// 1200, both above the 1000 installed, so neither counts as shrunken. 5000 names come to about
// 89,000 bytes against a limit of 40,000. The hanging case gives up after 2 seconds where the
// server would sleep for an hour. With the empty first argument the test names get no prefix.
INSTANTIATE_TEST_SUITE_P(
    , RefusedDownload,
    ::testing::Values(
        Refusal{"Truncated", "truncate", namesList("cut", 1500), {}, "cut short"},
        Refusal{"Oversized",
                "good",
                namesList("big", 5000),
                {{QStringLiteral("STEWARD_LISTS_MAX_BYTES"), QStringLiteral("40000")}},
                "larger than 40000 bytes"},
        Refusal{"Empty", "good", QByteArray(), {}, "empty"},
        Refusal{"NotAList", "good", htmlPage(), {}, "not a list"},
        Refusal{"TooFewNames", "good", namesList("few", 50), {}, "only 50 sites"},
        Refusal{"Shrunken", "good", namesList("bet", 400), {}, "shrank from 1000 to 400"},
        Refusal{"PlainHttpWithoutTheTestSetting",
                "good",
                namesList("bet", 1200),
                {{QStringLiteral("STEWARD_LISTS_LOOPBACK_HTTP"), QStringLiteral("0")}},
                "not an https address"},
        Refusal{"Hanging",
                "hang",
                QByteArray("x"),
                {{QStringLiteral("STEWARD_LISTS_TIMEOUT"), QStringLiteral("2")}},
                "within 2 seconds"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The backend and the list servers must stay reachable whatever a list says:
// one blocked line would silence every alert, or freeze a list for good.
TEST_F(ListRefresh, TheServicesOwnHostsStayOutOfEveryBlock) {
    // The user's own additions name both the server's host and the domain above it; blocking
    // either would cut the host off.
    Sandbox::write(box.additions(),
                   "# Steward blocklist\nmy-own.test\ncircle.example.net\nexample.net\n");
    ASSERT_EQ(install(backend()).status, 0);
    // A category list that came in before the backend was known.
    Sandbox::write(box.state(QStringLiteral("lists/gambling.txt")),
                   namesList("bet", 300, "0.0.0.0 example.net\nnet\n"));
    // The list was written straight into the state folder, past the check that a download goes
    // through, so the merge alone has to keep these names out. "net" counts too, as it stands
    // above every name ending in it.
    const auto merge = box.run(
        box.state(QStringLiteral("steward-engine-tool")),
        {QStringLiteral("--root"), box.root(), QStringLiteral("merge"), QStringLiteral("--force")});
    ASSERT_EQ(merge.status, 0) << describe(merge);

    // The added line break lets a name on the first line match a pattern that starts with one.
    const QByteArray merged = '\n' + content();
    EXPECT_TRUE(merged.contains("\nmy-own.test\n"));
    EXPECT_TRUE(merged.contains("\nbet-7.test\n"));
    EXPECT_FALSE(merged.contains("\nexample.net\n"));
    EXPECT_FALSE(merged.contains("\ncircle.example.net\n"));
    EXPECT_TRUE(merged.contains("\nadult-forum.example.net\n")); // a neighbour stays
    const QByteArray hosts = Sandbox::read(box.hosts());
    EXPECT_TRUE(hosts.contains("127.0.0.1 my-own.test\n"));
    // The space in front makes this the whole name, so a neighbour such as
    // "adult-forum.example.net" doesn't count as a match.
    EXPECT_FALSE(hosts.contains(" example.net\n")) << hosts.toStdString();
    EXPECT_FALSE(hosts.contains("circle.example.net")) << hosts.toStdString();
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("service.log")))
                    .contains("the service itself needs circle.example.net"));
}

TEST_F(ListRefresh, ADownloadThatWouldBlockTheBackendIsRefused) {
    ASSERT_EQ(install(backend()).status, 0);
    const QByteArray good = installed();
    for (const char* line : {"circle.example.net", "0.0.0.0 www.example.net", "Example.NET."}) {
        // 1200 names keep the size rules out of it. The line comes last and has no line break, so
        // an unfinished last line must be read too.
        server->serve(QStringLiteral("next.txt"), namesList("bet", 1200, line));
        pointAt(server->url("good", QStringLiteral("next.txt")));
        const auto run = refresh();
        EXPECT_EQ(run.status, 1) << line << describe(run);
        EXPECT_EQ(installed(), good) << line;
    }
    const QByteArray log = Sandbox::read(box.state(QStringLiteral("service.log")));
    EXPECT_TRUE(log.contains("the list would block circle.example.net, which the service itself "
                             "needs"))
        << log.toStdString();
}

// Under systemd the downloads run in a unit of their own, as a user with no
// rights, which may only read the state folder: it leaves what it checked
// in its own folder, and the watchdog's round takes that in, checking it
// again, so root never parses what came from the network first.
TEST_F(ListRefresh, TheNetworkUnitFetchesIntoItsFolderAndTheWatchdogTakesItIn) {
    ASSERT_EQ(install().status, 0);
    // 900 names against 1000 is a drop that is still accepted, unlike the 400 in the refusal
    // table. The new stem tells the two lists apart.
    server->serve(QStringLiteral("gambling.txt"), namesList("wager", 900));
    const QString folder = box.root() + QStringLiteral("/var/lib/private/steward-network");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray before = installed();
    const auto fetched = box.run(box.state(QStringLiteral("steward-engine-tool")),
                                 {QStringLiteral("--root"), box.root(),
                                  QStringLiteral("lists-fetch"), QStringLiteral("--into"), folder},
                                 env);
    ASSERT_EQ(fetched.status, 0) << describe(fetched);
    EXPECT_EQ(installed(), before) << "the state folder is the watchdog's to change";
    EXPECT_EQ(Sandbox::read(folder + QStringLiteral("/gambling.txt")), namesList("wager", 900));

    // The fetch left its result in its own folder, and only this round changes the stored list and
    // merges it.
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_EQ(installed(), namesList("wager", 900));
    EXPECT_TRUE(content().contains("\nwager-7.test\n"));

    // What the folder holds is checked again: a list of too few names that
    // claims to be checked is refused once and left alone after.
    const QByteArray small = namesList("tiny", 10);
    // The record's hash and count both agree with the file, so nothing in it gives the list away.
    // Only counting the names again against the rules can refuse it.
    Sandbox::write(folder + QStringLiteral("/gambling.txt"), small);
    Sandbox::write(folder + QStringLiteral("/.gambling.source"),
                   "etag=\nlast-modified=\nsha256=" +
                       QCryptographicHash::hash(small, QCryptographicHash::Sha256).toHex() +
                       "\nnames=10\n");
    ASSERT_EQ(box.tick().status, 0);
    // The second round finds the same refused file; the single log entry checked below shows that
    // it wasn't judged and reported again.
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_EQ(installed(), namesList("wager", 900));
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("service.log"))).count("not taken in"), 1);
}
