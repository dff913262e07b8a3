#pragma once

#include <QString>
#include <QStringList>

namespace steward::Brand {

// The brand's file assets (font files, the intro movie) are taken from the
// application's bundled resources when they are there, and otherwise from a
// development checkout of the repository.

// The development repository root: STEWARD_REPO_DIR exactly as given (an empty
// value stays empty), else the source tree this program was built from.
// Computed once per process.
QString repoDir();

// The bundled resource folder (inside the Qt resource system).
QString resourceDir();

// The brand faces, by PostScript name, in registration order. Each lives in a
// TrueType file named after the face.
const QStringList& faceNames();

// The first existing file among <resourceDir>/<face>.ttf,
// <resourceDir>/fonts/<face>.ttf, <repoDir>/assets/<face>.ttf and
// <repoDir>/assets/fonts/<face>.ttf, or an empty string. An empty resourceDir
// means there is no bundle.
QString fontPath(const QString& face, const QString& resourceDir, const QString& repoDir);
QString fontPath(const QString& face);

// The intro movie: "steward-intro.mp4" in the bundle, else
// <repoDir>/assets/app/steward-intro.mp4, else an empty string.
QString introMoviePath(const QString& resourceDir, const QString& repoDir);
QString introMoviePath();

} // namespace steward::Brand
