#include <QCoreApplication>

#include <gtest/gtest.h>

// The frame and the engine under it use Qt's event loop, so every test runs
// inside one application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("StewardTests"));
    QCoreApplication::setApplicationName(QStringLiteral("ShellTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
