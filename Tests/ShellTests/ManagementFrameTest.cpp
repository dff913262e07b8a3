/*
 * Runs a ManagementFrame over an Engine whose inputs are files under a TestRoot, and checks the
 * section, highlight, glow, footer text, activity dot, enrolment and signals it reports. Files
 * reach the frame only through engine->refresh(), so the tests write first, refresh, then assert.
 * The stored section takes a shorter path: the frame looks it up in the settings when asked, and
 * no refresh is needed. Admin calls are recorded and stay pending until a test answers them, which
 * lets a test look at the frame in between. The signal tests settle the whole state before
 * attaching their log, so the log holds nothing but the change under test.
 */
#include "Shell/ManagementFrame.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"
#include "SignalLog.h"
#include "TestRoot.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using steward::ManagementFrame;
using Section = ManagementFrame::Section;
namespace Glow = steward::GlowTone;

namespace {

// A frame over an engine in a sandbox root, on virtual time, with its
// section kept in a settings file of its own.
class FrameTest : public ::testing::Test {
public:
    FrameTest() {
        // Built in the body, once the root, clock, runners and settings it is given have been
        // constructed as members.
        engine = std::make_unique<steward::Engine>(root.paths(), clock, programs, admin);
        frame = std::make_unique<ManagementFrame>(engine.get(), &settings);
    }

    // Writes what a refresh reads as Protected: the service unit, a hosts file with the STEWARD
    // block, and a heartbeat. It neither refreshes nor writes partner.hash or partner.pending, so
    // the caller still decides who holds the password and when the engine looks.
    void installHealthy() {
        TestRoot::write(root.paths().serviceUnit, "[Unit]\n");
        TestRoot::write(root.paths().hostsFile,
                        "# STEWARD START\n0.0.0.0 x.invalid\n# STEWARD END\n");
        // The age of the heartbeat is judged on the virtual clock, so the file is stamped from
        // that clock and not from the system time.
        TestRoot::touch(root.state("heartbeat"), clock.now());
    }
    void relay(const QByteArray& json) { root.writeState("relay.state", json); }
    // The frame's groups follow the mode at once, without a refresh.
    void keeperMode() { engine->setMode(steward::StewardMode::honorKeeper); }

    // Member order matters here: settings takes its path from settingsDir, and the frame and
    // engine stand last so that they are destroyed before the objects they were given.
    QTemporaryDir settingsDir;
    QSettings settings{settingsDir.filePath("settings.ini"), QSettings::IniFormat};
    TestRoot root;
    steward::VirtualScheduler clock;
    steward::RecordingProgramRunner programs;
    steward::RecordingAdminRunner admin;
    std::unique_ptr<steward::Engine> engine;
    std::unique_ptr<ManagementFrame> frame;
};

TEST_F(FrameTest, TheSelectedSectionIsKeptUnderItsKeyAndReadBackByTheNextFrame) {
    EXPECT_EQ(frame->section(), Section::Home);
    frame->select(Section::Devices);
    EXPECT_EQ(settings.value("sd2-screen").toString(), "devices");
    // Shares only the settings and the engine with the first frame, so the section it reports can
    // have come only from the stored key.
    ManagementFrame next(engine.get(), &settings);
    EXPECT_EQ(next.section(), Section::Devices);
    EXPECT_EQ(next.highlightedSection(), int(Section::Devices));
}

struct StoredCase {
    const char* name;
    const char* stored;
    Section section;
};

class StoredSection : public FrameTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSection, NamesASectionOrCountsAsHome) {
    // Stored after the frame was built, so the test also shows that section() looks at the current
    // setting and not at a value cached in the constructor.
    settings.setValue("sd2-screen", GetParam().stored);
    EXPECT_EQ(frame->section(), GetParam().section);
    // A value that names nothing stays stored until the user picks a section.
    EXPECT_EQ(settings.value("sd2-screen").toString(), GetParam().stored);
}

