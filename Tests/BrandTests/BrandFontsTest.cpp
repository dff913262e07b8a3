/*
 * Checks where the brand's fonts and intro movie are looked for, and which font comes out when a
 * face is or isn't there. The path tests build small trees of dummy files in temporary folders and
 * pass those roots in, so they don't depend on what is installed. The font tests use Qt's font
 * database, which the whole process shares, and so are written to hold whether or not the real
 * font files are present. The last test makes the same lookup from QML.
 */
#include "DesignSystem/Brand/BrandFonts.h"
#include "DesignSystem/Brand/BrandAssets.h"
#include "Printers.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steward;

namespace {

// Creates the missing folders and a file of one byte. That is enough for the path tests, because
// the lookup goes by name and place and doesn't need a readable font.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The files that exist, whether a bundle folder is given, and the one path that must be chosen. An
// empty expected path means nothing may be found.
struct LookupCase {
    const char* name;
    QStringList files; // relative to the temporary root
    bool withBundle;
    QString expected; // relative to the temporary root, or empty
};

class FontPathTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FontPathTest, SearchesBundleThenCheckout) {
    const LookupCase& c = GetParam();
    // A new root for each case, so a file from one case can't be found in the next.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const QString& f : c.files)
        touch(root.filePath(f));
    // The bundle path is passed even when a case puts no file there, so a missing bundle folder
    // must lead on to the checkout.
    const QString bundle = c.withBundle ? root.filePath("bundle") : QString();
    const QString found = Brand::fontPath("Urbanist-Light", bundle, root.filePath("repo"));
    // An empty expectation is handled apart, because filePath on an empty name would give the
    // temporary folder and not an empty string.
    EXPECT_EQ(found, c.expected.isEmpty() ? QString() : root.filePath(c.expected));
}

// The order shown is the bundle, its fonts folder, the checkout's assets, then assets/fonts. A
// file in the bundle's fonts folder therefore still beats one at the top of the checkout. In
// NoBundleUsesCheckout the bundle file exists but its folder isn't passed, so it must not be
// found. CaseMatters needs a file system that tells capitals apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontPathTest,
    ::testing::Values(
        LookupCase{"CheckoutFonts",
                   {"repo/assets/fonts/Urbanist-Light.ttf"},
                   true,
                   "repo/assets/fonts/Urbanist-Light.ttf"},
        LookupCase{"CheckoutTopBeatsFontsFolder",
                   {"repo/assets/Urbanist-Light.ttf", "repo/assets/fonts/Urbanist-Light.ttf"},
                   true,
                   "repo/assets/Urbanist-Light.ttf"},
        LookupCase{"BundleTopBeatsBundleFonts",
                   {"bundle/Urbanist-Light.ttf", "bundle/fonts/Urbanist-Light.ttf"},
                   true,
                   "bundle/Urbanist-Light.ttf"},
        LookupCase{"BundleBeatsCheckout",
                   {"bundle/fonts/Urbanist-Light.ttf", "repo/assets/Urbanist-Light.ttf"},
                   true,
                   "bundle/fonts/Urbanist-Light.ttf"},
        LookupCase{"NoBundleUsesCheckout",
                   {"bundle/Urbanist-Light.ttf", "repo/assets/fonts/Urbanist-Light.ttf"},
                   false,
                   "repo/assets/fonts/Urbanist-Light.ttf"},
        LookupCase{"OnlyTtfIsTried", {"repo/assets/fonts/Urbanist-Light.otf"}, true, ""},
        LookupCase{"CaseMatters", {"repo/assets/fonts/urbanist-light.ttf"}, true, ""},
        LookupCase{"Nothing", {}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrandAssets, EmptyRepositoryRootMeansAssetsAtTheFileSystemRoot) {
    // No such folder exists on a build machine, so nothing is found, and the
    // search did not go to the working directory instead.
    QTemporaryDir cwd;
    ASSERT_TRUE(cwd.isValid());
    // A decoy: a lookup that treated the empty root as a relative path would find this file.
    touch(cwd.filePath("assets/Urbanist-Light.ttf"));
    const QString old = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back below, before the
    // temporary folder is deleted. The check in between is an EXPECT because an ASSERT would
    // return and skip that step.
    QDir::setCurrent(cwd.path());
    EXPECT_EQ(Brand::fontPath("Urbanist-Light", QString(), QString()), QString());
    QDir::setCurrent(old);
}

TEST(BrandAssets, RepositoryRootDefaultsToTheSourceTree) {
    // The variable replaces the default this test is about, so with it set there is nothing to
    // check.
    if (qEnvironmentVariableIsSet("STEWARD_REPO_DIR"))
        GTEST_SKIP() << "STEWARD_REPO_DIR is set";
    // Looks for a file known to be in the source tree, which proves more than the folder merely
    // existing.
    EXPECT_TRUE(QFileInfo::exists(Brand::repoDir() + "/Sources/StewardApp/CMakeLists.txt"))
        << Brand::repoDir().toStdString();
}

TEST(BrandAssets, FaceListHasThirteenFacesInOrder) {
    const QStringList& faces = Brand::faceNames();
    // An ASSERT, since the lookups by position below need a list that isn't empty.
    ASSERT_EQ(faces.size(), 13);
    EXPECT_EQ(faces.first(), "Cinzel");
    EXPECT_EQ(faces.at(1), "StewardSerif-Regular");
    EXPECT_EQ(faces.last(), "Urbanist-Bold");
}

// The steps build on each other: nothing found, then the checkout's movie, then the bundle's while
// the checkout's is still there. The movie lies at the top of the bundle but under assets/app in
// the checkout.
TEST(BrandAssets, IntroMoviePrefersTheBundle) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bundle = root.filePath("bundle");
    const QString repo = root.filePath("repo");
    EXPECT_EQ(Brand::introMoviePath(bundle, repo), QString());
    touch(root.filePath("repo/assets/app/steward-intro.mp4"));
    EXPECT_EQ(Brand::introMoviePath(bundle, repo),
              root.filePath("repo/assets/app/steward-intro.mp4"));
    touch(root.filePath("bundle/steward-intro.mp4"));
    EXPECT_EQ(Brand::introMoviePath(bundle, repo), root.filePath("bundle/steward-intro.mp4"));
}

