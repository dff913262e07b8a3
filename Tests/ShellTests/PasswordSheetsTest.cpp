/*
 * Drives the two password sheet models directly, with no QML window, and checks their texts, their
 * button rules, what they ask of the engine and which signals they send. Field values go in
 * through the setters, and submit() passes them to a real engine built on recording runners. The
 * administrator call then waits in `admin` until the test answers it, so a test can look at the
 * state in between. The engine must be set on a model before submit(), while the texts and field
 * rules need none.
 */
#include "Shell/PasswordSheets.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"
#include "QmlTexts.h"
#include "SignalLog.h"
#include "TestRoot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using steward::ChangePasswordSheetModel;
using steward::UnlockSheetModel;
using steward::test::qmlText;

namespace {

TEST(PasswordSheetTexts, EachSheetReadsItsOwnTexts) {
    ChangePasswordSheetModel change;
    UnlockSheetModel unlock;
    EXPECT_EQ(qmlText(change, "title"), "Change the steward password");
    EXPECT_EQ(qmlText(change, "mismatchText"), "The new passwords do not match.");
    EXPECT_EQ(qmlText(change, "submitTitle"), "Change password");
    EXPECT_EQ(qmlText(unlock, "title"), "Remove Steward from this device");
    EXPECT_EQ(qmlText(unlock, "passwordLabel"), "Steward password");
    EXPECT_EQ(qmlText(unlock, "submitTitle"), "Start the waiting period");
}

// One row of the table: what is typed into the three fields, and what the sheet must then show.
// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct FieldsCase {
    const char* name;
    const char* current;
    const char* newPass;
    const char* confirm;
    bool mismatch;
    bool canSubmit;
};

class ChangePasswordFields : public ::testing::TestWithParam<FieldsCase> {};

// No engine is set here, so both answers have to come from the three fields alone.
TEST_P(ChangePasswordFields, DecideTheMessageAndTheButton) {
    ChangePasswordSheetModel model;
    model.setCurrent(GetParam().current);
    model.setNewPass(GetParam().newPass);
    model.setConfirm(GetParam().confirm);
    EXPECT_EQ(model.showsMismatch(), GetParam().mismatch);
    EXPECT_EQ(model.canSubmit(), GetParam().canSubmit);
}

