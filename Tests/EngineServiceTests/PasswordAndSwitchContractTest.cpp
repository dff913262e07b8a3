/*
 * Runs the switch, passwd and unlock commands of the installed tool and checks their exit status,
 * their one-line errors and the state files they write or leave alone. Status 2 goes with a usage
 * message, while status 1 means the arguments were in order but the request was refused. The last
 * activity event shows whether a command logged anything: as long as it is the installation's own
 * "steward-armed", nothing was added.
 */
#include "InstalledService.h"

#include <QDateTime>

using namespace steward;
using namespace steward::test;

// One call of the switch command and what the state folder and the log must look like afterwards,
// whether it succeeds or not.
struct SwitchCase {
    const char* name;
    QStringList args; // after "switch"
    int status;
    // Named for refused calls too, where it is a file that must keep its contents.
    const char* file;
    QByteArray contents; // of the file afterwards
    // Must never be null, because the test reads its first character to see whether it is empty.
    const char* event;   // logged, or empty: the log stays as it was
};
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchTest : public InstalledTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, WritesItsSwitchFileOrRefusesWithUsage) {
    const SwitchCase& c = GetParam();
    const auto r = box.tool(QStringList{QStringLiteral("switch")} + c.args);
    // Zero means the switch was taken, and the event then depends on the case. Any other status
    // must bring one line of usage and leave the log alone.
    if (c.status == 0) {
        EXPECT_EQ(r.status, 0) << describe(r);
        // Nothing logged leaves the installation's own entry the last.
        EXPECT_EQ(lastEvent(box),
                  *c.event ? QString::fromLatin1(c.event) : QStringLiteral("steward-armed"));
    } else {
        expectOneLineFailure(r, c.status);
        EXPECT_TRUE(r.err.startsWith("usage: switch ")) << describe(r);
        EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
    }
    // Checked on both paths. After a refusal it shows the value from the installation: off for
    // adblock and safesearch, on for the DNS filter.
    EXPECT_EQ(Sandbox::read(box.state(QString::fromLatin1(c.file))), c.contents);
}

