/*
 * Checks what the pairing sheet shows in each state of a PairingStore, using scripted replies and
 * virtual time. The rig connects an account store, a PairingStore and the presenter, then mints;
 * the tests answer requests in turn through transport.next() and read the presenter's texts and
 * flags. There is no waiting on an event loop: the effect of a reply or clock step must show on
 * the next line. The order of replies therefore has to follow the order of requests.
 */
#include "Backend/PairDeviceSheetPresenter.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;

namespace {

using P = PairDeviceSheetPresenter;

// Time is shown as minutes and two-digit seconds, so 65 becomes 1:05. Spacing goes between visible
// characters and not after the last one; an "e" with a combining accent counts as one and must not
// be split.
TEST(PairDeviceSheet, RemainingTimeAndSpacing) {
    EXPECT_EQ(P::remaining(65), "1:05");
    EXPECT_EQ(P::remaining(9), "0:09");
    EXPECT_EQ(P::remaining(120), "2:00");
    EXPECT_EQ(P::remaining(0), "0:00");
    EXPECT_EQ(P::spaced("482913"), "4  8  2  9  1  3");
    EXPECT_EQ(P::spaced("482913", " "), "4 8 2 9 1 3");
    EXPECT_EQ(P::spaced(""), "");
    EXPECT_EQ(P::spaced("e\u0301x"), "e\u0301  x");
}

// The presenter is declared after the store it points to, so it is destroyed first; the account
// store in the base class outlasts both.
struct SheetRig : AccountRig {
    std::unique_ptr<PairingStore> pairing;
    P presenter;
    PairingStore& open(bool signedIn = true) {
        // Signed out, the mint below is refused without a request, so there is no reply to script.
        signedIn ? makeSignedIn() : make();
        pairing = std::make_unique<PairingStore>(store.get());
        // Connected before the mint, so the presenter follows the store from the busy state
        // onwards.
        presenter.setStore(pairing.get());
        pairing->mint();
        return *pairing;
    }
};

TEST(PairDeviceSheet, TheCodePanelShowsTheFirstThatApplies) {
    SheetRig rig;
    PairingStore& pairing = rig.open();
    // The mint request is still unanswered here, which is what makes the panel busy.
    EXPECT_EQ(rig.presenter.panel(), "busy");
    EXPECT_EQ(rig.presenter.primaryTitle(), "Show a code");
    EXPECT_FALSE(rig.presenter.primaryEnabled());
    rig.transport.next().reply(
        200, QJsonObject{{"code", "K7"}, {"url", "u"}, {"expires_in_seconds", 65}});
    EXPECT_EQ(rig.presenter.panel(), "code");
    EXPECT_EQ(rig.presenter.expiresLine(), "Expires in 1:05");
    EXPECT_EQ(rig.presenter.primaryTitle(), "New code");
    EXPECT_TRUE(rig.presenter.primaryEnabled());
    EXPECT_EQ(rig.presenter.closeTitle(), "Done");
    // The new code is followed at once by a status request. It is answered here with no claim, so
    // that next() below reaches the mint for the device code.
    rig.transport.next().reply(200, QJsonObject{{"pending", QJsonValue::Null}});

    // Expired: the message, until the next mint starts.
    pairing.setKind(PairingKind::device);
    rig.transport.next().reply(
        200, QJsonObject{{"code", "D1"}, {"url", "u"}, {"expires_in_seconds", 1}});
    // The device code lasts one second, so this single step takes the remaining time from 1 to 0.
    rig.clock.advance(1s);
    EXPECT_EQ(pairing.secondsRemaining(), 0);
    EXPECT_EQ(rig.presenter.panel(), "message");
    EXPECT_EQ(rig.presenter.panelMessage(), "This code has expired. Ask for a new one.");
    EXPECT_EQ(rig.presenter.panelSymbol(), "qrcode");
    EXPECT_EQ(rig.presenter.primaryTitle(), "New code");
}

TEST(PairDeviceSheet, SignedOutShowsWhy) {
    SheetRig rig;
    rig.open(false);
    EXPECT_EQ(rig.presenter.panel(), "message");
    EXPECT_EQ(rig.presenter.panelSymbol(), "exclamationmark.triangle");
    EXPECT_EQ(rig.presenter.panelMessage(),
              "Sign in to Steward first — pairing attaches the new device to your account.");
    EXPECT_EQ(rig.presenter.primaryTitle(), "Show a code");
}

TEST(PairDeviceSheet, AClaimReplacesTheCodeWithTheApproval) {
    SheetRig rig;
    PairingStore& pairing = rig.open();
    QSignalSpy changed(&rig.presenter, &P::changed);
    rig.transport.next().reply(200, QJsonObject{{"code", "K7"}, {"url", "u"}});
    // The claim has neither label nor platform, which brings out the fallback texts "A device" and
    // "unknown" below.
    rig.transport.next().reply(
        200,
        QJsonObject{{"pending", QJsonObject{{"code", "K7"}, {"verification_code", "482913"}}}});
    // How many times the signal fires is left open; the view only needs to hear of the change at
    // least once.
    EXPECT_GT(changed.count(), 0);
    EXPECT_TRUE(rig.presenter.showsApproval());
    EXPECT_FALSE(rig.presenter.pickerEnabled());
    EXPECT_FALSE(rig.presenter.primaryVisible());
    EXPECT_EQ(rig.presenter.closeTitle(), "Cancel");
    EXPECT_EQ(rig.presenter.claimLine(), "A device · unknown");
    EXPECT_EQ(rig.presenter.verificationText(), "4  8  2  9  1  3");
    // The accessible name uses single spaces, while the visible text uses double ones.
    EXPECT_EQ(rig.presenter.verificationAccessibleName(), "Verification code 4 8 2 9 1 3");

    pairing.decide(true);
    // The outcome appears only after the server has confirmed the decision, so this reply has to
    // come before the checks.
    rig.transport.next().reply(200);
    EXPECT_FALSE(rig.presenter.showsApproval());
    EXPECT_EQ(rig.presenter.panel(), "outcome");
    EXPECT_EQ(rig.presenter.panelMessage(), "A device is signing in now.");
    EXPECT_EQ(rig.presenter.panelSymbol(), "checkmark.circle");
    EXPECT_EQ(rig.presenter.primaryTitle(), "Show a code");
}

TEST(PairDeviceSheet, TheExplanationFollowsTheKind) {
    SheetRig rig;
    PairingStore& pairing = rig.open();
    EXPECT_EQ(rig.presenter.explanation(),
              "Scan this on a phone to sign it in to your account. You'll be asked to approve it "
              "here first.");
    // The text depends on the kind alone, so it changes at once although neither mint has been
    // answered.
    pairing.setKind(PairingKind::device);
    EXPECT_EQ(rig.presenter.explanation(),
              "For a device that already has Steward installed. Attaches it to your account — it "
              "doesn't sign anyone in.");
}

} // namespace
