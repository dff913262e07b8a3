/*
 * Finds font and movie files by probing paths in a fixed order and returning the first that
 * exists. The overloads without folders fill in resourceDir() and repoDir(); the others take both
 * as arguments, so their result depends only on what is passed in and on the files present. A file
 * found nowhere yields an empty string, which callers must check for.
 */
#include "DesignSystem/Brand/BrandAssets.h"

#include <QFileInfo>

#ifndef STEWARD_SOURCE_ROOT
#error "STEWARD_SOURCE_ROOT must name the source tree's root"
#endif

namespace steward::Brand {

namespace {

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

} // namespace

QString repoDir() {
    // The first call fixes the answer, so the variable must be set before then; later changes to
    // it are not seen.
    static const QString dir = [] {
        if (qEnvironmentVariableIsSet("STEWARD_REPO_DIR"))
            return qEnvironmentVariable("STEWARD_REPO_DIR");
        return QStringLiteral(STEWARD_SOURCE_ROOT);
    }();
    return dir;
}

QString resourceDir() {
    return QStringLiteral(":/steward");
}

const QStringList& faceNames() {
    static const QStringList names = {
        QStringLiteral("Cinzel"),
        QStringLiteral("StewardSerif-Regular"),
        QStringLiteral("Lora-Medium"),
        QStringLiteral("Lora-SemiBold"),
        QStringLiteral("SourceSans3-Regular"),
        QStringLiteral("SourceSans3-SemiBold"),
        QStringLiteral("SourceSans3-Bold"),
        QStringLiteral("Urbanist-ExtraLight"),
        QStringLiteral("Urbanist-Light"),
        QStringLiteral("Urbanist-Regular"),
        QStringLiteral("Urbanist-Medium"),
        QStringLiteral("Urbanist-SemiBold"),
        QStringLiteral("Urbanist-Bold"),
    };
    return names;
}

QString fontPath(const QString& face, const QString& resourceDir, const QString& repoDir) {
    QStringList bases;
    // An empty folder taken as a base would make the search look for /Cinzel.ttf at the root of
    // the file system.
    if (!resourceDir.isEmpty())
        bases << resourceDir;
    // Plain concatenation: an empty repository root gives "/assets".
    bases << repoDir + QStringLiteral("/assets");
    const QString file = face + QStringLiteral(".ttf");
    for (const QString& base : bases) {
        // With base :/steward and face Cinzel this tries :/steward/Cinzel.ttf, then
        // :/steward/fonts/Cinzel.ttf, before moving on to the checkout.
        for (const QString& folder : {base, base + QStringLiteral("/fonts")}) {
            const QString candidate = folder + QLatin1Char('/') + file;
            if (exists(candidate))
                return candidate;
        }
    }
    return {};
}

QString fontPath(const QString& face) {
    return fontPath(face, resourceDir(), repoDir());
}

QString introMoviePath(const QString& resourceDir, const QString& repoDir) {
    if (!resourceDir.isEmpty()) {
        const QString bundled = resourceDir + QStringLiteral("/steward-intro.mp4");
        if (exists(bundled))
            return bundled;
    }
    const QString checkout = repoDir + QStringLiteral("/assets/app/steward-intro.mp4");
    if (exists(checkout))
        return checkout;
    return {};
}

QString introMoviePath() {
    return introMoviePath(resourceDir(), repoDir());
}

} // namespace steward::Brand
