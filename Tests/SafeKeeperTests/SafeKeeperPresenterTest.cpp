/*
 * Checks what the SafeKeeper page and its two panels show, without an engine or files. Most tests
 * fill a SafeKeeperInput, pass it to safeKeeperView and compare fields of the returned state, so a
 * case depends on its input alone. The page table covers which card is shown and its texts;
 * smaller tests cover the steward card, the circle, the removal row and the buttons. The
 * invitation rules and the fixed texts are read from the presenters directly, before any engine is
 * set.
 */
#include "SafeKeeper/SafeKeeperPresenter.h"
#include "QmlTexts.h"

#include <gtest/gtest.h>

using namespace steward;
using steward::test::expectTexts;

namespace {

// A fixed present. The pauses below are offsets from it, so phrases such as "in 2 hours" come out
// the same on every run.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
const char* const kWaitingPause =
    "You asked them to pause protection. They'll get an email with a link.";

// The optionals carry the request's progress: no outcome means it is still open, and deviceResult
// tells what this computer did with the answer. The id is fixed because no expectation here
// depends on it.
RemovalRequest request(RemovalRequest::Kind kind, std::optional<QString> reason,
                       std::optional<QString> outcome, std::optional<QString> deviceResult) {
    RemovalRequest r{};
    r.id = QStringLiteral("1");
    r.kind = kind;
    r.reason = std::move(reason);
    r.outcome = std::move(outcome);
    r.deviceResult = std::move(deviceResult);
    return r;
}

// Two partners are enrolled so that tests can tell whether the second one leaks into the page. The
// parameters come in the opposite order to the fields: members is the third field and
// verificationSentTo the fourth, so swapping them here would still compile.
RelayState steward(QList<QString> verificationSentTo = {}, QList<QString> members = {}) {
    return {true,
            {QStringLiteral("sam.lee@example.com"), QStringLiteral("second@example.com")},
            std::move(members),
            std::move(verificationSentTo)};
}

// Leaves in.now unset. A case with a pause needs it set before the view is built, as the page test
// does; the tests that skip it have no pause.
SafeKeeperInput make(RelayState relay, std::optional<PauseWindow> pause = std::nullopt,
                     std::optional<RemovalRequest> pending = std::nullopt) {
    SafeKeeperInput in;
    in.relay = std::move(relay);
    in.pause = std::move(pause);
    in.request = std::move(pending);
    return in;
}

// The cases are filled by position, and the four flags in a row are easy to swap: paused, pending,
// hasSteward, askRow.
struct PageCase {
    const char* name;
    SafeKeeperInput input;
    // "paused", "pending", both or neither; then the steward card and the ask row.
    bool paused;
    bool pending;
    bool hasSteward;
    bool askRow;
    const char* title;  // the shown attention card's title, "" for none
    const char* detail; // its detail
    const char* button; // the pending card's button, "" for none
};

// One test per PageCase, so a failing case is reported by its own name and doesn't stop the
// others.
class SafeKeeperPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(SafeKeeperPage, BlocksAndTexts) {
    const PageCase& c = GetParam();
    SafeKeeperInput in = c.input;
    // The cases carry no time of their own, so the shared present is put in here, the same one
    // their windows were built from.
    in.now = kNow;
    const SafeKeeperViewState v = safeKeeperView(in);
    EXPECT_EQ(v.showPaused, c.paused);
    EXPECT_EQ(v.showPending, c.pending);
    EXPECT_EQ(v.hasSteward, c.hasSteward);
    EXPECT_EQ(v.showAskRow, c.askRow);
    // The subtitle has no column in the table because it depends on hasSteward alone.
    EXPECT_EQ(v.subtitle,
              c.hasSteward
                  ? QStringLiteral("Your steward helps you keep your boundaries steady")
                  : QStringLiteral("The person who holds the password to loosen protection"));
    // Takes the texts of the card that is shown. With neither card shown it falls through to the
    // pending texts, so the "" in such cases also proves that they are left empty.
    const QString title = v.showPaused ? v.pausedTitle : v.pendingTitle;
    const QString detail = v.showPaused ? v.pausedDetail : v.pendingDetail;
    EXPECT_EQ(title, QString::fromUtf8(c.title));
    EXPECT_EQ(detail, QString::fromUtf8(c.detail));
    // Compared even when the paused card is shown: a hidden request must not leave its button text
    // behind.
    EXPECT_EQ(v.pendingButton, QString::fromUtf8(c.button));
}

std::vector<PageCase> pageCases() {
    using K = RemovalRequest::Kind;
    // Began 10 minutes ago and ends in 7200 seconds, which the card words as "in 2 hours".
    const PauseWindow running{kNow.addSecs(-600), kNow.addSecs(2 * 3600)};
    // Both ends lie ahead. The start reads "in 3 hours", and 27 hours are given in whole days as
    // "in 1 day".
    const PauseWindow scheduled{kNow.addSecs(3 * 3600), kNow.addSecs(27 * 3600)};
    // Both ends lie behind the present: 7200 seconds read as "2 hours ago" and 60 seconds as "1
    // minute ago".
    const PauseWindow over{kNow.addSecs(-7200), kNow.addSecs(-60)};
    std::vector<PageCase> cases;
    // A default input has no partners, so there is no steward card, and no ask row either, since
    // there is nobody to ask.
    cases.push_back({"NoStewardNothingOpen", {}, false, false, false, false, "", "", ""});
    // The ask row needs both a steward and nothing open; the pause and request cases that follow
    // switch it off again.
    cases.push_back({"StewardNothingOpen", make(steward()), false, false, true, true, "", "", ""});
    cases.push_back({"PauseRunning", make(steward(), running), true, false, true, false,
                     "Protection is paused",
                     "Your steward agreed to this. It switches itself back on in 2 hours. You "
                     "don't have to do anything.",
                     ""});
    cases.push_back({"PauseScheduled", make(steward(), scheduled), true, false, true, false,
                     "A pause is scheduled", "Starting in 3 hours, then running until in 1 day.",
                     ""});
    cases.push_back({"PauseStillReportedAfterItsEnd", make(steward(), over), true, false, true,
                     false, "A pause is scheduled",
                     "Starting 2 hours ago, then running until 1 minute ago.", ""});
    // The request is open, yet the pending flag is false and its button empty: a pause takes
    // precedence over a request.
    cases.push_back(
        {"PauseHidesAnOpenRequest",
         make(steward(), running, request(K::disable, std::nullopt, std::nullopt, std::nullopt)),
         true, false, true, false, "Protection is paused",
         "Your steward agreed to this. It switches itself back on in 2 hours. You "
         "don't have to do anything.",
         ""});
    // A reason is added on a line of its own, inside curly quotes, after the sentence for the kind
    // of request.
    cases.push_back(
        {"OpenPauseRequestWithReason",
         make(steward(), std::nullopt,
              request(K::disable, QStringLiteral("a week away"), std::nullopt, std::nullopt)),
         false, true, true, false, "Waiting for your steward",
         "You asked them to pause protection. They'll get an email with a "
         "link.\n\u201Ca week away\u201D",
         "Withdraw the request"});
    // A reason that is present but empty counts as none: without that rule the card would end in a
    // line with an empty pair of quotes.
    cases.push_back(
        {"OpenRemovalEmptyReason",
         make(steward(), std::nullopt, request(K::remove, QString(), std::nullopt, std::nullopt)),
         false, true, true, false, "Waiting for your steward",
         "You asked them to remove Steward. They'll get an email with a link.",
         "Withdraw the request"});
    cases.push_back({"OpenRequestNoReason",
                     make(steward(), std::nullopt,
                          request(K::disable, std::nullopt, std::nullopt, std::nullopt)),
                     false, true, true, false, "Waiting for your steward", kWaitingPause,
                     "Withdraw the request"});
    // Once the answer has been applied the card goes away and the ask row comes back, so a new
    // request can be made.
    cases.push_back({"AnsweredAndAppliedIsClosed",
                     make(steward(), std::nullopt,
                          request(K::disable, QStringLiteral("x"), QStringLiteral("approved"),
                                  QStringLiteral("applied"))),
                     false, false, true, true, "", "", ""});
    // An outcome alone closes the request; the page doesn't hold the card open for a device
    // result.
    cases.push_back(
        {"AnsweredWithoutDeviceResultIsClosed",
         make(steward(), std::nullopt,
              request(K::disable, std::nullopt, QStringLiteral("denied"), std::nullopt)),
         false, false, true, true, "", "", ""});
    // The one device result here that keeps an answered request on the page. The reason, "hidden
    // here", is left out of the detail, and the button offers to ask again instead of withdrawing.
    cases.push_back({"RejectedOnThisMachine",
                     make(steward(), std::nullopt,
                          request(K::remove, QStringLiteral("hidden here"),
                                  QStringLiteral("approved"), QStringLiteral("rejected"))),
                     false, true, true, false, "Your steward's password didn't match",
                     "They answered, but their device check failed, so nothing changed. Ask "
                     "them to try again.",
                     "Ask again"});
    // The pending card doesn't depend on a steward: the request still shows and can be withdrawn,
    // while hasSteward and the ask row stay false.
    cases.push_back({"OpenRequestWithoutSteward",
                     make(RelayState{false, {}, {}, {}}, std::nullopt,
                          request(K::disable, std::nullopt, std::nullopt, std::nullopt)),
                     false, true, false, false, "Waiting for your steward", kWaitingPause,
                     "Withdraw the request"});
    return cases;
}

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(States, SafeKeeperPage, ::testing::ValuesIn(pageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeKeeperStewardCard, FirstPartnerOnlyAndCaseSensitivePending) {
    SafeKeeperInput in = make(steward());
    SafeKeeperViewState v = safeKeeperView(in);
    EXPECT_EQ(v.stewardEmail, QStringLiteral("sam.lee@example.com"));
    // The name is the part before the @ with its first letter raised, so "sam.lee" gives "Sam.lee"
    // with its dot kept. The initials split at that dot and give "SL".
    EXPECT_EQ(v.stewardName, QStringLiteral("Sam.lee"));
    EXPECT_EQ(v.stewardInitials, QStringLiteral("SL"));
    EXPECT_FALSE(v.stewardPending);
    EXPECT_EQ(v.stewardStatus, QStringLiteral("Alerts from this computer reach them"));
    EXPECT_EQ(v.stewardStatusSymbol, QStringLiteral("checkmark"));

    // The first partner is listed as still being asked to confirm, which turns the status and its
    // symbol to waiting.
    in.relay = steward({QStringLiteral("sam.lee@example.com")});
    v = safeKeeperView(in);
    EXPECT_TRUE(v.stewardPending);
    EXPECT_EQ(v.stewardStatus, QStringLiteral("Waiting for them to confirm by email"));
    EXPECT_EQ(v.stewardStatusSymbol, QStringLiteral("hourglass"));

    in.relay =
        steward({QStringLiteral("Sam.Lee@example.com"), QStringLiteral("second@example.com")});
    EXPECT_FALSE(safeKeeperView(in).stewardPending);
}

TEST(SafeKeeperCircleRow, MembersInStoredOrder) {
    SafeKeeperInput in = make(steward());
    EXPECT_EQ(safeKeeperView(in).circleSub,
              QStringLiteral("A member can talk with you and see alerts"));
    // "z@x" is stored before "a@x" and stays there, so sorting the members would fail this check.
    in.relay = steward({}, {QStringLiteral("z@x"), QStringLiteral("a@x")});
    EXPECT_EQ(safeKeeperView(in).circleSub, QStringLiteral("In your circle: z@x, a@x"));
}

TEST(SafeKeeperRemovalRow, FollowsThePhase) {
    struct Case {
        UnlockState unlock;
        const char* sub;
        const char* state;
        const char* symbol;
    };
    // The number beside the phase is minutes and shows only while pending: 90 is split into 60 +
    // 30 and reads "1h 30m left", and 0 reads "0m left" with no hour part. The 30 under locked and
    // the 5 under matured are there to prove that they don't appear.
    const std::vector<Case> cases{{{UnlockState::Phase::locked, 30},
                                   "Needs the steward password, then a waiting period",
                                   "Locked",
                                   "lock.fill"},
                                  {{UnlockState::Phase::pending, 90},
                                   "Can be removed when the wait ends, or cancelled before",
                                   "1h 30m left",
                                   "hourglass"},
                                  {{UnlockState::Phase::pending, 0},
                                   "Can be removed when the wait ends, or cancelled before",
                                   "0m left",
                                   "hourglass"},
                                  {{UnlockState::Phase::matured, 5},
                                   "The wait is over. Steward can be removed on this computer.",
                                   "Wait finished",
                                   "checkmark"}};
    for (const Case& c : cases) {
        SafeKeeperInput in;
        in.unlock = c.unlock;
        const SafeKeeperViewState v = safeKeeperView(in);
        EXPECT_EQ(v.removalSub, QString::fromUtf8(c.sub));
        EXPECT_EQ(v.removalState, QString::fromUtf8(c.state));
        EXPECT_EQ(v.removalSymbol, QString::fromUtf8(c.symbol));
    }
}

TEST(SafeKeeperButtons, BusyHoldsOffThePagesOwnActionsOnly) {
    SafeKeeperInput in = make(steward());
    EXPECT_TRUE(safeKeeperView(in).actionsEnabled);
    in.busy = true;
    EXPECT_FALSE(safeKeeperView(in).actionsEnabled);
    // The invite card's button follows its text, never the engine.
    EXPECT_FALSE(SafeKeeperPresenter::canInvite(QStringLiteral(" \t ")));
    // No @ is asked for here, unlike the add-person panel, where "ann.x.test" leaves the button
    // off.
    EXPECT_TRUE(SafeKeeperPresenter::canInvite(QStringLiteral(" a ")));
    EXPECT_FALSE(SafeKeeperPresenter::canInvite(QStringLiteral("a@x.test\nb@x.test")));
}

// Separates two decisions: whether the button lights up for the typed text, and what would be sent
// if it were pressed. An enabled button with no value in sent means that the press is refused.
struct InviteCase {
    const char* name;
    const char* typed;
    const char* role;
    bool buttonEnabled;
    std::optional<const char*> sent;
};

class InviteTarget : public ::testing::TestWithParam<InviteCase> {};

// canInvite is the looser check and doesn't look at the role; inviteTarget has the last word. A
// change that makes the first stricter turns the button off in cases where it is now expected to
// be on.
TEST_P(InviteTarget, OneAddressOrNothing) {
    const InviteCase& c = GetParam();
    const QString typed = QString::fromUtf8(c.typed);
    EXPECT_EQ(AddPersonPanelPresenter::canInvite(typed), c.buttonEnabled);
    const auto target = AddPersonPanelPresenter::inviteTarget(typed, QString::fromUtf8(c.role));
    if (c.sent) {
        EXPECT_EQ(target, QString::fromUtf8(*c.sent));
    } else {
        EXPECT_EQ(target, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, InviteTarget,
    ::testing::Values(
        InviteCase{"MemberTrimmed", " \tann@x.test\t ", "member", true, "ann@x.test:member"},
        InviteCase{"StewardAlone", "ann@x.test", "steward", true, "ann@x.test"},
        InviteCase{"Comma", "a@x.test,b@x.test", "member", true, std::nullopt},
        InviteCase{"Colon", "a@x.test:steward", "member", true, std::nullopt},
        InviteCase{"NoAtSign", "ann.x.test", "steward", false, std::nullopt},
        InviteCase{"LineFeedInside", "ann@x.test\nbob@y.test", "steward", true, std::nullopt},
        InviteCase{"TrailingLineFeed", "ann@x.test\n", "member", true, std::nullopt},
        InviteCase{"EscapeCharacter", "ann@x\x1b[2J.test", "member", true, std::nullopt},
        InviteCase{"LineSeparator", "ann@x.test\xE2\x80\xA8", "steward", true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddPersonRoles, SubtitleFollowsTheTab) {
    // No engine is set: the role and its subtitle are the panel's own state and work without one.
    AddPersonPanelPresenter p;
    EXPECT_EQ(p.role(), QStringLiteral("member"));
    EXPECT_EQ(p.sub(), QStringLiteral("A circle member can talk with you and sees alerts. They "
                                      "don't hold your password."));
    p.setRole(QStringLiteral("steward"));
    EXPECT_EQ(p.sub(), QStringLiteral("Another steward can hold the password and decide on "
                                      "removal requests."));
    // The order is part of the check: member comes first, like the role the panel starts with.
    const QVariantList roles = AddPersonPanelPresenter::roles();
    ASSERT_EQ(roles.size(), 2);
    EXPECT_EQ(roles[0].toMap().value("label"), QStringLiteral("Circle member"));
    EXPECT_EQ(roles[1].toMap().value("systemImage"), QStringLiteral("key"));
}

// Each presenter's fixed texts read as QML reads them, through the property's
// declared type, byte for byte.
TEST(SafeKeeperPageTexts, EachPresenterReadsItsOwnTexts) {
    SafeKeeperPresenter safeKeeper;
    AskPanelPresenter ask;
    AddPersonPanelPresenter addPerson;
    // The keys are property names looked up as strings, so renaming a property compiles but fails
    // here, as it would leave a QML binding without its text.
    expectTexts(safeKeeper, {{"title", "SafeKeeper"},
                             {"resumeTitle", "Switch protection back on now"},
                             {"testAlertTitle", "Send a test alert"},
                             {"inviteTitle", "Invite your steward"},
                             {"inviteSub", "They confirm by email. After that, every protection "
                                           "alert from this computer reaches them."},
                             {"inviteEmailLabel", "Your steward's email address"},
                             {"invitePlaceholder", "steward@example.com"},
                             {"inviteButton", "Invite"},
                             {"labelPlaceholder", "Name this computer (optional)"},
                             {"addTitle", "Add someone to your circle"},
                             {"askTitle", "Ask your steward"},
                             {"askSub", "For a pause, or to remove Steward"},
                             {"controlsTitle", "What your steward controls"},
                             {"boundaryTitle", "Removing a boundary"},
                             {"boundarySub", "Needs the steward password"},
                             {"lockedLabel", "Locked"},
                             {"passwordTitle", "The steward password"},
                             {"passwordSub", "Separate from your computer's login"},
                             {"changeTitle", "Change"},
                             {"removalTitle", "Removing Steward"}});
    expectTexts(
        ask,
        {
            {"title", "Ask your steward"},
            {"sub", "They decide. Nothing changes on this computer unless they agree."},
            {"reasonPlaceholder", "Why are you asking? (optional, they'll see this)"},
            {"pauseTitle", "Ask to pause"},
            {"removeTitle", "Ask to remove"},
            {"note",
             "A pause switches itself back on when it ends. Removing Steward is permanent, so it "
             "always waits out the delay first. Protection stays on the whole time."},
        });
    // The invite title is checked apart from the page's own "inviteButton", although both read
    // "Invite": the two presenters hold their texts separately.
    expectTexts(addPerson, {{"title", "Add someone to your circle"},
                            {"emailLabel", "Their email address"},
                            {"emailPlaceholder", "name@example.com"},
                            {"inviteTitle", "Invite"}});
}

} // namespace
