// The updater's pure rules and its archive unpacking, as tables.
#include "Update/ReleaseRules.h"
#include "ReleaseFixture.h"
#include "Support/BackendConfig.h"
#include "Update/ReleaseArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace steward;
using namespace releasetest;

namespace {

// `name` becomes the suffix of the test's name, here and in the tables below, so it must be unique
// within its table and made of letters and digits. A nullopt in `expected` means the text must be
// refused.
struct BuildCase {
    const char* name;
    QString text;
    std::optional<qint64> expected;
};

class ReleaseBuildNumber : public ::testing::TestWithParam<BuildCase> {};

TEST_P(ReleaseBuildNumber, ParsesTheWholeTextOrNothing) {
    EXPECT_EQ(ReleaseRules::parseBuildNumber(GetParam().text), GetParam().expected);
}

// The limits are those of a signed 64-bit integer: 9223372036854775807 parses, and one more is
// refused rather than wrapped. One leading sign is allowed, but spaces and digits outside ASCII
// are not.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseBuildNumber,
    ::testing::Values(
        BuildCase{"Plain", "123", 123}, BuildCase{"Plus", "+7", 7}, BuildCase{"Minus", "-7", -7},
        BuildCase{"Zero", "0", 0}, BuildCase{"Largest", "9223372036854775807", INT64_MAX},
        BuildCase{"Smallest", "-9223372036854775808", INT64_MIN},
        BuildCase{"TooLarge", "9223372036854775808", std::nullopt},
        BuildCase{"Empty", "", std::nullopt}, BuildCase{"SignOnly", "+", std::nullopt},
        BuildCase{"TwoSigns", "+-1", std::nullopt}, BuildCase{"Letter", "12a", std::nullopt},
        BuildCase{"Dot", "1.2", std::nullopt}, BuildCase{"Space", " 12", std::nullopt},
        BuildCase{"ArabicDigits", QString::fromUtf8("١٢"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Returns a complete manifest with one piece swapped. Every occurrence of `replace` changes, so it
// must match a single place: "200" hits only version_code, since the version reads 2.0.0. An empty
// `replace` leaves the text whole.
QByteArray manifestWith(const QByteArray& replace, const QByteArray& with) {
    QByteArray m = R"({"version": "2.0.0", "sha256": "ab", "notes": "New", "mandatory": false,
        "version_code": 200, "ed25519_sig": "c2ln", "min_supported_version_code": 100,
        "download_url": "https://example.org/a.tar.gz"})";
    if (!replace.isEmpty()) {
        m.replace(replace, with);
    }
    return m;
}

// `decodes` says only whether parsing yields a value; ReadsEveryField checks what the fields hold.
struct ManifestCase {
    const char* name;
    QByteArray body;
    bool decodes;
};

class ReleaseManifest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ReleaseManifest, DecodesOnlyWhenEveryKeyHasItsType) {
    EXPECT_EQ(ReleaseRules::parseManifest(GetParam().body).has_value(), GetParam().decodes);
}

// Notes may be missing or null, but a number is refused. Size may be missing but not negative, and
// unknown keys are ignored. A code of 200.0 passes as a whole number while 200.5 fails. OverTheCap
// is well-formed JSON with 71,680 letters of notes, so its length is the only reason to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseManifest,
    ::testing::Values(
        ManifestCase{"Complete", manifestWith({}, {}), true},
        ManifestCase{"NotesMissing", manifestWith(R"("notes": "New",)", ""), true},
        ManifestCase{"NotesNull", manifestWith(R"("New")", "null"), true},
        ManifestCase{"NotesNumber", manifestWith(R"("New")", "5"), false},
        ManifestCase{"ExtraKey", manifestWith(R"("notes")", R"("extra": [1], "notes")"), true},
        ManifestCase{"MandatoryMissing", manifestWith(R"("mandatory": false,)", ""), false},
        ManifestCase{"MandatoryAsText", manifestWith("false", R"("false")"), false},
        ManifestCase{"CodeAsText", manifestWith("200", R"("200")"), false},
        ManifestCase{"CodeWholeWithPoint", manifestWith("200", "200.0"), true},
        ManifestCase{"CodeWithFraction", manifestWith("200", "200.5"), false},
        ManifestCase{"CodeBeyond64Bits", manifestWith("200", "9223372036854775808"), false},
        ManifestCase{"UrlMissing", manifestWith(R"("download_url")", R"("other_url")"), false},
        ManifestCase{"SizeGiven", manifestWith(R"("notes")", R"("size": 10, "notes")"), true},
        ManifestCase{"SizeNegative", manifestWith(R"("notes")", R"("size": -1, "notes")"), false},
        ManifestCase{"Array", "[]", false}, ManifestCase{"NotJson", "{", false},
        ManifestCase{"OverTheCap",
                     manifestWith(R"("New")", "\"" + QByteArray(70 * 1024, 'x') + "\""), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above runs under the suite name Table/ReleaseManifest, so this plain test can use the
// same name without a fixture clash.
TEST(ReleaseManifest, ReadsEveryField) {
    // The base manifest has no size, so one is inserted before the notes to cover that field too.
    const auto r =
        ReleaseRules::parseManifest(manifestWith(R"("notes")", R"("size": 10, "notes")"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->version, "2.0.0");
    EXPECT_EQ(r->versionCode, 200);
    EXPECT_EQ(r->sha256, "ab");
    EXPECT_EQ(r->ed25519Sig, "c2ln");
    EXPECT_EQ(r->notes, QString("New"));
    EXPECT_FALSE(r->mandatory);
    EXPECT_EQ(r->minSupportedVersionCode, 100);
    EXPECT_EQ(r->downloadURL, "https://example.org/a.tar.gz");
    EXPECT_EQ(r->size, 10);
}

// `code` is the build on offer and `running` the one installed; `minimum` is the lowest running
// build that may put off the update.
struct ReleaseDecisionCase {
    const char* name;
    qint64 code;
    bool mandatory;
    qint64 minimum;
    qint64 running;
    ReleaseRules::Decision expected;
};

class ReleaseDecision : public ::testing::TestWithParam<ReleaseDecisionCase> {};

TEST_P(ReleaseDecision, ComparesReleaseBuildNumbers) {
    // Only the three fields set here differ between rows; the rest of the release stays at its
    // defaults.
    ReleaseInfo r;
    r.versionCode = GetParam().code;
    r.mandatory = GetParam().mandatory;
    r.minSupportedVersionCode = GetParam().minimum;
    EXPECT_EQ(ReleaseRules::decide(r, GetParam().running), GetParam().expected);
}

using D = ReleaseRules::Decision;
// The offer must first be newer than the running build. Then either the mandatory flag or a
// running build below the minimum makes it Required: 100 is below 150 in NewerBelowMinimum.
// EqualMandatory meets both conditions but offers 100 to a running 100, so it stays UpToDate, and
// an older mandatory release never causes a downgrade.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseDecision,
    ::testing::Values(ReleaseDecisionCase{"Newer", 200, false, 0, 100, D::Available},
                      ReleaseDecisionCase{"NewerMandatory", 200, true, 0, 100, D::Required},
                      ReleaseDecisionCase{"NewerBelowMinimum", 200, false, 150, 100, D::Required},
                      ReleaseDecisionCase{"EqualMandatory", 100, true, 150, 100, D::UpToDate},
                      ReleaseDecisionCase{"Older", 50, true, 0, 100, D::UpToDate}),
    [](const auto& info) { return std::string(info.param.name); });

// One signature is checked against a wrong key, changed bytes and malformed text, each differing
// from the accepted call in one argument.
TEST(ReleaseSignature, VerifiesOnlyTheArchiveBytesWithTheRightKey) {
    const KeyPair key = KeyPair::generate();
    const KeyPair other = KeyPair::generate();
    const QByteArray archive = "archive bytes";
    const QString sig = key.sign(archive);
    EXPECT_TRUE(ReleaseRules::signatureValid(key.publicBase64, sig, archive));
    EXPECT_FALSE(ReleaseRules::signatureValid(other.publicBase64, sig, archive));
    EXPECT_FALSE(ReleaseRules::signatureValid(key.publicBase64, sig, archive + "x"));
    // The right key signs the hex digest instead of the archive. Refusing this shows that the
    // signed message is the archive's bytes themselves.
    EXPECT_FALSE(ReleaseRules::signatureValid(
        key.publicBase64, key.sign(ReleaseRules::sha256Hex(archive).toLatin1()), archive));
    // A missing public key must fail the check, not skip it.
    EXPECT_FALSE(ReleaseRules::signatureValid(QString(), sig, archive));
    // A lenient base64 decoder would skip the line break and still recover the correct 64 bytes,
    // so this needs strict decoding.
    EXPECT_FALSE(
        ReleaseRules::signatureValid(key.publicBase64, sig.left(40) + "\n" + sig.mid(40), archive));
    // The first 43 of 44 characters drop only the '=' padding, so an unpadded key is refused
    // although its key bytes are all there.
    EXPECT_FALSE(ReleaseRules::signatureValid(key.publicBase64.left(43), sig, archive));
}

// The digest is compared as text, so upper-case hex would fail here even with the right value.
TEST(ReleaseDigest, IsLowerCaseHex) {
    EXPECT_EQ(ReleaseRules::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Plain http passes for the whole 127 block and for IPv6 loopback, not just for one address. The
// loopback exception covers http alone: ftp to the same host is refused, as are file URLs and URLs
// without a scheme.
TEST(ReleaseUrls, HttpsAnywhereHttpOnlyOnLoopback) {
    EXPECT_TRUE(secureTransport(QUrl("https://example.org/a")));
    EXPECT_TRUE(secureTransport(QUrl("http://127.0.0.1:8000/a")));
    EXPECT_TRUE(secureTransport(QUrl("http://127.5.0.1/a")));
    EXPECT_TRUE(secureTransport(QUrl("http://[::1]/a")));
    EXPECT_FALSE(secureTransport(QUrl("http://192.0.2.1/a")));
    EXPECT_FALSE(secureTransport(QUrl("http://example.org/a")));
    EXPECT_FALSE(secureTransport(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(secureTransport(QUrl("ftp://127.0.0.1/a")));
    EXPECT_FALSE(secureTransport(QUrl("/relative")));
}

// Slashes and the newline become underscores, while dots stay. The ".." parts are harmless once no
// separator is left, because the result is a single path component.
TEST(ReleaseWorkFolder, IsOneNameWhateverTheVersion) {
    EXPECT_EQ(ReleaseRules::workFolderName("../../x/y"), "steward-update-.._.._x_y");
    EXPECT_EQ(ReleaseRules::workFolderName("2.0\n"), "steward-update-2.0_");
}

// ---- unpacking ------------------------------------------------------------

struct ArchiveCase {
    const char* name;
    std::vector<Entry> entries;
    // True when unpack must return an error text; an empty optional means success.
    bool refused;
};

// Each row is one archive unpacked into a fresh temporary folder, so no row can see what another
// left behind.
class ReleaseUnpack : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ReleaseUnpack, KeepsEverythingInsideTheFolder) {
    QTemporaryDir dir;
    const QString archive = dir.filePath("a.tar.gz");
    writeFile(archive, tarGz(GetParam().entries));
    // The destination lies two levels down, so an escape shows up in a folder the test can list.
    // From deep/x, both "../evil" and "s/../../evil" would land in deep. Both listings are checked
    // for refused archives too.
    const QString dest = dir.filePath("deep/x");
    QDir().mkpath(dest);
    const auto failure = ReleaseArchive::unpack(archive, dest);
    EXPECT_EQ(failure.has_value(), GetParam().refused) << failure.value_or("").toStdString();
    // Nothing ever lands beside the destination or above it.
    EXPECT_EQ(QDir(dir.filePath("deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"x"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"a.tar.gz", "deep"}));
}

// The body is fixed, so two calls with the same name give identical entries; SameFileTwice is thus
// refused for the repeated path, not for differing content.
Entry file(const QString& name) {
    return {name, Entry::File, "x", 0644};
}
// A relative target starts from the folder holding the link: "../a" in s/d/c means s/a.
Entry link(const QString& name, const QByteArray& target) {
    return {name, Entry::Link, target, 0777};
}

// Links may reach the top folder "s" but not leave it: ".." from s/share is s and passes, while
// "../.." is the destination itself and fails. In LinkUpAfterALink, s/a points to s, so "a/.."
// looks like s as text but resolves to its parent. WriteThroughLink is refused though s/l/f would
// still land inside s. The 4 MiB of zeros compress to a few kilobytes and so break the size bound.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseUnpack,
    ::testing::Values(
        ArchiveCase{"InstallFolder", installFolder("s", "2", 2, "/nowhere", "2"), false},
        ArchiveCase{"LinkInside", {file("s/a"), link("s/b", "a"), link("s/d/c", "../a")}, false},
        ArchiveCase{"DotDot", {file("s/../../evil")}, true},
        ArchiveCase{"DotDotAtTop", {file("../evil")}, true},
        ArchiveCase{"Absolute", {file("/tmp/steward-release-test-evil")}, true},
        ArchiveCase{"LinkAbsolute", {link("s/l", "/etc")}, true},
        ArchiveCase{"LinkUp", {link("s/l", "../../..")}, true},
        ArchiveCase{"LinkToTheInstallFolder", {link("s/share/up", "..")}, false},
        ArchiveCase{"LinkLeavingTheInstallFolder", {link("s/share/esc", "../..")}, true},
        ArchiveCase{"LinkBesideTheInstallFolder", {link("s/l", "../t")}, true},
        ArchiveCase{"FarLargerThanItsArchive",
                    {{"s/zeros", Entry::File, QByteArray(4 << 20, '\0'), 0644}},
                    true},
        ArchiveCase{"LinkUpAfterALink", {link("s/a", "."), link("s/c", "a/..")}, true},
        ArchiveCase{"WriteThroughLink", {link("s/l", "."), file("s/l/f")}, true},
        ArchiveCase{"HardLink", {file("s/a"), {"s/b", Entry::HardLink, "s/a", 0644}}, true},
        ArchiveCase{"Fifo", {{"s/f", Entry::Fifo, {}, 0644}}, true},
        ArchiveCase{"SameFileTwice", {file("s/a"), file("s/a")}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The bound is the archive's size times kExpansion, up to a ceiling of 2 GiB. The 100 MiB row
// expects the plain product, which fits under the ceiling only while kExpansion is at most 20: 20
// times 100 MiB is 2000 MiB, and 21 times would pass 2048.
TEST(ReleaseUnpack, BoundsWhatItWritesByTheArchiveSize) {
    EXPECT_EQ(ReleaseArchive::unpackedLimit(0), 0);
    EXPECT_EQ(ReleaseArchive::unpackedLimit(1000), 1000 * ReleaseArchive::kExpansion);
    EXPECT_EQ(ReleaseArchive::unpackedLimit(qint64(100) << 20),
              (qint64(100) << 20) * ReleaseArchive::kExpansion);
    EXPECT_EQ(ReleaseArchive::unpackedLimit(qint64(1) << 30), qint64(2) << 30);
    EXPECT_EQ(ReleaseArchive::unpackedLimit(qint64(64) << 30), qint64(2) << 30);

    // Just under the bound unpacks; the same archive with one more file of
    // the kind does not.
    QTemporaryDir scratch;
    // Eight bytes repeated 4096 times make 32,768 bytes of very compressible text.
    const QByteArray text = QByteArray("steward ").repeated(4096);
    const QByteArray small = tarGz({{"s/a", Entry::File, text, 0644}});
    writeFile(scratch.filePath("a.tar.gz"), small);
    QDir().mkpath(scratch.filePath("x"));
    // Compressed sizes depend on the compression library, so this confirms that the sample lies
    // under the bound before the result is judged.
    ASSERT_LT(text.size(), ReleaseArchive::unpackedLimit(small.size()));
    EXPECT_FALSE(ReleaseArchive::unpack(scratch.filePath("a.tar.gz"), scratch.filePath("x")));
    std::vector<Entry> many;
    // The 64 files of 32 KiB add up to 2 MiB. One such file passed above, so the total over all
    // entries has to be what breaks the bound.
    for (int i = 0; i < 64; ++i) {
        many.push_back({QStringLiteral("s/%1").arg(i), Entry::File, text, 0644});
    }
    const QByteArray big = tarGz(many);
    ASSERT_GT(qint64(text.size()) * 64, ReleaseArchive::unpackedLimit(big.size()));
    writeFile(scratch.filePath("b.tar.gz"), big);
    QDir().mkpath(scratch.filePath("y"));
    const auto failure =
        ReleaseArchive::unpack(scratch.filePath("b.tar.gz"), scratch.filePath("y"));
    // Stops here if there is no error, since the next check dereferences it.
    ASSERT_TRUE(failure.has_value());
    // Matching the start of the message shows that size was the reason for refusal, without fixing
    // the text that follows.
    EXPECT_TRUE(failure->startsWith("the update archive unpacks to more than"))
        << failure->toStdString();
}

TEST(ReleaseUnpack, KeepsPermissionBitsButNoSetId) {
    QTemporaryDir dir;
    // Mode 04755 carries the set-user-ID bit, which must be dropped. Mode 0640 shows that ordinary
    // bits come from the archive and not from a default.
    writeFile(dir.filePath("a.tar.gz"),
              tarGz({{"s/run", Entry::File, "x", 04755}, {"s/data", Entry::File, "y", 0640}}));
    ASSERT_FALSE(ReleaseArchive::unpack(dir.filePath("a.tar.gz"), dir.path()));
    struct stat run {
    }, data{};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("s/run")).constData(), &run), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("s/data")).constData(), &data), 0);
    // The mask removes the file type but keeps the set-ID bits, so a surviving one would show as
    // 04755.
    EXPECT_EQ(run.st_mode & 07777, 0755u);
    EXPECT_EQ(data.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(dir.filePath("s/data")), "y");
}

TEST(ReleaseUnpack, ReadsZipArchivesToo) {
    QTemporaryDir dir;
    writeFile(dir.filePath("a.zip"), zip({{"s", Entry::Folder, {}, 0755},
                                          {"s/bin", Entry::Folder, {}, 0755},
                                          {"s/bin/run", Entry::File, "#!/bin/sh\n", 0755},
                                          {"s/bin/link", Entry::Link, "run", 0777}}));
    ASSERT_FALSE(ReleaseArchive::unpack(dir.filePath("a.zip"), dir.path()));
    EXPECT_TRUE(QFileInfo(dir.filePath("s/bin/run")).isExecutable());
    // The stored target is "run"; symLinkTarget resolves it against the link's own folder, hence
    // the absolute path.
    EXPECT_EQ(QFileInfo(dir.filePath("s/bin/link")).symLinkTarget(), dir.filePath("s/bin/run"));
    // Zip entries must obey the same path rule. Unpacking into x means "../escaped" would land
    // directly in the temporary folder, where the last check looks.
    writeFile(dir.filePath("b.zip"), zip({{"../escaped", Entry::File, "x", 0644}}));
    QDir().mkpath(dir.filePath("x"));
    EXPECT_TRUE(ReleaseArchive::unpack(dir.filePath("b.zip"), dir.filePath("x")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("escaped")));
}

TEST(ReleaseUnpack, ACorruptArchiveIsAnError) {
    QTemporaryDir dir;
    QByteArray bytes = tarGz(installFolder("s", "2", 2, "/nowhere", "2"));
    // Sixty bytes keep the gzip header and the start of the compressed data, so the file still
    // looks like an archive but ends too early.
    bytes.truncate(60);
    writeFile(dir.filePath("a.tar.gz"), bytes);
    QDir().mkpath(dir.filePath("x"));
    EXPECT_TRUE(ReleaseArchive::unpack(dir.filePath("a.tar.gz"), dir.filePath("x")));
}

} // namespace

TEST(ReleaseInstall, OnlyThePackagesFolderIsTheSystemsToUpdate) {
    // Only /usr itself counts, however it is spelled: a trailing slash or "/usr/bin/.." still
    // means /usr. The match is on the whole path, so /usr-steward does not pass by its prefix nor
    // /tmp/usr by its last part, and /usr/local is left to the updater.
    const std::vector<std::pair<QString, bool>> cases{
        {"/usr", true},          {"/usr/", true},         {"/usr/bin/..", true},
        {"/usr/local", false},   {"/opt/steward", false}, {"/home/sam/steward", false},
        {"/usr-steward", false}, {"/tmp/usr", false},
    };
    for (const auto& [folder, managed] : cases) {
        EXPECT_EQ(ReleaseRules::managedBySystem(folder), managed) << folder.toStdString();
    }
    // Pins the full wording shown to the user, with the given folder placed in the sentence.
    EXPECT_EQ(ReleaseRules::unwritableInstallText(QStringLiteral("/opt")),
              QStringLiteral("The install folder cannot be replaced: /opt is not writable. "
                             "Updates to this install come through the system's package "
                             "manager."));
}
