/*
 * Takes the pairing sheet's presenter through whole pairings without a network or real waiting:
 * the test answers the requests itself and moves a virtual clock. Opening the sheet signed in asks
 * for a code; the answer shows the code and starts a watch for a claim, and a claim found by the
 * watch brings up the approval, which ends in an approve or deny request. The transport's next()
 * gives the oldest request still unanswered and keeps giving it until reply() is called, so
 * answers have to be written in the order the requests go out. The tests share no state: they
 * build their own rigs, and a loop over cases builds a new one for each pass.
 */
#include "Devices/PairDeviceSheetPresenter.h"
#include "QmlTexts.h"
#include "ScriptedBackend.h"
#include "SignalLog.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;

namespace {

using P = PairDeviceSheetPresenter;

// Minutes are not padded and seconds take two digits: 65 is one minute and five seconds, so
// "1:05", and 9 is "0:09". Without a second argument spaced() puts two spaces between characters.
TEST(PairDeviceSheet, RemainingTimeAndSpacing) {
    EXPECT_EQ(P::remaining(65), "1:05");
    EXPECT_EQ(P::remaining(9), "0:09");
    EXPECT_EQ(P::remaining(120), "2:00");
    EXPECT_EQ(P::remaining(0), "0:00");
    EXPECT_EQ(P::spaced("482913"), "4  8  2  9  1  3");
    EXPECT_EQ(P::spaced("482913", " "), "4 8 2 9 1 3");
    EXPECT_EQ(P::spaced(""), "");
    // The accent is a combining mark and must stay with its letter: three code points make two
    // visible characters, so there is one gap.
    EXPECT_EQ(P::spaced("e\u0301x"), "e\u0301  x");
}

// A presenter over a scripted backend, opened as the sheet opens it.
struct SheetRig : AccountRig {
    // Points at the store in the base, so it has to go first. It does, since a derived struct's
    // members are destroyed before its base.
    std::unique_ptr<P> presenter;
    // The order matters: the account store has to exist before setAccounts() takes its address,
    // and be set before open(), which asks for a code through it. The reference returned is good
    // until the presenter is reset or the rig goes.
    P& open(bool signedIn = true) {
        signedIn ? makeSignedIn() : make();
        presenter = std::make_unique<P>();
        presenter->setAccounts(store.get());
        presenter->open();
        return *presenter;
    }
};

TEST(PairDeviceSheet, TheCodePanelShowsTheFirstThatApplies) {
    SheetRig rig;
    P& sheet = rig.open();
    // The request for a code is out but unanswered, so the panel is busy and the button can't ask
    // for a second code.
    EXPECT_EQ(sheet.panel(), P::Panel::Busy);
    EXPECT_EQ(sheet.primaryTitle(), "Show a code");
    EXPECT_FALSE(sheet.primaryEnabled());
    rig.transport.next().reply(
        200, QJsonObject{{"code", "K7"}, {"url", "u"}, {"expires_in_seconds", 65}});
    EXPECT_EQ(sheet.panel(), P::Panel::Code);
    EXPECT_EQ(sheet.code(), "K7");
    EXPECT_EQ(sheet.url(), "u");
    // The 65 seconds of the reply, as remaining() writes them; the clock hasn't moved yet.
    EXPECT_EQ(sheet.expiresText(), "Expires in 1:05");
    EXPECT_EQ(sheet.primaryTitle(), "New code");
    EXPECT_TRUE(sheet.primaryEnabled());
    EXPECT_EQ(sheet.closeTitle(), "Done");
    // Answers the watch that began when the code arrived, so that the next request in the queue is
    // the one choose() sends below.
    rig.transport.next().reply(200, QJsonObject{{"pending", QJsonValue::Null}});

    // Expired: the message, until the next mint starts.
    sheet.choose(P::Kind::Device);
    EXPECT_EQ(sheet.kind(), P::Kind::Device);
    rig.transport.next().reply(
        200, QJsonObject{{"code", "D1"}, {"url", "u"}, {"expires_in_seconds", 1}});
    // The code lives for one second, so this single step brings it to zero and the panel from the
    // code to the message.
    rig.clock.advance(1s);
    EXPECT_EQ(sheet.pairing().secondsRemaining(), 0);
    EXPECT_EQ(sheet.panel(), P::Panel::Message);
    EXPECT_EQ(sheet.panelMessage(), "This code has expired. Ask for a new one.");
    EXPECT_EQ(sheet.panelSymbol(), "qrcode");
    EXPECT_EQ(sheet.primaryTitle(), "New code");
}

TEST(PairDeviceSheet, SignedOutShowsWhy) {
    SheetRig rig;
    // No answer is scripted here: the reason has to show as soon as the sheet opens, without a
    // reply from the backend.
    P& sheet = rig.open(false);
    EXPECT_EQ(sheet.panel(), P::Panel::Message);
    EXPECT_EQ(sheet.panelSymbol(), "exclamationmark.triangle");
    EXPECT_EQ(sheet.panelMessage(),
              "Sign in to Steward first — pairing attaches the new device to your account.");
    EXPECT_EQ(sheet.primaryTitle(), "Show a code");
}

TEST(PairDeviceSheet, AClaimReplacesTheCodeWithTheApproval) {
    SheetRig rig;
    P& sheet = rig.open();
    QSignalSpy changed(&sheet, &P::approvalChanged);
    // This reply has no expires_in_seconds, and the code is still watched for a claim.
    rig.transport.next().reply(200, QJsonObject{{"code", "K7"}, {"url", "u"}});
    rig.transport.next().reply(
        200,
        QJsonObject{{"pending", QJsonObject{{"code", "K7"}, {"verification_code", "482913"}}}});
    EXPECT_GT(changed.count(), 0);
    EXPECT_TRUE(sheet.showsApproval());
    // While a claim waits, the kind can't be changed and no new code can be asked for; what is
    // left is to approve, refuse or cancel.
    EXPECT_FALSE(sheet.pickerEnabled());
    EXPECT_FALSE(sheet.primaryVisible());
    EXPECT_TRUE(sheet.approveEnabled());
    EXPECT_EQ(sheet.closeTitle(), "Cancel");
    // The claim came with neither label nor platform, so both parts of the line are default words.
    // The outcome further down uses the same "A device".
    EXPECT_EQ(sheet.claimLine(), "A device · unknown");
    EXPECT_EQ(sheet.verificationText(), "4  8  2  9  1  3");
    // The same digits as on the panel, but with a single space between them, as spaced() gives
    // when handed its separator.
    EXPECT_EQ(sheet.verificationAccessibleName(), "Verification code 4 8 2 9 1 3");

    sheet.approve();
    // Switched off as soon as the decision is sent and not only once it is answered, so a second
    // press can't send it again.
    EXPECT_FALSE(sheet.approveEnabled());
    // Only looks at the decision; the same request is still the next one and is answered below.
    const auto decision = rig.transport.next().json();
    EXPECT_EQ(decision.value("op").toString(), "approve");
    rig.transport.next().reply(200);
    EXPECT_FALSE(sheet.showsApproval());
    EXPECT_EQ(sheet.panel(), P::Panel::Outcome);
    EXPECT_EQ(sheet.panelMessage(), "A device is signing in now.");
    EXPECT_EQ(sheet.panelSymbol(), "checkmark.circle");
    // Back to the first wording, as after the decision there is no code left for a new one to
    // replace.
    EXPECT_EQ(sheet.primaryTitle(), "Show a code");
}

// The approval panel says what approving does: a phone signs in, or a set-up
// device becomes the user's and invites the people it names.
TEST(PairDeviceSheet, TheApprovalPanelSpeaksOfWhatWaits) {
    struct Case {
        const char* kind; // the waiting claim's kind, as the backend sends it
        QString heading;
        QString symbol;
        QString check;
        QString warning;
        QString refuse;
        QString approved;
        QString refused;
    };
    const QString signinWarning =
        "If you didn't just scan the code, or the numbers don't match, say no. Approving signs "
        "that device in to your Steward account.";
    // The second row has no kind and expects the same texts as "signin", so a claim that doesn't
    // say what it is counts as a sign-in.
    const std::vector<Case> cases = {
        {"signin", "Approve this sign-in?", "iphone.gen3", "Check this matches your phone",
         signinWarning, "No, that isn't me", "Sam's laptop is signing in now.",
         "Refused. Nothing was signed in."},
        {nullptr, "Approve this sign-in?", "iphone.gen3", "Check this matches your phone",
         signinWarning, "No, that isn't me", "Sam's laptop is signing in now.",
         "Refused. Nothing was signed in."},
        {"device", "Link this device?", "laptopcomputer", "Check this matches the device",
         "If you didn't just enter the code on that device, or the numbers don't match, say no. "
         "Approving makes it one of your devices, and the people it names are invited to your "
         "circle — each of them still has to accept.",
         "No, that isn't mine", "Sam's laptop is now linked to your account.",
         "Refused. Nothing was linked."},
    };
    for (const auto& c : cases) {
        for (const bool approve : {true, false}) {
            // A std::string can't be made from a null pointer, so the row without a kind needs its
            // own word here.
            SCOPED_TRACE(std::string(c.kind ? c.kind : "no kind") + (approve ? " approve" : ""));
            // A decision ends the pairing, so approving and refusing the same claim take a sheet
            // each.
            SheetRig rig;
            P& sheet = rig.open();
            rig.transport.next().reply(200, QJsonObject{{"code", "K7"}, {"url", "u"}});
            QJsonObject claim{{"code", "K7"},
                              {"verification_code", "482913"},
                              {"label", "Sam's laptop"},
                              {"platform", "linux"}};
            // For the row without a kind the key is left out altogether, not sent as null.
            if (c.kind) {
                claim.insert("kind", c.kind);
            }
            rig.transport.next().reply(200, QJsonObject{{"pending", claim}});
            ASSERT_TRUE(sheet.showsApproval());
            EXPECT_EQ(sheet.approvalHeading(), c.heading);
            EXPECT_EQ(sheet.approvalSymbol(), c.symbol);
            EXPECT_EQ(sheet.checkMatches(), c.check);
            EXPECT_EQ(sheet.approvalWarning(), c.warning);
            EXPECT_EQ(sheet.refuseTitle(), c.refuse);
            EXPECT_EQ(sheet.claimLine(), "Sam's laptop · linux");
            EXPECT_EQ(sheet.verificationText(), "4  8  2  9  1  3");
            approve ? sheet.approve() : sheet.refuse();
            rig.transport.next().reply(200);
            EXPECT_EQ(sheet.panel(), P::Panel::Outcome);
            EXPECT_EQ(sheet.panelMessage(), approve ? c.approved : c.refused);
        }
    }
}

TEST(PairDeviceSheet, TheExplanationAndTitleFollowTheKind) {
    SheetRig rig;
    P& sheet = rig.open();
    EXPECT_EQ(sheet.explanation(),
              "Scan this on a phone to sign it in to your account. You'll be asked to approve it "
              "here first.");
    EXPECT_EQ(qmlText(sheet, "signinTitle"), "Sign in a phone");
    EXPECT_EQ(qmlText(sheet, "deviceTitle"), "Link a set-up device");
    // The request for a sign-in code is still unanswered here; the explanation follows the choice
    // at once and doesn't wait for it.
    sheet.choose(P::Kind::Device);
    EXPECT_EQ(sheet.explanation(),
              "For a device that already has Steward installed. Attaches it to your account — it "
              "doesn't sign anyone in.");
}

// Opening asks for a code; closing, or the presenter going, withdraws a shown one.
TEST(PairDeviceSheet, OpenMintsAndCloseOrDestructionWithdraws) {
    // The two ways out must have the same effect on the backend, so they share everything but the
    // step that ends the sheet.
    for (const bool byClose : {true, false}) {
        SCOPED_TRACE(byClose ? "closed" : "destroyed");
        SheetRig rig;
        P& sheet = rig.open();
        EXPECT_EQ(rig.transport.next().json().value("op").toString(), "mint");
        rig.transport.next().reply(
            200, QJsonObject{{"code", "K7"}, {"url", "u"}, {"expires_in_seconds", 65}});
        // With the watch answered nothing is outstanding, so the one request counted below can
        // only come from the ending.
        rig.transport.next().reply(200, QJsonObject{{"pending", QJsonValue::Null}});
        if (byClose) {
            sheet.close();
            EXPECT_EQ(sheet.code(), "");
        } else {
            // Only the presenter goes. The store and transport stay alive in the rig, which lets
            // its destructor still send the withdrawal and the test still see it.
            rig.presenter.reset();
        }
        ASSERT_EQ(rig.transport.unanswered(), 1);
        EXPECT_EQ(rig.transport.next().json().value("op").toString(), "revoke");
    }
}

TEST(PairDeviceSheet, RefusingSendsTheRefusal) {
    SheetRig rig;
    P& sheet = rig.open();
    rig.transport.next().reply(200, QJsonObject{{"code", "K7"}, {"url", "u"}});
    rig.transport.next().reply(
        200, QJsonObject{{"pending", QJsonObject{{"code", "K7"}, {"verification_code", "1"}}}});
    sheet.refuse();
    // The sheet's refuse() travels under the name "deny", which is the word the backend is sent.
    const auto decision = rig.transport.next().json();
    EXPECT_EQ(decision.value("op").toString(), "deny");
}

// A device's approval shows whom approving invites, as the backend lists
// them; a phone's names nobody.
TEST(PairDeviceSheet, TheDevicesApprovalListsThePeopleItNames) {
    const QJsonArray two{QJsonObject{{"email", "jordan@example.com"}, {"role", "steward"}},
                         QJsonObject{{"email", "alex@example.org"}, {"role", "member"}}};
    const QVariantList twoRows{QVariantMap{{"email", "jordan@example.com"},
                                           {"role", "Steward"},
                                           {"spoken", "jordan@example.com, Steward"}},
                               QVariantMap{{"email", "alex@example.org"},
                                           {"role", "Member"},
                                           {"spoken", "alex@example.org, Member"}}};
    struct Case {
        const char* name;
        const char* kind;
        // Undefined marks a claim that lacks the list, which differs from an empty array: the
        // first has no key, the second has a list of nobody.
        QJsonValue addresses;
        bool shows;
        QVariantList rows;
    };
    // The last row sends the same two people with a sign-in and expects none of them, so the
    // claim's kind decides whether names show and not the presence of a list. A device's section
    // shows even when it is empty.
    const std::vector<Case> cases = {
        {"a device naming two", "device", two, true, twoRows},
        {"a device naming nobody", "device", QJsonArray{}, true, {}},
        {"a device whose list is missing", "device", QJsonValue::Undefined, true, {}},
        {"a phone", "signin", two, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRig rig;
        P& sheet = rig.open();
        rig.transport.next().reply(200, QJsonObject{{"code", "K7"}, {"url", "u"}});
        QJsonObject claim{{"code", "K7"}, {"verification_code", "482913"}, {"kind", c.kind}};
        if (!c.addresses.isUndefined()) {
            claim.insert("addresses", c.addresses);
        }
        rig.transport.next().reply(200, QJsonObject{{"pending", claim}});
        ASSERT_TRUE(sheet.showsApproval());
        EXPECT_EQ(sheet.showsNamedPeople(), c.shows);
        EXPECT_EQ(sheet.namedPeople(), c.rows);
    }
    EXPECT_EQ(P::texts().namedHeading, "People it names");
    EXPECT_EQ(P::texts().namedNobody, "It names nobody.");
}

TEST(PairDeviceSheet, TheFixedTexts) {
    // These are the texts asked of the class, without a sheet. The refusal here is the sign-in's;
    // an open sheet's refuseTitle() follows the waiting claim instead.
    const PairDeviceSheetTexts texts = P::texts();
    EXPECT_EQ(texts.heading, "Add a device");
    EXPECT_EQ(texts.qrAccessibleName, "Pairing QR code");
    EXPECT_EQ(texts.qrFailed, "Couldn't draw the code.");
    EXPECT_EQ(texts.refuseTitle, "No, that isn't me");
}

// What the sheet signals along a pairing, step by step: the signals of
// exactly the groups of values that changed, once each, and nothing for a
// watch that finds nothing new.
TEST(PairDeviceSheet, EachStepSignalsExactlyItsGroups) {
    SheetRig rig;
    P& sheet = rig.open();
    // Attached after opening, so the signals of the first request for a code are not counted in
    // the first step.
    SignalLog log(&sheet);
    // Makes sure that the log knows approvalChanged, and only once. A signal it didn't watch would
    // be missing from its lists without any notice.
    const std::vector<std::string> logNames = log.names();
    ASSERT_EQ(std::count(logNames.begin(), logNames.end(), "approvalChanged"), 1);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> signalsSent; // in name order
    };
    const QJsonObject claim{{"code", "K7"},
                            {"verification_code", "482913"},
                            {"label", "Sam's laptop"},
                            {"platform", "linux"}};
    // The steps share one sheet and start from where the one before left it, so they can't be
    // reordered or left out singly. The last one, for example, expects no codeChanged because the
    // approval's answer has already cleared the code.
    const std::vector<Step> steps = {
        {"the code arrives",
         [&] {
             rig.transport.next().reply(
                 200, QJsonObject{{"code", "K7"}, {"url", "u"}, {"expires_in_seconds", 65}});
         },
         {"busyChanged", "codeChanged", "expiresTextChanged", "panelChanged"}},
        {"nothing waits yet",
         [&] {
             rig.transport.next().reply(200, QJsonObject{{"pending", QJsonValue::Null}});
         },
         {}},
        {"a second passes", [&] { rig.clock.advance(1s); }, {"expiresTextChanged"}},
        {"the next watch finds nothing new",
         [&] {
             // With the second of the step before this makes two, by when the next watch is out.
             // The countdown's own signals are dropped by take(), so what remains comes from the
             // watch's answer alone.
             rig.clock.advance(1s);
             log.take();
             rig.transport.next().reply(200, QJsonObject{{"pending", QJsonValue::Null}});
         },
         {}},
        {"the kind is chosen again", [&] { sheet.choose(P::Kind::SignIn); }, {}},
        {"a phone claims the code",
         [&] {
             // Brings the following watch out, again without counting the countdown's signals.
             rig.clock.advance(2s);
             log.take();
             rig.transport.next().reply(200, QJsonObject{{"pending", claim}});
         },
         {"approvalChanged"}},
        {"it is approved", [&] { sheet.approve(); }, {"busyChanged"}},
        {"the approval is answered",
         [&] { rig.transport.next().reply(200); },
         {"approvalChanged", "busyChanged", "codeChanged", "expiresTextChanged", "messageChanged",
          "panelChanged"}},
        {"the kind changes, and a code of that kind is asked for",
         [&] { sheet.choose(P::Kind::Device); },
         {"busyChanged", "kindChanged", "messageChanged", "panelChanged"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // take() also empties the log, so a signal belongs to one step only. The comparison covers
        // repeats: a signal sent twice fails the step.
        EXPECT_EQ(log.take(), step.signalsSent);
    }
}

} // namespace
