#include "ScriptContractTest.h"

using namespace steward;
using namespace steward::test;

TEST(ScriptsTest, EveryScriptPassesBashSyntaxCheck) {
    Sandbox box;
    QDir source(QStringLiteral(STEWARD_TEST_ENGINE_SOURCE));
    const QStringList scripts = source.entryList({QStringLiteral("*.sh")}, QDir::Files);
    EXPECT_GE(scripts.size(), 7);
    for (const QString& script : scripts) {
        const auto r =
            box.run(QStringLiteral("/bin/bash"), {QStringLiteral("-n"), source.filePath(script)});
        EXPECT_EQ(r.status, 0) << script.toStdString() << ": " << describe(r);
        if (script != QLatin1String("steward-lib.sh")) {
            EXPECT_TRUE(Sandbox::read(source.filePath(script)).contains("set -euo pipefail"))
                << script.toStdString();
        }
    }
}

TEST(ScriptsTest, StateFolderScriptsRefuseToRunFromAnywhereElse) {
    Sandbox box;
    const auto r = box.run(
        QStringLiteral("/bin/bash"),
        {Sandbox::engineDir() + QStringLiteral("/steward-adblock.sh"), QStringLiteral("on")});
    expectOneLineFailure(r, 1, "This script runs only from the protection service's state folder.");
}

TEST_F(InstalledTest, AMistakenCommandLineIsAUsageLineAndStatusTwo) {
    const struct {
        const char* script;
        QStringList args;
    } cases[] = {
        {"steward-unlock.sh", {}},
        {"steward-unlock.sh", {QStringLiteral("reset")}},
        {"steward-notify.sh", {}},
        {"steward-notify.sh", {QStringLiteral("enroll"), QStringLiteral("Mac")}},
        {"steward-notify.sh", {QStringLiteral("send"), QStringLiteral("test")}},
        {"steward-notify.sh", {QStringLiteral("claim"), QStringLiteral("extra")}},
        {"steward-notify.sh",
         {QStringLiteral("send"), QStringLiteral("Bad Event"), QStringLiteral("x")}},
        {"steward-remote.sh",
         {QStringLiteral("approve"), QStringLiteral("1"), QStringLiteral("2")}},
        {"steward-remote.sh", {QStringLiteral("decide")}},
    };
    for (const auto& c : cases) {
        const auto r = box.script(QString::fromLatin1(c.script), c.args);
        SCOPED_TRACE(std::string(c.script) + " " + c.args.join(QLatin1Char(' ')).toStdString());
        expectOneLineFailure(r, 2);
        EXPECT_TRUE(r.err.startsWith("usage: " + QByteArray(c.script))) << describe(r);
    }
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
}
