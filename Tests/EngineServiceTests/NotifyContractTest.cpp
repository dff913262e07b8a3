/*
 * Runs the command-line tool of an installed sandbox and checks what its relay commands leave
 * behind. Each test passes arguments, and sometimes standard input, to box.tool and then compares
 * the exit status and output with the files in the state folder and with the message and activity
 * logs. Enrolling comes before claiming: a claim is tried on both sides of that step and has to
 * fail with a different message each time.
 */
#include "InstalledService.h"

#include <QDateTime>
#include <QDirIterator>

using namespace steward;
using namespace steward::test;

namespace {

// Handed over as a single argument and compared unchanged with the logged detail, so the sentence
// must survive the command line and the log with its spaces and punctuation intact.
const QString kTestAlert =
    QStringLiteral("This is a Steward test alert. If you received it, notifications are working.");

} // namespace

// One enrolment and the relay state it must produce. The address goes in as typed, with its role
// suffix if it has one, while the two lists hold bare addresses.
struct EnrollCase {
    // Also the suffix of the generated test's name, so it must be unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    QString label;
    QString address;
    QStringList partners;
    QStringList members;
};
// GoogleTest finds this overload by the argument's type. Without it a failure would print the
// struct as raw bytes.
void PrintTo(const EnrollCase& c, std::ostream* os) {
    *os << c.name;
}

// InstalledTest already brings the test base class, so only the parameter interface is added.
// TestWithParam would bring that base in a second time.
class EnrollTest : public InstalledTest, public ::testing::WithParamInterface<EnrollCase> {};

TEST_P(EnrollTest, PrintsEnrolledAndWritesTheRelayState) {
    const auto r = box.tool({QStringLiteral("relay-enroll"), GetParam().label, GetParam().address});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "enrolled\n");
    const auto relay =
        fromJsonText<RelayState>(Sandbox::read(box.state(QStringLiteral("relay.state"))));
    // Stops here when the JSON doesn't read, because the lines below dereference the optional.
    ASSERT_TRUE(relay.has_value());
    EXPECT_TRUE(relay->enrolled);
    EXPECT_EQ(relay->partners, GetParam().partners);
    EXPECT_EQ(relay->members, GetParam().members);
    EXPECT_EQ(relay->verificationSentTo, GetParam().partners + GetParam().members);
    EXPECT_TRUE(Sandbox::exists(box.state(QStringLiteral("relay.conf"))));
}

INSTANTIATE_TEST_SUITE_P(Cases, EnrollTest,
                         ::testing::Values(EnrollCase{"Steward",
                                                      QStringLiteral("Anna's Mac"),
                                                      QStringLiteral("steward@example.com"),
                                                      {QStringLiteral("steward@example.com")},
                                                      {}},
                                           EnrollCase{"Member",
                                                      QString(),
                                                      QStringLiteral("friend@example.org:member"),
                                                      {},
                                                      {QStringLiteral("friend@example.org")}},
                                           EnrollCase{"LabelWithQuotesAndShellText",
                                                      QStringLiteral("O'Hara $(touch x) `id`"),
                                                      QStringLiteral("a@b.test"),
                                                      {QStringLiteral("a@b.test")},
                                                      {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstalledTest, EnrollRefusesWhatIsNoAddress) {
    // The third address shows that ":steward" is no accepted suffix, although ":member" is one.
    // The last has an at sign, so finding that sign is not enough to accept an address.
    for (const QString& address : {QStringLiteral(""), QStringLiteral("no-at-sign"),
                                   QStringLiteral("a@b.test:steward"), QStringLiteral("$(id)@x")}) {
        const auto r = box.tool({QStringLiteral("relay-enroll"), QStringLiteral("Mac"), address});
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.err.count('\n'), 1) << describe(r);
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("relay.state"))));
    }
}

TEST_F(InstalledTest, TestAlertIsOneMessageLogLine) {
    const auto r = box.tool({QStringLiteral("relay-send"), QStringLiteral("test"), kTestAlert});
    ASSERT_EQ(r.status, 0) << describe(r);
    const auto all = messages(box);
    // The alert is expected to be the second entry, after one that is already there. The check is
    // fatal because last() needs a list that isn't empty.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.last().event, QStringLiteral("test"));
    EXPECT_EQ(all.last().detail, kTestAlert);
    EXPECT_FALSE(all.last().id.isEmpty());
    EXPECT_TRUE(QDateTime::fromString(all.last().ts, Qt::ISODate).isValid());
}

TEST_F(InstalledTest, DeviceClaimWithoutAServerFailsAndNeverStoresTheToken) {
    // The middle part is distinctive enough to search for by itself, so a file holding only a
    // piece of the token is found too.
    const QByteArray token = "eyJhbGciOi.secret-token-value.sig";
    // Run the way the app's claim runs it: directly, the token on stdin.
    const auto early = box.tool({QStringLiteral("relay-claim")}, {}, token);
    expectOneLineFailure(early, 1, "This machine isn't enrolled with the relay yet.");

    ASSERT_EQ(box.tool({QStringLiteral("relay-enroll"), QStringLiteral("Mac"),
                        QStringLiteral("s@example.com")})
                  .status,
              0);
    // Nothing can link the machine to an account, so the claim must not
    // report success.
    const auto claimed = box.tool({QStringLiteral("relay-claim")}, {}, token);
    expectOneLineFailure(claimed, 1,
                         "No Steward server is set up for this machine, so it can't be linked "
                         "to an account.");
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("claim.state"))));
    // Enrolling is an internal step: the activity hears nothing of it.
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
    // Hidden files are skipped unless asked for, and without Subdirectories only the top folder
    // would be searched. Either gap could let a stored token go unnoticed.
    QDirIterator it(box.stateDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_FALSE(Sandbox::read(file).contains("secret-token-value")) << file.toStdString();
    }
    // Without a server every message stays on this machine, queued.
    for (const MessageEntry& m : messages(box)) {
        EXPECT_EQ(m.status, QStringLiteral("queued")) << m.event.toStdString();
    }
}