// The stored names are not the enumerator names: Home is kept as "overview" and SafeKeeper as
// "guidance". Matching is case-sensitive, so "Devices" falls back to Home just as an unknown or
// empty value does. Renaming a stored string would send users who have it saved back to Home.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredSection,
    ::testing::Values(StoredCase{"Home", "overview", Section::Home},
                      StoredCase{"Boundaries", "boundaries", Section::Boundaries},
                      StoredCase{"SafeKeeper", "guidance", Section::SafeKeeper},
                      StoredCase{"Circle", "circle", Section::Circle},
                      StoredCase{"Devices", "devices", Section::Devices},
                      StoredCase{"Account", "account", Section::Account},
                      StoredCase{"Unknown", "settings", Section::Home},
                      StoredCase{"WrongCase", "Devices", Section::Home},
                      StoredCase{"Empty", "", Section::Home}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, AnUnknownStoredSectionHighlightsHomeAndGlowsWithTheProtectionState) {
    installHealthy();
    engine->refresh();
    settings.setValue("sd2-screen", "elsewhere");
    // The highlight and the glow start from the resolved section, so a value that names nothing
    // behaves like Home in both.
    EXPECT_EQ(frame->highlightedSection(), int(Section::Home));
    EXPECT_EQ(frame->glowTone(), Glow::Protected);
}

TEST_F(FrameTest, PartnerModeHasFiveItemsAndAStoredCircleHasNoHighlight) {
    engine->refresh();
    EXPECT_EQ(frame->firstGroup().size() + frame->secondGroup().size(), 5);
    // A circle stored earlier, in keeper mode for instance, stays the selected section in partner
    // mode although the rail has no item for it. The highlight is then -1, meaning no item, and
    // does not fall back to Home.
    settings.setValue("sd2-screen", "circle");
    EXPECT_EQ(frame->section(), Section::Circle);
    EXPECT_EQ(frame->highlightedSection(), -1);
    // With no circle in the rail, the same action leads to SafeKeeper; in keeper mode it selects
    // Circle.
    frame->openCircle();
    EXPECT_EQ(frame->section(), Section::SafeKeeper);
}

TEST_F(FrameTest, KeeperModeAddsTheCircleWithItsActivityDot) {
    keeperMode();
    // Circle is the fourth and last item of the first group, and is there as soon as the mode is
    // set.
    EXPECT_EQ(frame->firstGroup().size(), 4);
    EXPECT_EQ(frame->firstGroup().last().value<Section>(), Section::Circle);
    EXPECT_FALSE(frame->showsActivityDot());
    root.writeState(
        "messages.log",
        R"({"id":"1","ts":"2026-01-01T10:00:00Z","event":"heartbeat","detail":"","status":"sent"})"
        "\n");
    // The log entry lights the dot only once a refresh has read it.
    engine->refresh();
    EXPECT_TRUE(frame->showsActivityDot());
    frame->openCircle();
    EXPECT_EQ(frame->section(), Section::Circle);
    EXPECT_EQ(frame->highlightedSection(), int(Section::Circle));
}

// The dot goes once the Activity has been seen, for good (a new frame reads
// the mark from the settings), and comes back with a newer entry.
TEST_F(FrameTest, TheActivityDotGoesOnceTheActivityIsSeen) {
    keeperMode();
    const QByteArray first =
        R"({"id":"1","ts":"2026-01-01T10:00:00Z","event":"heartbeat","detail":"","status":"sent"})"
        "\n";
    root.writeState("messages.log", first);
    engine->refresh();
    ASSERT_TRUE(frame->showsActivityDot());
    // Attached after the dot is lit, so the single railChanged counted below belongs to
    // activitySeen() alone.
    QSignalSpy rail(frame.get(), &ManagementFrame::railChanged);
    frame->activitySeen();
    EXPECT_FALSE(frame->showsActivityDot());
    EXPECT_EQ(rail.count(), 1);
    frame->activitySeen(); // nothing new: nothing told
    EXPECT_EQ(rail.count(), 1);
    // A temporary frame over the same settings: its dot is off only because the seen mark was
    // stored there.
    EXPECT_FALSE(ManagementFrame(engine.get(), &settings).showsActivityDot());

    // The earlier entry is written again ahead of the new one, so the log looks appended to. Only
    // the second entry, an hour later, is newer than the stored mark.
    root.writeState("messages.log",
                    first + R"({"id":"2","ts":"2026-01-01T11:00:00Z","event":"steward-armed",)"
                            R"("detail":"","status":"sent"})"
                            "\n");
    engine->refresh();
    EXPECT_TRUE(frame->showsActivityDot());
}

