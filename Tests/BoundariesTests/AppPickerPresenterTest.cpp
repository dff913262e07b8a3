// The app picker over a real engine and a sandbox root: the apps of a
// temporary folder, the search, the question and its texts, the block and
// the engine's refusal.
#include "Boundaries/AppPickerPresenter.h"
#include "PresenterFixture.h"
#include "SignalLog.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace steward;

namespace {

// Gives each test three desktop entries in its own temporary folder and a picker joined to a real
// engine. The members are public, and engine() is made public again, because the lambdas in the
// table at the end reach them from outside the class.
class AppPicker : public PresenterOverEngine {
public:
    using EngineTest::engine;

    // Writes the entries before the picker is told of the folder. Nothing is listed yet; that
    // waits for open(), which each test calls itself.
    AppPicker() {
        folder_ = apps_.filePath(QStringLiteral("applications"));
        QDir().mkpath(folder_);
        add("writer.desktop", "Writer", "Exec=writer %F\nGenericName=Word Processor\n");
        add("paint.desktop", "Paint", "Exec=paint\n");
        // A shell: the engine refuses to block it.
        add("term.desktop", "Terminal", "Exec=/bin/bash\n");
        picker_.setFolders({folder_});
        picker_.setEngine(&engine());
    }
    // The extra lines go in as they are, so each must end with its own newline. ASSERT_TRUE needs
    // a function that returns void, which is why the writing is kept out of the constructor; a
    // failure there leaves only this call. The file is closed when f goes out of scope.
    void add(const char* file, const char* name, const QByteArray& more) {
        QFile f(folder_ + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\n" + more);
    }
    // Puts the rows in one list, in the model's order and with a mark on blocked apps, so a single
    // comparison covers names, order and state.
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < picker_.appsModel()->count(); ++i) {
            const auto app = picker_.appsModel()->record<InstalledApp>(i);
            out.append(app.name + (app.blocked ? QStringLiteral(" (blocked)") : QString()));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the picker is gone before this folder is deleted
    // from disk.
    QTemporaryDir apps_;
    QString folder_;
    AppPickerPresenter picker_;
};

// A key pressed on the focused list: a visible character goes on with the
// search, Backspace edits it, and what carries a control character (Escape,
// Tab, Return) or a shortcut's modifier leaves the search alone.
TEST(AppPickerListKeys, OnlyVisibleCharactersAndBackspaceReachTheSearch) {
    using K = AppPickerPresenter::ListKey;
    // Shift and the keypad flag still allow typing, while Control and Alt don't, even with
    // Backspace. Space is ignored although it has a text, so the printed text alone doesn't decide
    // the outcome.
    const struct {
        const char* name;
        int key;
        const char* text;
        int modifiers;
        K what;
    } rows[] = {
        {"Letter", Qt::Key_V, "v", Qt::NoModifier, K::Type},
        {"Capital", Qt::Key_W, "W", Qt::ShiftModifier, K::Type},
        {"Digit", Qt::Key_2, "2", Qt::NoModifier, K::Type},
        {"Accented", Qt::Key_Eacute, "é", Qt::NoModifier, K::Type},
        {"KeypadDigit", Qt::Key_5, "5", Qt::KeypadModifier, K::Type},
        {"Escape", Qt::Key_Escape, "\x1b", Qt::NoModifier, K::Ignore},
        {"Backspace", Qt::Key_Backspace, "\b", Qt::NoModifier, K::Erase},
        {"Delete", Qt::Key_Delete, "\x7f", Qt::NoModifier, K::Ignore},
        {"Tab", Qt::Key_Tab, "\t", Qt::NoModifier, K::Ignore},
        {"Return", Qt::Key_Return, "\r", Qt::NoModifier, K::Ignore},
        {"Space", Qt::Key_Space, " ", Qt::NoModifier, K::Ignore},
        {"Arrow", Qt::Key_Down, "", Qt::NoModifier, K::Ignore},
        {"ControlLetter", Qt::Key_A, "\x01", Qt::ControlModifier, K::Ignore},
        {"AltLetter", Qt::Key_F, "f", Qt::AltModifier, K::Ignore},
        {"ControlBackspace", Qt::Key_Backspace, "\b", Qt::ControlModifier, K::Ignore},
    };
    for (const auto& row : rows) {
        // Adds the row's name to a failure, as all rows share one expectation.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AppPickerPresenter::listKey(row.key, QString::fromUtf8(row.text), row.modifiers),
                  row.what);
    }
}

TEST_F(AppPicker, TheFixedTexts) {
    const AppPickerTexts texts = AppPickerPresenter::texts();
    EXPECT_EQ(texts.message,
              "Choose an app to block. Removing it later needs your accountability partner.");
    EXPECT_EQ(texts.heading, "Block an app");
    EXPECT_EQ(texts.searchPrompt, "Search apps");
    EXPECT_EQ(texts.blockTitle, "Block");
}

TEST_F(AppPicker, OpeningListsTheAppsAndTheSearchNarrowsThem) {
    EXPECT_EQ(picker_.appsModel()->count(), 0);
    picker_.open();
    // The order is by name, not the order in which the constructor wrote the files: Writer, Paint,
    // Terminal.
    EXPECT_EQ(listed(), (QStringList{"Paint", "Terminal", "Writer"}));
    EXPECT_EQ(picker_.emptyText(), "");
    // "word" isn't in any app's name. It finds Writer through its generic name, "Word Processor",
    // whatever the case.
    picker_.setQuery(QStringLiteral("word"));
    EXPECT_EQ(listed(), QStringList{"Writer"});
    // The spaces around the query are dropped from the message, which quotes the bare word.
    picker_.setQuery(QStringLiteral(" nothing "));
    EXPECT_EQ(listed(), QStringList{});
    EXPECT_EQ(picker_.emptyText(), "No apps match \u201cnothing\u201d.");
    picker_.setQuery(QString());
    EXPECT_EQ(picker_.appsModel()->count(), 3);
}

// The folder "none" is never created, so this also covers a path that doesn't exist. The text
// differs from that of a search without matches.
TEST_F(AppPicker, AFolderWithoutAppsSaysSo) {
    picker_.setFolders({apps_.filePath(QStringLiteral("none"))});
    picker_.open();
    EXPECT_EQ(picker_.emptyText(), "No apps found on this computer.");
}

TEST_F(AppPicker, ChoosingAsksFirstAndBackReturnsToTheList) {
    picker_.open();
    picker_.setQuery(QStringLiteral("wri"));
    EXPECT_EQ(picker_.step(), AppPickerPresenter::Step::Choose);
    // The id is the desktop file's name. Choosing only opens the question; blocking takes a
    // separate call to block().
    picker_.choose(QStringLiteral("writer.desktop"));
    EXPECT_EQ(picker_.step(), AppPickerPresenter::Step::Confirm);
    EXPECT_EQ(picker_.confirmTitle(), "Block Writer?");
    EXPECT_EQ(picker_.confirmBody(), "Writer won\u2019t open on this computer. Unblocking it "
                                     "later goes through your steward.");
    // Nothing is blocked by choosing.
    EXPECT_TRUE(engine().blockedApps().isEmpty());
    picker_.back();
    EXPECT_EQ(picker_.step(), AppPickerPresenter::Step::Choose);
    // The search survives the round trip, so the user returns to the same narrowed list.
    EXPECT_EQ(picker_.query(), "wri");
    EXPECT_EQ(picker_.confirmTitle(), "");
    // An id that isn't listed is not chosen, nor a row past the list.
    picker_.choose(QStringLiteral("elsewhere.desktop"));
    // The query "wri" still leaves one row, so row 0 is the only valid one and 1 is just past the
    // end.
    picker_.chooseRow(1);
    picker_.chooseRow(-1);
    EXPECT_EQ(picker_.step(), AppPickerPresenter::Step::Choose);
    // By row, the row as the search lists it.
    picker_.setQuery(QString());
    // The same index now names an app: without a query the rows are Paint, Terminal, Writer, and
    // row 1 is Terminal.
    picker_.chooseRow(1);
    EXPECT_EQ(picker_.confirmTitle(), "Block Terminal?");
}

TEST_F(AppPicker, BlockingHandsTheEntryToTheEngineAndFinishes) {
    picker_.open();
    QSignalSpy finished(&picker_, &AppPickerPresenter::finished);
    picker_.block(); // nothing chosen: nothing happens
    EXPECT_EQ(finished.count(), 0);
    picker_.choose(QStringLiteral("writer.desktop"));
    picker_.block();
    EXPECT_EQ(finished.count(), 1);
    // Stops the test if the list isn't exactly one long, as the next lines read its first element.
    ASSERT_EQ(engine().blockedApps().size(), 1);
    EXPECT_EQ(engine().blockedApps()[0].id, "writer.desktop");
    EXPECT_EQ(engine().blockedApps()[0].name, "Writer");
    // Now listed as blocked, and not chosen again.
    EXPECT_EQ(listed(), (QStringList{"Paint", "Terminal", "Writer (blocked)"}));
    // Returns to the list first, so that the step checked below is the result of the refused
    // choice and not left over from the block.
    picker_.back();
    picker_.choose(QStringLiteral("writer.desktop"));
    EXPECT_EQ(picker_.step(), AppPickerPresenter::Step::Choose);
}

// A refused block must not look like a finished one: no signal, nothing blocked, and the question
// still open so that the reason can be read there.
TEST_F(AppPicker, ARefusalStaysInTheQuestionWithTheEnginesReason) {
    picker_.open();
    QSignalSpy finished(&picker_, &AppPickerPresenter::finished);
    picker_.choose(QStringLiteral("term.desktop"));
    picker_.block();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(engine().blockedApps().isEmpty());
    EXPECT_EQ(picker_.step(), AppPickerPresenter::Step::Confirm);
    // The error is optional, so it has to be present before the next line dereferences it.
    ASSERT_TRUE(engine().lastError());
    EXPECT_EQ(picker_.error(), *engine().lastError());
    // Without this, two empty texts would count as the engine's reason being shown.
    EXPECT_FALSE(picker_.error().isEmpty());
    // Going back clears it.
    picker_.back();
    EXPECT_EQ(picker_.error(), "");
}

// What the picker signals: nothing while nothing it shows changes, and for
// each change the signals of exactly the values that changed, once each.
struct PickerChange {
    const char* name;
    // Takes the plain AppPicker, since the fixture with the parameter is declared only after this
    // type.
    std::function<void(AppPicker&)> change;
    // Compared as a whole list, so a missing signal, an extra one, a repeated one or a wrong order
    // here all fail.
    std::vector<std::string> signalsSent; // in name order
};

// Adds the parameter through WithParamInterface, because AppPicker already derives from the test
// base class and TestWithParam would bring in a second one.
class AppPickerSignals : public AppPicker, public ::testing::WithParamInterface<PickerChange> {
protected:
    // Opens the picker before any log is attached, so the signals of the first listing are not
    // counted against a change.
    AppPickerSignals() { picker_.open(); }
};

// A plain TEST_F on the parameterised fixture: it runs once, without a row, and so must not call
// GetParam().
TEST_F(AppPickerSignals, RefreshesAndPollsWithNothingNewSignalNothing) {
    steward::test::SignalLog log(&picker_);
    const std::vector<std::string> logNames = log.names();
    // Makes sure that the log knows the picker's signals. Otherwise the empty result at the end
    // would prove nothing.
    ASSERT_EQ(std::count(logNames.begin(), logNames.end(), "chosenChanged"), 1);
    engine().refresh();
    engine().startWatching();
    // Moves the scheduler through three poll intervals without real waiting.
    scheduler_.advance(Engine::kPollInterval * 3);
    picker_.open();
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

TEST_P(AppPickerSignals, EachChangeSignalsExactlyItsValues) {
    steward::test::SignalLog log(&picker_);
    GetParam().change(*this);
    EXPECT_EQ(log.take(), GetParam().signalsSent);
}

// "wri" still finds Writer, so the empty text stays blank and only the query signals; "nothing"
// empties the list and changes both. The blocked app goes straight to the engine by its file path,
// so nothing is chosen in the picker.
INSTANTIATE_TEST_SUITE_P(
    Table, AppPickerSignals,
    ::testing::Values(
        PickerChange{"TheSearchNarrows",
                     [](AppPicker& t) { t.picker_.setQuery(QStringLiteral("wri")); },
                     {"queryChanged"}},
        PickerChange{"TheSearchFindsNothing",
                     [](AppPicker& t) { t.picker_.setQuery(QStringLiteral("nothing")); },
                     {"emptyTextChanged", "queryChanged"}},
        PickerChange{"AnAppIsChosen",
                     [](AppPicker& t) { t.picker_.choose(QStringLiteral("writer.desktop")); },
                     {"chosenChanged"}},
        PickerChange{"AnAppNotListedIsChosen",
                     [](AppPicker& t) { t.picker_.choose(QStringLiteral("elsewhere.desktop")); },
                     {}},
        PickerChange{"BackWithNothingChosen", [](AppPicker& t) { t.picker_.back(); }, {}},
        // Only the rows change: the app is listed as blocked.
        PickerChange{
            "AnAppIsBlocked",
            [](AppPicker& t) { t.engine().blockApp(t.folder_ + QStringLiteral("/paint.desktop")); },
            {}},
        PickerChange{"TheFoldersChange",
                     [](AppPicker& t) { t.picker_.setFolders({t.apps_.path()}); },
                     {"foldersChanged"}},
        PickerChange{"TheEngineRefuses",
                     [](AppPicker& t) {
                         // Choosing and blocking are two steps, yet chosenChanged is expected
                         // once: the refusal sets the error and leaves the choice as it was.
                         t.picker_.choose(QStringLiteral("term.desktop"));
                         t.picker_.block();
                     },
                     {"chosenChanged", "errorChanged"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