// Words are matched exactly, so "On" is refused where "on" is taken, and a surplus argument is
// refused even if it repeats a valid one. Turning on safesearch is logged, but switching adblock
// either way is not. "filter" is no name this command knows, so dns-filter.state stays "on".
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTest,
    ::testing::Values(
        SwitchCase{"AdBlockOn",
                   {QStringLiteral("adblock"), QStringLiteral("on")},
                   0,
                   "adblock.state",
                   "on\n",
                   ""},
        SwitchCase{"AdBlockOff",
                   {QStringLiteral("adblock"), QStringLiteral("off")},
                   0,
                   "adblock.state",
                   "off\n",
                   ""},
        SwitchCase{"AdBlockOtherWord",
                   {QStringLiteral("adblock"), QStringLiteral("On")},
                   2,
                   "adblock.state",
                   "off\n",
                   ""},
        SwitchCase{
            "AdBlockNoArgument", {QStringLiteral("adblock")}, 2, "adblock.state", "off\n", ""},
        SwitchCase{"SafeSearchOn",
                   {QStringLiteral("safesearch"), QStringLiteral("on")},
                   0,
                   "safesearch.state",
                   "on\n",
                   "safesearch-on"},
        SwitchCase{"SafeSearchTwoArguments",
                   {QStringLiteral("safesearch"), QStringLiteral("on"), QStringLiteral("on")},
                   2,
                   "safesearch.state",
                   "off\n",
                   ""},
        SwitchCase{"AnotherSwitch",
                   {QStringLiteral("filter"), QStringLiteral("off")},
                   2,
                   "dns-filter.state",
                   "on\n",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstalledTest, PasswordChangeRefusesAWrongCurrentPasswordThenTakesTheRightOne) {
    // The installed password is "pw ü " with a space at the end, and this attempt differs only by
    // that space. It would pass if spaces were trimmed from password files. The bytes C3 BC are ü
    // in UTF-8.
    const auto wrong = box.tool(
        {QStringLiteral("passwd"), box.passwordFile("pw \xC3\xBC"), box.passwordFile("new")});
    expectOneLineFailure(wrong, 1, "The current password is not correct.");
    // The refused change must leave the old password working.
    EXPECT_TRUE(box.verifies(QStringLiteral("pw ü ")));

    // With one file missing the command stops at its usage line with status 2, even though the
    // current password given is right.
    const auto missing = box.tool({QStringLiteral("passwd"), box.passwordFile("pw \xC3\xBC ")});
    expectOneLineFailure(missing, 2, "usage: passwd CURRENT_FILE NEW_FILE");

    const auto right = box.tool({QStringLiteral("passwd"), box.passwordFile("pw \xC3\xBC "),
                                 box.passwordFile("n\xC3\xA9w pw")});
    ASSERT_EQ(right.status, 0) << describe(right);
    // Both directions matter: the new password is accepted and the old one no longer is.
    EXPECT_TRUE(box.verifies(QStringLiteral("néw pw")));
    EXPECT_FALSE(box.verifies(QStringLiteral("pw ü ")));
    // The rewritten hash must still be readable and writable by its owner alone.
    EXPECT_EQ(modeOf(box.state(QStringLiteral("partner.hash"))), 0600u);
    // Neither the refused attempts nor the successful change appear in the activity.
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
}

TEST_F(InstalledTest, UnlockWithTheStewardsPasswordPausesAfterTheWaitingPeriod) {
    const auto wrong = box.tool({QStringLiteral("unlock"), box.passwordFile("guess")});
    expectOneLineFailure(wrong, 1, "The steward's password is not correct.");
    // A wrong guess must not start the waiting period.
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));

    // The clock is read on both sides of the call because the exact second in which the tool runs
    // isn't known.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto right = box.tool({QStringLiteral("unlock"), box.passwordFile("pw \xC3\xBC ")});
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(right.status, 0) << describe(right);
    const QList<QByteArray> window =
        Sandbox::read(box.state(QStringLiteral("paused.until"))).trimmed().split(' ');
    // The file holds the start and the end of the pause in seconds, separated by a space. An empty
    // file would split into one element, so this check guards the two index reads below.
    ASSERT_EQ(window.size(), 2);
    const qint64 start = window[0].toLongLong();
    // The pause starts 48 hours after the call and lasts one hour. If the call ran between seconds
    // 1000 and 1002, the start lies between 173800 and 173802, and a start of 173800 ends at
    // 177400.
    EXPECT_GE(start, before + 48 * 3600);
    EXPECT_LE(start, after + 48 * 3600);
    EXPECT_EQ(window[1].toLongLong(), start + 3600);
    EXPECT_EQ(lastEvent(box), QStringLiteral("unlock-requested"));
}

// Uses a sandbox of its own because the fixture's installation already has a password. The error
// must say that none is set, not that the given one is wrong.
TEST(PasswordTest, KeeperModeWithoutAPasswordRefusesPasswordOperations) {
    Sandbox box;
    ASSERT_EQ(box.installKeeper().status, 0);
    const auto r = box.tool({QStringLiteral("unlock"), box.passwordFile("x")});
    expectOneLineFailure(r, 1, "No steward password is set yet.");
}

TEST_F(InstalledTest, PasswordFilesAreReadWithoutFollowingLinks) {
    const QString link = box.home() + QStringLiteral("/pw-link");
    // The link leads to a file with the correct password, so the link itself is the only reason
    // left for refusing.
    QFile::link(box.passwordFile("pw \xC3\xBC "), link);
    const auto r = box.tool({QStringLiteral("unlock"), link});
    expectOneLineFailure(r, 1, "Couldn't read the password file: a symbolic link.");
    // The refusal comes before any effect: no pause was scheduled.
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));
}
