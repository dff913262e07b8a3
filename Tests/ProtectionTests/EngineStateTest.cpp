/*
 * Runs one Engine against files in a sandbox folder and a clock that moves when a test moves it,
 * then compares what the engine publishes with those files. The usual path is to write state
 * through root() or paths(), take the engine from engine(), call refresh() or an operation, and
 * read getters, signals, models or the files written back. engine() keeps returning the same
 * object until destroyEngine(), so anything the constructor should see has to be set before the
 * first call. Signal spies belong after a first refresh, otherwise the initial load is counted as
 * a change.
 */
#include "EngineFixture.h"
#include "Protection/Texts.h"
#include "Protection/UserFiles.h"
#include "StewardKit/AppLaunch.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

using namespace steward;
using namespace std::chrono_literals;

namespace {

// Holds for an installed engine with its state files filled in as well as for one whose service
// unit was just removed; both kinds of test call it, so a field that begins to depend on state
// fails in one of them.
void expectFixedStatusFields(const StewardStatus& s) {
    EXPECT_EQ(s.installedBy, std::nullopt);
    EXPECT_FALSE(s.httpPageLoaded);
    EXPECT_FALSE(s.httpsPageLoaded);
    EXPECT_FALSE(s.caTrusted);
    EXPECT_EQ(s.unlock.phase, UnlockState::Phase::locked);
    EXPECT_EQ(s.unlock.minutesRemaining, 0);
}

// Writes a minimal application entry and returns its full path, which is what blockApp() takes.
// The file name matters as much as the name inside: it becomes the id in the block list, while
// Name= supplies the text after the bar.
QString desktopFile(const TestRoot& root, const QString& fileName, const QByteArray& name) {
    const QString path = root.path() + QStringLiteral("/share/applications/") + fileName;
    TestRoot::write(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=x\n");
    return path;
}

} // namespace

// The state is on disk before engine() constructs anything, so a constructor that read it would
// show up in the getters below.
TEST_F(EngineTest, ANewEngineReadsNothingUntilItsFirstRefresh) {
    root().writeState(QStringLiteral("partner.hash"), "s:h");
    TestRoot::write(paths().serviceUnit, "");
    root().writeState(QStringLiteral("adblock.state"), "on");
    // The two numbers are the start and end of a pause in epoch seconds, so this one covers the
    // present and would be reported if it were read.
    root().writeState(QStringLiteral("paused.until"), "1 9999999999");
    TestRoot::write(paths().modeFile, "keeper");

    Engine& e = engine();
    EXPECT_FALSE(e.installed());
    EXPECT_FALSE(e.status().installed);
    EXPECT_FALSE(e.status().adBlockEnabled);
    EXPECT_TRUE(e.sites().isEmpty());
    EXPECT_TRUE(e.blockedApps().isEmpty());
    EXPECT_TRUE(e.messages().isEmpty());
    // The file says keeper, so partner here is the default and proves the mode file was not read.
    EXPECT_EQ(e.mode(), StewardMode::partner);
    EXPECT_EQ(e.pause(), std::nullopt);
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(e.lastError(), std::nullopt);
    // Construction schedules nothing; polling begins with startWatching().
    EXPECT_EQ(scheduler_.pending(), 0);
    // It made the user's own block list with its header.
    EXPECT_EQ(TestRoot::read(paths().additionsFile), userfiles::kAdditionsHeader.toUtf8());
}

TEST_F(EngineTest, PerUserFolderIsMadeEvenWhenTheAdditionsFileLiesElsewhere) {
    paths().additionsFile = root().path() + QStringLiteral("/elsewhere/list.md");
    // The test makes the list's own folder, which leaves the engine two things to do: create
    // userDir, although the list is not in it, and write the list with its header at the other
    // place.
    QDir().mkpath(root().path() + QStringLiteral("/elsewhere"));
    engine();
    EXPECT_TRUE(QFileInfo(paths().userDir).isDir());
    EXPECT_EQ(TestRoot::read(paths().additionsFile), userfiles::kAdditionsHeader.toUtf8());
}

TEST_F(EngineTest, PollingRefreshesEveryFourSecondsOnce) {
    Engine& e = engine();
    QSignalSpy refreshes(&e, &Engine::refreshed);
    e.startWatching();
    // A second call must not start a second timer, or the counts below would double.
    e.startWatching();
    EXPECT_EQ(scheduler_.pending(), 1);
    // One millisecond short of the interval, so the next step of 1 ms pins the period to exactly
    // 4000 ms, and also shows that starting to watch does not refresh at once.
    scheduler_.advance(3999ms);
    EXPECT_EQ(refreshes.count(), 0);
    scheduler_.advance(1ms);
    EXPECT_EQ(refreshes.count(), 1);
    scheduler_.advance(4000ms);
    EXPECT_EQ(refreshes.count(), 2);
    // One jump across ten intervals gives ten refreshes rather than one merged refresh: 2 + 40000
    // / 4000 = 12. A single timer is still waiting afterwards.
    scheduler_.advance(40000ms);
    EXPECT_EQ(refreshes.count(), 12);
    EXPECT_EQ(scheduler_.pending(), 1);
}

TEST_F(EngineTest, PollingStopsWithTheEngine) {
    engine().startWatching();
    destroyEngine();
    scheduler_.advance(10000ms); // would touch a destroyed engine (caught by the sanitizers)
    // Nothing may be left waiting, and no callback may have armed a new timer during the ten
    // seconds.
    EXPECT_EQ(scheduler_.pending(), 0);
}

// Every published property's signal, by name, each counted from the moment
// the spies are made.
class PublishedSignals {
public:
    // Counting starts here, so construct this after the refresh that serves as the baseline. The
    // refreshed signal is not in the table because it fires even when no value changed; tests that
    // need it use their own spy.
    explicit PublishedSignals(Engine& e) {
        // The order of this table is the order of the names in fired(), whatever order the engine
        // emitted them in. Expected lists have to follow it, and a new property's signal has to be
        // added here before these tests can notice it.
        const std::pair<const char*, void (Engine::*)()> table[] = {
            {"installed", &Engine::installedChanged},
            {"status", &Engine::statusChanged},
            {"sites", &Engine::sitesChanged},
            {"busy", &Engine::busyChanged},
            {"lastError", &Engine::lastErrorChanged},
            {"relay", &Engine::relayChanged},
            {"messages", &Engine::messagesChanged},
            {"blockedApps", &Engine::blockedAppsChanged},
            {"mode", &Engine::modeChanged},
            {"categories", &Engine::categoriesChanged},
            {"removalRequest", &Engine::removalRequestChanged},
            {"pause", &Engine::pauseChanged},
        };
        for (const auto& [name, signal] : table) {
            // A QSignalSpy can be neither copied nor moved, so it is held by pointer to let the
            // vector grow.
            spies_.emplace_back(name, std::make_unique<QSignalSpy>(&e, signal));
        }
    }
    // The names of the signals that fired, each once, in declaration order;
    // a signal that fired more than once is named again.
    QStringList fired() const {
        // Repeats stay in the list on purpose: busy going on and off gives "busy", "busy", so
        // comparing the whole list catches a doubled signal as well as a missing or unexpected
        // one.
        QStringList names;
        for (const auto& [name, spy] : spies_) {
            for (int i = 0; i < spy->count(); ++i) {
                names.append(QString::fromLatin1(name));
            }
        }
        return names;
    }

private:
    // The bare pointers outlive the constructor's table because they point to string literals.
    std::vector<std::pair<const char*, std::unique_ptr<QSignalSpy>>> spies_;
};

TEST_F(EngineTest, ARefreshWithNothingNewSaysOnlyThatItRefreshed) {
    TestRoot::write(paths().serviceUnit, "[Unit]\n");
    root().writeState(QStringLiteral("relay.state"),
                      R"({"enrolled":true,"partners":["sam@x.test"],"verificationSentTo":[]})");
    // A pause that began long ago and ends far in the future, so the minute that passes below
    // crosses neither of its edges.
    root().writeState(QStringLiteral("paused.until"), "1 9999999999");
    Engine& e = engine();
    e.refresh();
    // Made after the first refresh, which moves the engine from its empty defaults to the files'
    // values and would otherwise fill the list.
    const PublishedSignals published(e);
    QSignalSpy refreshed(&e, &Engine::refreshed);
    e.refresh();
    scheduler_.advance(60s); // the heartbeat and the pause are read against the clock
    e.refresh();
    EXPECT_EQ(refreshed.count(), 2);
    EXPECT_EQ(published.fired(), QStringList());
}

// A refresh tells of exactly the values that changed, once each.
TEST_F(EngineTest, ARefreshSignalsExactlyWhatChanged) {
    // A case's change runs between two refreshes of one engine. The expected names are in the
    // order of the PublishedSignals table and have to be the complete list, not a part of it.
    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList fired;
    };
    const QList<Case> cases = {
        {"a switch's state",
         [this] { root().writeState(QStringLiteral("adblock.state"), "on\n"); },
         {QStringLiteral("status")}},
        {"the blocked count",
         [this] {
             // Both files feed the status: the hosts file tells whether the block is applied and
             // the master list gives the count. Two changed files still have to end in a single
             // status signal.
             TestRoot::write(paths().hostsFile, "# STEWARD START\n0.0.0.0 a.test\n");
             root().writeState(QStringLiteral("master-blocklist.txt"), "a.test\nb.test\n");
         },
         {QStringLiteral("status")}},
        {"an own site",
         [this] {
             // The header is written again because this replaces the whole file; the added line is
             // then the one difference from the baseline.
             TestRoot::write(paths().additionsFile,
                             userfiles::kAdditionsHeader.toUtf8() + "own.test\n");
         },
         {QStringLiteral("sites")}},
        {"the relay",
         [this] {
             root().writeState(
                 QStringLiteral("relay.state"),
                 R"({"enrolled":true,"partners":["kim@x.test"],"verificationSentTo":[]})");
         },
         {QStringLiteral("relay")}},
        {"the message log",
         [this] {
             root().writeState(QStringLiteral("messages.log"),
                               R"({"id":"1","ts":"t","event":"e","detail":"d","status":"s"})"
                               "\n");
         },
         {QStringLiteral("messages")}},
        {"a blocked application",
         [this] { TestRoot::write(paths().blockedAppsFile, "a.desktop|Ay\n"); },
         {QStringLiteral("blockedApps")}},
        {"the mode",
         [this] { TestRoot::write(paths().modeFile, "keeper\n"); },
         {QStringLiteral("mode")}},
        {"the categories",
         [this] { root().writeState(QStringLiteral("categories"), "gambling adult"); },
         {QStringLiteral("categories")}},
        {"a removal request",
         [this] {
             root().writeState(
                 QStringLiteral("removal.state"),
                 R"({"request":{"id":"r","kind":"remove","immediate":true,"requested_at":"t","reason":"why"}})");
         },
         {QStringLiteral("removalRequest")}},
        {"a pause",
         [this] { root().writeState(QStringLiteral("paused.until"), "1 9999999999"); },
         {QStringLiteral("pause")}},
        // The installation is part of the status, and the categories follow it.
        {"the installation",
         [this] { QFile::remove(paths().serviceUnit); },
         {QStringLiteral("installed"), QStringLiteral("status"), QStringLiteral("categories")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written on each pass, since the last case deletes it and the other cases need an
        // installed engine as their baseline.
        TestRoot::write(paths().serviceUnit, "[Unit]\n");
        // A new engine per case keeps the values published in the previous case out of this one's
        // comparison.
        destroyEngine();
        Engine& e = engine();
        // Takes in the baseline before the spies exist, so that what they count comes from
        // c.change() alone.
        e.refresh();
        const PublishedSignals published(e);
        QSignalSpy refreshed(&e, &Engine::refreshed);
        c.change();
        e.refresh();
        EXPECT_EQ(refreshed.count(), 1);
        EXPECT_EQ(published.fired(), c.fired);
        // Restore the sandbox for the next case.
        for (const char* file : {"adblock.state", "master-blocklist.txt", "relay.state",
                                 "messages.log", "categories", "removal.state", "paused.until"}) {
            // The service unit is missing from this clean-up because the top of the loop rewrites
            // it.
            QFile::remove(paths().stateFile(QString::fromLatin1(file)));
        }
        for (const QString& file : {paths().hostsFile, paths().blockedAppsFile, paths().modeFile}) {
            QFile::remove(file);
        }
        // Put back to the header alone, which holds no sites, instead of being removed like the
        // others.
        TestRoot::write(paths().additionsFile, userfiles::kAdditionsHeader.toUtf8());
    }
}

// Between refreshes, an operation tells of what it changes, and a value set to
// what it already was tells nothing.
TEST_F(EngineTest, ChangesBetweenRefreshesSignalOnlyWhenTheyChangeSomething) {
    Engine& e = engine();
    e.refresh();
    const PublishedSignals published(e);
    // The operation publishes at once, without waiting for a refresh; the repeat on the next line
    // finds the domain present and stays silent.
    e.addSite(QStringLiteral("own.test"));
    e.addSite(QStringLiteral("own.test"));
    EXPECT_EQ(published.fired(), QStringList{QStringLiteral("sites")});
    e.addSite(QStringLiteral("not a domain")); // refused to the caller: nothing published
    EXPECT_EQ(published.fired(), QStringList{QStringLiteral("sites")});
    e.reportError(QStringLiteral("failed"));
    // The same text again is no change, so lastError is signalled once for the two reports.
    e.reportError(QStringLiteral("failed"));
    EXPECT_EQ(published.fired(),
              (QStringList{QStringLiteral("sites"), QStringLiteral("lastError")}));
    e.setModeNamed(QStringLiteral("partner")); // already the mode
    // Waiting turns busy on, and it goes off again when the scheduler has moved through the whole
    // wait, hence two busy signals. An empty Done is accepted, so a caller with nothing to run
    // afterwards can pass one.
    e.awaitInboxPickup(Engine::Done());
    scheduler_.advance(Engine::kInboxPickupWait);
    // The busy pair stands before lastError although the error was reported first, because the
    // list follows the table and not time. A single lastError also shows that the wait running out
    // did not change the error text.
    EXPECT_EQ(published.fired(),
              (QStringList{QStringLiteral("sites"), QStringLiteral("busy"), QStringLiteral("busy"),
                           QStringLiteral("lastError")}));
}

TEST_F(EngineTest, InstalledFollowsTheServiceUnitAndThePasswordFile) {
    Engine& e = engine();
    TestRoot::write(paths().serviceUnit, "[Unit]\n");
    e.refresh();
    EXPECT_TRUE(e.installed());
    EXPECT_TRUE(e.status().installed);
    // No categories file exists here, so an installed engine reports adult alone; after the unit
    // is removed the same missing file gives an empty list.
    EXPECT_EQ(e.categories(), QList<BlockCategory>{BlockCategory::adult});

    QFile::remove(paths().serviceUnit);
    e.refresh();
    EXPECT_FALSE(e.installed());
    EXPECT_FALSE(e.status().installed);
    EXPECT_TRUE(e.categories().isEmpty());
    expectFixedStatusFields(e.status());
}

TEST_F(EngineTest, RefreshPublishesTheStateFiles) {
    // Times in the files are taken from the scheduler's clock, which is the one the engine
    // compares them with; the machine's clock would make the result depend on when the test runs.
    const QDateTime now = scheduler_.now();
    // This test writes no service unit, so installed() below rests on the password hash: either of
    // the two files is enough.
    root().writeState(QStringLiteral("partner.hash"), "s:h");
    TestRoot::write(paths().hostsFile, "# STEWARD START\n0.0.0.0 a.test\n");
    root().writeState(QStringLiteral("master-blocklist.txt"), "a.test\nb.test\nc.test\n");
    // The switch files are written with and without a final newline, and both spellings have to be
    // read the same way.
    root().writeState(QStringLiteral("adblock.state"), "on\n");
    root().writeState(QStringLiteral("safesearch.state"), "off");
    root().writeState(QStringLiteral("youtube-restricted.state"), "on");
    // The heartbeat counts by its modification time, not its content. Ten seconds old is recent
    // enough for watchdogLoaded to be true.
    TestRoot::touch(root().state(QStringLiteral("heartbeat")), now.addSecs(-10));
    root().writeState(QStringLiteral("engine.version"), "7\n");
    root().writeState(
        QStringLiteral("relay.state"),
        R"({"enrolled":true,"partners":["s@x.test"],"members":["m@x.test"],"verificationSentTo":[]})");
    // The log grows at the end, so id 2 is the newer entry; it has to come first in both
    // messages() and the model.
    root().writeState(QStringLiteral("messages.log"),
                      R"({"id":"1","ts":"t","event":"a","detail":"","status":"sent"})"
                      "\n"
                      R"({"id":"2","ts":"t","event":"b","detail":"","status":"sent"})"
                      "\n");
    root().writeState(QStringLiteral("categories"), "gambling adult");
    root().writeState(
        QStringLiteral("removal.state"),
        R"({"request":{"id":"r","kind":"remove","immediate":true,"requested_at":"t","reason":"why"}})");
    // Starts 60 s and ends 120 s from now, so the test can stand before, at and after the edges by
    // moving the clock.
    root().writeState(QStringLiteral("paused.until"),
                      QByteArray::number(now.toSecsSinceEpoch() + 60) + " " +
                          QByteArray::number(now.toSecsSinceEpoch() + 120) + "\n");
    // Deliberately not alphabetical: a refresh keeps the file's order, while adding a site sorts
    // the published list.
    TestRoot::write(paths().additionsFile, "z.test\na.test\n");
    TestRoot::write(paths().blockedAppsFile, "b.desktop|Bee\na.desktop|Ay\n");
    TestRoot::write(paths().modeFile, "keeper");

    Engine& e = engine();
    e.refresh();
    // The QML forms while the pause and the request are there.
    EXPECT_TRUE(e.pauseRecord().present);
    EXPECT_EQ(e.pauseRecord().end, e.pause()->end);
    EXPECT_TRUE(e.removalRequestRecord().present);
    EXPECT_EQ(e.removalRequestRecord().kind, QStringLiteral("remove"));
    EXPECT_EQ(e.removalRequestRecord().reason, QStringLiteral("why"));
    // This request carries no number of hours, and the QML form shows that as an invalid QVariant
    // instead of 0, which could pass for a real value.
    EXPECT_FALSE(e.removalRequestRecord().disableHours.isValid());
    EXPECT_EQ(e.relayRecord().members, QStringList{QStringLiteral("m@x.test")});
    // The QVariant holds false, which differs from an empty one: the switch is known to be off,
    // not unknown.
    EXPECT_EQ(e.statusRecord().safeSearchEnabled, QVariant(false));
    EXPECT_EQ(e.statusRecord().version, QStringLiteral("7"));
    EXPECT_EQ(e.statusRecord().unlockPhase, QStringLiteral("locked"));
    ASSERT_EQ(e.messagesModel()->count(), 2);
    EXPECT_EQ(e.messagesModel()->record<MessageRecord>(0).entryID, QStringLiteral("2"));
    ASSERT_EQ(e.blockedAppsModel()->count(), 2);
    EXPECT_EQ(e.blockedAppsModel()->record<BlockedAppRecord>(0).name, QStringLiteral("Bee"));
    const StewardStatus& s = e.status();
    EXPECT_TRUE(e.installed());
    EXPECT_TRUE(s.installed);
    EXPECT_TRUE(s.hostsApplied);
    // The count comes from the master list with its three domains, not from the one entry in the
    // hosts file.
    EXPECT_EQ(s.blockedDomainCount, 3);
    EXPECT_TRUE(s.adBlockEnabled);
    EXPECT_EQ(s.safeSearchEnabled, false);
    // The sense is reversed: youtube-restricted.state says on, so comments are off.
    EXPECT_EQ(s.youtubeCommentsOn, false);
    EXPECT_TRUE(s.watchdogLoaded);
    EXPECT_EQ(s.version, QStringLiteral("7"));
    expectFixedStatusFields(s);
    EXPECT_TRUE(e.relay().enrolled);
    EXPECT_EQ(e.relay().members, QList<QString>{QStringLiteral("m@x.test")});
    ASSERT_EQ(e.messages().size(), 2);
    EXPECT_EQ(e.messages()[0].id, QStringLiteral("2"));
    // The file says "gambling adult", but categories come out in a fixed order, so rewriting the
    // file in another order is no change.
    EXPECT_EQ(e.categories(),
              (QList<BlockCategory>{BlockCategory::adult, BlockCategory::gambling}));
    ASSERT_TRUE(e.removalRequest());
    EXPECT_EQ(e.removalRequest()->kind, RemovalRequest::Kind::remove);
    EXPECT_EQ(e.sites(), (QStringList{QStringLiteral("z.test"), QStringLiteral("a.test")}));
    ASSERT_EQ(e.blockedApps().size(), 2);
    EXPECT_EQ(e.blockedApps()[0].name, QStringLiteral("Bee"));
    // The word keeper in the file stands for honorKeeper; modeText() turns it back into the same
    // word for QML.
    EXPECT_EQ(e.mode(), StewardMode::honorKeeper);
    EXPECT_EQ(e.installedEngineVersion(), 7);

    // The pause starts in a minute: not running yet, running at its start,
    // over at its end (after the next refresh drops it).
    ASSERT_TRUE(e.pause());
    // isPaused() compares the clock on each call, so the answer changes below without a refresh.
    // The start belongs to the pause and the end does not: false at 0 s, true at 60 s, false at
    // 120 s.
    EXPECT_FALSE(e.isPaused());
    scheduler_.advance(60s);
    EXPECT_TRUE(e.isPaused());
    scheduler_.advance(60s);
    EXPECT_FALSE(e.isPaused());
    // Until this refresh pause() may still hold the record that has run out, so code that asks
    // whether a pause is running should use isPaused() and not the record's presence.
    e.refresh();
    EXPECT_EQ(e.pause(), std::nullopt);

    // The QML forms carry the same values.
    EXPECT_EQ(e.statusRecord().blockedDomainCount, 3);
    EXPECT_EQ(e.modeText(), QStringLiteral("keeper"));
    EXPECT_EQ(e.categoriesData(),
              (QStringList{QStringLiteral("adult"), QStringLiteral("gambling")}));
    EXPECT_FALSE(e.pauseRecord().present);
    // Tied to the getter and not to a fixed value, so the two forms have to agree whichever it is.
    EXPECT_EQ(e.removalRequestRecord().present, e.removalRequest().has_value());
}

// The lists and their models tell of a change only when the list changed.
TEST_F(EngineTest, ListModelsChangeOnlyWhenTheListsDo) {
    root().writeState(QStringLiteral("messages.log"),
                      R"({"id":"1","ts":"t","event":"e","detail":"d","status":"s"})"
                      "\n");
    TestRoot::write(paths().blockedAppsFile, "a.desktop|Ay\n");
    Engine& e = engine();
    e.refresh();
    // The list signals and the model signals are watched separately: the first tell that the list
    // was assigned, the others how its rows moved.
    QSignalSpy assigned(&e, &Engine::messagesChanged);
    QSignalSpy appsAssigned(&e, &Engine::blockedAppsChanged);
    QSignalSpy inserted(e.messagesModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(e.messagesModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(e.messagesModel(), &QAbstractItemModel::modelReset);
    QSignalSpy appsInserted(e.blockedAppsModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy appsChanged(e.blockedAppsModel(), &QAbstractItemModel::dataChanged);

    e.refresh();
    EXPECT_EQ(assigned.count(), 0);
    EXPECT_EQ(appsAssigned.count(), 0);
    // Summed so that a single comparison covers both models.
    EXPECT_EQ(inserted.count() + changed.count() + appsInserted.count() + appsChanged.count(), 0);

    // Keeps entry 1 and adds entry 2. With the newest first, that is one row inserted at the top,
    // and the old row moves down without a dataChanged.
    root().writeState(QStringLiteral("messages.log"),
                      R"({"id":"1","ts":"t","event":"e","detail":"d","status":"s"})"
                      "\n"
                      R"({"id":"2","ts":"t","event":"e","detail":"d","status":"s"})"
                      "\n");
    // The id stays the same and the name differs, so the row is updated in place instead of being
    // removed and inserted.
    TestRoot::write(paths().blockedAppsFile, "a.desktop|Ay renamed\n");
    e.refresh();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(appsChanged.count(), 1);
    // A reset would give the right rows too, but it makes a view drop its selection and scroll
    // position.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(assigned.count(), 1);
    EXPECT_EQ(appsAssigned.count(), 1);
    EXPECT_EQ(e.messagesModel()->record<MessageRecord>(0).entryID, QStringLiteral("2"));
}

TEST_F(EngineTest, DerivedGetters) {
    // No refresh is called in this test. These getters read their files when asked, so each write
    // shows in the very next call.
    Engine& e = engine();
    // Without a file the answer is nullopt, meaning unknown, which callers have to keep apart from
    // a known off.
    EXPECT_EQ(e.websiteFilterState(), std::nullopt);
    root().writeState(QStringLiteral("engine-mode"), "dns");
    EXPECT_EQ(e.websiteFilterState(), QStringLiteral("off"));
    EXPECT_EQ(e.aiAgentsBlocked(), std::nullopt);
    root().writeState(QStringLiteral("ai-agents.state"), "on\n");
    EXPECT_EQ(e.aiAgentsBlocked(), true);
    // The file is empty, so its existence is what counts. Once partner.hash exists the wait is
    // over, even though the pending file is still there.
    root().writeState(QStringLiteral("partner.pending"), "");
    EXPECT_TRUE(e.awaitingStewardPassword());
    root().writeState(QStringLiteral("partner.hash"), "s:h");
    EXPECT_FALSE(e.awaitingStewardPassword());
    // With no VERSION file the result is 0, which serves as "nothing to offer" here and in the
    // signing test below.
    EXPECT_EQ(e.bundledEngineVersion(), 0);
    TestRoot::write(paths().engineFile(QStringLiteral("VERSION")), "12\n");
    EXPECT_EQ(e.bundledEngineVersion(), 12);
}

// On the real system the app offers the service's update only for an engine
// root would install: signed with the release key, every file as signed.
TEST_F(EngineTest, TheServiceUpdateIsOfferedOnlyForAnEngineRootWouldTrust) {
    const QString key = root().path() + QStringLiteral("/release.pem");
    // Runs a program to its end and returns its standard output. It uses EXPECT rather than ASSERT
    // because gtest's fatal checks can't be used in a function that returns a value, so later
    // steps still run after a failure.
    const auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    run(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                    QStringLiteral("ed25519"), QStringLiteral("-out"), key});
    // The DER form of an Ed25519 public key is 44 bytes, a 12-byte prefix followed by the raw
    // 32-byte key. right(32) cuts out that key, and setReleaseKey() gets it as Base64 text.
    const QByteArray publicKey =
        run(QStringLiteral("openssl"),
            {QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
             QStringLiteral("-outform"), QStringLiteral("DER")})
            .right(32)
            .toBase64();
    // An empty root is what turns the signature check on; inside a sandbox root, as in
    // DerivedGetters, an unsigned VERSION is accepted. It has to be cleared before the first
    // engine() call.
    paths().root.clear(); // the real system; only the engine folder is read
    TestRoot::write(paths().engineFile(QStringLiteral("VERSION")), "12\n");
    TestRoot::write(paths().engineFile(QStringLiteral("install.sh")), "#!/bin/bash\n");
    EXPECT_EQ(engine().bundledEngineVersion(), 0) << "unsigned, in a folder of the user's";

    // Signs the folder as it stands, so VERSION and install.sh must have their final content by
    // now.
    run(QStringLiteral("cmake"),
        {QStringLiteral("-DENGINE=") + paths().engineDir, QStringLiteral("-DKEY=") + key,
         QStringLiteral("-P"), QStringLiteral(STEWARD_TEST_MANIFEST_SCRIPT)});
    destroyEngine();
    // The key belongs to the engine object, so it is set after the old one is destroyed and before
    // the version is asked for.
    engine().setReleaseKey(QString::fromLatin1(publicKey));
    EXPECT_EQ(engine().bundledEngineVersion(), 12);

    // Changed after signing: no update is offered.
    TestRoot::write(paths().engineFile(QStringLiteral("install.sh")), "#!/bin/bash\nid\n");
    TestRoot::write(paths().engineFile(QStringLiteral("VERSION")), "13\n");
    // The signature still covers the old content, so the result is 0 and neither the new 13 nor
    // the earlier 12.
    EXPECT_EQ(engine().bundledEngineVersion(), 0);
}

TEST_F(EngineTest, AddSite) {
    Engine& e = engine();
    e.refresh();

    // A typo is refused to the caller, with the text as typed; it is no
    // failure of protection.
    const Engine::SiteAddition typo = e.addSite(QStringLiteral("  not a domain"));
    EXPECT_FALSE(typo.added);
    EXPECT_EQ(typo.refusal,
              QStringLiteral("\u201C  not a domain\u201D doesn\u2019t look like a domain."));
    EXPECT_EQ(e.lastError(), std::nullopt);

    e.reportError(QStringLiteral("an earlier failure"));
    EXPECT_TRUE(e.addSite(QStringLiteral("zeta.test")).added);
    EXPECT_TRUE(e.addSite(QStringLiteral("HTTPS://www.Alpha.TEST/path")).added);
    // Sorted in memory although zeta was added first; the file keeps the order of adding, as the
    // comparison further down shows.
    EXPECT_EQ(e.sites(), (QStringList{QStringLiteral("alpha.test"), QStringLiteral("zeta.test")}));
    // A success leaves an earlier failure's text in place.
    EXPECT_EQ(e.lastError(), QStringLiteral("an earlier failure"));

    const QByteArray before = TestRoot::read(paths().additionsFile);
    // Already there: on the list, nothing written.
    const Engine::SiteAddition again = e.addSite(QStringLiteral("http://ALPHA.test:8080/"));
    EXPECT_TRUE(again.added);
    EXPECT_EQ(again.refusal, std::nullopt);
    EXPECT_EQ(TestRoot::read(paths().additionsFile), before);
    EXPECT_EQ(before, userfiles::kAdditionsHeader.toUtf8() + "zeta.test\nalpha.test\n");

    // Reading the file again replaces the sorted list with the file's order, zeta before alpha.
    e.refresh();
    EXPECT_EQ(e.sites(), (QStringList{QStringLiteral("zeta.test"), QStringLiteral("alpha.test")}));

    // A deleted list comes back with the new domain alone.
    QFile::remove(paths().additionsFile);
    // The new line is appended to whatever the file holds; the list in memory is not written back,
    // so zeta and alpha do not return. The header is missing too, since it is a new engine that
    // writes it.
    e.addSite(QStringLiteral("new.test"));
    EXPECT_EQ(TestRoot::read(paths().additionsFile), QByteArray("new.test\n"));
}

TEST_F(EngineTest, AddSiteRefusesTheServicesOwnHosts) {
    Engine& e = engine();
    // The host of the backend address is one that addSite() must refuse, since blocking it would
    // cut the service off from its own server.
    e.setBackend(BackendConfig{QStringLiteral("https://circle.example.net"), QStringLiteral("k")});
    // The hosts of the list sources are protected in the same way. They are taken from the third
    // part of the path to each list: the address after the category name.
    TestRoot::write(paths().engineFile(QStringLiteral("lists/sources.conf")),
                    "# shipped\nadult https://lists.example.org/adult/hosts\n");
    e.refresh();
    struct Row {
        const char* typed;
        const char* host; // the host named in the error; empty: accepted
    };
    // A domain is refused when it equals a needed host or is a parent of one, compared by whole
    // labels. example.net is a parent of circle.example.net; ample.net merely ends the same string
    // and is accepted, as is other.example.org, a sibling of lists.example.org.
    const Row rows[] = {
        {"circle.example.net", "circle.example.net"},
        {"https://www.Circle.Example.NET/x", "circle.example.net"},
        {"example.net", "circle.example.net"}, // a parent takes its names with it
        {"example.org", "lists.example.org"},
        {"lists.example.org", "lists.example.org"},
        {"other.example.org", ""},
        {"ample.net", ""},
    };
    for (const Row& row : rows) {
        // A copy of the list, so a refused row can be shown to have left it unchanged.
        const auto before = e.sites();
        const Engine::SiteAddition addition = e.addSite(QString::fromUtf8(row.typed));
        EXPECT_EQ(e.lastError(), std::nullopt) << row.typed;
        if (*row.host == '\0') {
            EXPECT_TRUE(addition.added) << row.typed;
            EXPECT_EQ(e.sites().size(), before.size() + 1) << row.typed;
            continue;
        }
        EXPECT_FALSE(addition.added) << row.typed;
        EXPECT_EQ(e.sites(), before) << row.typed;
        // The text names the needed host and not what was typed, so someone who typed example.net
        // learns which host stands in the way.
        EXPECT_EQ(addition.refusal, texts::kCouldNotAddSite +
                                        QStringLiteral("Steward itself needs ") +
                                        QString::fromUtf8(row.host) +
                                        QStringLiteral(" to tell your circle about changes and to "
                                                       "keep its lists current."))
            << row.typed;
    }
    EXPECT_EQ(e.sites(),
              (QStringList{QStringLiteral("ample.net"), QStringLiteral("other.example.org")}));
    EXPECT_EQ(TestRoot::read(paths().additionsFile),
              userfiles::kAdditionsHeader.toUtf8() + "other.example.org\nample.net\n");

    // Once installed, the state folder's sources are the ones that count.
    root().writeState(QStringLiteral("lists/sources.conf"),
                      "gambling https://mirror.example.com/g.txt\n");
    // No refresh comes between writing the sources and this call, so the needed hosts are looked
    // up at the time of adding.
    const Engine::SiteAddition mirror = e.addSite(QStringLiteral("mirror.example.com"));
    ASSERT_TRUE(mirror.refusal);
    EXPECT_TRUE(mirror.refusal->contains(QStringLiteral("mirror.example.com")));
}

TEST_F(EngineTest, AddSiteFailureKeepsTheList) {
    Engine& e = engine();
    e.refresh();
    QFile::remove(paths().additionsFile);
    // A folder can't be opened for writing whoever runs the test, whereas removed write permission
    // would not stop root.
    QDir().mkpath(paths().additionsFile); // a folder where the file should be
    const Engine::SiteAddition addition = e.addSite(QStringLiteral("a.test"));
    EXPECT_FALSE(addition.added);
    // The third outcome: not added, yet no refusal, because the input was fine and the failure is
    // reported through lastError.
    EXPECT_EQ(addition.refusal, std::nullopt);
    ASSERT_TRUE(e.lastError());
    EXPECT_TRUE(e.lastError()->startsWith(texts::kCouldNotAddSite)) << e.lastError()->toStdString();
    // Longer than the fixed opening, so a cause has to follow it.
    EXPECT_GT(e.lastError()->size(), texts::kCouldNotAddSite.size());
    EXPECT_TRUE(e.sites().isEmpty());
}

TEST_F(EngineTest, BlockApp) {
    Engine& e = engine();
    e.refresh();
    const QString zed = desktopFile(root(), QStringLiteral("org.zed.Zed.desktop"), "Zed");
    // Differs from the first entry's name by case alone but has another id, so both have to be
    // kept.
    const QString lower = desktopFile(root(), QStringLiteral("zed-lower.desktop"), "zed");
    const QString alpha = desktopFile(root(), QStringLiteral("alpha.desktop"), "Alpha.app Tool");

    e.blockApp(zed);
    // The same id again: the file below has one line for it.
    e.blockApp(zed);
    e.blockApp(lower);
    e.blockApp(alpha);
    EXPECT_EQ(e.lastError(), std::nullopt);
    // The file keeps the order of blocking, under a header written with the first entry.
    // "Alpha.app Tool" is stored as "Alpha Tool", with the .app taken out of the name.
    EXPECT_EQ(TestRoot::read(paths().blockedAppsFile),
              userfiles::kBlockedAppsHeader.toUtf8() +
                  "org.zed.Zed.desktop|Zed\nzed-lower.desktop|zed\nalpha.desktop|Alpha Tool\n");
    QStringList names;
    for (const BlockedApp& a : e.blockedApps()) {
        names << a.name;
    }
    // The published list goes by name, so Alpha Tool comes first although it was blocked last.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha Tool"), QStringLiteral("Zed"),
                                  QStringLiteral("zed")}));

    e.blockApp(root().path() + QStringLiteral("/missing.desktop"));
    EXPECT_EQ(e.lastError(), QStringLiteral("Couldn\u2019t read that app\u2019s identifier."));
}

TEST_F(EngineTest, BlockingWhatTheSessionNeedsIsRefused) {
    Engine& e = engine();
    e.refresh();
    const QString shell = root().path() + QStringLiteral("/share/applications/shell.desktop");
    // The program that counts is the one env starts, so the check has to look past env to /bin/sh.
    TestRoot::write(shell, "[Desktop Entry]\nType=Application\nName=Shell\nExec=env /bin/sh\n");
    // A link with an ordinary name that leads to a shell counts as the shell.
    const QString link = root().path() + QStringLiteral("/bin/game");
    QDir().mkpath(root().path() + QStringLiteral("/bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/bash"), link));
    const QString linked = root().path() + QStringLiteral("/share/applications/linked.desktop");
    TestRoot::write(linked, "[Desktop Entry]\nName=Game\nExec=" + link.toUtf8() + " %U\n");

