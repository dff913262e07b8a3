// The wizard's moves, the account step and the texts chosen by mode, on the
// real engine and account store with runners and requests answered by hand.
#include "Onboarding/OnboardingViewPresenter.h"

#include "Protection/RecordingRunners.h"
#include "QmlTexts.h"
#include "ScriptedBackend.h"
#include "SignalLog.h"
#include "TestRoot.h"

#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;
using Step = OnboardingViewPresenter::Step;

namespace {

// A wizard over an engine in a sandbox root and an account store, both idle.
class Wizard : public ::testing::Test {
protected:
    // The engine reads the sandbox before the wizard gets it. There is no account store yet, so
    // tests that need one call withAccounts first.
    Wizard() {
        engine.refresh();
        wizard.setEngine(&engine);
    }

    void withAccounts(bool signedIn) {
        signedIn ? rig.makeSignedIn() : rig.make();
        wizard.setAccounts(rig.store.get());
    }

    // Runs one move of the little language the tables below are written in:
    // "name" calls a move, "field=value" types into a field.
    void act(const std::string& move) {
        // Splits at the first equals sign, so a value may itself contain one. An unknown field or
        // move fails the test but leaves only this function, and the caller's loop goes on with
        // the next move.
        const auto eq = move.find('=');
        if (eq != std::string::npos) {
            const std::string field = move.substr(0, eq);
            const QString value = QString::fromStdString(move.substr(eq + 1));
            if (field == "password") {
                wizard.setPassword(value);
            } else if (field == "confirm") {
                wizard.setConfirm(value);
            } else if (field == "email") {
                wizard.setPartnerEmail(value);
            } else if (field == "select") {
                wizard.select(value);
            } else if (field == "detail") {
                wizard.toggleDetail(value);
            } else {
                FAIL() << "no field " << field;
            }
            return;
        }
        const QMetaObject* meta = wizard.metaObject();
        // The lookup wants the full signature, such as "getStarted()". A move must therefore take
        // no arguments and be known to the meta-object, as a slot or an invokable method. A plain
        // method gives -1.
        const int index = meta->indexOfMethod((move + "()").c_str());
        ASSERT_GE(index, 0) << "no move " << move;
        // The wizard lives on this thread, so the call is direct and the move is finished when
        // this returns.
        meta->method(index).invoke(&wizard);
    }

