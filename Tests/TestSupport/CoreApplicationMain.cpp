#include <QCoreApplication>

#include <gtest/gtest.h>

// The main of a test program whose code uses Qt's event loop and timers (the
// runners, the engine): every test runs inside one application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("StewardTests"));
    QCoreApplication::setApplicationName(QStringLiteral("StewardTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
