// The backend client against the real development backend, over HTTP on
// loopback. Timers still run on virtual time; only the network is real.
#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "BackendClient/PairingStore.h"
#include "ScriptedBackend.h"
#include "Shell/AppStores.h"

#include "BackendProcess.h"
#ifdef STEWARD_TEST_ENGINE_DIR
#include "Sandbox.h"
#endif

#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;
using backendtest::BackendProcess;
using backendtest::Json;

namespace {

// Counts what goes out through the real transport.
class CountingTransport final : public HttpTransport {
public:
    // Records the method and path, without host or query, then sends with a null context so that
    // the reply is counted even if the caller has gone. The caller's lifetime is checked here
    // instead: done runs when no context was given or when the given one still exists.
    void send(const HttpRequest& request, QObject* context, Done done) override {
        sent.append(QString::fromLatin1(request.method) + ' ' + request.url.path());
        // A QPointer is null both for "no context given" and for "context destroyed". hadContext
        // keeps the two apart, so a caller that passed null still gets its reply.
        real.send(request, nullptr,
                  [this, context = QPointer<QObject>(context), hadContext = context != nullptr,
                   done = std::move(done)](const HttpReply& reply) {
                      ++answered;
                      if (!hadContext || context) {
                          done(reply);
                      }
                  });
    }
    // Matches by prefix, so a longer path that starts the same way is counted as well.
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& s : sent) {
            n += s.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
    QtHttpTransport real;
    QStringList sent;
    int answered = 0;
};

// Everything the client logs while a test runs.
QStringList* gLog = nullptr;
// Qt may call a message handler from any thread, so appends to the list are serialised.
QMutex gLogMutex;
// Nothing is passed on to the previous handler, so messages are collected here instead of printed
// while a test runs.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    QMutexLocker lock(&gLogMutex);
    if (gLog) {
        gLog->append(text);
    }
}