    e.blockApp(shell);
    EXPECT_EQ(e.lastError(), QStringLiteral("Couldn\u2019t block app: sh is a shell, which this "
                                            "computer can\u2019t work without."));
    // The message says bash although the entry and the link say Game and game, which shows that
    // the link was followed to its target.
    e.blockApp(linked);
    EXPECT_EQ(e.lastError(), QStringLiteral("Couldn\u2019t block app: bash is a shell, which this "
                                            "computer can\u2019t work without."));
    // A refusal comes before any writing, so not even a file with the bare header is left behind.
    EXPECT_FALSE(QFile::exists(paths().blockedAppsFile));
    EXPECT_TRUE(e.blockedApps().isEmpty());
}

TEST_F(EngineTest, BlockingWhatIsNoAppIsRefusedByItsContent) {
    Engine& e = engine();
    e.refresh();
    QDir().mkpath(root().path() + QStringLiteral("/opt"));
    // The copies get names that reveal nothing, so the answers can come from the content alone.
    const struct {
        const char* copyOf; // a file of this machine, copied under a name of no meaning
        const char* name;
        const char* error; // empty: blocked
    } cases[] = {{"/lib64/ld-linux-x86-64.so.2", "starter",
                  "Couldn\u2019t block app: starter is the program loader, which this computer "
                  "can\u2019t work without."},
                 {"/lib/x86_64-linux-gnu/libc.so.6", "game",
                  "Couldn\u2019t block app: game is a shared library that other programs load, "
                  "not an app."},
                 {"/etc/hostname", "notes", "Couldn\u2019t block app: notes isn\u2019t a program."},
                 {"/bin/true", "tool", ""}};
    for (const auto& c : cases) {
        if (!QFile::exists(QString::fromUtf8(c.copyOf))) {
            continue; // another architecture's layout
        }
        const QString program = root().path() + QStringLiteral("/opt/") + QString::fromUtf8(c.name);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(c.copyOf), program));
        // The copies are made executable, text file included, so a missing execute bit can't be
        // the reason for a refusal.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString entry = root().path() + QStringLiteral("/share/applications/") +
                              QString::fromUtf8(c.name) + QStringLiteral(".desktop");
        TestRoot::write(entry, "[Desktop Entry]\nName=X\nExec=" + program.toUtf8() + " %U\n");
        e.blockApp(entry);
        // Nothing is compared for the accepted row here, since lastError may still hold the
        // previous row's text; the list after the loop shows that it was blocked.
        if (*c.error != '\0') {
            EXPECT_EQ(e.lastError().value_or(QString()), QString::fromUtf8(c.error)) << c.copyOf;
        }
    }
    // One entry in total means that the refused rows added nothing. The id is the entry's file
    // name, not the program's.
    ASSERT_EQ(e.blockedApps().size(), 1);
    EXPECT_EQ(e.blockedApps()[0].id, QStringLiteral("tool.desktop"));
}

