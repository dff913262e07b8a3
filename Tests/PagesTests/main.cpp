#include <QCoreApplication>

#include <gtest/gtest.h>

// Runners and the engine use Qt's event loop and timers, so every test runs
// inside one application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("StewardTests"));
    QCoreApplication::setApplicationName(QStringLiteral("PagesTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