// One seeded server process serves the whole suite, so what one test writes is still there for the
// next. Tests therefore use timestamps for new data or compare with a value read beforehand. Each
// client has its own transport, vault, clock and settings, and so acts as a separate computer.
class LiveBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new BackendProcess({"--seed"}); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        // Debug lines are switched on so that the search for secrets in TearDown covers them too.
        QLoggingCategory::setFilterRules("steward.backend.debug=true");
        // The list is set before the handler is installed, so the handler has somewhere to put the
        // first message.
        gLog = &log;
        previousHandler = qInstallMessageHandler(captureLog);
        // Clears faults left by an earlier test; a leftover 503 on the token path, for example,
        // would break the next sign-in.
        server->admin("DELETE", "/admin/v1/faults");
    }
    void TearDown() override {
        // Capture ends before the log is read. The list is a member of the fixture, so the handler
        // must not be left pointing at it once the test is over.
        qInstallMessageHandler(previousHandler);
        gLog = nullptr;
        // No token, key or password ever reaches the log.
        for (const QString& secret : secrets) {
            for (const QString& line : log) {
                EXPECT_FALSE(line.contains(secret)) << line.toStdString();
            }
        }
    }

    // Member order matters here. Destruction runs from the bottom up, so the circle goes before
    // the account store it uses, and both go before the transport, vault, clock and settings they
    // were given pointers to. The settings file likewise closes before its temporary folder is
    // removed.
    struct Client {
        QTemporaryDir dir;
        VirtualScheduler clock;
        CountingTransport transport;
        MemoryVault vault;
        QSettings settings{dir.filePath("defaults.ini"), QSettings::IniFormat};
        std::unique_ptr<AccountStore> accounts;
        std::unique_ptr<CircleStore> circle;
    };

    // The stores keep working with pointers into the Client, which is why it lives on the heap:
    // handing over the unique_ptr doesn't move the object itself.
    std::unique_ptr<Client> client() {
        auto c = std::make_unique<Client>();
        AccountStoreDeps deps;
        deps.transport = &c->transport;
        deps.vault = &c->vault;
        deps.scheduler = &c->clock;
        deps.settings = &c->settings;
        c->accounts = std::make_unique<AccountStore>(
            BackendConfig{QString::fromStdString(server->keys()["url"]),
                          QString::fromStdString(server->key())},
            deps);
        c->circle = std::make_unique<CircleStore>(c->accounts.get());
        secrets << QString::fromStdString(server->key());
        return c;
    }

    // Signs in with a seeded role and waits for the answer. The ASSERT macros need a void
    // function, so failures here are only recorded and the caller may receive a client that is
    // signed out.
    std::unique_ptr<Client> signedIn(const std::string& role) {
        auto c = client();
        const QString password = QString::fromStdString(server->seedPassword());
        secrets << password;
        bool done = false;
        c->accounts->signIn(QString::fromStdString(server->seedEmail(role)), password,
                            [&] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        EXPECT_TRUE(c->accounts->account()) << c->accounts->lastErrorText().toStdString();
        // A failed sign-in leaves no session to read, and the test should report that instead of
        // crashing on an empty optional.
        if (c->accounts->session()) {
            secrets << c->accounts->session()->accessToken << c->accounts->session()->refreshToken;
        }
        return c;
    }

    // The ASSERT leaves only this helper on a timeout; the calling test carries on with whatever
    // the circle holds by then.
    static void refresh(Client& c) {
        bool done = false;
        c.circle->refresh([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    static inline BackendProcess* server = nullptr;
    QStringList log;
    // Whatever credentials a test obtains must be added here, or TearDown can't look for them. An
    // empty string must not be added, since every log line contains it and the check would fail.
    QStringList secrets;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(LiveBackend, SignUpSignInRefreshAndSignOut) {
    auto c = client();
    AccountStore& accounts = *c->accounts;
    // The time in milliseconds gives each run a new address, because the second sign-up below
    // depends on the first having created the account.
    const QString email =
        "casey-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + "@example.org";
    const QString password = "a long enough password";
    secrets << password;
    bool done = false;
    // The name is padded on purpose: the account and the saved setting must both hold it without
    // the outer spaces.
    accounts.signUp(email, password, QStringLiteral("  Casey Rivera "), [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    ASSERT_TRUE(accounts.account()) << accounts.lastErrorText().toStdString();
    EXPECT_EQ(accounts.account()->displayName, "Casey Rivera");
    EXPECT_EQ(c->settings.value("deviceOwnerFirstName").toString(), "Casey Rivera");
    EXPECT_TRUE(looksLikeUuid(accounts.userID()));
    secrets << accounts.session()->accessToken << accounts.session()->refreshToken;

    // Creating it again is refused with the sign-in hint.
    done = false;
    accounts.signUp(email, password, std::nullopt, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(accounts.lastError(), "An account already exists for that email. Try signing in.");

    accounts.signOut();
    EXPECT_FALSE(accounts.account());
    // The vault must be empty as soon as signOut returns; there is no wait in between.
    EXPECT_FALSE(c->vault.item);

    done = false;
    accounts.signIn(email, "wrong password", [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(accounts.lastError(), "That email and password don't match an account.");

    done = false;
    accounts.signIn(email, password, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    ASSERT_TRUE(accounts.account());
    const StoredSession first = *accounts.session();
    secrets << first.accessToken << first.refreshToken;

    // Near expiry, concurrent callers share one refresh and get a new token.
    c->clock.advance(std::chrono::seconds(first.expiresAt.toSecsSinceEpoch() -
                                          c->clock.now().toSecsSinceEpoch() - 30));
    std::optional<QString> a, b;
    int answers = 0;
    // Both calls are made before the event loop runs again, so the second one arrives while the
    // first one's refresh is still unanswered.
    accounts.validAccessToken(nullptr, [&](auto t) { a = t, ++answers; });
    accounts.validAccessToken(nullptr, [&](auto t) { b = t, ++answers; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 10000));
    // The refused attempt with the wrong password counts as one of the two sign-ins. A second
    // refresh would make this 4.
    EXPECT_EQ(c->transport.count("POST /auth/v1/token"), 3); // two sign-ins, one refresh
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(accounts.session()->refreshToken, first.refreshToken);
    secrets << *a << accounts.session()->refreshToken;
    // The vault must hold the replaced session, not the one from sign-in, or the next start would
    // present a spent refresh token.
    EXPECT_EQ(StoredSession::fromVaultForm(*c->vault.item), accounts.session());

    // The old refresh token is spent: a second store holding it is signed out.
    auto stale = client();
    // client() has already built a store over an empty vault. The old session is planted first and
    // the store is then built again, so that its start-up lookup finds it.
    stale->vault.item = first.toVaultForm();
    stale->accounts.reset();
    AccountStoreDeps deps;
    deps.transport = &stale->transport;
    deps.vault = &stale->vault;
    deps.scheduler = &stale->clock;
    deps.settings = &stale->settings;
    // Moves this client's own clock right up to the expiry, so the planted access token can't be
    // used as it is and the new store has to try the refresh token.
    stale->clock.advance(std::chrono::seconds(first.expiresAt.toSecsSinceEpoch() -
                                              stale->clock.now().toSecsSinceEpoch()));
    // sessionChecked turns true once the start-up check is over, whatever its result, so it can be
    // waited on even though no account is expected.
    stale->accounts = std::make_unique<AccountStore>(c->accounts->config(), deps);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stale->accounts->sessionChecked(); }, 10000));
    EXPECT_FALSE(stale->accounts->account());
    EXPECT_FALSE(stale->vault.item);
}

TEST_F(LiveBackend, ServerTroubleKeepsTheSession) {
    auto c = signedIn("user");
    // The fault is set after signing in, because sign-in posts to the same path and would fail
    // too.
    server->admin("POST", "/admin/v1/faults",
                  Json{{"method", "POST"}, {"path", "/auth/v1/token"}, {"status", 503}});
    c->clock.advance(3600s);
    // The outer optional says whether the callback has run, the inner one whether it brought a
    // token. The expected result is a filled outer one around an empty inner one.
    std::optional<std::optional<QString>> token;
    c->accounts->validAccessToken(nullptr, [&](auto t) { token = t; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return token.has_value(); }, 10000));
    EXPECT_FALSE(*token);
    // A 503 says nothing about the refresh token, so the account stays; a refused token, as in the
    // test above, ends the session.
    EXPECT_TRUE(c->accounts->account());
}

TEST_F(LiveBackend, CirclePollingReadsTheSeededCircle) {
    auto jordan = signedIn("user");
    CircleStore& circle = *jordan->circle;
    circle.start();
    // One pending timer is the sign that a poll has finished and the next is scheduled. Waiting
    // for it makes sure the lists below are filled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jordan->clock.pending() == 1; }, 10000));
    EXPECT_EQ(circle.devices().size(), 2);
    EXPECT_EQ(circle.conversationOwners(), QStringList{jordan->accounts->userID()});
    EXPECT_TRUE(circle.eventsLoaded());
    EXPECT_FALSE(circle.events().isEmpty());
    EXPECT_EQ(circle.reports().size(), 2);
    EXPECT_FALSE(circle.messages().isEmpty());
    EXPECT_EQ(circle.name(QString::fromStdString(server->seedUserId("steward"))), "Sam");
    EXPECT_FALSE(circle.offlineNote());
    EXPECT_EQ(jordan->transport.count("GET /rest/v1/devices"), 1);

    // One interval of virtual time must bring just one more poll, taking the device requests from
    // 1 to 2.
    jordan->clock.advance(30s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jordan->clock.pending() == 1; }, 10000));
    EXPECT_EQ(jordan->transport.count("GET /rest/v1/devices"), 2);
    circle.stop();
    // Sixty seconds would cover two more polls. Requests are recorded when they are sent, so the
    // count can be checked without waiting.
    jordan->clock.advance(60s);
    EXPECT_EQ(jordan->transport.count("GET /rest/v1/devices"), 2);

    // Sam, Jordan's steward, sees Jordan's conversation.
    auto sam = signedIn("steward");
    refresh(*sam);
    EXPECT_TRUE(sam->circle->conversationOwners().contains(jordan->accounts->userID()));
    EXPECT_EQ(sam->circle->conversationTitle(jordan->accounts->userID()), "Jordan");
}

TEST_F(LiveBackend, AMessageReachesTheOtherSide) {
    auto jordan = signedIn("user");
    refresh(*jordan);
    // The timestamp makes the text unique, so Sam's side can't be satisfied by a message from an
    // earlier run.
    const QString text = "Checking in " + QString::number(QDateTime::currentMSecsSinceEpoch());
    std::optional<bool> sent;
    // The added spaces and newline must be gone from the stored body, which is compared with the
    // bare text.
    jordan->circle->send("  " + text + "\n", [&](bool ok) { sent = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 10000));
    EXPECT_TRUE(*sent);
    ASSERT_FALSE(jordan->circle->messages().isEmpty());
    EXPECT_EQ(jordan->circle->messages().last().body, text);
    EXPECT_EQ(jordan->circle->messages().last().authorRole, "owner");

    auto sam = signedIn("steward");
    refresh(*sam);
    sam->circle->selectConversation(jordan->accounts->userID());
    // Selecting the conversation gives no callback, so the test waits for the message itself to
    // turn up as the last one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !sam->circle->messages().isEmpty() &&
                   sam->circle->messages().last().body == text;
        },
        10000));

    // A refused send keeps the text with the composer.
    server->admin("POST", "/admin/v1/faults",
                  Json{{"method", "POST"}, {"path", "/rest/v1/messages"}, {"status", 500}});
    // Without the reset the old answer would still be there, and the wait below would end at once
    // with the result of the earlier send.
    sent.reset();
    sam->circle->send("Proud of you", [&](bool ok) { sent = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 10000));
    EXPECT_FALSE(*sent);
    EXPECT_EQ(sam->circle->offlineNote(),
              "Couldn't send that message. Your protection is unaffected.");
}

TEST_F(LiveBackend, ReportSharingChangesWhatTheMemberSees) {
    auto jordan = signedIn("user");
    auto alex = signedIn("member");
    refresh(*jordan);
    refresh(*alex);
    // Sharing is on at this point. The later checks compare with this count instead of fixed
    // numbers, which would depend on the seed data.
    const auto before = alex->circle->reports().size();
    EXPECT_EQ(jordan->circle->shareReports(), true);

    std::optional<bool> saved;
    jordan->circle->setShareReports(false, [&](bool ok) { saved = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 10000));
    EXPECT_TRUE(*saved);
    EXPECT_EQ(jordan->circle->shareReports(), false);
    // Alex's store learns of the change only by reading again, so a refresh comes before each
    // comparison.
    refresh(*alex);
    EXPECT_LT(alex->circle->reports().size(), before);

    saved.reset();
    // Turning sharing back on doesn't restore the seeded state: Alex ends up with more reports
    // than at the start, and the shared server keeps it that way.
    jordan->circle->setShareReports(true, [&](bool ok) { saved = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 10000));
    refresh(*alex);
    // The setting covers every device Jordan owns, the one that did not
    // share before included.
    EXPECT_GT(alex->circle->reports().size(), before);
}

TEST_F(LiveBackend, PhotoUploadAndSignedFetch) {
    auto jordan = signedIn("user");
    // Ten leading bytes and 200 filler bytes, 210 in all, which the fetch below must return
    // unchanged.
    const QByteArray jpeg = QByteArray::fromHex("FFD8FFE000104A464946") + QByteArray(200, 'x');
    // Here the inner optional is an error text, so success is a filled outer optional with nothing
    // inside. Waiting on the outer one alone tells only that an answer came.
    std::optional<std::optional<QString>> result;
    jordan->circle->uploadPhoto(jpeg, [&](auto error) { result = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    ASSERT_FALSE(*result) << result->value().toStdString();
    const auto link = jordan->circle->myPhoto();
    ASSERT_TRUE(link);

    // The signed link works on its own, without any key or token.
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(*link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), jpeg);
    reply->deleteLater();

    // Sam finds it by Jordan's address, in any letter case.
    auto sam = signedIn("steward");
    refresh(*sam);
    // The seeded address is turned to upper case before the lookup, and a photo must still be
    // found.
    EXPECT_FALSE(
        sam->circle->photo(QString::fromStdString(server->seedEmail("user")).toUpper()).isEmpty());

    // Cleared so that the wait below can't end on the upload's answer.
    result.reset();
    jordan->circle->removePhoto([&](auto error) { result = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_FALSE(*result);
    EXPECT_FALSE(jordan->circle->myPhoto());
}

// The phone's side of pairing, as the mobile app would speak it.
Json phoneClaim(BackendProcess& server, const QString& code) {
    // Calls the backend directly, past the client's stores, so the test can play the second
    // device. The reply carries the status with the claim token and verification code used later,
    // or an error when the code is refused.
    return server
        .send("POST", "/functions/v1/pair", "",
              Json{{"op", "claim"},
                   {"code", code.toStdString()},
                   {"label", "Ana's phone"},
                   {"platform", "ios"}})
        .json();
}

std::string phoneStatus(BackendProcess& server, const Json& claim) {
    // Fields that are absent become empty strings, so an unexpected reply shows up as a failed
    // comparison in the test.
    return server
        .send("POST", "/functions/v1/pair", "",
              Json{{"op", "claim_status"}, {"claim_token", claim.value("claim_token", "")}})
        .json()
        .value("status", "");
}

TEST_F(LiveBackend, PairingMintPendingApproveAndDeny) {
    // Each pass signs in afresh and uses its own PairingStore, because a decision ends the claim.
    // The trace says which pass failed.
    for (bool approve : {true, false}) {
        SCOPED_TRACE(approve ? "approve" : "deny");
        auto jordan = signedIn("user");
        PairingStore pairing(jordan->accounts.get());
        pairing.mint();
        // Both conditions are needed: a code must be present and the request that fetched it must
        // be over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.current() && !pairing.busy(); }, 10000));
        // The virtual clock hasn't moved since the code arrived, so the full two minutes are left
        // however long the real request took.
        EXPECT_EQ(pairing.secondsRemaining(), 120);
        EXPECT_TRUE(pairing.current()->url.contains(pairing.current()->code));

        const Json claim = phoneClaim(*server, pairing.current()->code);
        ASSERT_EQ(claim.value("status", ""), "pending") << claim.dump();
        // The next 2-second poll finds the phone waiting.
        jordan->clock.advance(2s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.pending().has_value(); }, 10000));
        EXPECT_EQ(pairing.pending()->label, "Ana's phone");
        EXPECT_EQ(pairing.pending()->platform, "ios");
        // Both sides must show the same verification code, since comparing them is how the owner
        // recognises the right phone.
        EXPECT_EQ(pairing.pending()->verificationCode,
                  QString::fromStdString(claim.value("verification_code", "")));

        pairing.decide(approve);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.outcome().has_value(); }, 10000));
        EXPECT_EQ(pairing.outcome(),
                  approve ? "Ana's phone is signing in now." : "Refused. Nothing was signed in.");
        // The sheet's own text isn't enough; the phone must get the same decision from the server.
        EXPECT_EQ(phoneStatus(*server, claim), approve ? "approved" : "denied");
    }
}