TEST_F(FrameTest, TheHomeActionsSelectTheirSections) {
    frame->openDevices();
    EXPECT_EQ(frame->section(), Section::Devices);
    // Inviting leads to SafeKeeper, the section where the steward is handled.
    frame->invite();
    EXPECT_EQ(frame->section(), Section::SafeKeeper);
}

struct FooterCase {
    const char* name;
    bool installed;
    const char* relay; // nothing written when null
    const char* pause; // "START END" in seconds from now; nothing written when null
    bool awaiting;     // installed for a steward who has not set the password yet
    bool hostsApplied; // with installed: the hosts file's block in place
    const char* text;
};

class Footer : public FrameTest, public ::testing::WithParamInterface<FooterCase> {};

// The footer says what Home and the devices section say of protection, and
// never that a steward holds a password nobody has set.
TEST_P(Footer, SaysWhereProtectionStandsAndWhoHoldsThePassword) {
    // The steps build on each other: installHealthy() writes the hosts block first, then a case
    // without hostsApplied overwrites it. When nothing is installed, hostsApplied set to true
    // means merely that no hosts file is written.
    const FooterCase& c = GetParam();
    if (c.installed) {
        installHealthy();
    }
    if (!c.hostsApplied) {
        TestRoot::write(root.paths().hostsFile, "127.0.0.1 localhost\n");
    }
    if (c.relay) {
        relay(c.relay);
    }
    if (c.pause) {
        // The offsets become absolute seconds on the virtual clock. "-60 3600" gives a pause that
        // began a minute ago and ends in an hour; "3600 7200" gives one that starts only in an
        // hour.
        const QStringList times = QString::fromUtf8(c.pause).split(' ');
        const qint64 now = clock.now().toSecsSinceEpoch();
        root.writeState("paused.until", QByteArray::number(now + times[0].toLongLong()) + ' ' +
                                            QByteArray::number(now + times[1].toLongLong()));
    }
    // An installed case gets exactly one of the two files: partner.pending while no password is
    // set, partner.hash once one is. A case that is neither installed nor awaiting gets neither.
    if (c.awaiting) {
        root.writeState("partner.pending", "");
    } else if (c.installed) {
        root.writeState("partner.hash", "{}");
    }
    engine->refresh();
    EXPECT_EQ(frame->sealedByText(), QString::fromUtf8(c.text));
}

// An enrolled relay with two partners, of whom the footer names the first. The signal table uses
// it as well, to change the footer text without touching protection.
constexpr const char* kSam =
    R"({"enrolled":true,"partners":["sam@example.com","kim@example.com"],"members":[],"verificationSentTo":[]})";