TEST_F(EngineTest, BlockingPastTheServicesCapIsRefused) {
    Engine& e = engine();
    // The list as the person may have written it: one app short of the cap.
    QByteArray list = userfiles::kBlockedAppsHeader.toUtf8();
    // Counting from 1 to below the cap gives one entry less than the cap: 999 for the 1000 named
    // in the message. The ids differ while the names are equal, so the entries are told apart by
    // id.
    for (int i = 1; i < apps::kMaxBlockedApps; ++i) {
        list += "many" + QByteArray::number(i) + ".desktop|Many\n";
    }
    TestRoot::write(paths().blockedAppsFile, list);
    e.refresh();
    ASSERT_EQ(e.blockedApps().size(), apps::kMaxBlockedApps - 1);

    const QString last = desktopFile(root(), QStringLiteral("last.desktop"), "Last");
    const QString past = desktopFile(root(), QStringLiteral("past.desktop"), "Past");
    // Fills the last free place, so the cap itself is still allowed and the next app is the first
    // one over it.
    e.blockApp(last);
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_EQ(e.blockedApps().size(), apps::kMaxBlockedApps);
    e.blockApp(past);
    EXPECT_EQ(e.lastError(), QStringLiteral("Couldn\u2019t block app: Steward blocks at most "
                                            "1000 apps, and that many are blocked already."));
    EXPECT_EQ(e.blockedApps().size(), apps::kMaxBlockedApps);
    EXPECT_FALSE(TestRoot::read(paths().blockedAppsFile).contains("past.desktop"));
    // An app already blocked is no new block.
    e.dismissError();
    // The list is full at this point, so the test for an app already present has to come before
    // the test of the cap.
    e.blockApp(last);
    EXPECT_EQ(e.lastError(), std::nullopt);
}

