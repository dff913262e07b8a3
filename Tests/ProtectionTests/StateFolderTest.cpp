/*
 * Writes small files into a TestRoot, reads them through the functions in state:: and compares the
 * results. Most cases are rows of one table: the files to create, perhaps a heartbeat age, and a
 * Reader that turns a result of whatever type into a string, so one loop can check them all. The
 * other tests compare the byte-based line count with Qt's decoder, follow a ListCountMemo through
 * file changes, and hold the pause reader against statefile::pausedAt().
 */
#include "Protection/StateFolder.h"
#include "StewardState/PauseFile.h"
#include "TestRoot.h"

#include <QStringDecoder>
#include <QStringList>

#include <functional>

using namespace steward;

namespace {

// Keeps a missing value apart from false, which matters for switches: an empty file reads "no", a
// missing one "absent". A plain bool converts to the optional, so readers of both kinds can use
// it.
QString yesNo(std::optional<bool> v) {
    return v ? (*v ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("absent");
}
// An empty string stays empty, so an empty version file and a missing one give different results.
QString text(std::optional<QString> v) {
    return v ? *v : QStringLiteral("absent");
}
QString num(qint64 v) {
    return QString::number(v);
}

// Neither sorts nor removes duplicates. When "social, adult" comes out as "adult,social", or
// "adult,adult" as a single entry, the reader itself did it.
QString categories(const QList<BlockCategory>& list) {
    QStringList names;
    for (BlockCategory c : list) {
        names << rawValue(c);
    }
    return names.join(QLatin1Char(','));
}

// The fixed present for the heartbeat and pause readers. It is defined ahead of kNowMs, which is
// computed from it during start-up in order of definition.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

using Reader = std::function<QString(const Paths&, const TestRoot&)>;

// The returned function keeps the pointer, not a copy of the name, so pass a string literal or
// something that lives as long.
Reader switchOf(const char* name) {
    return [name](const Paths& p, const TestRoot&) {
        return yesNo(state::readSwitch(p.stateFile(QLatin1String(name))));
    };
}
// The list file comes first, and the hosts text is the fallback when the list is empty or not
// UTF-8. Unreadable hosts become empty text, which gives 0. In the list, lines of blanks or
// starting with # count too; only empty ones don't.
const Reader count = [](const Paths& p, const TestRoot&) {
    const QString hosts = state::readText(p.hostsFile).value_or(QString());
    return num(state::readBlockedDomainCount(hosts, p.stateDir));
};
// Freshness depends on the age at kNow, with a limit just under 300 seconds: 299 is loaded, 300 is
// not. A time in the future counts as loaded, a missing file does not.
const Reader heartbeat = [](const Paths& p, const TestRoot&) {
    return yesNo(state::heartbeatLoaded(p.stateFile(QStringLiteral("heartbeat")), kNow));
};
// Gives the trimmed text as it stands, while versionNumber reads the same file as a number. "1.2"
// is therefore "1.2" here and 0 there.
const Reader versionText = [](const Paths& p, const TestRoot&) {
    return text(state::readTrimmed(p.stateFile(QStringLiteral("engine.version"))));
};
// Whatever isn't a plain number of at most fifteen digits becomes 0, as does a missing file, so 0
// can't tell the two apart.
const Reader versionNumber = [](const Paths& p, const TestRoot&) {
    return num(state::readEngineVersion(p.stateFile(QStringLiteral("engine.version"))));
};
// Either trace is enough: the service unit, even as an empty file, or partner.hash alone.
const Reader installed = [](const Paths& p, const TestRoot&) {
    return yesNo(state::isInstalled(p));
};
// Looks for the marker in the hosts text, and its case matters. A missing hosts file is passed on
// as empty text and reads "no".
const Reader hostsApplied = [](const Paths& p, const TestRoot&) {
    return yesNo(state::hostsApplied(state::readText(p.hostsFile).value_or(QString())));
};
// Flattens the whole state into one string, so a row also shows which lists are empty. Malformed
// and missing files both give "no p= m= v=".
const Reader relay = [](const Paths& p, const TestRoot&) {
    const RelayState r = state::readRelay(p.stateFile(QStringLiteral("relay.state")));
    // All four values go into a single arg() call, which fills the places in one pass. With
    // chained calls, a value containing something like %2 would be taken for a place.
    return QStringLiteral("%1 p=%2 m=%3 v=%4")
        .arg(yesNo(r.enrolled), r.partners.join(QLatin1Char(',')), r.members.join(QLatin1Char(',')),
             r.verificationSentTo.join(QLatin1Char(',')));
};
// Joins the ids in the order returned, which exposes the sorting: the file holds m1 before m2, the
// result is "m2,m1", and the broken line between them leaves no trace.
const Reader messages = [](const Paths& p, const TestRoot&) {
    QStringList ids;
    for (const MessageEntry& m : state::readMessages(p.stateFile(QStringLiteral("messages.log")))) {
        ids << m.id;
    }
    return ids.join(QLatin1Char(','));
};
// The flag decides what a missing file means: "adult" when installed, nothing otherwise. A file
// that exists but holds no known category gives nothing even when installed.
Reader categoriesWhen(bool isInstalled) {
    return [isInstalled](const Paths& p, const TestRoot&) {
        return categories(
            state::readCategories(p.stateFile(QStringLiteral("categories")), isInstalled));
    };
}
// Missing files, broken JSON, a null request, a wrong top level and an incomplete request all have
// to end as "absent".
const Reader removal = [](const Paths& p, const TestRoot&) {
    const auto r = state::readRemovalRequest(p.stateFile(QStringLiteral("removal.state")));
    return r ? r->id + QLatin1Char(' ') + rawValue(r->kind) : QStringLiteral("absent");
};
// Prints milliseconds rather than seconds so that fractions show: 1799999999.5 has to arrive as
// 500 ms before kNow.
const Reader pause = [](const Paths& p, const TestRoot&) {
    // The reader needs the time because a window that has ended, or ends exactly at kNow, is
    // reported as absent. One that lies ahead is returned.
    const auto w = state::readPause(p.stateFile(QStringLiteral("paused.until")), kNow);
    if (!w) {
        return QStringLiteral("absent");
    }
    return QStringLiteral("%1..%2")
        .arg(w->start.toMSecsSinceEpoch())
        .arg(w->end.toMSecsSinceEpoch());
};
// dns-filter.state counts only while engine-mode says dns. In that mode a missing state file reads
// "off"; in another mode the answer is "absent" even if the file says on.
const Reader filterState = [](const Paths& p, const TestRoot&) {
    return text(state::websiteFilterState(p));
};
const Reader aiAgents = [](const Paths& p, const TestRoot&) {
    return yesNo(state::aiAgentsBlocked(p));
};
// True while partner.pending exists without partner.hash. Once the hash is there, a leftover
// pending file no longer matters.
const Reader awaiting = [](const Paths& p, const TestRoot&) {
    return yesNo(state::awaitingStewardPassword(p));
};

struct File {
    QString name; // in the state folder, or "/etc/hosts" / "/unit" for those
    // Raw bytes, so that a row can hold text that isn't valid UTF-8. Empty bytes still create a
    // file, which is a different case from listing no file.
    QByteArray bytes;
};

struct Row {
    const char* label;
    QList<File> files;
    // Seconds before kNow, so a negative age puts the heartbeat in the future: -60 means one
    // minute ahead. Left empty, the row creates no heartbeat.
    std::optional<qint64> heartbeatAgeSeconds;
    Reader reader;
    QString expected;
};

const QByteArray kMessage1 =
    R"({"id":"m1","ts":"2027-01-01T00:00:00Z","event":"e","detail":"d","status":"sent"})";
// One second later than the first message and with an empty status, which must not get the line
// dropped.
const QByteArray kMessage2 =
    R"({"id":"m2","ts":"2027-01-01T00:00:01Z","event":"e","detail":"d","status":""})";
// A complete request. The row that lacks a field leaves out "immediate", and that alone makes the
// reader return nothing.
const QByteArray kRequest =
    R"({"request":{"id":"r1","kind":"disable","immediate":false,"requested_at":"2027-01-01T00:00:00Z"}})";
const qint64 kNowMs = kNow.toMSecsSinceEpoch();

// Builds the file's content in whole seconds, start before end. The separator can be changed
// because blanks, tabs and line feeds are accepted between the numbers, but a word is not.
QByteArray pauseText(qint64 startOffset, qint64 endOffset, const char* sep = " ") {
    return QByteArray::number(kNow.toSecsSinceEpoch() + startOffset) + sep +
           QByteArray::number(kNow.toSecsSinceEpoch() + endOffset);
}
// The expected counterpart of pauseText(), in milliseconds as the pause reader prints them:
// pauseAt(-60, 60) is "1799999940000..1800000060000".
QString pauseAt(qint64 startOffset, qint64 endOffset) {
    return QStringLiteral("%1..%2").arg(kNowMs + startOffset * 1000).arg(kNowMs + endOffset * 1000);
}

// The byte FF never occurs in UTF-8. A switch holding this is "absent" rather than "no", and a
// block list holding it is passed over in favour of hosts.
const QByteArray kBadUtf8 = QByteArray("on\xff", 3);

// Labels serve only as failure traces, so unlike the parameterised names they may contain spaces.
// Very large pause ends are capped, not rejected: an end of 10000000000000000000 seconds is
// expected as 9200000000000000000 milliseconds, which still fits a signed 64-bit number.
std::vector<Row> rows() {
    const QString unit = QStringLiteral("/unit");
    const QString hosts = QStringLiteral("/etc/hosts");
    return {
        // installed
        {"nothing installed", {}, {}, installed, "no"},
        {"watchdog unit", {{unit, ""}}, {}, installed, "yes"},
        {"partner password alone", {{"partner.hash", "s:h"}}, {}, installed, "yes"},
        // hosts marker
        {"hosts marker",
         {{hosts, "127.0.0.1 localhost\n# STEWARD START\n"}},
         {},
         hostsApplied,
         "yes"},
        {"hosts marker wrong case", {{hosts, "# steward start\n"}}, {}, hostsApplied, "no"},
        {"hosts absent", {}, {}, hostsApplied, "no"},
        // switches
        {"adblock on", {{"adblock.state", "on\n"}}, {}, switchOf("adblock.state"), "yes"},
        {"adblock On", {{"adblock.state", "On"}}, {}, switchOf("adblock.state"), "no"},
        {"adblock empty", {{"adblock.state", ""}}, {}, switchOf("adblock.state"), "no"},
        {"adblock absent", {}, {}, switchOf("adblock.state"), "absent"},
        {"switch not UTF-8",
         {{"safesearch.state", kBadUtf8}},
         {},
         switchOf("safesearch.state"),
         "absent"},
        {"ai agents on", {{"ai-agents.state", " on \n"}}, {}, aiAgents, "yes"},
        {"ai agents off", {{"ai-agents.state", "off"}}, {}, aiAgents, "no"},
        {"ai agents absent", {}, {}, aiAgents, "absent"},
        // blocked-domain count
        {"list lines",
         {{"master-blocklist.txt", "a.test\nb.test\n\n# note\nc.test\n\n"}},
         {},
         count,
         "4"},
        {"indented list lines count", {{"master-blocklist.txt", "  a.test\n\t\n"}}, {}, count, "2"},
        {"empty list falls back to hosts",
         {{"master-blocklist.txt", ""},
          {hosts, "127.0.0.1 shop.test\n127.0.0.1 www.shop.test\n0.0.0.0 other.test\n"
                  "127.0.0.1\ttab.test\n  0.0.0.0 indented.test\n::1 v6.test\n"}},
         {},
         count,
         "2"},
        {"no list, no hosts", {}, {}, count, "0"},
        {"list not UTF-8 falls back",
         {{"master-blocklist.txt", kBadUtf8}, {hosts, "0.0.0.0 a.test\n"}},
         {},
         count,
         "1"},
        // heartbeat
        {"heartbeat 299 s", {}, 299, heartbeat, "yes"},
        {"heartbeat 300 s", {}, 300, heartbeat, "no"},
        {"heartbeat in the future", {}, -60, heartbeat, "yes"},
        {"heartbeat absent", {}, {}, heartbeat, "no"},
        // versions
        {"version 12", {{"engine.version", "12\n"}}, {}, versionText, "12"},
        {"version number 12", {{"engine.version", "12\n"}}, {}, versionNumber, "12"},
        {"version 1.2", {{"engine.version", "1.2"}}, {}, versionText, "1.2"},
        {"version number 1.2", {{"engine.version", "1.2"}}, {}, versionNumber, "0"},
        // Read as the service reads it: digits alone, at most fifteen.
        {"version +7", {{"engine.version", "+7"}}, {}, versionNumber, "0"},
        {"version -3", {{"engine.version", "-3"}}, {}, versionNumber, "0"},
        {"version of fifteen digits",
         {{"engine.version", "999999999999999\n"}},
         {},
         versionNumber,
         "999999999999999"},
        {"version of sixteen digits",
         {{"engine.version", "1000000000000000"}},
         {},
         versionNumber,
         "0"},
        {"version empty", {{"engine.version", ""}}, {}, versionText, ""},
        {"version absent", {}, {}, versionText, "absent"},
        {"version number absent", {}, {}, versionNumber, "0"},
        // relay
        {"relay",
         {{"relay.state", R"({"enrolled":true,"partners":["a@x.test"],"verificationSentTo":[]})"}},
         {},
         relay,
         "yes p=a@x.test m= v="},
        {"relay malformed", {{"relay.state", R"({"enrolled":"yes"})"}}, {}, relay, "no p= m= v="},
        {"relay absent", {}, {}, relay, "no p= m= v="},
        // messages
        {"messages newest first, bad line skipped",
         {{"messages.log", kMessage1 + "\n{not json\n\n" + kMessage2 + "\n"}},
         {},
         messages,
         "m2,m1"},
        {"messages absent", {}, {}, messages, ""},
        // categories
        {"categories",
         {{"categories", "social, adult"}},
         {},
         categoriesWhen(false),
         "adult,social"},
        {"categories mixed separators",
         {{"categories", "fakenews\tgambling\nadult,adult"}},
         {},
         categoriesWhen(true),
         "adult,gambling,fakenews"},
        {"categories case counts", {{"categories", "Adult"}}, {}, categoriesWhen(true), ""},
        {"categories absent, installed", {}, {}, categoriesWhen(true), "adult"},
        {"categories absent, not installed", {}, {}, categoriesWhen(false), ""},
        // removal.state
        {"removal request", {{"removal.state", kRequest}}, {}, removal, "r1 disable"},
        {"removal request null", {{"removal.state", R"({"request":null})"}}, {}, removal, "absent"},
        {"removal request lacks a field",
         {{"removal.state", R"({"request":{"id":"r1","kind":"disable","requested_at":"t"}})"}},
         {},
         removal,
         "absent"},
        {"removal top level array", {{"removal.state", "[]"}}, {}, removal, "absent"},
        {"removal not JSON", {{"removal.state", "request"}}, {}, removal, "absent"},
        // paused.until
        {"pause running",
         {{"paused.until", pauseText(-60, 60) + "\n"}},
         {},
         pause,
         pauseAt(-60, 60)},
        {"pause ended", {{"paused.until", pauseText(-120, -60)}}, {}, pause, "absent"},
        {"pause ends now", {{"paused.until", pauseText(-120, 0)}}, {}, pause, "absent"},
        {"pause in the future",
         {{"paused.until", pauseText(60, 120)}},
         {},
         pause,
         pauseAt(60, 120)},
        {"pause on two lines",
         {{"paused.until", pauseText(-60, 60, "\n")}},
         {},
         pause,
         pauseAt(-60, 60)},
        {"pause with a tab",
         {{"paused.until", pauseText(-60, 60, "\t")}},
         {},
         pause,
         pauseAt(-60, 60)},
        {"pause with fractions",
         {{"paused.until", "1799999999.5 1800000000.25"}},
         {},
         pause,
         QStringLiteral("%1..%2").arg(kNowMs - 500).arg(kNowMs + 250)},
        {"pause one number",
         {{"paused.until", QByteArray::number(kNow.toSecsSinceEpoch() + 60)}},
         {},
         pause,
         "absent"},
        {"pause three numbers", {{"paused.until", pauseText(-60, 60) + " 5"}}, {}, pause, "absent"},
        {"pause with a word between",
         {{"paused.until", pauseText(-60, 60, " until ")}},
         {},
         pause,
         "absent"},
        {"pause with a carriage return",
         {{"paused.until", pauseText(-60, 60) + "\r\n"}},
         {},
         pause,
         pauseAt(-60, 60)},
        {"pause decimal comma", {{"paused.until", "1799999999,5 1800000060"}}, {}, pause, "absent"},
        {"pause infinity", {{"paused.until", "1799999999 inf"}}, {}, pause, "absent"},
        {"pause ending past the furthest date",
         {{"paused.until", "1799999940 10000000000000000000"}},
         {},
         pause,
         QStringLiteral("%1..9200000000000000000").arg(kNowMs - 60000)},
        // website filter, awaiting the steward's password
        {"filter dns, state missing", {{"engine-mode", "dns\n"}}, {}, filterState, "off"},
        {"filter dns, state shown",
         {{"engine-mode", "dns"}, {"dns-filter.state", " degraded \n"}},
         {},
         filterState,
         "degraded"},
        {"filter other mode",
         {{"engine-mode", "hosts"}, {"dns-filter.state", "on"}},
         {},
         filterState,
         "absent"},
        {"filter mode missing", {}, {}, filterState, "absent"},
        {"awaiting steward", {{"partner.pending", ""}}, {}, awaiting, "yes"},
        {"steward password arrived",
         {{"partner.pending", ""}, {"partner.hash", "s:h"}},
         {},
         awaiting,
         "no"},
        {"nothing pending", {}, {}, awaiting, "no"},
    };
}

} // namespace

TEST(StateFolder, ReadersTable) {
    // rows() returns by value; the loop keeps that temporary alive until it ends, so the
    // references into it stay valid.
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.label);
        // A new root for each row, so that files from one row can't influence the next.
        TestRoot root;
        const Paths& p = root.paths();
        for (const File& f : row.files) {
            // Names belong to the state folder by default. The two special names below are swapped
            // for paths that Paths supplies, so the real system files are not touched.
            QString path = p.stateFile(f.name);
            if (f.name == QLatin1String("/etc/hosts")) {
                path = p.hostsFile;
            } else if (f.name == QLatin1String("/unit")) {
                path = p.serviceUnit;
            }
            TestRoot::write(path, f.bytes);
        }
        if (row.heartbeatAgeSeconds) {
            // The age is negated to get a moment: 299 becomes kNow minus 299 seconds.
            TestRoot::touch(p.stateFile(QStringLiteral("heartbeat")),
                            kNow.addSecs(-*row.heartbeatAgeSeconds));
        }
        // Compared as std::string because the test library prints those as readable text.
        EXPECT_EQ(row.reader(p, root).toStdString(), row.expected.toStdString());
    }
}