// A set-up device that uses the owner's device code waits for the owner:
// the sheet's watch finds it, and only the owner's approval links it.
TEST_F(LiveBackend, ADeviceCodeLinksTheDeviceOnlyOnceTheOwnerApproves) {
    for (bool approve : {true, false}) {
        SCOPED_TRACE(approve ? "approve" : "deny");
        auto jordan = signedIn("user");
        PairingStore pairing(jordan->accounts.get());
        // Changing the kind asks for a code by itself, so there is no mint() call here.
        pairing.setKind(PairingKind::device);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.current() && !pairing.busy(); }, 10000));
        EXPECT_EQ(pairing.current()->kind, PairingKind::device);

        // Enrolling gives the device an id and a secret. These go into the claim below in place of
        // a label and platform, so the name the sheet later shows has to come from this step.
        const Json device = server
                                ->send("POST", "/functions/v1/device", "",
                                       Json{{"op", "enroll"},
                                            {"label", "Sam's laptop"},
                                            {"platform", "linux"},
                                            {"stewards", Json::array({"casey@example.net"})}})
                                .json();
        ASSERT_TRUE(device.contains("device_secret")) << device.dump();
        const Json claim = server
                               ->send("POST", "/functions/v1/pair", "",
                                      Json{{"op", "claim"},
                                           {"code", pairing.current()->code.toStdString()},
                                           {"device_id", device["device_id"]},
                                           {"device_secret", device["device_secret"]}})
                               .json();
        ASSERT_EQ(claim.value("status", ""), "pending") << claim.dump();

        jordan->clock.advance(2s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.pending().has_value(); }, 10000));
        EXPECT_EQ(pairing.pending()->kind, PairingKind::device);
        EXPECT_EQ(pairing.pending()->label, "Sam's laptop");
        EXPECT_EQ(pairing.pending()->platform, "linux");
        EXPECT_EQ(pairing.pending()->verificationCode,
                  QString::fromStdString(claim.value("verification_code", "")));
        // Finding the claim must not settle it: until the owner decides, the device still hears
        // "pending".
        EXPECT_EQ(phoneStatus(*server, claim), "pending");

        pairing.decide(approve);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairing.outcome().has_value(); }, 10000));
        EXPECT_EQ(pairing.outcome(), approve ? "Sam's laptop is now linked to your account."
                                             : "Refused. Nothing was linked.");
        // The whole reply is kept because the device id is needed as well. A linked device ends as
        // "attached", where a phone ends as "approved".
        const Json status = server
                                ->send("POST", "/functions/v1/pair", "",
                                       Json{{"op", "claim_status"},
                                            {"claim_token", claim.value("claim_token", "")}})
                                .json();
        EXPECT_EQ(status.value("status", ""), approve ? "attached" : "denied") << status.dump();
        if (approve) {
            EXPECT_EQ(status.value("device_id", ""), device.value("device_id", ""));
        }
    }
}

