#include "Shell/FileDialogProbe.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

namespace steward {

namespace {

// The modules Qt's own file dialog is made of, as import folders.
const QStringList kDialogModules = {
    QStringLiteral("QtQuick/Dialogs"),
    QStringLiteral("QtQuick/Dialogs/quickimpl"),
    QStringLiteral("Qt/labs/folderlistmodel"),
};

// Whether one of the engine's import folders holds the module. A module a
// plugin registered earlier in the process imports even without its folder,
// so compiling alone would not tell a missing package apart.
bool installed(const QStringList& importPaths, const QString& module) {
    for (QString path : importPaths) {
        if (path.startsWith(QLatin1String("qrc:"))) {
            path = path.mid(3); // ":/…", Qt's resource file names
        }
        if (QFileInfo::exists(path + QLatin1Char('/') + module + QStringLiteral("/qmldir"))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool fileDialogAvailable(QQmlEngine* engine) {
    if (!engine) {
        return false;
    }
    const QStringList paths = engine->importPathList();
    for (const QString& module : kDialogModules) {
        if (!installed(paths, module)) {
            return false;
        }
    }
    // And they load here: compiled, not made.
    QQmlComponent probe(engine);
    probe.setData("import QtQuick\n"
                  "import QtQuick.Dialogs\n"
                  "import QtQuick.Dialogs.quickimpl\n"
                  "import Qt.labs.folderlistmodel\n"
                  "QtObject {}\n",
                  QUrl());
    return probe.isReady();
}

} // namespace steward
