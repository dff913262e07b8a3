#include "ScriptedBackend.h"

#include "StewardKit/Platform.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;

namespace {

// A fixed whole second, so that expiry times can be compared exactly and not against the running
// clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// ---- Session records ----------------------------------------------------

TEST(StoredSession, BuildsFromAuthReplies) {
    // The lifetime is the expected number of seconds from kNow to the expiry. For replies that
    // must be refused, the fields after `ok` are not looked at.
    struct Case {
        const char* name;
        QJsonObject reply;
        bool ok;
        QString id, email;
        std::optional<QString> displayName;
        qint64 lifetime;
    };
    // A session needs both tokens and a textual id. The id comes from the "user" object, or from
    // the reply itself when "user" is missing or no object. Optional fields of the wrong type
    // count as missing: the email 5 becomes empty, and the text "60" as expiry gives the default
    // of 3600 seconds, not 60.
    const std::vector<Case> cases = {
        {"full", authReply("a", "r", "u1", 120), true, "u1", "jane@example.org", "Jane Doe", 120},
        {"top-level user, no expiry",
         QJsonObject{{"access_token", "a"}, {"refresh_token", "r"}, {"id", "u2"}}, true, "u2", "",
         std::nullopt, 3600},
        {"expiry not a number",
         QJsonObject{{"access_token", "a"},
                     {"refresh_token", "r"},
                     {"expires_in", "60"},
                     {"user", QJsonObject{{"id", "u3"}, {"email", 5}}}},
         true, "u3", "", std::nullopt, 3600},
        {"display name not text",
         QJsonObject{{"access_token", "a"},
                     {"refresh_token", "r"},
                     {"user", QJsonObject{{"id", "u4"},
                                          {"user_metadata", QJsonObject{{"display_name", 7}}}}}},
         true, "u4", "", std::nullopt, 3600},
        {"no refresh token", QJsonObject{{"access_token", "a"}, {"id", "u"}}, false, {}, {}, {}, 0},
        {"id not text",
         QJsonObject{{"access_token", "a"}, {"refresh_token", "r"}, {"id", 12}},
         false,
         {},
         {},
         {},
         0},
        {"user not an object falls back to the reply",
         QJsonObject{{"access_token", "a"}, {"refresh_token", "r"}, {"user", "x"}, {"id", "u5"}},
         true, "u5", "", std::nullopt, 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expiry is counted from the time passed in: 120 seconds in the reply end at kNow plus
        // 120.
        const auto s = StoredSession::fromAuthReply(c.reply, kNow);
        ASSERT_EQ(s.has_value(), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(s->account.userID, c.id);
        EXPECT_EQ(s->account.email, c.email);
        EXPECT_EQ(s->account.displayName, c.displayName);
        EXPECT_EQ(kNow.secsTo(s->expiresAt), c.lifetime);
    }
}

TEST(StoredSession, VaultFormRoundTripsAndRejectsMissingKeys) {
    // The extra 1500 ms put the expiry on a half second, so a form that kept whole seconds only
    // would fail the round trip.
    StoredSession s = makeSession(kNow.addMSecs(1500));
    EXPECT_EQ(StoredSession::fromVaultForm(s.toVaultForm()), s);
    // Seconds since 2001-01-01 UTC.
    const QJsonObject form = QJsonDocument::fromJson(s.toVaultForm()).object();
    // 1,800,000,001.5 seconds since 1970 less the 978,307,200 seconds between 1970 and 2001 gives
    // 821,692,801.5.
    EXPECT_DOUBLE_EQ(form["expiresAt"].toDouble(), 1'800'000'001.5 - 978'307'200.0);

    // A missing name is stored by leaving its key out, and reads back as no name rather than as an
    // empty one.
    s.account.displayName.reset();
    const QJsonObject noName = QJsonDocument::fromJson(s.toVaultForm()).object();
    EXPECT_FALSE(noName["account"].toObject().contains("displayName"));
    EXPECT_EQ(StoredSession::fromVaultForm(s.toVaultForm())->account.displayName, std::nullopt);

    // The expiry is required: without it the whole item is refused, and no default is put in its
    // place as happens for a server reply.
    QJsonObject noExpiry = form;
    noExpiry.remove("expiresAt");
    EXPECT_FALSE(StoredSession::fromVaultForm(QJsonDocument(noExpiry).toJson()));
    EXPECT_FALSE(StoredSession::fromVaultForm("not json"));
    // Unknown keys are ignored, so an item that carries more than this code knows still loads.
    QJsonObject extra = form;
    extra.insert("other", 1);
    EXPECT_TRUE(StoredSession::fromVaultForm(QJsonDocument(extra).toJson()));
}

// A known "error_code" decides first. An unknown code, such as "other", falls through to the words
// of the message, and only then does the status decide: 400 and 401 mean bad credentials, while
// 403, 404, 418 and 429 here become server errors.
TEST(AccountError, ClassifiesRefusals) {
    using K = AccountError::Kind;
    struct Case {
        int status;
        QJsonObject body;
        K kind;
        QString text;
    };
    // Weak passwords and server errors show the reply's own text; the other kinds have fixed
    // sentences. A message that is not text is passed over: with "msg" 1 and "error" "teapot" the
    // text is "teapot", and with nothing but "error" 5 it is the general sentence with the status.
    const std::vector<Case> cases = {
        {400,
         {{"error_code", "invalid_credentials"}, {"msg", "x"}},
         K::badCredentials,
         "That email and password don't match an account."},
        {400,
         {{"error_code", "email_not_confirmed"}},
         K::emailNotConfirmed,
         "Check your email and confirm your address first."},
        {422,
         {{"error_code", "user_already_exists"}},
         K::alreadyRegistered,
         "An account already exists for that email. Try signing in."},
        {422,
         {{"error_code", "email_exists"}},
         K::alreadyRegistered,
         "An account already exists for that email. Try signing in."},
        {422,
         {{"error_code", "weak_password"}, {"msg", "Password should be 8+ characters"}},
         K::weakPassword,
         "Password should be 8+ characters"},
        {422,
         {{"error_code", "other"}, {"message", "User already registered"}},
         K::alreadyRegistered,
         "An account already exists for that email. Try signing in."},
        {400,
         {{"error_description", "Please confirm first"}},
         K::emailNotConfirmed,
         "Check your email and confirm your address first."},
        {422,
         {{"msg", "Password must be at LEAST 8"}},
         K::weakPassword,
         "Password must be at LEAST 8"},
        {400,
         {{"msg", "nope"}},
         K::badCredentials,
         "That email and password don't match an account."},
        {401, {}, K::badCredentials, "That email and password don't match an account."},
        {403, {{"message", "Forbidden thing"}}, K::server, "Forbidden thing"},
        {429, {{"msg", "Too many requests"}}, K::server, "Too many requests"},
        {404, {{"error", 5}}, K::server, "Something went wrong (404)."},
        {418, {{"msg", 1}, {"error", "teapot"}}, K::server, "teapot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const AccountError e = AccountError::fromReply(c.status, c.body);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.description(), c.text);
    }
}

// Two results come from one account. The shown name is the trimmed display name or, when that is
// blank, one made from the email; the "deviceOwnerFirstName" setting holds the display name
// untrimmed.
TEST(Account, FeedNameAndOwnerNameRule) {
    struct Case {
        std::optional<QString> displayName;
        QString email;
        std::optional<QString> feed;
    };
    // Trimming takes spaces and tabs but leaves a newline, so "\nLine" stays whole. From an email
    // the part before the at sign is used with its first letter raised and the rest lowered;
    // "@x.org" has nothing there and gives "X.org". With neither a name nor an email there is no
    // shown name.
    const std::vector<Case> cases = {
        {QStringLiteral("  Ana Maria "), "ana@x.org", QStringLiteral("Ana Maria")},
        {std::nullopt, "bob@x.org", QStringLiteral("Bob")},
        {std::nullopt, "MARK@x.org", QStringLiteral("Mark")},
        {QStringLiteral(" \t"), "@x.org", QStringLiteral("X.org")},
        {std::nullopt, "john.smith@x.org", QStringLiteral("John.smith")},
        {QStringLiteral("   "), "", std::nullopt},
        {QStringLiteral("\nLine"), "", QStringLiteral("\nLine")},
    };
    for (const auto& c : cases) {
        AccountRig rig;
        StoredSession s = makeSession(rig.clock.now().addSecs(3600));
        s.account.displayName = c.displayName;
        s.account.email = c.email;
        rig.vault.item = s.toVaultForm();
        // A value left from before makes the removal visible: without a display name the setting
        // must be gone, not merely unchanged.
        rig.settings->setValue("deviceOwnerFirstName", "stale");
        AccountStore& store = rig.make();
        EXPECT_EQ(store.shownName(), c.feed);
        // A blank name such as " \t" still counts as present here, so the setting holds those
        // blanks while the shown name comes from the email.
        if (c.displayName) {
            EXPECT_EQ(rig.settings->value("deviceOwnerFirstName").toString(), *c.displayName);
        } else {
            EXPECT_FALSE(rig.settings->contains("deviceOwnerFirstName"));
        }
    }
}

// ---- Start-up ------------------------------------------------------------

TEST(AccountStartup, EmptyVaultIsCheckedAtOnceWithoutRequests) {
    // With no stored session there is nothing to refresh, so the check is over as soon as the
    // store exists. A name left by an earlier session is removed at the same time.
    AccountRig rig;
    rig.settings->setValue("deviceOwnerFirstName", "Old");
    AccountStore& store = rig.make();
    EXPECT_FALSE(store.account());
    EXPECT_TRUE(store.sessionChecked());
    EXPECT_FALSE(rig.settings->contains("deviceOwnerFirstName"));
    EXPECT_TRUE(rig.transport.calls.empty());
}

TEST(AccountStartup, UndecodableItemStartsSignedOutAndStays) {
    AccountRig rig;
    // The token is a number, so the item cannot become a session. The store starts signed out but
    // must not delete the item.
    rig.vault.item = QByteArray("{\"accessToken\":1}");
    AccountStore& store = rig.make();
    EXPECT_FALSE(store.account());
    EXPECT_TRUE(store.sessionChecked());
    EXPECT_TRUE(rig.vault.item.has_value());
}

TEST(AccountStartup, FreshStoredSessionNeedsNoRequest) {
    AccountRig rig;
    // A session far enough from its expiry is taken as it is: the check counts as done and the
    // owner's name is written without asking the backend.
    AccountStore& store = rig.makeSignedIn();
    EXPECT_TRUE(store.account());
    EXPECT_EQ(store.userID(), kUserID);
    EXPECT_TRUE(store.sessionChecked());
    EXPECT_TRUE(rig.transport.calls.empty());
    EXPECT_EQ(rig.settings->value("deviceOwnerFirstName").toString(), "Jane Doe");
}

TEST(AccountStartup, StaleStoredSessionIsCheckedAfterTheRefresh) {
    AccountRig rig;
    // Thirty seconds left is inside the sixty-second limit, so building the store already sends a
    // refresh.
    rig.vault.item = makeSession(rig.clock.now().addSecs(30)).toVaultForm();
    AccountStore& store = rig.make();
    EXPECT_TRUE(store.account()); // published before the check ends
    EXPECT_FALSE(store.sessionChecked());
    ASSERT_EQ(rig.transport.calls.size(), 1u);
    EXPECT_EQ(rig.transport.next().target(), "/auth/v1/token?grant_type=refresh_token");
    // A transport failure says nothing about the session itself. It ends the check, so that
    // whatever waits for it can go on, but keeps the person signed in.
    rig.transport.next().fail();
    EXPECT_TRUE(store.sessionChecked());
    EXPECT_TRUE(store.account()); // an unreachable backend keeps the session
}

TEST(AccountStartup, RewritesTheItemOnceForANewSigner) {
    // The setting names the signer that last wrote the item. With none recorded, the first start
    // saves the item again and records "unsigned"; the second start finds the same signer and
    // saves nothing.
    AccountRig rig;
    rig.vault.item = makeSession(rig.clock.now().addSecs(3600)).toVaultForm();
    rig.make();
    EXPECT_EQ(rig.vault.saves, 1);
    EXPECT_EQ(rig.settings->value("keychainSessionSigner").toString(), "unsigned");
    rig.make();
    EXPECT_EQ(rig.vault.saves, 1);

    AccountRig failing;
    failing.vault.item = makeSession(failing.clock.now().addSecs(3600)).toVaultForm();
    // The recorded signer differs from the current one, so a rewrite is tried. Because the save
    // fails, the old mark must stay; recording the new signer would make later starts skip a
    // rewrite that never happened.
    failing.settings->setValue("keychainSessionSigner", "TEAM1");
    failing.vault.saveStatus = 5;
    failing.make();
    EXPECT_EQ(failing.vault.saves, 1);
    EXPECT_EQ(failing.settings->value("keychainSessionSigner").toString(), "TEAM1");
}

// ---- Requests ------------------------------------------------------------

TEST(AccountRequests, SignInSendsTheDocumentedRequestAndPersists) {
    AccountRig rig;
    AccountStore& store = rig.make();
    // The spy is set before the request. Its two signals are busy going on with the call and off
    // with the reply.
    QSignalSpy busy(&store, &AccountStore::busyChanged);
    store.signIn("jane@example.org", "s3cret pw");
    EXPECT_TRUE(store.busy());
    auto& call = rig.transport.next();
    EXPECT_EQ(call.request.method, "POST");
    EXPECT_EQ(call.request.url.toString(), kBase + "/auth/v1/token?grant_type=password");
    EXPECT_EQ(call.request.header("Content-Type"), "application/json");
    EXPECT_EQ(call.request.header("apikey"), kAnonKey.toUtf8());
    // Nobody is signed in yet, so the publishable key stands in both headers: as the API key and
    // as the bearer.
    EXPECT_EQ(call.request.header("Authorization"), "Bearer " + kAnonKey.toUtf8());
    EXPECT_EQ(call.request.timeout, 20s);
    EXPECT_EQ(call.json(), (QJsonObject{{"email", "jane@example.org"}, {"password", "s3cret pw"}}));
    call.reply(200, authReply("acc", "ref"));
    EXPECT_FALSE(store.busy());
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(store.userID(), kUserID);
    EXPECT_EQ(store.session()->accessToken, "acc");
    EXPECT_FALSE(store.lastError());
    // The vault must hold the same session as the store, since the next start knows nothing else.
    EXPECT_EQ(StoredSession::fromVaultForm(*rig.vault.item), store.session());
}

TEST(AccountRequests, FailuresBecomeTheFormsText) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport::Call&)> answer;
        QString text;
    };
    // A success status is not enough. A body that is no JSON object is an unexpected response,
    // while an object that has a user or an id but no tokens means the account still waits for its
    // email to be confirmed. Status 0 is a reply without an HTTP status and differs from a
    // transport failure.
    const std::vector<Case> cases = {
        {"transport", [](auto& c) { c.fail(); },
         "Couldn't reach Steward. Your protection is unaffected."},
        {"503", [](auto& c) { c.reply(503, QByteArray("<html>")); },
         "Steward's server had a problem (503). Try again shortly."},
        {"200 not json", [](auto& c) { c.reply(200, QByteArray("<html>")); },
         "Unexpected response from the server."},
        {"200 json array", [](auto& c) { c.reply(200, QByteArray("[1]")); },
         "Unexpected response from the server."},
        {"200 user without tokens",
         [](auto& c) {
             c.reply(200, QJsonObject{{"user", QJsonObject{{"id", "x"}}}});
         },
         "Check your email and confirm your address first."},
        {"200 id without tokens",
         [](auto& c) {
             // The id is a number here: its presence is what matters for this text, not its type.
             c.reply(200, QJsonObject{{"id", 1}});
         },
         "Check your email and confirm your address first."},
        {"non-HTTP reply", [](auto& c) { c.reply(0, QByteArray()); }, "Something went wrong (0)."},
        {"422 weak",
         [](auto& c) {
             c.reply(422, QJsonObject{{"error_code", "weak_password"}, {"msg", "Too short."}});
         },
         "Too short."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own rig, so neither an error nor a session can carry over from the
        // case before.
        AccountRig rig;
        AccountStore& store = rig.make();
        store.signIn("a@b.c", "pw");
        c.answer(rig.transport.next());
        EXPECT_EQ(store.lastError(), c.text);
        EXPECT_FALSE(store.busy());
        EXPECT_FALSE(store.account());
    }
}

TEST(AccountRequests, SignUpSendsTheTrimmedNameOnlyWhenThereIsOne) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> sent;
    };
    // The name is trimmed of spaces and tabs, not of a newline. When nothing is left, the request
    // has no "data" object at all rather than one with an empty name.
    const std::vector<Case> cases = {{std::nullopt, std::nullopt},
                                     {QStringLiteral("  \t "), std::nullopt},
                                     {QStringLiteral(" Ana \t"), QStringLiteral("Ana")},
                                     {QStringLiteral("\nAna"), QStringLiteral("\nAna")}};
    for (const auto& c : cases) {
        AccountRig rig;
        AccountStore& store = rig.make();
        store.signUp("a@b.c", "pw", c.name, {});
        auto& call = rig.transport.next();
        EXPECT_EQ(call.target(), "/auth/v1/signup");
        const QJsonObject body = call.json();
        if (c.sent) {
            EXPECT_EQ(body["data"].toObject(), (QJsonObject{{"display_name", *c.sent}}));
        } else {
            EXPECT_FALSE(body.contains("data"));
        }
    }
}

TEST(AccountRequests, SignUpNeedingConfirmationLeavesNoSession) {
    AccountRig rig;
    AccountStore& store = rig.make();
    store.signUp("a@b.c", "pw", std::nullopt, {});
    // The tokens are present but empty, which must count the same as having none. Otherwise a
    // session without usable tokens would be kept.
    rig.transport.next().reply(
        200, QJsonObject{{"access_token", ""}, {"refresh_token", ""}, {"id", kUserID}});
    EXPECT_EQ(store.lastError(), "Check your email and confirm your address first.");
    EXPECT_FALSE(store.account());
    EXPECT_FALSE(store.busy());
}

TEST(AccountRequests, FailedKeyringSaveWarnsAndALaterSaveClearsIt) {
    AccountRig rig;
    AccountStore& store = rig.make();
    // A save that fails does not undo the sign-in: the session works from memory, and the warning
    // gives the vault's code, here 5.
    rig.vault.saveStatus = 5;
    store.signIn("a@b.c", "pw");
    rig.transport.next().reply(200, authReply("acc", "ref"));
    EXPECT_TRUE(store.account());
    EXPECT_EQ(store.storageWarning(),
              "Signed in, but this computer couldn't remember it (code 5). You may have to sign in "
              "again next time.");
    rig.vault.saveStatus = 0;
    // A warning goes away with the next save that works, so a second sign-in is enough to clear
    // it.
    store.signIn("a@b.c", "pw");
    rig.transport.next().reply(200, authReply("acc2", "ref2"));
    EXPECT_FALSE(store.storageWarning());
}

TEST(AccountRequests, SignOutClearsOnlyWhatItShould) {
    AccountRig rig;
    AccountStore& store = rig.make();
    // The failing save sets the storage warning, and the refused second sign-in below sets the
    // last error while the first session stays. Sign-out then has both to deal with: it clears the
    // error and keeps the warning.
    rig.vault.saveStatus = 5;
    store.signIn("a@b.c", "pw");
    rig.transport.next().reply(200, authReply("acc", "ref"));
    store.signIn("a@b.c", "pw");
    rig.transport.next().reply(400, QJsonObject{{"error_code", "invalid_credentials"}});
    // Without an error at this point, the check after sign-out would prove nothing.
    ASSERT_TRUE(store.lastError());
    store.signOut();
    EXPECT_FALSE(store.account());
    EXPECT_FALSE(store.lastError());
    EXPECT_TRUE(store.storageWarning());
    EXPECT_TRUE(store.sessionChecked());
    EXPECT_FALSE(rig.vault.item);
    EXPECT_FALSE(rig.settings->contains("deviceOwnerFirstName"));
    // The session ends on the backend too: this one only, with its own token.
    ASSERT_EQ(rig.transport.calls.size(), 3u);
    // The first two calls are the sign-ins, so the third is the logout. It carries the token "acc"
    // of the session that ended, although the store itself has already let go of it.
    const auto& logout = *rig.transport.calls.back();
    EXPECT_EQ(logout.request.method, "POST");
    EXPECT_EQ(logout.target(), "/auth/v1/logout?scope=local");
    EXPECT_EQ(logout.request.header("apikey"), kAnonKey.toUtf8());
    EXPECT_EQ(logout.request.header("Authorization"), "Bearer acc");
    // Its answer, whatever it is, changes nothing here.
    rig.transport.calls.back()->reply(500);
    // The local sign-out was complete before the answer, so even a 500 brings neither the account
    // nor the vault item back.
    EXPECT_FALSE(store.account());
    EXPECT_FALSE(rig.vault.item);
}

TEST(AccountRequests, SignOutWithAnExpiredTokenRenewsItOnlyToEndTheSession) {
    AccountRig rig;
    // The access token ran out ten seconds ago, so it can no longer authorise a logout and has to
    // be renewed first.
    rig.vault.item = makeSession(rig.clock.now().addSecs(-10)).toVaultForm();
    AccountStore& store = rig.make();
    rig.transport.calls.clear(); // the start-up's own refresh, never answered
    // Sign-out takes effect here at once; the renewal and the logout run on afterwards without a
    // session in the store.
    store.signOut();
    EXPECT_FALSE(store.account());
    ASSERT_EQ(rig.transport.calls.size(), 1u);
    EXPECT_EQ(rig.transport.calls[0]->target(), "/auth/v1/token?grant_type=refresh_token");
    // The renewed token serves as the bearer of the logout and nothing more. Storing this reply
    // like an ordinary refresh would sign the person in again.
    rig.transport.calls[0]->reply(200, authReply("renewed", "renewed-ref"));
    ASSERT_EQ(rig.transport.calls.size(), 2u);
    EXPECT_EQ(rig.transport.calls[1]->target(), "/auth/v1/logout?scope=local");
    EXPECT_EQ(rig.transport.calls[1]->request.header("Authorization"), "Bearer renewed");
    // The renewed session is not kept.
    EXPECT_FALSE(store.account());
    EXPECT_FALSE(rig.vault.item);
}

TEST(AccountRequests, ARefusedRefreshSignsOutWithoutAskingTheBackend) {
    AccountRig rig;
    rig.vault.item = makeSession(rig.clock.now().addSecs(10)).toVaultForm();
    AccountStore& store = rig.make();
    ASSERT_EQ(rig.transport.calls.size(), 1u);
    // The backend itself refused the refresh token, so the session ends locally. The count stays
    // at one because no logout follows.
    rig.transport.next().reply(400, QJsonObject{{"error_code", "refresh_token_not_found"}});
    EXPECT_FALSE(store.account());
    EXPECT_EQ(rig.transport.calls.size(), 1u);
}

// ---- Tokens and the shared refresh ----------------------------------------

struct TokenProbe {
    // The token is empty both before an answer and after an answer without a token, so the count
    // is what tells these two apart.
    int calls = 0;
    std::optional<QString> token;
    // The callback writes through `this`, so the probe must stay where it is for as long as the
    // callback may still run.
    AccountStore::TokenCallback callback() {
        return [this](std::optional<QString> t) {
            ++calls;
            token = t;
        };
    }
};

// The limit includes sixty itself: with 61 seconds left the stored token is handed out at once,
// with 60 a refresh starts. A token that has already expired takes the same way.
TEST(AccountTokens, RefreshesOnlyWithinSixtySecondsOfExpiry) {
    for (int left : {61, 60, 0, -5}) {
        AccountRig rig;
        // The session starts with a full hour so that start-up sends nothing; a request seen later
        // comes from the call under test.
        rig.vault.item = makeSession(rig.clock.now().addSecs(3600)).toVaultForm();
        AccountStore& store = rig.make();
        // Moving by 3600 less `left` leaves exactly that many seconds: for 61 the clock advances
        // 3539.
        rig.clock.advance(std::chrono::seconds(3600 - left));
        TokenProbe probe;
        store.validAccessToken(nullptr, probe.callback());
        if (left > 60) {
            EXPECT_EQ(probe.token, "access-1");
            EXPECT_TRUE(rig.transport.calls.empty());
        } else {
            // The caller is not answered until the refresh is, and never gets the old token in the
            // meantime.
            EXPECT_EQ(probe.calls, 0);
            ASSERT_EQ(rig.transport.calls.size(), 1u) << left;
            EXPECT_EQ(rig.transport.next().json(), (QJsonObject{{"refresh_token", "refresh-1"}}));
        }
    }
}

TEST(AccountTokens, ConcurrentCallersShareOneRefresh) {
    AccountRig rig;
    rig.vault.item = makeSession(rig.clock.now().addSecs(3600)).toVaultForm();
    AccountStore& store = rig.make();
    // Ten seconds are left, so each of the three calls needs a refresh. The first sends it and the
    // others wait for the same reply; separate requests would each spend the same refresh token.
    rig.clock.advance(3590s);
    TokenProbe a, b, c;
    store.validAccessToken(nullptr, a.callback());
    store.validAccessToken(nullptr, b.callback());
    store.validAccessToken(nullptr, c.callback());
    ASSERT_EQ(rig.transport.calls.size(), 1u);
    rig.transport.next().reply(200, authReply("fresh", "ref2"));
    for (auto* p : {&a, &b, &c}) {
        EXPECT_EQ(p->calls, 1);
        EXPECT_EQ(p->token, "fresh");
    }
    // The reply brings a new refresh token as well. Both the store and the vault must take it
    // over, as the next refresh depends on it.
    EXPECT_EQ(store.session()->refreshToken, "ref2");
    EXPECT_EQ(StoredSession::fromVaultForm(*rig.vault.item)->accessToken, "fresh");
    // The new token is fresh: no further request.
    TokenProbe d;
    store.validAccessToken(nullptr, d.callback());
    EXPECT_EQ(d.token, "fresh");
    EXPECT_EQ(rig.transport.calls.size(), 1u);
}

TEST(AccountTokens, RefreshOutcomesByReply) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport::Call&)> answer;
        // True where the answer says nothing certain about the session, false where it refuses the
        // credentials.
        bool staysSignedIn;
    };
    // A refresh ends the session only when the reply is a refusal of the kinds for credentials or
    // confirmation. An unclassified 403 is a server error and keeps it, while an unclassified 400
    // counts as bad credentials and ends it. A 200 that cannot be parsed keeps it too.
    const std::vector<Case> cases = {
        {"503", [](auto& c) { c.reply(503); }, true},
        {"transport", [](auto& c) { c.fail(); }, true},
        {"403 unclassified",
         [](auto& c) {
             c.reply(403, QJsonObject{{"msg", "Nope"}});
         },
         true},
        {"200 malformed", [](auto& c) { c.reply(200, QByteArray("{\"x\":")); }, true},
        {"400 unclassified",
         [](auto& c) {
             c.reply(400, QJsonObject{{"msg", "Invalid"}});
         },
         false},
        {"401 empty", [](auto& c) { c.reply(401, QByteArray()); }, false},
        {"422 confirm",
         [](auto& c) {
             c.reply(422, QJsonObject{{"msg", "confirm it"}});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig rig;
        rig.vault.item = makeSession(rig.clock.now().addSecs(3600)).toVaultForm();
        AccountStore& store = rig.make();
        rig.clock.advance(3600s);
        // A refresh runs without the person asking for it, so its failure must not put a text in
        // the sign-in form. The spy must count nothing even where the session ends.
        QSignalSpy lastError(&store, &AccountStore::lastErrorChanged);
        TokenProbe a, b;
        store.validAccessToken(nullptr, a.callback());
        store.validAccessToken(nullptr, b.callback());
        c.answer(rig.transport.next());
        EXPECT_EQ(a.calls, 1);
        EXPECT_EQ(b.calls, 1);
        EXPECT_FALSE(a.token);
        EXPECT_FALSE(b.token);
        EXPECT_EQ(lastError.count(), 0);
        // The account, the vault item and the owner's name stay or go together. If one were left
        // behind, the next start or another reader would see a session that is no longer there.
        EXPECT_EQ(store.account().has_value(), c.staysSignedIn);
        EXPECT_EQ(rig.vault.item.has_value(), c.staysSignedIn);
        EXPECT_EQ(rig.settings->contains("deviceOwnerFirstName"), c.staysSignedIn);
        // The next call tries again when still signed in.
        store.validAccessToken(nullptr, a.callback());
        // Two requests show that a failed refresh is not kept as the running one, which would
        // leave later callers waiting. Once signed out there is no session to renew, so the count
        // stays at one.
        EXPECT_EQ(rig.transport.calls.size(), c.staysSignedIn ? 2u : 1u);
    }
}

TEST(AccountTokens, ARefreshAnsweredAfterSignOutChangesNothing) {
    for (bool refused : {false, true}) {
        AccountRig rig;
        // Ten seconds left means that start-up already sent the refresh; the probe below joins it.
        rig.vault.item = makeSession(rig.clock.now().addSecs(10)).toVaultForm();
        AccountStore& store = rig.make();
        TokenProbe probe;
        store.validAccessToken(nullptr, probe.callback());
        store.signOut();
        if (refused) {
            rig.transport.next().reply(400, QJsonObject{{"error_code", "invalid_credentials"}});
        } else {
            rig.transport.next().reply(200, authReply("late", "late-ref"));
        }
        // The waiting caller is still answered, exactly once and without a token. A late success
        // must not restore the session that sign-out removed.
        EXPECT_EQ(probe.calls, 1);
        EXPECT_FALSE(probe.token);
        EXPECT_FALSE(store.account());
        EXPECT_FALSE(rig.vault.item);
    }
}

TEST(AccountTokens, ARefreshAnsweredAfterANewSignInKeepsTheNewSession) {
    for (bool refused : {false, true}) {
        AccountRig rig;
        rig.vault.item = makeSession(rig.clock.now().addSecs(10)).toVaultForm();
        AccountStore& store = rig.make();
        TokenProbe probe;
        store.validAccessToken(nullptr, probe.callback());
        // The call is kept because the sign-in below adds another one, after which it is no longer
        // the last.
        auto refresh = rig.transport.calls.back();
        store.signIn("a@b.c", "pw");
        rig.transport.last().reply(200, authReply("new", "new-ref"));
        if (refused) {
            // The refusal concerns the old session's token, so it must not end the new session.
            // The caller that waited for the old refresh gets no token.
            refresh->reply(400, QJsonObject{{"msg", "bad token"}});
            EXPECT_FALSE(probe.token);
        } else {
            refresh->reply(200, authReply("late", "late-ref"));
            // The late tokens are thrown away, but the caller gets the token of the session that
            // is now current.
            EXPECT_EQ(probe.token, "new");
        }
        EXPECT_EQ(store.session()->accessToken, "new");
        EXPECT_EQ(StoredSession::fromVaultForm(*rig.vault.item)->accessToken, "new");
    }
}

TEST(AccountTokens, AReplyForADestroyedCallerIsDropped) {
    AccountRig rig;
    rig.vault.item = makeSession(rig.clock.now().addSecs(10)).toVaultForm();
    AccountStore& store = rig.make();
    TokenProbe kept, dropped;
    // The object passed as caller limits the life of the callback: once it is destroyed, its
    // answer is dropped. A null caller has no such limit, and both wait on the same refresh.
    auto caller = std::make_unique<QObject>();
    store.validAccessToken(caller.get(), dropped.callback());
    store.validAccessToken(nullptr, kept.callback());
    caller.reset();
    rig.transport.next().reply(200, authReply("fresh", "r"));
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(kept.token, "fresh");

    // A reply that comes after the store itself is gone goes nowhere.
    store.validAccessToken(nullptr, kept.callback());
    // The call just before this was answered at once with the fresh token, the second answer for
    // `kept`. After 4000 seconds that token is stale, so the next call waits for a refresh. The
    // store goes before the reply, and the count stays at two.
    rig.clock.advance(4000s);
    store.validAccessToken(nullptr, kept.callback());
    rig.store.reset();
    rig.transport.next().reply(200, authReply("gone", "r"));
    EXPECT_EQ(kept.calls, 2);
}

TEST(AccountTokens, ConfirmSignedIn) {
    AccountRig rig;
    AccountStore& store = rig.make();
    std::optional<bool> answer;
    // Without a session the answer is false and comes during the call itself, without a refresh to
    // wait for.
    store.confirmSignedIn(nullptr, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    // The next store is built after the vault has an item, so it starts signed in and confirms at
    // once.
    rig.vault.item = makeSession(rig.clock.now().addSecs(3600)).toVaultForm();
    AccountStore& again = rig.make();
    again.confirmSignedIn(nullptr, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, true);
}

// ---- Cycle-breaker wins ----------------------------------------------------

TEST(CycleWins, SendsInBatchesOfTwenty) {
    AccountRig rig;
    AccountStore& store = rig.makeSignedIn();
    // The setting holds the number of wins not yet uploaded: 45 go out as 20, 20 and 5.
    rig.settings->setValue("steward.cyclebreaker.unsent", 45);
    store.sendCycleWins();
    std::vector<int> sent;
    // Each reply sends the next batch at once, so the loop runs until nothing is left to send.
    while (rig.transport.unanswered() > 0) {
        auto& call = rig.transport.next();
        EXPECT_EQ(call.request.url.toString(), kBase + "/rest/v1/rpc/record_cycle_wins");
        EXPECT_EQ(call.request.header("Authorization"), "Bearer access-1");
        // Counted under the platform the protection service registers this
        // computer with.
        EXPECT_EQ(call.json()["p_platform"].toString(), thisPlatform());
        sent.push_back(call.json()["p_wins"].toInt());
        call.reply(204, QByteArray());
    }
    EXPECT_EQ(sent, (std::vector<int>{20, 20, 5}));
    // Each accepted batch is taken off the setting, so 45 goes to 25, then 5, then 0.
    EXPECT_EQ(rig.settings->value("steward.cyclebreaker.unsent").toInt(), 0);
}

TEST(CycleWins, WinsCountedMeanwhileAreSentNext) {
    AccountRig rig;
    AccountStore& store = rig.makeSignedIn();
    // The first batch takes 20 of these 25.
    rig.settings->setValue("steward.cyclebreaker.unsent", 25);
    store.sendCycleWins();
    // Two more wins are counted while the batch is on its way. The reply must take its 20 off the
    // value as it then stands: 27 less 20 is 7, where working from the earlier 25 would lose the
    // two.
    rig.settings->setValue("steward.cyclebreaker.unsent", 27);
    store.sendCycleWins(); // returns at once: an upload runs
    EXPECT_EQ(rig.transport.calls.size(), 1u);
    rig.transport.next().reply(200);
    EXPECT_EQ(rig.settings->value("steward.cyclebreaker.unsent").toInt(), 7);
    EXPECT_EQ(rig.transport.next().json()["p_wins"].toInt(), 7);
    rig.transport.next().reply(500);
    // A refused batch takes nothing off, so the seven wait for a later call.
    EXPECT_EQ(rig.settings->value("steward.cyclebreaker.unsent").toInt(), 7);
}

TEST(CycleWins, ASecondFailureKeepsWhatTheFirstLeft) {
    AccountRig rig;
    AccountStore& store = rig.makeSignedIn();
    // The first batch is accepted and leaves 25. The second fails, which keeps those 25 and ends
    // the run: nothing is sent again until the next call.
    rig.settings->setValue("steward.cyclebreaker.unsent", 45);
    store.sendCycleWins();
    rig.transport.next().reply(200);
    rig.transport.next().fail();
    EXPECT_EQ(rig.settings->value("steward.cyclebreaker.unsent").toInt(), 25);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CycleWins, SignedOutUsesThePublishableKey) {
    AccountRig rig;
    AccountStore& store = rig.make();
    // Wins also count for someone who is signed out. With no access token to send, the publishable
    // key is the bearer.
    rig.settings->setValue("steward.cyclebreaker.unsent", 3);
    store.sendCycleWins();
    EXPECT_EQ(rig.transport.next().request.header("Authorization"), "Bearer " + kAnonKey.toUtf8());
}

TEST(CycleWins, NothingBeforeTheCheckOrWithoutAToken) {
    AccountRig rig;
    // Five seconds left means that start-up waits for a refresh and the session is not yet
    // checked.
    rig.vault.item = makeSession(rig.clock.now().addSecs(5)).toVaultForm();
    AccountStore& store = rig.make();
    rig.settings->setValue("steward.cyclebreaker.unsent", 3);
    ASSERT_FALSE(store.sessionChecked());
    // Until the check ends it is open whether these wins go out under an account, so nothing is
    // sent and nothing is taken off.
    store.sendCycleWins();
    EXPECT_EQ(rig.transport.calls.size(), 1u); // only the start-up refresh
    rig.transport.next().fail();               // backend unreachable
    store.sendCycleWins();                     // stale token, refresh fails again
    rig.transport.next().fail();
    // The second call is another refresh, not an upload. A signed-in person whose token cannot be
    // renewed does not fall back to the publishable key; the wins stay for later.
    EXPECT_EQ(rig.transport.calls.size(), 2u);
    EXPECT_EQ(rig.settings->value("steward.cyclebreaker.unsent").toInt(), 3);
}

// ---- Claiming this machine ---------------------------------------------------

struct ClaimRig : AccountRig {
    // Call this before the store is made. The empty "relay.conf" is the marker a claim looks for
    // in the state folder; without it the claim fails before the administrator helper is called.
    void prepare(const QString& folderName) {
        stateFolder = dir.filePath(folderName);
        QDir().mkpath(stateFolder);
        QFile conf(stateFolder + "/relay.conf");
        conf.open(QIODevice::WriteOnly);
    }
};

// The helper's "claim" verb names the token's file; the token is never an
// argument.
QString tokenFile(const AdminCall& call) {
    // A call of another shape gives an empty path, which then fails the caller's checks on the
    // file.
    return call.verb == "claim" && call.arguments.size() == 1 ? call.arguments[0] : QString();
}

TEST(DeviceClaim, HandsTheTokenOverThroughAPrivateFile) {
    // Spaces and quotes in the folder name show that the path reaches the helper unchanged, as one
    // argument.
    ClaimRig rig;
    rig.prepare("state 'quoted' folder");
    QString filePath;
    QByteArray token;
    rig.adminBehaviour = [&](const AdminCall& call, std::function<void(bool)> done) {
        // The file exists, private, while the helper runs.
        filePath = tokenFile(call);
        // The checks run inside the helper's call because the file is gone once `done` has been
        // called. Mode 0600 lets the owner read and write it and gives group and others nothing.
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(filePath).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        QFile file(filePath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        token = file.readAll();
        done(true);
    };
    AccountStore& store = rig.makeSignedIn();
    std::optional<bool> linked;
    store.claimThisDevice(nullptr, [&](bool ok) { linked = ok; });
    EXPECT_EQ(linked, true);
    ASSERT_EQ(rig.adminCommands.size(), 1u);
    // The path is the one argument the helper gets; the token itself appears only in the file's
    // content.
    EXPECT_EQ(rig.adminCommands[0], (AdminCall{"claim", {filePath}}));
    EXPECT_EQ(token, "access-1");
    EXPECT_FALSE(QFile::exists(filePath));
}

TEST(DeviceClaim, FailsWithoutLeavingTheTokenBehind) {
    struct Case {
        const char* name;
        bool relayConf;
        bool signedIn;
        bool adminOk;
        bool adminCalled;
    };
    // The first two cases stop before the helper is called, so no file path is ever handed over.
    // In the third the helper runs and reports failure, and the file must be gone all the same.
    const std::vector<Case> cases = {
        {"no relay marker", false, true, true, false},
        {"signed out", true, false, true, false},
        {"prompt cancelled", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClaimRig rig;
        rig.prepare("state");
        if (!c.relayConf) {
            QFile::remove(rig.stateFolder + "/relay.conf");
        }
        QString filePath;
        rig.adminBehaviour = [&](const AdminCall& call, std::function<void(bool)> done) {
            filePath = tokenFile(call);
            EXPECT_TRUE(QFile::exists(filePath));
            done(c.adminOk);
        };
        AccountStore& store = c.signedIn ? rig.makeSignedIn() : rig.make();
        std::optional<bool> linked;
        store.claimThisDevice(nullptr, [&](bool ok) { linked = ok; });
        EXPECT_EQ(linked, false);
        // Whether the helper was called separates the early stops from the cancelled prompt, since
        // all three answer false.
        EXPECT_EQ(!rig.adminCommands.empty(), c.adminCalled);
        if (c.adminCalled) {
            EXPECT_FALSE(QFile::exists(filePath));
        }
        // A failed claim is told through its own callback and does not use the sign-in form's
        // error.
        EXPECT_FALSE(store.lastError());
    }
}

TEST(DeviceClaim, TheFileGoesEvenWhenTheStoreGoesFirst) {
    ClaimRig rig;
    rig.prepare("state");
    QString filePath;
    std::function<void(bool)> pending;
    rig.adminBehaviour = [&](const AdminCall& call, std::function<void(bool)> done) {
        filePath = tokenFile(call);
        // The answer is held back, as with a prompt that stays open. The callback now lives
        // outside the store.
        pending = std::move(done);
    };
    rig.makeSignedIn().claimThisDevice(nullptr, [](bool) {});
    ASSERT_TRUE(QFile::exists(filePath));
    // The store goes while the helper still has the claim, so removing the file cannot depend on
    // the store being there for the answer.
    rig.store.reset();
    // The file's life is tied to the callback: letting go of it unanswered removes the file, just
    // as an answer does.
    pending = nullptr; // the runner lets go of the unanswered callback
    EXPECT_FALSE(QFile::exists(filePath));
}

} // namespace

namespace {

TEST(BackendConfigTest, FromTheEnvironment) {
    struct Case {
        QString url;
        QString key;
        std::optional<QString> base;
    };
    const std::vector<Case> cases = {
        {"https://abc.example.org", "pk", QString("https://abc.example.org")},
        {"https://abc.example.org/", "pk", QString("https://abc.example.org")},
        {"http://127.0.0.1:54321", "pk", QString("http://127.0.0.1:54321")},
        {"http://[::1]:8080", "pk", QString("http://[::1]:8080")},
        {"http://localhost:8080", "pk", QString("http://localhost:8080")},
        {"http://abc.example.org", "pk", std::nullopt},
        {"http://10.0.0.2", "pk", std::nullopt},
        {"https://abc.example.org/rest", "pk", std::nullopt},
        {"https://abc.example.org", "", std::nullopt},
        {"", "pk", std::nullopt},
        {"ftp://abc.example.org", "pk", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QProcessEnvironment env;
        // An empty URL leaves the variable unset, so that case covers a missing variable. The key
        // is always set, so its empty case covers a variable that is present without a value.
        if (!c.url.isEmpty()) {
            env.insert("STEWARD_BACKEND_URL", c.url);
        }
        env.insert("STEWARD_BACKEND_KEY", c.key);
        const auto config = BackendConfig::fromEnvironment(env);
        // The count of results is settled before the base is compared, so the expected base has a
        // value wherever it is read.
        ASSERT_EQ(config.has_value(), c.base.has_value());
        if (config) {
            EXPECT_EQ(config->base, *c.base);
            EXPECT_EQ(config->anonKey, c.key);
        }
    }
}

} // namespace