// A face name and the family and style Qt must report for it, which are spelled differently:
// "SourceSans3-Bold" belongs to the family "Source Sans 3".
struct FaceCase {
    const char* face;
    const char* family;
    const char* style;
};

class BrandFaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(BrandFaceTest, LooksUpTheFaceByPostScriptName) {
    const FaceCase& c = GetParam();
    // Font files may be absent from a checkout, so a missing one skips the case. Once the file is
    // there, failing to load it is an error.
    if (Brand::fontPath(c.face).isEmpty())
        GTEST_SKIP() << "font file not installed (scripts/bootstrap places it)";
    ASSERT_TRUE(BrandFonts::hasFaceFor(c.face));
    // Thin is the weight for the fallback. No case expects a Thin style, so a result that used it
    // in place of the face's own would fail the style check.
    const QFont font = BrandFonts::fontFor(c.face, 48, QFont::Thin);
    // QFontInfo describes the font Qt really resolved, while QFont would only repeat what was
    // asked for.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), c.family);
    EXPECT_EQ(info.styleName(), c.style);
    EXPECT_EQ(info.pixelSize(), 48);
}

INSTANTIATE_TEST_SUITE_P(Faces, BrandFaceTest,
                         ::testing::Values(FaceCase{"Urbanist-ExtraLight", "Urbanist",
                                                    "ExtraLight"},
                                           FaceCase{"Urbanist-Light", "Urbanist", "Light"},
                                           FaceCase{"Urbanist-Regular", "Urbanist", "Regular"},
                                           FaceCase{"Urbanist-Medium", "Urbanist", "Medium"},
                                           FaceCase{"Urbanist-SemiBold", "Urbanist", "SemiBold"},
                                           FaceCase{"Lora-Medium", "Lora", "Medium"},
                                           FaceCase{"Lora-SemiBold", "Lora", "SemiBold"},
                                           FaceCase{"Cinzel", "Cinzel", "Regular"},
                                           FaceCase{"SourceSans3-Bold", "Source Sans 3", "Bold"}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the hyphen goes: "Urbanist-ExtraLight" runs as
                             // UrbanistExtraLight.
                             std::string name = info.param.face;
                             std::erase(name, '-');
                             return name;
                         });

TEST(BrandFonts, MissingFaceFallsBackToTheSystemFontWithTheFallbackWeight) {
    struct Case {
        const char* face;
        qreal size;
        int weight;
        int pixels;
    };
    // An unknown name, a name from the face list whose font may be absent, and an empty name. The
    // last also shows the rounding to whole pixels: 13.52 becomes 14.
    for (const Case& c : {Case{"NoSuchFace-Regular", 48, QFont::Thin, 48},
                          Case{"StewardSerif-Regular", 22, QFont::Medium, 22},
                          Case{"", 13.52, QFont::DemiBold, 14}}) {
        // If a machine does have the face there is no fallback to test, so that case alone is
        // passed over.
        if (BrandFonts::hasFaceFor(c.face))
            continue;
        const QFont font = BrandFonts::fontFor(c.face, c.size, c.weight);
        const QFont system = BrandFonts::systemFontFor(c.size, c.weight);
        EXPECT_EQ(font, system) << c.face;
        EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        EXPECT_EQ(font.weight(), c.weight) << c.face;
        EXPECT_EQ(font.pixelSize(), c.pixels) << c.face;
    }
}

// Loading a font file twice could list its family again. The families are taken after a first call
// made here, so the result doesn't depend on which tests ran before.
TEST(BrandFonts, SecondRegistrationChangesNothing) {
    BrandFonts::registerFonts();
    const QStringList before = QFontDatabase::families();
    BrandFonts::registerFonts();
    EXPECT_EQ(QFontDatabase::families(), before);
}

TEST(BrandFonts, QmlSingletonAnswersLikeTheStaticLookup) {
    // The object QML uses must give the same answers as the static functions. Both sides are
    // computed on the same machine, so this holds with or without the font file.
    BrandFonts fonts;
    EXPECT_EQ(fonts.font("Urbanist-Regular", 17, QFont::Normal),
              BrandFonts::fontFor("Urbanist-Regular", 17, QFont::Normal));
    EXPECT_EQ(fonts.hasFace("Urbanist-Regular"), BrandFonts::hasFaceFor("Urbanist-Regular"));
}

TEST(BrandFonts, QmlReachesTheSingleton) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The face doesn't exist, so the fallback answers and the expected size and weight are the
    // ones passed in, whatever is installed. The URL only gives the inline text a name for error
    // messages.
    component.setData("import QtQuick\nimport Steward\nQtObject {\n"
                      "  property font face: BrandFonts.font(\"NoSuchFace\", 21, Font.Bold)\n"
                      "  property bool has: BrandFonts.hasFace(\"NoSuchFace\")\n}",
                      QUrl("qrc:/BrandFontsProbe.qml"));
    // create() returns null when the text or an import fails, and the error string then says why.
    // The object is declared after the engine, so it is destroyed first.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    const QFont font = object->property("face").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 21);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_FALSE(object->property("has").toBool());
}

} // namespace