TEST_F(EngineTest, BlockedAppNamesCannotAddLines) {
    Engine& e = engine();
    e.refresh();
    const QString path = root().path() + QStringLiteral("/share/applications/evil.desktop");
    // The doubled backslashes put the two-character escapes \n and \r into the file, which the
    // desktop entry format decodes to a line feed and a carriage return. The name therefore
    // contains real line breaks by the time it reaches the block list.
    TestRoot::write(path, "[Desktop Entry]\nName=Evil\\nother.app|Injected\\r\n");
    e.blockApp(path);
    // Both line breaks and the .app are removed, which joins the parts into "Evilother|Injected".
    // The second bar can stay, because the id ends at the first one.
    EXPECT_EQ(TestRoot::read(paths().blockedAppsFile),
              userfiles::kBlockedAppsHeader.toUtf8() + "evil.desktop|Evilother|Injected\n");
    // Reads the written file back: one app means that the name did not turn into an entry of its
    // own.
    e.refresh();
    ASSERT_EQ(e.blockedApps().size(), 1);
}

TEST_F(EngineTest, SetMode) {
    Engine& e = engine();
    QSignalSpy spy(&e, &Engine::modeChanged);
    e.setMode(StewardMode::honorKeeper);
    // setMode() signals by itself; no refresh has taken place.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(e.mode(), StewardMode::honorKeeper);
    // The file holds the bare word without a newline, and the next call replaces the whole
    // content.
    EXPECT_EQ(TestRoot::read(paths().modeFile), QByteArray("keeper"));
    e.setMode(StewardMode::partner);
    EXPECT_EQ(TestRoot::read(paths().modeFile), QByteArray("partner"));

    // A mode that can't be written is published all the same; the next
    // refresh reads the file back.
    QFile::remove(paths().modeFile);
    // A folder in the file's place makes the write fail and also leaves nothing to read.
    QDir().mkpath(paths().modeFile);
    e.setMode(StewardMode::honorKeeper);
    EXPECT_EQ(e.mode(), StewardMode::honorKeeper);
    e.refresh();
    // With no readable mode the refresh falls back to partner, so a choice that could not be
    // stored lasts until the next refresh.
    EXPECT_EQ(e.mode(), StewardMode::partner);
}
