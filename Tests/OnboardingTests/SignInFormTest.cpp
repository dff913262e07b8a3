// The sign-in form and its presenter against a real account store whose
// requests a test answers by hand.
#include "Onboarding/SignInForm.h"
#include "Onboarding/SignInViewPresenter.h"

#include "QmlTexts.h"
#include "ScriptedBackend.h"
#include "SignalLog.h"

#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;

namespace {

// One submit: the mode and the three typed texts go in, the request's target and whole JSON body
// come out. The body is compared as a complete object, so a field too many fails just as a missing
// one does.
struct SubmitCase {
    const char* name;
    SignInForm::Mode mode;
    QString email, password, displayName;
    QString path;         // where the request goes
    QJsonObject expected; // what it carries
};

class FormSubmit : public ::testing::TestWithParam<SubmitCase> {};

// Each case follows one request from the typed fields to a refusal. The refusal is the useful
// ending here, because it shows both that the callback runs on failure and that the form keeps its
// values.
TEST_P(FormSubmit, SendsWhatWasTyped) {
    const SubmitCase& c = GetParam();
    AccountRig rig;
    AccountStore& store = rig.make();
    SignInForm form;
    form.setMode(c.mode);
    form.setEmail(c.email);
    form.setPassword(c.password);
    form.setDisplayName(c.displayName);

    bool done = false;
    form.submit(store, [&] { done = true; });
    // An assertion that ends the test, since the lines below read and answer this one request.
    ASSERT_EQ(rig.transport.unanswered(), 1);
    const auto& call = rig.transport.next();
    EXPECT_EQ(call.target(), c.path);
    EXPECT_EQ(call.json(), c.expected);
    // Checked before the reply, because the store counts as busy only while the request is open.
    EXPECT_TRUE(store.busy());

    // next() gives the same request as above: looking at its target and body didn't answer it. The
    // callback has run by the time reply() returns, so done can be checked straight away.
    rig.transport.next().reply(400,
                               QJsonObject{{"error_description", "Invalid login credentials"}});
    EXPECT_TRUE(done);
    // The typed values stay for another try.
    EXPECT_EQ(form.email(), c.email);
    EXPECT_EQ(form.password(), c.password);
    EXPECT_EQ(form.displayName(), c.displayName);
}

// The address loses spaces and tabs at its ends but keeps a line break and its capitals, while the
// password goes out untouched, outer spaces included. A name typed before signing in isn't sent:
// the first case fills in "Ana" and expects only email and password. When creating an account, the
// name travels inside "data", and an empty name leaves that key out altogether instead of sending
// an empty string.
INSTANTIATE_TEST_SUITE_P(
    SignInForm, FormSubmit,
    ::testing::Values(
        SubmitCase{"SignInTrimsSpacesAndTabsOnly", SignInForm::Mode::signIn,
                   " \tAna@Example.org\t ", " pass word ", "Ana",
                   "/auth/v1/token?grant_type=password",
                   QJsonObject{{"email", "Ana@Example.org"}, {"password", " pass word "}}},
        SubmitCase{"SignInKeepsATrailingLineBreak", SignInForm::Mode::signIn, "ana@example.org\n",
                   "12345678", "", "/auth/v1/token?grant_type=password",
                   QJsonObject{{"email", "ana@example.org\n"}, {"password", "12345678"}}},
        SubmitCase{"CreateAccountSendsTheName", SignInForm::Mode::createAccount, " ana@example.org",
                   "12345678", "Ana Lima", "/auth/v1/signup",
                   QJsonObject{{"email", "ana@example.org"},
                               {"password", "12345678"},
                               {"data", QJsonObject{{"display_name", "Ana Lima"}}}}},
        SubmitCase{"CreateAccountWithoutAName", SignInForm::Mode::createAccount, "ana@example.org",
                   "12345678", "", "/auth/v1/signup",
                   QJsonObject{{"email", "ana@example.org"}, {"password", "12345678"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The starting mode matters to the other tests: those that don't call setMode begin by creating an
// account.
TEST(SignInForm, ANewFormCreatesAnAccount) {
    SignInForm form;
    EXPECT_EQ(form.mode(), SignInForm::Mode::createAccount);
    EXPECT_TRUE(form.email().isEmpty());
    EXPECT_TRUE(form.password().isEmpty());
    EXPECT_TRUE(form.displayName().isEmpty());
}

TEST(SignInForm, SubmittingIsRefusedWhileTheStoreIsBusy) {
    AccountRig rig;
    AccountStore& store = rig.make();
    SignInForm form;
    form.setEmail(QStringLiteral("a@b.c"));
    form.setPassword(QStringLiteral("12345678"));
    EXPECT_TRUE(form.canSubmit(store));
    // The completion callback may be left out.
    form.submit(store);
    EXPECT_FALSE(form.canSubmit(store));
    rig.transport.next().reply(200, authReply("access-9", "refresh-9"));
    // The fields are still filled in after success, so the form can be submitted again as soon as
    // the store is free.
    EXPECT_TRUE(form.canSubmit(store));
    EXPECT_TRUE(store.account());
}

// The presenter gets a form but no account store, as these texts depend on the mode alone.
TEST(SignInViewPresenter, TextsFollowTheMode) {
    SignInForm form;
    SignInViewPresenter view;
    view.setForm(&form);
    EXPECT_EQ(view.title(), QStringLiteral("Create your account"));
    EXPECT_TRUE(view.showsName());
    EXPECT_EQ(view.passwordPrompt(), QStringLiteral("At least 8 characters"));
    EXPECT_EQ(view.submitTitle(), QStringLiteral("Create account"));
    EXPECT_EQ(view.switchTitle(), QStringLiteral("Already have an account? Sign in"));

    // The spy is attached after setForm, so the count of 1 belongs to switchMode alone.
    QSignalSpy modeChanged(&view, &SignInViewPresenter::modeChanged);
    view.switchMode();
    EXPECT_EQ(modeChanged.count(), 1);
    EXPECT_EQ(view.title(), QStringLiteral("Sign in to your circle"));
    EXPECT_FALSE(view.showsName());
    EXPECT_EQ(view.passwordPrompt(), QStringLiteral("Your account password"));
    EXPECT_EQ(view.submitTitle(), QStringLiteral("Sign in"));
    EXPECT_EQ(view.switchTitle(), QStringLiteral("No account yet? Create one"));
}

// Two submits are needed to have both messages at once: the first succeeds but can't keep the
// session, which leaves a warning, and the second is refused, which leaves an error beside it.
TEST(SignInViewPresenter, SwitchingModeClearsTheErrorButNotTheWarning) {
    AccountRig rig;
    AccountStore& store = rig.make();
    rig.vault.saveStatus = 5; // the session can't be kept
    SignInForm form;
    form.setMode(SignInForm::Mode::signIn);
    form.setEmail(QStringLiteral("a@b.c"));
    form.setPassword(QStringLiteral("12345678"));
    form.setDisplayName(QStringLiteral("Ana"));
    SignInViewPresenter view;
    view.setForm(&form);
    view.setAccounts(&store);

    view.submit();
    rig.transport.next().reply(200, authReply("access-9", "refresh-9"));
    // Without this check, the later comparison of warnings could pass with both of them empty.
    ASSERT_FALSE(view.warning().isEmpty());
    view.submit();
    rig.transport.next().reply(400,
                               QJsonObject{{"error_description", "Invalid login credentials"}});
    ASSERT_FALSE(view.error().isEmpty());
    // Copied before the switch, so that the text is compared with what stood there earlier and not
    // merely found non-empty.
    const QString warning = view.warning();

    view.switchMode();
    EXPECT_TRUE(view.error().isEmpty());
    EXPECT_EQ(view.warning(), warning);
    // What was typed stays, the name included.
    EXPECT_EQ(form.mode(), SignInForm::Mode::createAccount);
    EXPECT_EQ(form.displayName(), QStringLiteral("Ana"));
    EXPECT_EQ(form.email(), QStringLiteral("a@b.c"));
}

// The form's view hears exactly what a keystroke, a choice or the account
// store's answer changed, each once, and nothing of what changes nothing.
TEST(SignInViewPresenter, EachChangeTellsTheViewItsOwnSignals) {
    AccountRig rig;
    AccountStore& store = rig.make();
    rig.vault.saveStatus = 5; // the session can't be kept
    SignInForm form;
    SignInViewPresenter view;
    view.setForm(&form);
    view.setAccounts(&store);
    // Created once the form and the store are set, so the signals of that wiring stay out of the
    // first row.
    test::SignalLog log(&view);
    // The rows run in order and each starts from the state the last one left, so moving or
    // removing one changes what the later ones should send. The address alone sends nothing
    // because canSubmit stays false without a password; the eighth character turns it true.
    // Sending turns it false while the store is busy, and the answer turns it back. The refusal
    // adds an error but leaves the earlier warning as it was, so warningChanged isn't expected
    // there.
    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> sent;
    } rows[] = {
        {"an address", [&] { form.setEmail(QStringLiteral("a@b.c")); }, {}},
        {"the same address", [&] { form.setEmail(QStringLiteral("a@b.c")); }, {}},
        {"a name", [&] { form.setDisplayName(QStringLiteral("Ana")); }, {}},
        {"a long enough password",
         [&] { form.setPassword(QStringLiteral("12345678")); },
         {"canSubmitChanged"}},
        {"signing in instead", [&] { form.setMode(SignInForm::Mode::signIn); }, {"modeChanged"}},
        {"sent", [&] { view.submit(); }, {"canSubmitChanged"}},
        {"signed in, the session not kept",
         [&] { rig.transport.next().reply(200, authReply("access-9", "refresh-9")); },
         {"canSubmitChanged", "warningChanged"}},
        {"sent again", [&] { view.submit(); }, {"canSubmitChanged"}},
        {"refused",
         [&] {
             // The request is looked up when the row runs; it doesn't exist yet while the table is
             // being built.
             rig.transport.next().reply(
                 400, QJsonObject{{"error_description", "Invalid login credentials"}});
         },
         {"canSubmitChanged", "errorChanged"}},
        {"the other form", [&] { view.switchMode(); }, {"errorChanged", "modeChanged"}},
        {"a password too short",
         [&] { form.setPassword(QStringLiteral("1234567")); },
         {"canSubmitChanged"}},
    };
    for (const auto& row : rows) {
        // Puts the row's name into a failure message, as the expectation below is the same line
        // for all rows.
        SCOPED_TRACE(row.name);
        row.change();
        // take() also empties the log, so a row is compared only with the signals of its own
        // change. An empty list means the change must stay silent.
        EXPECT_EQ(log.take(), row.sent);
    }
}

// The password is long enough and the store is idle, so the missing at sign is the sole reason for
// the refusal.
TEST(SignInViewPresenter, SubmitDoesNothingWhileItMayNot) {
    AccountRig rig;
    AccountStore& store = rig.make();
    SignInForm form;
    form.setEmail(QStringLiteral("no-at-sign"));
    form.setPassword(QStringLiteral("12345678"));
    SignInViewPresenter view;
    view.setForm(&form);
    view.setAccounts(&store);
    EXPECT_FALSE(view.canSubmit());
    // Called although canSubmit is false, to show that the presenter checks the rule itself and
    // doesn't rely on a disabled button.
    view.submit();
    // Counts all requests made, not just the open ones, so one that was sent and already answered
    // would show up too.
    EXPECT_EQ(rig.transport.calls.size(), 0u);
}

// The sign-in form's fixed texts, byte for byte, through the texts value the view reads.
TEST(SignInTexts, EveryFixedTextAsTheViewReadsIt) {
    // Neither a form nor a store is set: these texts have to be readable without them and don't
    // change with the mode.
    SignInViewPresenter view;
    // The left-hand strings are the property names the view looks up, so renaming a text means
    // changing it here as well.
    expectTexts(view, {{"nameLabel", "Your name"},
                       {"namePrompt", "How your circle sees you"},
                       {"emailLabel", "Email"},
                       {"emailPrompt", "you@example.com"},
                       {"passwordLabel", "Password"},
                       {"note", "Signing in doesn't change your protection. Blocking keeps working "
                                "whether you're signed in or not."}});
}

} // namespace