INSTANTIATE_TEST_SUITE_P(
    Table, Footer,
    ::testing::Values(
        FooterCase{"FirstOfTwoPartners", true, kSam, nullptr, false, true,
                   "Steward: sam@example.com"},
        FooterCase{"EnrolledWithoutPartners", true,
                   R"({"enrolled":true,"partners":[],"members":[],"verificationSentTo":[]})",
                   nullptr, false, true, "Protected · password held by your steward"},
        FooterCase{
            "PartnersButNotEnrolled", true,
            R"({"enrolled":false,"partners":["sam@example.com"],"members":[],"verificationSentTo":[]})",
            nullptr, false, true, "Protected · password held by your steward"},
        FooterCase{"NotInstalled", false, nullptr, nullptr, false, true,
                   "Protection not installed"},
        FooterCase{
            "NotInstalledButEnrolled", false,
            R"({"enrolled":true,"partners":["sam@example.com"],"members":[],"verificationSentTo":[]})",
            nullptr, false, true, "Steward: sam@example.com"},
        FooterCase{"PauseRunning", true, nullptr, "-60 3600", false, false,
                   "Paused · password held by your steward"},
        FooterCase{"PauseRunningBeforeTheBlockIsLifted", true, nullptr, "-60 3600", false, true,
                   "Paused · password held by your steward"},
        FooterCase{"PauseNotStartedYet", true, nullptr, "3600 7200", false, true,
                   "Protected · password held by your steward"},
        FooterCase{"BlockNotInPlace", true, nullptr, nullptr, false, false,
                   "Needs attention · password held by your steward"},
        FooterCase{"NoStewardInvitedYet", true, nullptr, nullptr, true, true,
                   "Protected · no steward yet"},
        FooterCase{"NoStewardAndTheBlockNotInPlace", true, nullptr, nullptr, true, false,
                   "Needs attention · no steward yet"}),
    [](const auto& info) { return std::string(info.param.name); });

struct GlowCase {
    const char* name;
    bool installed;
    bool hostsApplied;
    const char* stored;
    bool cycleActive;
    // Kept as an int so that -1 can stand for an exercise that asks for no glow; the test casts it
    // to Glow::Value.
    int cycleGlow;
    Glow::Value expected;
};

// Has the same name as the namespace steward::GlowTone, whose values this file reaches through the
// Glow alias.
class GlowTone : public FrameTest, public ::testing::WithParamInterface<GlowCase> {};

TEST_P(GlowTone, FollowsSectionExerciseAndProtection) {
    const GlowCase& c = GetParam();
    if (c.installed) {
        installHealthy();
    }
    if (!c.hostsApplied) {
        TestRoot::write(root.paths().hostsFile, "127.0.0.1 localhost\n");
    }
    engine->refresh();
    settings.setValue("sd2-screen", c.stored);
    // The exercise is reported last, over a protection state that is already settled, so each row
    // shows which of the two wins.
    frame->cycleChange(c.cycleActive, Glow::Value(c.cycleGlow));
    EXPECT_EQ(frame->glowTone(), c.expected);
}

