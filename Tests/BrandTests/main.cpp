#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cstdlib>

// The app's QML module is a static plugin.

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The software renderer draws painted items exactly as QPainter does.
    qputenv("QT_QUICK_BACKEND", "software");
    // Qt's media backend that needs no GStreamer plugins.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // A private runtime folder keeps Qt from warning about a missing one.
    QTemporaryDir runtime;
    if (runtime.isValid()) {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
