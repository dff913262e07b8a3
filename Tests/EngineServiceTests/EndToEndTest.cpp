#include "Circle/ActivityFeed.h"
#include "Desktop/TrayStatus.h"
#include "Devices/DevicesPresenter.h"
#include "DnsDaemon.h"
#include "Home/HomeRules.h"
#include "Onboarding/InstallSequence.h"
#include "Protection/Engine.h"
#include "Protection/Protection.h"
#include "Protection/Texts.h"
#include "SafeKeeper/SafeKeeperPresenter.h"
#include "Shell/ManagementFrame.h"
#include "Shell/Notices.h"
#include "StewardKit/PartnerSecret.h"
#include "Support/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace steward;
using namespace std::chrono_literals;

namespace {

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The app's Engine over a sandbox root holding the real protection service:
// its own copy of the staged engine folder (so an update can be staged), the
// administrator commands run directly as this user, certificates trusted in
// a private home's database. The app's timers run on virtual time that
// starts at the real time, so the service's time stamps read as current.
class EndToEnd : public ::testing::Test {
protected:
    EndToEnd()
        : scheduler(QDateTime::currentDateTimeUtc()), admin(SystemAdminRunner::Mode::direct) {
        saved_ = {qgetenv("STEWARD_ROOT"), qgetenv("XDG_RUNTIME_DIR")};
        qputenv("STEWARD_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("root"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(secrets.path()));
        QDir().mkpath(dir.filePath(QStringLiteral("root")));
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        const QString engineCopy = dir.filePath(QStringLiteral("engine"));
        EXPECT_EQ(QProcess::execute(
                      QStringLiteral("/bin/cp"),
                      {QStringLiteral("-a"), QStringLiteral(STEWARD_TEST_ENGINE_DIR), engineCopy}),
                  0);

        QProcessEnvironment env;
        env.insert(QStringLiteral("STEWARD_ROOT"), dir.filePath(QStringLiteral("root")));
        env.insert(QStringLiteral("STEWARD_ENGINE_DIR"), engineCopy);
        paths = Paths::fromEnvironment(env, dir.filePath(QStringLiteral("home")),
                                       dir.filePath(QStringLiteral("bin")));
        engine = std::make_unique<Engine>(paths, scheduler, programs, admin);
    }
    ~EndToEnd() override {
        engine.reset();
        restore("STEWARD_ROOT", saved_.first);
        restore("XDG_RUNTIME_DIR", saved_.second);
    }
    static void restore(const char* name, const QByteArray& value) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    // Runs one administrator operation for real, spinning the event loop
    // (bounded) until it has finished.
    void run(const std::function<void(Engine::Done)>& operation) {
        bool done = false;
        operation([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
        EXPECT_FALSE(engine->busy());
    }

    // An inbox request: posted, taken up by one real watchdog round while
    // the app waits, then the app's 3-second wait passes on virtual time.
    void viaInbox(const std::function<void(Engine::Done)>& operation) {
        bool done = false;
        operation([&] { done = true; });
        EXPECT_TRUE(engine->busy());
        tick();
        scheduler.advance(3s);
        EXPECT_TRUE(done);
        EXPECT_FALSE(engine->busy());
    }

    // One of the state folder's tool's verbs, run the way the service and
    // the steward's side run them.
    void toolVerb(const QStringList& args) {
        QProcess p;
        p.start(paths.stateFile(QStringLiteral("steward-engine-tool")),
                QStringList{QStringLiteral("--root"), paths.root} + args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // Brings the app's virtual clock a little past the real one, so a window
    // the service opened "now" has begun for the app too.
    void catchUp() {
        const qint64 behind = scheduler.now().msecsTo(QDateTime::currentDateTimeUtc());
        scheduler.advance(std::chrono::milliseconds(std::max<qint64>(behind, 0)) + 5s);
    }
    // One watchdog round, as the watchdog runs it.
    void tick() {
        QProcess p;
        p.start(paths.stateFile(QStringLiteral("steward-engine-tool")),
                {QStringLiteral("--root"), paths.root, QStringLiteral("tick")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // The steward sets the password from their side, through a file of
    // theirs that is gone once read.
    void stewardSetsPassword(const QByteArray& password) {
        const QString file = secrets.filePath(QStringLiteral("steward-side"));
        write(file, password);
        toolVerb({QStringLiteral("set-password"), file, QStringLiteral("--if-pending")});
        QFile::remove(file);
    }

    bool verifies(const QString& password) const {
        const auto secret = PartnerSecret::fromFileContents(
            QString::fromUtf8(read(paths.stateFile(QStringLiteral("partner.hash")))));
        return secret && secret->verify(password);
    }
    QStringList secretFiles() const {
        return QDir(secrets.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir dir;
    QTemporaryDir secrets;
    VirtualScheduler scheduler;
    ProcessRunner programs;
    SystemAdminRunner admin;
    Paths paths;
    std::unique_ptr<Engine> engine;

private:
    std::pair<QByteArray, QByteArray> saved_;
};

} // namespace

TEST_F(EndToEnd, PartnerModeFromInstallToEngineUpdate) {
    Engine& e = *engine;
    e.startWatching();
    e.refresh();
    ASSERT_FALSE(e.installed());
    const qint64 bundled = e.bundledEngineVersion();
    ASSERT_GT(bundled, 0);

    // Install, with a password no shell would pass through unquoted.
    const QString password = QStringLiteral("pw \u00fc '\"$(id) ");
    run([&](Engine::Done d) {
        e.install({{BlockCategory::gambling}, 48, false, false}, password, d);
    });
    ASSERT_EQ(e.lastError(), std::nullopt) << e.lastError()->toStdString();
    EXPECT_TRUE(e.installed());
    EXPECT_TRUE(e.status().installed);
    EXPECT_TRUE(e.status().hostsApplied);
    EXPECT_TRUE(e.status().watchdogLoaded);
    EXPECT_FALSE(e.status().adBlockEnabled);
    EXPECT_EQ(e.status().safeSearchEnabled, false);
    EXPECT_EQ(e.status().youtubeCommentsOn, true);
    EXPECT_EQ(e.status().version, QString::number(bundled));
    EXPECT_EQ(e.installedEngineVersion(), bundled);
    EXPECT_EQ(e.categories(),
              (QList<BlockCategory>{BlockCategory::adult, BlockCategory::gambling}));
    EXPECT_EQ(e.websiteFilterState(), QStringLiteral("on"));
    EXPECT_FALSE(e.awaitingStewardPassword());
    EXPECT_TRUE(verifies(password));
    EXPECT_TRUE(secretFiles().isEmpty());
    ASSERT_FALSE(e.messages().isEmpty());
    EXPECT_EQ(e.messages()[0].event, QStringLiteral("steward-armed"));

    // A site of the user's own: the service merges it on its next round.
    const qint64 count = e.status().blockedDomainCount;
    EXPECT_GT(count, 0);
    e.addSite(QStringLiteral("https://www.Added-Site.test/page"));
    EXPECT_TRUE(e.sites().contains(QStringLiteral("added-site.test")));
    tick();
    e.refresh();
    EXPECT_EQ(e.status().blockedDomainCount, count + 1);
    EXPECT_TRUE(read(paths.hostsFile).contains("127.0.0.1 added-site.test\n"));

    // A pause: asked for, approved by the steward, running, then resumed.
    viaInbox([&](Engine::Done d) {
        e.requestRemoval(RemovalRequest::Kind::disable, QStringLiteral("a week away; $(id)"), d);
    });
    ASSERT_TRUE(e.removalRequest().has_value());
    EXPECT_TRUE(e.removalRequest()->isOpen());
    EXPECT_EQ(e.removalRequest()->kind, RemovalRequest::Kind::disable);
    EXPECT_EQ(e.removalRequest()->reason, QStringLiteral("a week away; $(id)"));
    EXPECT_FALSE(e.isPaused());

    toolVerb({QStringLiteral("approve"), QStringLiteral("1")});
    catchUp(); // the polls refresh; the app's clock passes the window's start
    ASSERT_TRUE(e.removalRequest().has_value());
    EXPECT_TRUE(e.removalRequest()->isApplied());
    EXPECT_TRUE(e.isPaused());

    viaInbox([&](Engine::Done d) {
        ASSERT_TRUE(e.postToInbox(QStringLiteral("resume"), std::nullopt, {}));
        e.awaitInboxPickup(d);
    });
    EXPECT_FALSE(e.pause().has_value());
    EXPECT_FALSE(e.isPaused());
    EXPECT_EQ(e.messages()[0].event, QStringLiteral("protection-resumed"));

    // The password: wrong, then right.
    run([&](Engine::Done d) {
        e.changePassword(QStringLiteral("wrong"), QStringLiteral("new"), d);
    });
    EXPECT_EQ(e.lastError(), QStringLiteral("The current password is not correct."));
    EXPECT_TRUE(verifies(password));
    run([&](Engine::Done d) { e.changePassword(password, QStringLiteral("n\u00e9w pw"), d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_TRUE(verifies(QStringLiteral("n\u00e9w pw")));

    // An unlock with the steward's password waits out the 48 hours.
    run([&](Engine::Done d) { e.requestUnlock(QStringLiteral("n\u00e9w pw"), d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    ASSERT_TRUE(e.pause().has_value());
    EXPECT_TRUE(e.pause()->isScheduled(scheduler.now()));
    EXPECT_FALSE(e.isPaused());
    EXPECT_EQ(e.messages()[0].event, QStringLiteral("unlock-requested"));

    // Switches.
    run([&](Engine::Done d) { e.setAdBlock(true, d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_TRUE(e.status().adBlockEnabled);
    run([&](Engine::Done d) { e.setAdBlock(false, d); });
    EXPECT_FALSE(e.status().adBlockEnabled);
    run([&](Engine::Done d) { e.enableSafeSearch(d); });
    EXPECT_EQ(e.status().safeSearchEnabled, true);
    viaInbox([&](Engine::Done d) { e.setYouTubeComments(false, d); });
    EXPECT_EQ(e.status().youtubeCommentsOn, false);

    // The relay: the steward, then a member of the circle.
    run([&](Engine::Done d) {
        e.enrollRelay(QStringLiteral("  Ana's Mac\t"), QStringLiteral("steward@example.com"), d);
    });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_TRUE(e.relay().enrolled);
    EXPECT_EQ(e.relay().partners, QList<QString>{QStringLiteral("steward@example.com")});
    run([&](Engine::Done d) {
        e.enrollRelay(QString(), QStringLiteral("friend@example.org:member"), d);
    });
    EXPECT_EQ(e.relay().members, QList<QString>{QStringLiteral("friend@example.org")});
    EXPECT_EQ(e.relay().verificationSentTo, (QList<QString>{QStringLiteral("steward@example.com"),
                                                            QStringLiteral("friend@example.org")}));

    // A test alert lands in the activity, newest first.
    run([&](Engine::Done d) { e.sendTestAlert(d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_EQ(e.messages()[0].event, QStringLiteral("test"));
    EXPECT_EQ(e.messages()[0].detail, texts::kTestAlert);

    // An engine update: the app carries a newer service than the one installed.
    write(paths.engineFile(QStringLiteral("VERSION")), QByteArray::number(bundled + 1) + '\n');
    EXPECT_EQ(e.bundledEngineVersion(), bundled + 1);
    run([&](Engine::Done d) { e.applyEngineUpdate(d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_EQ(e.installedEngineVersion(), bundled + 1);
    EXPECT_TRUE(verifies(QStringLiteral("n\u00e9w pw")));
    EXPECT_EQ(e.status().blockedDomainCount, count + 1);
    EXPECT_EQ(e.messages()[0].event, QStringLiteral("steward-upgraded"));

    EXPECT_TRUE(secretFiles().isEmpty());
}

TEST_F(EndToEnd, KeeperModeWaitsForTheStewardsPassword) {
    Engine& e = *engine;
    run([&](Engine::Done d) {
        e.installAwaitingSteward({{BlockCategory::social}, 0, false, false}, d);
    });
    ASSERT_EQ(e.lastError(), std::nullopt) << e.lastError()->toStdString();
    EXPECT_TRUE(e.installed());
    EXPECT_TRUE(e.awaitingStewardPassword());
    EXPECT_EQ(e.categories(), (QList<BlockCategory>{BlockCategory::adult, BlockCategory::social}));

    // Until the steward sets it, no password opens anything.
    run([&](Engine::Done d) { e.requestUnlock(QStringLiteral("guess"), d); });
    EXPECT_EQ(e.lastError(), QStringLiteral("No steward password is set yet."));

    stewardSetsPassword("steward's own");
    e.refresh();
    EXPECT_FALSE(e.awaitingStewardPassword());
    EXPECT_TRUE(e.installed());

    // No waiting period was chosen: the unlock pauses at once.
    run([&](Engine::Done d) { e.requestUnlock(QStringLiteral("steward's own"), d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    catchUp();
    EXPECT_TRUE(e.isPaused());
}

// What each screen says of protection, read the way each reads it: the
// tray's status line, Devices' "Website filtering" row, Home's headline and
// SafeKeeper's paused card.
struct Screens {
    QString tray;
    QString websiteFiltering;
    QString home;
    bool safeKeeperPaused = false;
};

Screens screensOf(Engine& e, const QDateTime& now) {
    Screens s;
    s.tray = trayStatusLine(e.status().hostsApplied, e.installed());
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    DevicesPresenter devices;
    devices.setSettings(&settings);
    devices.setClock([now] { return now; });
    devices.setEngine(&e);
    devices.update();
    for (int row = 0; row < devices.running()->rowCount(); ++row) {
        const QVariantMap r = devices.running()->get(row);
        if (r.value(QStringLiteral("title")) == QStringLiteral("Website filtering")) {
            s.websiteFiltering = r.value(QStringLiteral("chip")).toString();
        }
    }
    s.home = headline(ProtectionInput::of(e), now, std::nullopt, 1).title;
    SafeKeeperInput in;
    in.relay = e.relay();
    in.pause = e.pause();
    in.request = e.removalRequest();
    in.now = now;
    s.safeKeeperPaused = safeKeeperView(in).showPaused;
    return s;
}

// The pause is decided by the service: while the steward's pause runs, the
// user's own sites are out of the hosts file too (a browser reaches them as
// the DNS filter lets them through), so no screen says protection is active;
// when it ends or is called off, the block is back and every screen agrees
// again. The guard takes neither change for tampering.
TEST_F(EndToEnd, APauseLiftsTheHostsBlockAndEveryScreenSaysTheSame) {
    Engine& e = *engine;
    e.startWatching();
    run([&](Engine::Done d) {
        e.install({{BlockCategory::gambling}, 0, false, false}, QStringLiteral("pw"), d);
    });
    ASSERT_EQ(e.lastError(), std::nullopt) << e.lastError()->toStdString();
    e.addSite(QStringLiteral("own-site.test"));
    tick();
    ASSERT_TRUE(read(paths.hostsFile).contains("127.0.0.1 own-site.test\n"));
    const QByteArray blocked = read(paths.hostsFile);
    e.refresh();
    Screens on = screensOf(e, scheduler.now());
    EXPECT_EQ(on.tray, QStringLiteral("Protection active"));
    EXPECT_EQ(on.websiteFiltering, QStringLiteral("On"));
    EXPECT_EQ(on.home, QStringLiteral("You're protected"));
    EXPECT_FALSE(on.safeKeeperPaused);

    const auto pauseApproved = [&] {
        viaInbox([&](Engine::Done d) {
            e.requestRemoval(RemovalRequest::Kind::disable, QStringLiteral("a trip"), d);
        });
        toolVerb({QStringLiteral("approve"), QStringLiteral("2")});
        catchUp();
    };
    const auto expectPaused = [&](const char* when) {
        const QByteArray hosts = read(paths.hostsFile);
        EXPECT_FALSE(hosts.contains("own-site.test")) << when;
        EXPECT_FALSE(hosts.contains("STEWARD START")) << when;
        EXPECT_TRUE(e.isPaused()) << when;
        const Screens paused = screensOf(e, scheduler.now());
        EXPECT_EQ(paused.tray, QStringLiteral("Not enforcing")) << when;
        EXPECT_EQ(paused.websiteFiltering, QStringLiteral("Paused")) << when;
        EXPECT_EQ(paused.home, QStringLiteral("Protection is paused")) << when;
        EXPECT_TRUE(paused.safeKeeperPaused) << when;
    };
    const auto expectBlockedAgain = [&](const char* when) {
        EXPECT_EQ(read(paths.hostsFile), blocked) << when;
        e.refresh();
        EXPECT_FALSE(e.isPaused()) << when;
        const Screens back = screensOf(e, scheduler.now());
        EXPECT_EQ(back.tray, QStringLiteral("Protection active")) << when;
        EXPECT_EQ(back.websiteFiltering, QStringLiteral("On")) << when;
        EXPECT_EQ(back.home, QStringLiteral("You're protected")) << when;
        EXPECT_FALSE(back.safeKeeperPaused) << when;
    };

    // Approved: the steward's side lifts the block at once.
    pauseApproved();
    expectPaused("approved");
    // Watchdog rounds during the pause leave it lifted and tell nobody of
    // tampering.
    tick();
    tick();
    e.refresh();
    expectPaused("two rounds later");

    // Called off from this machine: the round that takes the request up
    // puts the block back.
    viaInbox([&](Engine::Done d) {
        ASSERT_TRUE(e.postToInbox(QStringLiteral("resume"), std::nullopt, {}));
        e.awaitInboxPickup(d);
    });
    expectBlockedAgain("resumed");

    // Approved again, then its window runs out: the first round after the
    // end closes the pause and puts the block back.
    pauseApproved();
    expectPaused("approved again");
    const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
    write(paths.stateFile(QStringLiteral("paused.until")),
          QByteArray::number(past - 7200) + ' ' + QByteArray::number(past) + '\n');
    tick();
    expectBlockedAgain("over");
    EXPECT_EQ(e.messages()[0].event, QStringLiteral("protection-resumed"));
    for (const MessageEntry& m : e.messages()) {
        EXPECT_FALSE(m.event.contains(QLatin1String("tamper"))) << m.event.toStdString();
    }

    // A pause that has not begun yet keeps everything blocked.
    run([&](Engine::Done d) { e.requestUnlock(QStringLiteral("pw"), d); });
    ASSERT_EQ(e.lastError(), std::nullopt);
    write(paths.stateFile(QStringLiteral("paused.until")),
          QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600) + ' ' +
              QByteArray::number(QDateTime::currentSecsSinceEpoch() + 7200) + '\n');
    tick();
    EXPECT_EQ(read(paths.hostsFile), blocked);
}

// Every entry the service writes reaches the activity as a sentence of its
// own: nothing falls through to the raw words of an internal step
// ("relay enrolled", "device claimed").
TEST_F(EndToEnd, TheServiceWritesOnlyEventsTheActivityPhrases) {
    Engine& e = *engine;
    e.startWatching();
    run([&](Engine::Done d) {
        e.installAwaitingSteward({{BlockCategory::social}, 0, false, false}, d);
    });
    ASSERT_EQ(e.lastError(), std::nullopt) << e.lastError()->toStdString();
    run([&](Engine::Done d) {
        e.enrollRelay(QStringLiteral("Ana's computer"), QStringLiteral("sam@example.com"), d);
    });
    ASSERT_EQ(e.lastError(), std::nullopt);
    SafeKeeperInput in;
    in.relay = e.relay();
    in.now = scheduler.now();
    EXPECT_TRUE(safeKeeperView(in).stewardPending);

    // The steward sets the password from afar: they answered the invitation.
    stewardSetsPassword("steward's own");
    e.refresh();
    EXPECT_FALSE(e.awaitingStewardPassword());
    EXPECT_EQ(e.relay().partners, QList<QString>{QStringLiteral("sam@example.com")});
    in.relay = e.relay();
    EXPECT_FALSE(safeKeeperView(in).stewardPending);
    EXPECT_EQ(safeKeeperView(in).stewardStatusSymbol, QStringLiteral("checkmark"));

    run([&](Engine::Done d) {
        e.enrollRelay(QString(), QStringLiteral("friend@example.org:member"), d);
    });
    viaInbox([&](Engine::Done d) {
        e.requestRemoval(RemovalRequest::Kind::disable, QStringLiteral("a trip"), d);
    });
    toolVerb({QStringLiteral("reject")});
    viaInbox([&](Engine::Done d) { e.requestRemoval(RemovalRequest::Kind::remove, QString(), d); });
    viaInbox([&](Engine::Done d) {
        ASSERT_TRUE(e.postToInbox(QStringLiteral("cancel-request"), std::nullopt, {}));
        e.awaitInboxPickup(d);
    });
    run([&](Engine::Done d) {
        e.changePassword(QStringLiteral("steward's own"), QStringLiteral("new"), d);
    });
    run([&](Engine::Done d) { e.setAdBlock(true, d); });
    run([&](Engine::Done d) { e.setAdBlock(false, d); });
    run([&](Engine::Done d) { e.enableSafeSearch(d); });
    viaInbox([&](Engine::Done d) { e.setYouTubeComments(false, d); });
    viaInbox([&](Engine::Done d) {
        e.requestRemoval(RemovalRequest::Kind::disable, QStringLiteral("a trip"), d);
    });
    toolVerb({QStringLiteral("approve")});
    catchUp();
    viaInbox([&](Engine::Done d) {
        ASSERT_TRUE(e.postToInbox(QStringLiteral("resume"), std::nullopt, {}));
        e.awaitInboxPickup(d);
    });
    run([&](Engine::Done d) { e.requestUnlock(QStringLiteral("new"), d); });
    run([&](Engine::Done d) { e.sendTestAlert(d); });
    ASSERT_EQ(e.lastError(), std::nullopt);
    // A reported site goes to the circle's reports, not to the activity.
    ASSERT_EQ(e.reportSite(QStringLiteral("docs.example.org"), QStringLiteral("school")).domain,
              QStringLiteral("docs.example.org"));
    tick();
    e.refresh();
    EXPECT_TRUE(read(paths.stateFile(QStringLiteral("reports.log"))).contains("docs.example.org"));

    const QString device = QStringLiteral("Ana's computer");
    QStringList kinds;
    for (const MessageEntry& m : e.messages()) {
        kinds.append(m.event);
        QString raw = m.event;
        raw.replace(QLatin1Char('-'), QLatin1Char(' '));
        EXPECT_NE(ActivityPhrasing::headline(m.event, device), device + QStringLiteral(": ") + raw)
            << "unphrased: " << m.event.toStdString();
    }
    // The requests reach the circle, saying what was asked and why.
    EXPECT_TRUE(kinds.contains(QStringLiteral("pause-requested")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("unlock-requested")));
    bool askedForAPause = false;
    for (const MessageEntry& m : e.messages()) {
        askedForAPause |= m.detail == QStringLiteral("Asked for a pause: a trip");
    }
    EXPECT_TRUE(askedForAPause);
    EXPECT_TRUE(kinds.contains(QStringLiteral("protection-paused")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("safesearch-on")));
}

// What the person asked for is what the circle reads: a pause as a pause,
// the removal of protection as a removal, each with the person's reason and
// each calling for attention.
TEST_F(EndToEnd, EachRequestReachesTheCircleUnderItsOwnPhrase) {
    Engine& e = *engine;
    e.startWatching();
    run([&](Engine::Done d) {
        e.install({{BlockCategory::gambling}, 0, false, false}, QStringLiteral("pw"), d);
    });
    ASSERT_EQ(e.lastError(), std::nullopt) << e.lastError()->toStdString();

    const QString device = QStringLiteral("Ana's computer");
    const auto newest = [&] {
        e.refresh();
        const QList<ActivityItem> feed = ActivityFeed::build(e.messages(), {}, device, {});
        return feed.isEmpty() ? ActivityItem{} : feed.first();
    };

    viaInbox([&](Engine::Done d) {
        e.requestRemoval(RemovalRequest::Kind::disable, QStringLiteral("a trip"), d);
    });
    ActivityItem item = newest();
    EXPECT_EQ(item.headline, QStringLiteral("Someone asked to pause protection on Ana's computer"));
    EXPECT_EQ(item.detail, QStringLiteral("Asked for a pause: a trip"));
    EXPECT_EQ(item.level, ActivityLevel::attention);

    viaInbox([&](Engine::Done d) {
        ASSERT_TRUE(e.postToInbox(QStringLiteral("cancel-request"), std::nullopt, {}));
        e.awaitInboxPickup(d);
    });
    viaInbox([&](Engine::Done d) {
        e.requestRemoval(RemovalRequest::Kind::remove, QStringLiteral("done with it"), d);
    });
    item = newest();
    EXPECT_EQ(item.headline,
              QStringLiteral("Someone asked to remove protection from Ana's computer"));
    EXPECT_EQ(item.detail, QStringLiteral("Asked to remove Steward: done with it"));
    EXPECT_EQ(item.level, ActivityLevel::attention);
}

// The first run in the mode where the steward sets the password: the wizard
// installs, the main window takes over at once, and the steward's
// invitation goes out behind it. From the moment the window shows, its
// awaiting banner names the steward being invited; it never says that no
// invitation has gone out. (What the window would draw is read once the
// event loop has nothing left to do, as a paint would.)
TEST_F(EndToEnd, TheAwaitingBannerNamesTheStewardWhileTheInvitationGoesOut) {
    Engine& e = *engine;
    e.startWatching();
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    ManagementFrame frame(&e, &settings);
    Notices notices;
    notices.setEngine(&e);
    notices.setFrame(&frame);
    QStringList drawn;
    const auto draw = [&] {
        if (e.installed() && notices.awaitingShown()) {
            drawn.append(notices.awaitingTitle() + QStringLiteral(" | ") +
                         notices.awaitingDetail());
        }
    };
    // The banner is drawn again whenever the window or the banner changes.
    QObject::connect(&e, &Engine::installedChanged, &notices, draw, Qt::QueuedConnection);
    for (auto signal : {&Notices::awaitingShownChanged, &Notices::inviteeChanged}) {
        QObject::connect(&notices, signal, &notices, draw, Qt::QueuedConnection);
    }
    bool done = false;
    InstallSequence::Plan plan;
    plan.mode = StewardMode::honorKeeper;
    plan.settings = {{BlockCategory::social}, 0, false, false};
    plan.stewardEmail = QStringLiteral("sam@example.com");
    InstallSequence::start(e, nullptr, plan, {}, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(e.lastError(), std::nullopt);
    ASSERT_FALSE(drawn.isEmpty());
    for (const QString& text : drawn) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("Waiting for your steward | ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" until sam@example.com sets ")))
            << text.toStdString();
    }
    EXPECT_EQ(e.relay().partners, QList<QString>{QStringLiteral("sam@example.com")});
}

TEST_F(EndToEnd, AFailedInstallLeavesTheMachineNotInstalled) {
    Engine& e = *engine;
    // The engine folder the app carries is damaged: its helper is gone.
    QFile::remove(paths.engineFile(QStringLiteral("steward-engine-tool")));
    run([&](Engine::Done d) { e.install({{}, 24, false, false}, QStringLiteral("pw"), d); });
    EXPECT_EQ(e.lastError(),
              QStringLiteral("The engine folder has no helper program (steward-engine-tool)."));
    EXPECT_FALSE(e.installed());
    EXPECT_TRUE(secretFiles().isEmpty());
}

#ifdef STEWARD_TEST_DNS_BINARY
// The whole road of a site the user adds: the app writes it, the service
// merges it, and the DNS daemon, reading the state folder, answers it with
// the block page's address.
TEST_F(EndToEnd, ASiteTheUserAddsIsAnsweredByTheDaemon) {
    if (!test::DnsDaemon::canAsk()) {
        GTEST_SKIP() << "dig is not installed";
    }
    Engine& e = *engine;
    run([&](Engine::Done d) {
        e.install({{BlockCategory::gambling}, 0, false, false}, QStringLiteral("pw"), d);
    });
    ASSERT_EQ(e.lastError(), std::nullopt);
    e.addSite(QStringLiteral("road-test.example"));
    tick();

    test::DnsDaemon daemon;
    ASSERT_TRUE(daemon.start(QStringLiteral(STEWARD_TEST_DNS_BINARY), paths.stateDir))
        << daemon.log().toStdString();
    const auto ask = [&](const QString& name) { return daemon.ask(name); };
    EXPECT_EQ(ask(QStringLiteral("road-test.example")), "127.0.0.1");
    EXPECT_EQ(ask(QStringLiteral("www.road-test.example")), "127.0.0.1");
    EXPECT_EQ(ask(QStringLiteral("casino-royale.example")), "127.0.0.1");
}
#endif