// The section decides first: "boundaries" is Neutral even while an exercise asks for Attention. On
// Home an active exercise with a glow comes next, and -1 hands the choice back to protection. An
// inactive exercise has its glow ignored, so false with Neutral still gives Protected. Protection
// then gives Protected, Attention or, when not installed, Unconfirmed; an unknown stored name is
// treated as Home.
INSTANTIATE_TEST_SUITE_P(
    Table, GlowTone,
    ::testing::Values(
        GlowCase{"OtherSectionIsNeutral", true, true, "boundaries", true, int(Glow::Attention),
                 Glow::Neutral},
        GlowCase{"ExerciseGlowOnHome", true, true, "overview", true, int(Glow::Attention),
                 Glow::Attention},
        GlowCase{"ExerciseWithoutGlow", true, true, "overview", true, -1, Glow::Protected},
        GlowCase{"ExerciseEndedKeepsNoGlow", true, true, "overview", false, int(Glow::Neutral),
                 Glow::Protected},
        GlowCase{"Healthy", true, true, "overview", false, -1, Glow::Protected},
        GlowCase{"NotEnforcing", true, false, "overview", false, -1, Glow::Attention},
        GlowCase{"NotInstalled", false, true, "overview", false, -1, Glow::Unconfirmed},
        GlowCase{"UnknownStoredSection", false, true, "nowhere", false, -1, Glow::Unconfirmed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, ProtectionIsAProblemWithoutARecentCheckIn) {
    installHealthy();
    // Replaces the fresh stamp from installHealthy() with one 301 seconds old. The unit and the
    // hosts block stay in place, so the age of the heartbeat alone turns the state into Problem.
    TestRoot::touch(root.state("heartbeat"), clock.now().addSecs(-301));
    engine->refresh();
    EXPECT_EQ(frame->protection(), steward::ProtectionState::Problem);
}

TEST_F(FrameTest, EnrolSendsTheTrimmedAddressWithTheLabelAndClearsTheFieldWhenDone) {
    frame->setNewPartnerEmail("  sam@example.com \t");
    frame->setDeviceLabel("Ana's laptop");
    frame->enroll();
    ASSERT_EQ(admin.calls().size(), 1);
    // The label goes first and is passed as typed; the address comes second, without its
    // surrounding blanks.
    EXPECT_EQ(admin.calls()[0].call,
              (steward::AdminCall{"enroll", {"Ana's laptop", "sam@example.com"}}));
    // While the call is pending the field keeps the text as typed, since only the copy that is
    // sent is trimmed.
    EXPECT_EQ(frame->newPartnerEmail(), "  sam@example.com \t");
    // The field is cleared when the call ends, whatever the outcome; a failure is told through the
    // engine's lastError().
    admin.answer(steward::RunResult::failure("refused"));
    EXPECT_EQ(frame->newPartnerEmail(), "");
    EXPECT_TRUE(engine->lastError());
}

TEST_F(FrameTest, ABlankEnrolmentCallsNothing) {
    // Trims to nothing, so no call is made, and the field keeps its text because no call ends to
    // clear it.
    frame->setNewPartnerEmail("\t ");
    frame->enroll();
    EXPECT_TRUE(admin.calls().isEmpty());
    EXPECT_EQ(frame->newPartnerEmail(), "\t ");
}

TEST_F(FrameTest, TheScreensActionsOpenTheSheets) {
    // The four flags are independent: opening one sheet closes none of the others. Removing the
    // steward goes through the unlock sheet.
    frame->changePassword();
    frame->removeSteward();
    frame->addDevice();
    frame->addApp();
    EXPECT_TRUE(frame->showChangePassword());
    EXPECT_TRUE(frame->showUnlock());
    EXPECT_TRUE(frame->showPairDevice());
    EXPECT_TRUE(frame->showAppPicker());
}

// What the frame signals: nothing while nothing it shows changes, and for
// each change the signals of exactly the groups that changed, once each.
struct FrameChange {
    const char* name;
    // A lambda in the table is no member of the fixture, so it can use only what FrameTest makes
    // public.
    std::function<void(FrameTest&)> change;
    // Compared as a whole list, so a signal that is missing, extra or sent twice fails the row.
    std::vector<std::string> signalsSent; // in name order
};

class FrameSignals : public FrameTest, public ::testing::WithParamInterface<FrameChange> {
protected:
    // Protected, the steward's password set, the circle in the rail and its
    // one log entry seen; Home shown.
    FrameSignals() {
        installHealthy();
        root.writeState("partner.hash", "{}");
        root.writeState("messages.log", kFirstEntry);
        keeperMode();
        engine->refresh();
        // Must follow the refresh, which brings the entry to the frame. Without this mark the dot
        // would already be lit, and a newer entry would change nothing in the rail.
        frame->activitySeen();
    }

public:
    // Public because the table's lambdas put it in front of a newer entry.
    static constexpr const char* kFirstEntry =
        R"({"id":"1","ts":"2026-01-01T10:00:00Z","event":"heartbeat","detail":"","status":"sent"})"
        "\n";
};

// A plain TEST_F on a parameterized fixture has no parameter, so it must not call GetParam().
TEST_F(FrameSignals, RefreshesAndPollsWithNothingNewSignalNothing) {
    steward::test::SignalLog log(frame.get());
    const std::vector<std::string> logNames = log.names();
    // Shows that the log really listens to the frame; otherwise an empty result at the end would
    // prove nothing.
    ASSERT_EQ(std::count(logNames.begin(), logNames.end(), "railChanged"), 1);
    engine->refresh();
    engine->startWatching();
    // Lets three poll intervals pass on the virtual clock, so the polling path is tried as well as
    // the explicit refresh.
    clock.advance(steward::Engine::kPollInterval * 3);
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

TEST_P(FrameSignals, EachChangeSignalsExactlyItsGroups) {
    steward::test::SignalLog log(frame.get());
    GetParam().change(*this);
    EXPECT_EQ(log.take(), GetParam().signalsSent);
}

// Home is shown and Protected at the start, which explains the pairs. Choosing Boundaries turns
// the glow Neutral, so glowChanged joins the section's own signals; choosing Home again changes
// nothing. An exercise with Attention moves the glow, while one with -1 leaves it at Protected and
// sends only cycleChanged.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameSignals,
    ::testing::Values(
        FrameChange{"TheBlockIsLifted",
                    [](FrameTest& t) {
                        // Protection goes from Protected to Attention, which changes both the
                        // footer and Home's glow.
                        TestRoot::write(t.root.paths().hostsFile, "127.0.0.1 localhost\n");
                        t.engine->refresh();
                    },
                    {"engineStateChanged", "glowChanged"}},
        FrameChange{"TheCheckInGoesQuiet",
                    [](FrameTest& t) {
                        TestRoot::touch(t.root.state("heartbeat"), t.clock.now().addSecs(-301));
                        t.engine->refresh();
                    },
                    {"engineStateChanged", "glowChanged"}},
        FrameChange{"TheStewardIsNamed",
                    [](FrameTest& t) {
                        // Only the footer changes, from the general wording to the partner's
                        // address. Protection stays as it was, so glowChanged must not be sent.
                        t.relay(kSam);
                        t.engine->refresh();
                    },
                    {"engineStateChanged"}},
        FrameChange{"ANewerEntryIsLogged",
                    [](FrameTest& t) {
                        // The first entry is already marked as seen, so the second one turns the
                        // dot on, and the dot belongs to the rail's signal.
                        t.root.writeState(
                            "messages.log",
                            QByteArray(FrameSignals::kFirstEntry) +
                                R"({"id":"2","ts":"2026-01-01T11:00:00Z","event":"steward-armed",)"
                                R"("detail":"","status":"sent"})"
                                "\n");
                        t.engine->refresh();
                    },
                    {"railChanged"}},
        FrameChange{
            "TheSeenActivityIsSeenAgain", [](FrameTest& t) { t.frame->activitySeen(); }, {}},
        FrameChange{"AFailureShowsAsAProblem",
                    [](FrameTest& t) { t.engine->reportError("Couldn’t add site"); },
                    {"engineStateChanged", "glowChanged"}},
        FrameChange{"TheModeChanges",
                    [](FrameTest& t) { t.engine->setMode(steward::StewardMode::partner); },
                    {"groupsChanged"}},
        FrameChange{"ASectionIsChosen",
                    [](FrameTest& t) { t.frame->select(Section::Boundaries); },
                    {"glowChanged", "railChanged", "sectionChanged"}},
        FrameChange{
            "TheShownSectionIsChosen", [](FrameTest& t) { t.frame->select(Section::Home); }, {}},
        FrameChange{"TheExerciseGlows",
                    [](FrameTest& t) { t.frame->cycleChange(true, Glow::Attention); },
                    {"cycleChanged", "glowChanged"}},
        FrameChange{"TheExerciseRunsWithoutAGlow",
                    [](FrameTest& t) { t.frame->cycleChange(true, Glow::Value(-1)); },
                    {"cycleChanged"}},
        FrameChange{"AnAddressIsTyped",
                    [](FrameTest& t) { t.frame->setNewPartnerEmail("sam@example.com"); },
                    {"newPartnerEmailChanged"}},
        FrameChange{"ASheetOpens", [](FrameTest& t) { t.frame->addDevice(); }, {"sheetsChanged"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