TEST_F(LiveBackend, PairingCodesAreWithdrawnWhenTheSheetCloses) {
    auto jordan = signedIn("user");
    // Held by pointer so that the test can destroy the store while its last request is still on
    // the way.
    auto pairing = std::make_unique<PairingStore>(jordan->accounts.get());
    pairing->mint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairing->current() && !pairing->busy(); }, 10000));
    // Copied before clear(), because the test still has to present the withdrawn code afterwards.
    const QString code = pairing->current()->code;
    pairing->clear();
    pairing.reset(); // the sheet lets go of its store as it closes
    // With the store gone, no callback can report the end of the withdrawal. The transport counts
    // replies even for callers that no longer exist, so equal counts mean that the server has
    // answered everything.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return jordan->transport.answered == int(jordan->transport.sent.size()); }, 10000));
    EXPECT_EQ(jordan->transport.sent.last(), "POST /functions/v1/pair");
    const Json claim = phoneClaim(*server, code);
    EXPECT_EQ(claim.value("error", ""), "That code is not valid any more. Ask for a new one.")
        << claim.dump();

    // Signed out, nothing is minted and the sheet says why.
    auto nobody = client();
    PairingStore signedOut(nobody->accounts.get());
    // The refusal is decided locally: the error is there when mint() returns, and no request goes
    // out.
    signedOut.mint();
    EXPECT_EQ(signedOut.lastError(),
              "Sign in to Steward first — pairing attaches the new device to your account.");
    EXPECT_TRUE(nobody->transport.sent.isEmpty());
}