TEST(StateFolder, ExistenceTestsDoNotReadTheFile) {
    TestRoot root;
    // A dangling link is an entry all the same.
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/nowhere"),
                            root.paths().stateFile(QStringLiteral("partner.hash"))));
    // Following the link would find nothing, as QFile::exists() does for a broken link, so the
    // check has to look at the entry itself.
    EXPECT_TRUE(state::isInstalled(root.paths()));
    // A folder where a text file should be reads as absent.
    QDir().mkpath(root.paths().stateFile(QStringLiteral("adblock.state")));
    // Expects no value rather than false: what can't be read as text must not pass for a switch
    // that is off.
    EXPECT_EQ(state::readSwitch(root.paths().stateFile(QStringLiteral("adblock.state"))),
              std::nullopt);
}

namespace {

// The list's count is taken from its bytes; it must be what the text rule
// gives: decode as UTF-8 (nothing when that fails), split at line feeds,
// count the non-empty pieces.
struct ByteCountCase {
    const char* name;
    QByteArray bytes;
};

class ListCountInBytes : public ::testing::TestWithParam<ByteCountCase> {};

TEST_P(ListCountInBytes, AgreesWithTheTextRule) {
    const QByteArray& bytes = GetParam().bytes;
    // Stateless makes an incomplete sequence at the end an error. Otherwise the decoder would wait
    // for more input and the "Truncated" case would seem valid. An initial byte order mark is
    // dropped, so a first line holding nothing else counts as empty.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding happens in the conversion to QString, so the type must be spelled out: with
    // auto, hasError() would be asked before anything was decoded.
    const QString text = decoder.decode(bytes);
    // Checked for invalid input as well; the count below has a meaning only when the bytes are
    // text.
    EXPECT_EQ(state::isUtf8(bytes), !decoder.hasError());
    if (!decoder.hasError()) {
        // Only line feeds separate, so a lone carriage return is a non-empty piece:
        // "a.test\r\n\r\n\r" gives 3.
        EXPECT_EQ(state::countNonEmptyLines(bytes),
                  text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }
}

// The invalid cases sit right at the borders of UTF-8: ED A0 80 encodes a surrogate, and F4 90 80
// 80 is the first value above U+10FFFF. EF BF BE is a noncharacter yet well-formed, so it must
// pass.
INSTANTIATE_TEST_SUITE_P(
    Table, ListCountInBytes,
    ::testing::Values(ByteCountCase{"Empty", ""}, ByteCountCase{"OnlyLineFeeds", "\n\n\n"},
                      ByteCountCase{"NoFinalLineFeed", "a.test\nb.test"},
                      ByteCountCase{"CarriageReturnsCount", "a.test\r\n\r\n\r"},
                      ByteCountCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF\na.test\n"},
                      ByteCountCase{"ByteOrderMarkThenName", "\xEF\xBB\xBF"
                                                             "a.test\n"},
                      ByteCountCase{"TwoByteLetters", "caf\xC3\xA9.test\n\xC3\xBC\n"},
                      ByteCountCase{"FourByte", "\xF0\x9F\x98\x80.test\n"},
                      ByteCountCase{"LongAsciiRun",
                                    QByteArray(1000, 'a') + "\n" + QByteArray(37, 'b')},
                      ByteCountCase{"Overlong", "a\n\xC0\xAF\n"},
                      ByteCountCase{"OverlongThreeByte", "\xE0\x80\xAF"},
                      ByteCountCase{"Surrogate", "\xED\xA0\x80\n"},
                      ByteCountCase{"AboveMax", "\xF4\x90\x80\x80"},
                      ByteCountCase{"Truncated", "a.test\n\xE2\x82"},
                      ByteCountCase{"StrayContinuation", "\x80\n"},
                      ByteCountCase{"BadLeadF5", "\xF5\x80\x80\x80"},
                      ByteCountCase{"NoncharacterIsText", "\xEF\xBF\xBE\n"},
                      ByteCountCase{"InvalidAfterEightAscii", "abcdefgh\xFFijk"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(ListCountMemo, CountsAgainOnlyWhenTheFileChanges) {
    TestRoot root;
    const QString path = root.state("master-blocklist.txt");
    // One memo serves all the steps below, so a count kept too long would show up in the next
    // expectation.
    state::ListCountMemo memo;
    // No file gives no value, not 0, which leaves a missing list distinct from an empty one.
    EXPECT_EQ(memo.count(path), std::nullopt);
    TestRoot::write(path, "a.test\nb.test\n");
    EXPECT_EQ(memo.count(path), 2);
    // Replaced by a new file of the same size, as the service renames one in.
    TestRoot::write(path + ".new", "c.test\n\n\n\n\n\n\n");
    // The old file has to go first, because QFile::rename() does not overwrite an existing one.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(path + ".new", path));
    EXPECT_EQ(memo.count(path), 1);
    // Written in place.
    TestRoot::write(path, "\xC0\xAF\n");
    // Bytes that aren't UTF-8 have no count, and the 1 from the previous file must not be returned
    // in its place.
    EXPECT_EQ(memo.count(path), std::nullopt);
    TestRoot::write(path, "a.test\nb.test\nc.test\n");
    EXPECT_EQ(memo.count(path), 3);
    // Asked again with the file unchanged, the memo has to give the same answer.
    EXPECT_EQ(memo.count(path), 3);
    ASSERT_TRUE(QFile::remove(path));
    // Removing the file must also drop the remembered 3.
    EXPECT_EQ(memo.count(path), std::nullopt);
}

} // namespace

// The app and the resolver read one file: for every plain decimal, however
// large, the app's pause runs exactly when the resolver's does.
TEST(StateFolder, ThePauseAgreesWithTheResolver) {
    // The large values cross the limits of the number types: 9200000000000000 seconds still fit
    // 64-bit milliseconds, ten times 10^15 no longer do. 308 nines are still a finite double, 400
    // nines are not.
    const std::vector<QByteArray> texts = {
        "1799999940 1800000060",
        "1799999940 1800000000",
        "1800000060 1800000120",
        "1799999940 9200000000000000",
        "1799999940 10000000000000000",
        "1799999940 10000000000000000000",
        "1799999940 " + QByteArray(308, '9'),
        "1799999940 " + QByteArray(400, '9'),
        "0 .5",
        "100000000000000000000 100000000000000000001",
        "1799999940.25 1800000000.5",
    };
    TestRoot root;
    const Paths paths = root.paths();
    const QString file = paths.stateFile(QStringLiteral("paused.until"));
    for (const QByteArray& text : texts) {
        // Cut to 40 characters so that the cases with hundreds of digits don't flood the output.
        SCOPED_TRACE(text.left(40).toStdString());
        TestRoot::write(file, text);
        const auto window = state::readPause(file, kNow);
        // A window alone isn't enough, since readPause() also returns pauses that have yet to
        // start, as with 1800000060 to 1800000120.
        const bool app = window && window->isRunning(kNow);
        // The view borrows the bytes of text without copying them. The time is passed in seconds
        // here, not as a QDateTime.
        const bool resolver =
            statefile::pausedAt(std::string_view(text.constData(), size_t(text.size())),
                                double(kNow.toSecsSinceEpoch()));
        // Only agreement is checked, not which answer is right; the table above pins the expected
        // windows.
        EXPECT_EQ(app, resolver);
    }
}