// An empty confirmation is not yet a mismatch, but a partial one is: "abc" against "abcdef"
// already shows the message. The button needs a current password and two equal, non-empty new
// ones, so "abc" twice without a current password shows no message and still cannot be submitted.
// Nothing is trimmed, which is why " pw " and "pw" differ.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangePasswordFields,
    ::testing::Values(FieldsCase{"Empty", "", "", "", false, false},
                      FieldsCase{"OnlyNew", "", "abc", "", false, false},
                      FieldsCase{"ConfirmIsABeginning", "old", "abcdef", "abc", true, false},
                      FieldsCase{"ConfirmComplete", "old", "abcdef", "abcdef", false, true},
                      FieldsCase{"AlikeWithoutCurrent", "", "abc", "abc", false, false},
                      FieldsCase{"OneCharacter", "o", "n", "n", false, true},
                      FieldsCase{"CurrentMayEqualNew", "same", "same", "same", false, true},
                      FieldsCase{"SpacesCount", "old", " pw ", "pw", true, false},
                      FieldsCase{"ConfirmLonger", "old", "abc", "abcd", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test its own temporary root, clock and runners. No administrator command really runs:
// it is recorded, and it finishes only when a test calls admin.answer().
class SheetTest : public ::testing::Test {
protected:
    SheetTest() {
        // The environment belongs to the whole process, so each fixture points it at its own
        // folder before the engine is built.
        qputenv("XDG_RUNTIME_DIR", secrets.path().toLocal8Bit());
        engine = std::make_unique<steward::Engine>(root.paths(), clock, programs, admin);
    }

    // What the password file that is the call's argument `index` holds.
    static QString fileContent(const steward::AdminCall& call, int index) {
        // A missing argument gives a text that matches no expected password, so the check fails
        // with a readable message instead of indexing past the end.
        if (index >= call.arguments.size()) {
            return "<none>";
        }
        return QString::fromUtf8(TestRoot::read(call.arguments[index]));
    }

    QTemporaryDir secrets;
    TestRoot root;
    steward::VirtualScheduler clock;
    steward::RecordingProgramRunner programs;
    steward::RecordingAdminRunner admin;
    // Declared last and so destroyed first, while the clock, runners and root it was built with
    // still exist.
    std::unique_ptr<steward::Engine> engine;
};

// Passwords reach the command as files named in its arguments, the current one first and the new
// one second. The files are read while the call is still unanswered.
TEST_F(SheetTest, ChangeHandsThePasswordsAsTypedAndFinishesWhenTheEngineReturns) {
    ChangePasswordSheetModel model;
    model.setEngine(engine.get());
    QSignalSpy finished(&model, &ChangePasswordSheetModel::finished);
    model.setCurrent(" old ");
    model.setNewPass("new pw");
    model.setConfirm("new pw");
    model.submit();
    model.submit(); // a second press while the first runs asks nothing more
    // An assertion that stops the test, because the next line indexes the first call.
    ASSERT_EQ(admin.calls().size(), 1);
    const steward::AdminCall call = admin.calls()[0].call;
    EXPECT_EQ(call.verb, "passwd");
    EXPECT_EQ(fileContent(call, 0), " old ");
    EXPECT_EQ(fileContent(call, 1), "new pw");
    EXPECT_TRUE(model.running());
    EXPECT_EQ(finished.count(), 0);
    // A refusal ends the run just as a success does: finished is sent once, and the reason stays
    // with the engine as its last error.
    admin.answer(steward::RunResult::failure("wrong password"));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(model.running());
    EXPECT_TRUE(engine->lastError());
}

// The current password is left empty, so submit() itself has to refuse, whatever the button does.
TEST_F(SheetTest, ADisabledChangeCallsNothing) {
    ChangePasswordSheetModel model;
    model.setEngine(engine.get());
    model.setNewPass("a");
    model.setConfirm("a");
    model.submit();
    EXPECT_TRUE(admin.calls().isEmpty());
}

TEST_F(SheetTest, UnlockPassesSpacesOnlyUnchangedAndFinishes) {
    UnlockSheetModel model;
    model.setEngine(engine.get());
    QSignalSpy finished(&model, &UnlockSheetModel::finished);
    EXPECT_FALSE(model.canSubmit());
    model.submit();
    EXPECT_TRUE(admin.calls().isEmpty());
    // Three spaces count as a password, since only an empty field disables the button.
    model.setPassword("   ");
    EXPECT_TRUE(model.canSubmit());
    model.submit();
    ASSERT_EQ(admin.calls().size(), 1);
    EXPECT_EQ(admin.calls()[0].call.verb, "unlock");
    EXPECT_EQ(fileContent(admin.calls()[0].call, 0), "   ");
    admin.answer(steward::RunResult::success(""));
    EXPECT_EQ(finished.count(), 1);
}

// What each sheet signals as it is filled in and submitted: the signals of
// exactly the values that changed, once each; nothing for a refresh.
struct SheetStep {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> signalsSent; // in name order
};

// Steps run in order, and each builds on the state the ones before it left. Taking the log after
// every step keeps one step's signals out of the next comparison.
void expectSteps(steward::test::SignalLog& log, const std::vector<SheetStep>& steps) {
    for (const SheetStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(log.take(), step.signalsSent);
    }
}

TEST_F(SheetTest, TheChangeSheetSignalsExactlyWhatChanged) {
    ChangePasswordSheetModel model;
    // Set before the log is attached, so whatever this sends is not counted in the first step.
    model.setEngine(engine.get());
    steward::test::SignalLog log(&model);
    const auto answer = [this] { admin.answer(steward::RunResult::success("")); };
    // With "new pw" typed, "new" turns the mismatch on, "new p" leaves it on and so signals only
    // the field, and "new pw" turns it off and enables the button. Submitting changes only
    // running, so canSubmit keeps its value during the call. The answer leaves the fields as they
    // were.
    expectSteps(
        log, {{"the current password", [&] { model.setCurrent("old"); }, {"currentChanged"}},
              {"the same again", [&] { model.setCurrent("old"); }, {}},
              {"the new one", [&] { model.setNewPass("new pw"); }, {"newPassChanged"}},
              {"a beginning of it",
               [&] { model.setConfirm("new"); },
               {"confirmChanged", "showsMismatchChanged"}},
              {"more of it, still unlike", [&] { model.setConfirm("new p"); }, {"confirmChanged"}},
              {"all of it",
               [&] { model.setConfirm("new pw"); },
               {"canSubmitChanged", "confirmChanged", "showsMismatchChanged"}},
              {"a refresh", [&] { engine->refresh(); }, {}},
              {"submitted", [&] { model.submit(); }, {"runningChanged"}},
              {"the engine answers", answer, {"finished", "runningChanged"}}});
}

TEST_F(SheetTest, TheUnlockSheetSignalsExactlyWhatChanged) {
    UnlockSheetModel model;
    model.setEngine(engine.get());
    steward::test::SignalLog log(&model);
    const auto answer = [this] { admin.answer(steward::RunResult::success("")); };
    // Only the first character enables the button, so "pw" after "p" signals the password alone.
    // The password survives the answer, which is why emptying it afterwards still changes both
    // values.
    expectSteps(
        log,
        {{"the password", [&] { model.setPassword("p"); }, {"canSubmitChanged", "passwordChanged"}},
         {"more of it", [&] { model.setPassword("pw"); }, {"passwordChanged"}},
         {"a refresh", [&] { engine->refresh(); }, {}},
         {"submitted", [&] { model.submit(); }, {"runningChanged"}},
         {"the engine answers", answer, {"finished", "runningChanged"}},
         {"emptied", [&] { model.setPassword(""); }, {"canSubmitChanged", "passwordChanged"}}});
}

} // namespace