    TestRoot root;
    VirtualScheduler clock;
    RecordingProgramRunner programs;
    RecordingAdminRunner admin;
    Engine engine{root.paths(), clock, programs, admin};
    AccountRig rig;
    // Declared last and so destroyed first, while the engine and the store it points to are still
    // alive.
    OnboardingViewPresenter wizard;
};

// Pins the starting values other tests build on: a wait of 48 hours, adult as the one category,
// and a form that creates an account and does not sign in.
TEST_F(Wizard, AFreshWizard) {
    EXPECT_EQ(wizard.step(), Step::Welcome);
    EXPECT_EQ(wizard.stepName(), QStringLiteral("welcome"));
    EXPECT_FALSE(wizard.selectedMode());
    EXPECT_FALSE(wizard.expandedMode());
    EXPECT_TRUE(wizard.password().isEmpty());
    EXPECT_TRUE(wizard.confirm().isEmpty());
    EXPECT_TRUE(wizard.partnerEmail().isEmpty());
    EXPECT_EQ(wizard.coolingOffHours(), 48);
    EXPECT_EQ(wizard.categories(), QSet<BlockCategory>{BlockCategory::adult});
    EXPECT_EQ(wizard.signInForm()->mode(), SignInForm::Mode::createAccount);
}

struct MoveRow {
    const char* name;
    std::vector<std::string> moves;
    Step expected;
};

// Joins the fixture with the table parameter, so that each row starts from a new wizard.
class Moves : public Wizard, public ::testing::WithParamInterface<MoveRow> {};

TEST_P(Moves, EndOn) {
    withAccounts(false);
    for (const std::string& move : GetParam().moves) {
        act(move);
    }
    // Compares the names and not the enum values, so a failure prints a readable step.
    EXPECT_EQ(OnboardingViewPresenter::name(wizard.step()),
              OnboardingViewPresenter::name(GetParam().expected));
}

// Ends on the mode step, with no mode chosen yet.
const std::vector<std::string> kToMode = {"getStarted", "termsAgreed"};
// Goes on from there in partner mode, with two equal passwords, and ends on the email step.
const std::vector<std::string> kToPartnerEmail = {"getStarted", "termsAgreed", "select=partner",
                                                  "modeNext",   "password=pw", "confirm=pw",
                                                  "partnerNext"};

// Takes the left side by value and adds to that copy, so the shared prefixes above stay as they
// are for the next row.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows that expect the step they were already on show a move being refused. "sam@example" has no
// dot and "@example.org" has nothing before the at sign, so both stay on the email step, while
// blanks around a whole address do no harm. In the last row, getStarted leads to the terms, and
// the two moves that belong to other steps are ignored there.
INSTANTIATE_TEST_SUITE_P(
    Onboarding, Moves,
    ::testing::Values(
        MoveRow{"GetStarted", {"getStarted"}, Step::Terms},
        MoveRow{"TermsBack", {"getStarted", "termsBack"}, Step::Welcome},
        MoveRow{"ModeBack", kToMode + std::vector<std::string>{"modeBack"}, Step::Terms},
        MoveRow{"NextWithoutAModeDoesNothing", kToMode + std::vector<std::string>{"modeNext"},
                Step::ChooseMode},
        MoveRow{"DetailsAloneChooseNothing",
                kToMode + std::vector<std::string>{"detail=partner", "modeNext"}, Step::ChooseMode},
        MoveRow{"PartnerModeGoesToThePassword",
                kToMode + std::vector<std::string>{"select=partner", "modeNext"}, Step::Partner},
        MoveRow{"CircleModeGoesToTheAccount",
                kToMode + std::vector<std::string>{"select=keeper", "modeNext"}, Step::Account},
        MoveRow{"TheLastChoiceCounts",
                kToMode + std::vector<std::string>{"select=keeper", "select=partner", "modeNext"},
                Step::Partner},
        MoveRow{"EmptyPasswordsStay",
                kToMode + std::vector<std::string>{"select=partner", "modeNext", "partnerNext"},
                Step::Partner},
        MoveRow{"DifferentPasswordsStay",
                kToMode + std::vector<std::string>{"select=partner", "modeNext", "password=abc",
                                                   "confirm=abd", "partnerNext"},
                Step::Partner},
        MoveRow{"LetterCaseDiffers",
                kToMode + std::vector<std::string>{"select=partner", "modeNext", "password=abc",
                                                   "confirm=ABC", "partnerNext"},
                Step::Partner},
        MoveRow{"CanonicallyEqualPasswordsGoOn",
                kToMode + std::vector<std::string>{"select=partner", "modeNext",
                                                   "password=caf\xC3\xA9", "confirm=cafe\xCC\x81",
                                                   "partnerNext"},
                Step::PartnerEmail},
        MoveRow{"PartnerBack",
                kToMode + std::vector<std::string>{"select=partner", "modeNext", "partnerBack"},
                Step::ChooseMode},
        MoveRow{"AccountBack",
                kToMode + std::vector<std::string>{"select=keeper", "modeNext", "accountBack"},
                Step::ChooseMode},
        MoveRow{"AnEmptyFormCannotBeSent",
                kToMode + std::vector<std::string>{"select=keeper", "modeNext", "accountPrimary"},
                Step::Account},
        MoveRow{"EmailBackInPartnerMode", kToPartnerEmail + std::vector<std::string>{"emailBack"},
                Step::Partner},
        MoveRow{"EmailWithoutDotStays",
                kToPartnerEmail + std::vector<std::string>{"email=sam@example", "emailContinue"},
                Step::PartnerEmail},
        MoveRow{"EmailStartingWithAtStays",
                kToPartnerEmail + std::vector<std::string>{"email=@example.org", "emailContinue"},
                Step::PartnerEmail},
        MoveRow{"EmailWithSpacesGoesOn",
                kToPartnerEmail +
                    std::vector<std::string>{"email=  sam@example.org\t", "emailContinue"},
                Step::Settings},
        MoveRow{"SettingsBack",
                kToPartnerEmail + std::vector<std::string>{"email=sam@example.org", "emailContinue",
                                                           "settingsBack"},
                Step::PartnerEmail},
        MoveRow{"AMoveOfAnotherStepDoesNothing",
                {"getStarted", "partnerNext", "emailContinue"},
                Step::Terms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Wizard, ValuesSurviveGoingBackAndChangingMode) {
    withAccounts(false);
    for (const std::string& move : kToPartnerEmail) {
        act(move);
    }
    // The wait is set while the wizard stands on the email step, so the setters do not depend on
    // which step is showing.
    wizard.setCoolingOffHours(3);
    wizard.setPartnerEmail(QStringLiteral("sam@example.org"));
    wizard.emailContinue();
    wizard.toggleCategory(BlockCategory::social);
    // Walks back through settings, email and password to the mode step, then takes the other
    // branch. Neither a step back nor the new mode may clear what was typed, not even a password
    // the keeper branch does not ask for.
    wizard.settingsBack();
    wizard.emailBack();
    wizard.partnerBack();
    wizard.select(StewardMode::honorKeeper);
    wizard.modeNext();
    EXPECT_EQ(wizard.step(), Step::Account);
    EXPECT_EQ(wizard.partnerEmail(), QStringLiteral("sam@example.org"));
    EXPECT_EQ(wizard.coolingOffHours(), 3);
    EXPECT_EQ(wizard.categories(),
              (QSet<BlockCategory>{BlockCategory::adult, BlockCategory::social}));
    EXPECT_EQ(wizard.password(), QStringLiteral("pw"));
}

TEST_F(Wizard, ModeCardsSelectionAndDetails) {
    // Fetches the row anew on each call, so the checks see the model as it is after the latest
    // choice.
    auto card = [&](int i) { return wizard.modeCards()->record<ModeCardRow>(i); };
    EXPECT_FALSE(card(0).selected);
    EXPECT_EQ(card(0).detailName, QStringLiteral("Show details for One steward"));

    wizard.select(StewardMode::partner);
    EXPECT_TRUE(card(0).selected);
    EXPECT_TRUE(card(0).expanded);
    EXPECT_EQ(card(0).detailName, QStringLiteral("Hide details for One steward"));

    // Choosing the other card moves both the choice and the open list.
    wizard.select(StewardMode::honorKeeper);
    EXPECT_FALSE(card(0).selected);
    EXPECT_FALSE(card(0).expanded);
    EXPECT_TRUE(card(1).selected);
    EXPECT_TRUE(card(1).expanded);

    // The details of a card not chosen open without choosing it.
    wizard.toggleDetail(StewardMode::partner);
    EXPECT_TRUE(card(0).expanded);
    EXPECT_FALSE(card(0).selected);
    EXPECT_FALSE(card(1).expanded);
    EXPECT_EQ(wizard.selectedMode(), StewardMode::honorKeeper);

    // And close again, the choice unchanged.
    wizard.toggleDetail(StewardMode::partner);
    EXPECT_FALSE(wizard.expandedMode());
    EXPECT_EQ(wizard.selectedMode(), StewardMode::honorKeeper);
    EXPECT_EQ(card(1).title, QStringLiteral("Support Circle"));
    EXPECT_EQ(card(1).features.value(2), QStringLiteral("Mobile notifications (coming soon)"));
}

// A choice changes the rows in place: the views keep their cards and rows.
TEST_F(Wizard, ChoicesUpdateRowsInPlace) {
    // Each row pairs a choice with the model it should change. The rows share one wizard and run
    // in order: the second opens the partner card's details after the first has chosen the other
    // card.
    struct Row {
        const char* name;
        RecordListModel* model;
        std::function<void()> choose;
    };
    for (const Row& row : std::vector<Row>{
             {"select", wizard.modeCards(), [&] { wizard.select(StewardMode::honorKeeper); }},
             {"details", wizard.modeCards(), [&] { wizard.toggleDetail(StewardMode::partner); }},
             {"category", wizard.categoryRows(),
              [&] { wizard.toggleCategory(BlockCategory::gambling); }},
         }) {
        SCOPED_TRACE(row.name);
        const int count = row.model->count();
        // The spies are made anew for each row, just before its choice, so changes from earlier
        // rows are not counted.
        QSignalSpy changed(row.model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(row.model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(row.model, &QAbstractItemModel::rowsRemoved);
        row.choose();
        // At least one, because a choice can touch two rows, as when one card is deselected and
        // the other selected. A reset or a removal would make the views rebuild their cards, so
        // those must stay at zero.
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(removed.count(), 0);
        EXPECT_EQ(row.model->count(), count);
    }
}

TEST_F(Wizard, CategoriesAdultStaysOn) {
    // Switching adult off is ignored without an error. A category such as gambling goes on and off
    // again, which shows that the refusal is for adult alone.
    wizard.toggleCategory(BlockCategory::adult);
    EXPECT_EQ(wizard.categories(), QSet<BlockCategory>{BlockCategory::adult});
    wizard.toggleCategory(QStringLiteral("gambling"));
    EXPECT_TRUE(wizard.categories().contains(BlockCategory::gambling));
    wizard.toggleCategory(QStringLiteral("gambling"));
    EXPECT_EQ(wizard.categories(), QSet<BlockCategory>{BlockCategory::adult});
    const auto adult = wizard.categoryRows()->record<BlockCategoryRow>(0);
    EXPECT_TRUE(adult.on);
    EXPECT_TRUE(adult.alwaysOn);
    EXPECT_EQ(adult.note, QStringLiteral("Always on"));
    EXPECT_EQ(wizard.categoryRows()->record<BlockCategoryRow>(3).title,
              QStringLiteral("Fake news"));
}

TEST_F(Wizard, WaitingPeriodStaysWithinAWeek) {
    // The range runs from 1 to 168 hours, which is seven days of 24. Values outside it are moved
    // to the nearest end and not refused: 0 and -5 become 1, and 169 becomes 168.
    struct Row {
        int set;
        int kept;
    };
    for (const Row& row : std::vector<Row>{{1, 1}, {0, 1}, {-5, 1}, {168, 168}, {169, 168}}) {
        wizard.setCoolingOffHours(row.set);
        EXPECT_EQ(wizard.coolingOffHours(), row.kept) << row.set;
    }
    // One hour is the case where the sentence needs the singular.
    wizard.setCoolingOffHours(1);
    EXPECT_TRUE(wizard.waitingSentence().startsWith(QStringLiteral("1 hour between")));
}

TEST_F(Wizard, TextsChosenByMode) {
    struct Row {
        StewardMode mode;
        const char* emailTitle;
        const char* settingsSubtitleEnd;
        const char* install;
    };
    for (const Row& row : std::vector<Row>{
             {StewardMode::honorKeeper, "Who is your steward?", "needs your steward.",
              "Start protecting"},
             {StewardMode::partner, "Where do updates go?",
              "needs your steward and a waiting period.", "Install"},
         }) {
        // One wizard goes through both modes, so the second row also shows that the texts follow a
        // change of mode and are not fixed by the first choice.
        wizard.select(row.mode);
        EXPECT_EQ(wizard.remoteSteward(), row.mode == StewardMode::honorKeeper);
        EXPECT_EQ(wizard.emailTitle(), QString::fromUtf8(row.emailTitle));
        EXPECT_TRUE(wizard.settingsSubtitle().endsWith(QString::fromUtf8(row.settingsSubtitleEnd)));
        EXPECT_EQ(wizard.installTitle(), QString::fromUtf8(row.install));
    }
    EXPECT_TRUE(wizard.emailSubtitle().startsWith(QStringLiteral("Your steward's email.")));
}

// ---- what the screens are told ---------------------------------------------

// Each move, keystroke, choice or store change tells the screens exactly what
// it changed, each signal once; a refresh with nothing new tells them nothing.
TEST_F(Wizard, EachChangeTellsTheScreensItsOwnSignals) {
    withAccounts(false);
    // Created after the accounts are set, so the signals of that set-up are not recorded.
    test::SignalLog log(&wizard);
    SignInForm& form = *wizard.signInForm();
    const auto move = [this](const char* m) { return [this, m] { act(m); }; };
    // The rows run in order on one wizard, and each starts from what the earlier ones left. A wait
    // of 500 is cut to 168 and so still changes the 24 before it, while 600 is cut to the same 168
    // and sends nothing. The email alone leaves the account button as it was, and the eighth
    // character of the password enables it. The signal names are listed alphabetically within each
    // row.
    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> sent;
    } rows[] = {
        {"a refresh with nothing new", [this] { engine.refresh(); }, {}},
        {"a move", move("getStarted"), {"stepChanged"}},
        {"a password", move("password=pw"), {"passwordChanged"}},
        {"a confirmation that differs",
         move("confirm=pX"),
         {"confirmChanged", "showsMismatchChanged"}},
        {"the confirmation mended",
         move("confirm=pw"),
         {"confirmChanged", "partnerPasswordReadyChanged", "showsMismatchChanged"}},
        {"the same password", move("password=pw"), {}},
        {"half an address", move("email=sam@"), {"partnerEmailChanged"}},
        {"a whole address",
         move("email=sam@x.org"),
         {"emailLooksRealChanged", "partnerEmailChanged"}},
        {"a shorter wait",
         [this] { wizard.setCoolingOffHours(24); },
         {"coolingOffHoursChanged", "waitingSentenceChanged"}},
        {"a wait past the longest",
         [this] { wizard.setCoolingOffHours(500); },
         {"coolingOffHoursChanged", "waitingSentenceChanged"}},
        {"a longer wait still", [this] { wizard.setCoolingOffHours(600); }, {}},
        {"a mode", move("select=partner"), {"selectedModeChanged"}},
        {"the other mode", move("select=keeper"), {"selectedModeChanged"}},
        {"details shown", move("detail=partner"), {}},
        {"a category", [this] { wizard.toggleCategory(QStringLiteral("gambling")); }, {}},
        {"signing in instead",
         [&form] { form.setMode(SignInForm::Mode::signIn); },
         {"accountPrimaryChanged"}},
        {"an address typed", [&form] { form.setEmail(QStringLiteral("jane@example.org")); }, {}},
        {"a password typed",
         [&form] { form.setPassword(QStringLiteral("12345678")); },
         {"accountPrimaryChanged"}},
        {"the service's error",
         [this] { engine.reportError(QStringLiteral("Couldn't install")); },
         {"installErrorChanged"}},
        {"the error again", [this] { engine.reportError(QStringLiteral("Couldn't install")); }, {}},
        {"the engine at work",
         [this] { engine.awaitInboxPickup(Engine::Done()); },
         {"busyChanged"}},
        {"another refresh with nothing new", [this] { engine.refresh(); }, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        // Each row expects its own signals alone, so take must also empty the log for the next
        // row.
        EXPECT_EQ(log.take(), row.sent);
    }
}

// ---- the account step --------------------------------------------------------

class AccountStep : public Wizard {
protected:
    // Brings the wizard to the account step by way of the keeper mode, since partner mode goes to
    // the password step instead. The assertion ends only this function, so a test carries on after
    // it fails.
    void reach(bool signedIn) {
        withAccounts(signedIn);
        for (const std::string& move : kToMode) {
            act(move);
        }
        wizard.select(StewardMode::honorKeeper);
        wizard.modeNext();
        ASSERT_EQ(wizard.step(), Step::Account);
    }
};

TEST_F(AccountStep, ACheckedSessionContinuesWithoutTheForm) {
    reach(true);
    // Has the store check its session first. With that done, the button can go straight on with an
    // empty form.
    rig.store->confirmSignedIn(nullptr, [](bool) {});
    ASSERT_TRUE(rig.store->sessionChecked());
    EXPECT_EQ(wizard.accountPrimaryTitle(), QStringLiteral("Continue"));
    EXPECT_TRUE(wizard.accountPrimaryEnabled());
    wizard.accountPrimary();
    EXPECT_EQ(wizard.step(), Step::PartnerEmail);
    // Neither the check nor the move sent a request, so a session known to be good costs no wait.
    EXPECT_TRUE(rig.transport.calls.empty());
}

TEST_F(AccountStep, CreatingAnAccountMovesOnOnceSignedIn) {
    reach(false);
    SignInForm& form = *wizard.signInForm();
    EXPECT_EQ(wizard.accountPrimaryTitle(), QStringLiteral("Create account & continue"));
    form.setMode(SignInForm::Mode::signIn);
    EXPECT_EQ(wizard.accountPrimaryTitle(), QStringLiteral("Sign in & continue"));
    form.setMode(SignInForm::Mode::createAccount);
    form.setEmail(QStringLiteral("jane@example.org"));
    // Seven characters are one too few and eight are enough, so these two values mark the limit
    // for a new account's password.
    form.setPassword(QStringLiteral("1234567"));
    EXPECT_FALSE(wizard.accountPrimaryEnabled());
    form.setPassword(QStringLiteral("12345678"));
    EXPECT_TRUE(wizard.accountPrimaryEnabled());

    // Set up after the form is filled in, so it counts only what the press sends. The title and
    // the enabled state change together, and one signal has to cover both.
    QSignalSpy primaryChanged(&wizard, &OnboardingViewPresenter::accountPrimaryChanged);
    wizard.accountPrimary();
    EXPECT_EQ(wizard.accountPrimaryTitle(), QStringLiteral("Working\u2026"));
    EXPECT_FALSE(wizard.accountPrimaryEnabled());
    EXPECT_EQ(primaryChanged.count(), 1);
    ASSERT_EQ(rig.transport.unanswered(), 1);
    EXPECT_EQ(rig.transport.next().path(), QStringLiteral("/auth/v1/signup"));
    // The wizard stays on the account step until this reply. It is the successful answer that
    // moves it on, not the press.
    rig.transport.next().reply(200, authReply("access-2", "refresh-2"));
    EXPECT_EQ(wizard.step(), Step::PartnerEmail);
}

TEST_F(AccountStep, ARefusalStaysWithTheError) {
    reach(false);
    SignInForm& form = *wizard.signInForm();
    form.setMode(SignInForm::Mode::signIn);
    form.setEmail(QStringLiteral("jane@example.org"));
    form.setPassword(QStringLiteral("wrong password"));
    wizard.accountPrimary();
    // The server turns the sign-in down. The wizard must stay where it is, keep the error in the
    // store and leave the typed password in place, so that it can be corrected and not typed
    // again.
    rig.transport.next().reply(400,
                               QJsonObject{{"error_description", "Invalid login credentials"}});
    EXPECT_EQ(wizard.step(), Step::Account);
    EXPECT_TRUE(rig.store->lastError());
    EXPECT_EQ(form.password(), QStringLiteral("wrong password"));
}

TEST_F(AccountStep, AStaleSessionFallsThroughToTheForm) {
    // A restored session whose token has run out and cannot be refreshed.
    rig.vault.item = makeSession(rig.clock.now().addSecs(-60)).toVaultForm();
    rig.make();
    wizard.setAccounts(rig.store.get());
    for (const std::string& move : kToMode) {
        act(move);
    }
    wizard.select(StewardMode::honorKeeper);
    wizard.modeNext();
    SignInForm& form = *wizard.signInForm();
    form.setMode(SignInForm::Mode::signIn);
    form.setEmail(QStringLiteral("jane@example.org"));
    form.setPassword(QStringLiteral("12345678"));
    wizard.accountPrimary();
    // One press leads to two requests. The first tries to renew the old session. When that is
    // refused, the form's email and password are sent without a second press, and the good reply
    // to that one moves the wizard on.
    ASSERT_EQ(rig.transport.unanswered(), 1);
    EXPECT_EQ(rig.transport.next().target(),
              QStringLiteral("/auth/v1/token?grant_type=refresh_token"));
    rig.transport.next().reply(400, QJsonObject{{"error_description", "Invalid Refresh Token"}});
    ASSERT_EQ(rig.transport.unanswered(), 1);
    EXPECT_EQ(rig.transport.next().target(), QStringLiteral("/auth/v1/token?grant_type=password"));
    rig.transport.next().reply(200, authReply("access-3", "refresh-3"));
    EXPECT_EQ(wizard.step(), Step::PartnerEmail);
}

// The wizard's fixed texts, byte for byte, through the texts value the view reads.
TEST(OnboardingTexts, EveryFixedTextAsTheViewReadsIt) {
    // No engine, store or settings are set, so these texts must be readable from a bare wizard and
    // cannot depend on the mode or the step.
    OnboardingViewPresenter wizard;
    expectTexts(
        wizard,
        {
            {"welcomeText", "Set a boundary and keep it. Steward blocks websites and apps across "
                            "every browser at once, behind a password your steward holds and a "
                            "waiting period you agree to up front."},
            {"getStartedTitle", "Get started"},
            {"adminNote", "You'll be asked for your administrator password during install."},
            {"modeTitle", "Choose how you stay accountable"},
            {"modeSubtitle",
             "Both options block the same websites and apps, behind a password your "
             "steward holds and a waiting period you set. The difference is who is "
             "alongside you."},
            {"partnerTitle", "Accountability partner"},
            {"partnerSubtitle",
             "Hand the keyboard to your partner. They set a password you won't know "
             "\u2014 it's required (with a cooling-off delay) to loosen or remove "
             "Steward."},
            {"passwordLabel", "Partner password"},
            {"passwordPrompt", "Set a password"},
            {"confirmLabel", "Confirm password"},
            {"confirmPrompt", "Re-enter password"},
            {"mismatchText", "Passwords don't match"},
            {"waitingTitle", "Waiting period"},
            {"waitingAccessibleName", "Waiting period in hours"},
            {"emailLabel", "Steward's email"},
            {"emailPrompt", "sam@example.com"},
            {"stewardNote", "Blocking starts as soon as you finish setup, and cannot be turned off "
                            "until your steward sets the password. If they never do, it stays on."},
            {"settingsTitle", "What should Steward block?"},
            {"backTitle", "Back"},
            {"nextTitle", "Next"},
            {"continueTitle", "Continue"},
            {"overlayTitle", "Setting up Steward"},
            {"overlayText",
             "Enter your administrator password when prompted. Steward also trusts its own "
             "certificate, so the block page loads on secure sites."},
        });
}

} // namespace