#ifdef STEWARD_TEST_ENGINE_DIR
// The claim end to end: the protection service installed in a sandbox root
// and enrolled with this backend, its relay script run by the real
// administrator helper with the call the account store makes.
TEST_F(LiveBackend, ClaimingThisMachineLinksItToTheAccount) {
    Sandbox box;
    // Installs the service into the sandbox with this server's address and key. It has to come
    // first, since the enrolment below runs a tool from that installation.
    const auto installed =
        box.install({"--password-file", box.passwordFile("pw"), "--delay", "0", "--categories",
                     "adult", "--additions", box.additions(), "--backend-url",
                     QString::fromStdString(server->keys()["url"]), "--backend-key",
                     QString::fromStdString(server->key())});
    ASSERT_EQ(installed.status, 0) << describe(installed);
    const auto enrolled = box.tool({"relay-enroll", "Jordan's Mac", "sam@example.org"});
    ASSERT_EQ(enrolled.status, 0) << describe(enrolled);

    auto jordan = client();
    AdminCall command;
    AccountStoreDeps deps;
    deps.transport = &jordan->transport;
    deps.vault = &jordan->vault;
    deps.scheduler = &jordan->clock;
    deps.settings = &jordan->settings;
    Paths paths;
    paths.stateDir = box.stateDir();
    // Stands in for the administrator prompt: it keeps the call for inspection, runs the helper
    // with the call's verb and arguments, and reports success through done before it returns.
    // STEWARD_ROOT keeps the helper's work inside the sandbox.
    deps.claimDevice = protectionDeviceClaim(paths, [&](const AdminCall& call, const QString&,
                                                        QObject*, std::function<void(bool)> done) {
        command = call;
        const auto ran = box.run(STEWARD_TEST_ADMIN_HELPER, QStringList{call.verb} + call.arguments,
                                 {{"STEWARD_ROOT", box.root()}});
        EXPECT_EQ(ran.status, 0) << describe(ran);
        done(ran.status == 0);
    });
    // The circle store was built on the old account store, so it goes first and is built again on
    // the new one. The new account store differs only in having claimDevice set.
    jordan->circle.reset();
    jordan->accounts = std::make_unique<AccountStore>(jordan->accounts->config(), deps);
    jordan->circle = std::make_unique<CircleStore>(jordan->accounts.get());
    const QString password = QString::fromStdString(server->seedPassword());
    secrets << password;
    bool done = false;
    jordan->accounts->signIn(QString::fromStdString(server->seedEmail("user")), password,
                             [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    ASSERT_TRUE(jordan->accounts->account());
    secrets << jordan->accounts->session()->accessToken;

    std::optional<bool> linked;
    jordan->accounts->claimThisDevice(nullptr, [&](bool ok) { linked = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return linked.has_value(); }, 30000));
    EXPECT_TRUE(*linked);
    // Command lines can be read by other processes on the machine, so the access token must not be
    // among the arguments.
    EXPECT_FALSE(command.arguments.join(' ').contains(jordan->accounts->session()->accessToken));

    refresh(*jordan);
    bool seen = false;
    for (const CircleDevice& d : jordan->circle->devices()) {
        // Label and owner must match on the same device; either one alone could be true of another
        // device in the list.
        seen = seen || (d.label == "Jordan's Mac" && d.ownerID == jordan->accounts->userID());
    }
    EXPECT_TRUE(seen);
}
#endif

TEST_F(LiveBackend, CycleWinsAreCounted) {
    // The server's total is shared by the suite, so the test measures the increase: a total of 5
    // must become 28.
    const auto before = server->admin("GET", "/admin/v1/wins").json().value("total", 0);
    // This client never signs in, so the wins have to be accepted without an account.
    auto c = client();
    c->settings.setValue("steward.cyclebreaker.unsent", 23);
    bool done = false;
    c->accounts->sendCycleWins([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    // The local counter must drop to 0 once the wins are delivered, or the same 23 would be sent
    // again next time.
    EXPECT_EQ(c->settings.value("steward.cyclebreaker.unsent").toInt(), 0);
    EXPECT_EQ(server->admin("GET", "/admin/v1/wins").json().value("total", 0), before + 23);
}

} // namespace

TEST_F(LiveBackend, CircleMembersDecodeWithTheirPendingState) {
    const std::string token = server->signIn(server->seedEmail("user"), server->seedPassword());
    // Fetches the rows with the query constant but without a CircleStore, so a failure here points
    // to the query or the decoding and not to the polling.
    const auto reply = server->get(std::string("/rest/v1") + kCircleMembersQuery, token);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto rows = decodeRows<CircleMember>(QByteArray::fromStdString(reply.body));
    ASSERT_TRUE(rows) << reply.body;
    QStringList accepted;
    for (const auto& m : *rows) {
        // A row is pending exactly when it has no member id, and the decoded flag has to agree in
        // both directions.
        EXPECT_EQ(m.pending, !m.memberID.has_value());
        if (!m.pending)
            accepted << m.email + " " + m.role;
    }
    // Sorted so that the comparison doesn't depend on the order in which the server returns rows.
    accepted.sort();
    EXPECT_EQ(accepted, (QStringList{"alex@example.org member", "sam@example.org steward"}));
}
