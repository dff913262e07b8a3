/*
 * Checks the shell scripts in the source folder without executing them, then the command line of
 * the helper program in an installed sandbox. The fixture supplies the installed box, and each
 * mistaken call must end in one usage line and status 2 without leaving an event behind.
 */
#include "InstalledService.h"

using namespace steward;
using namespace steward::test;

TEST(ScriptsTest, EveryScriptPassesBashSyntaxCheck) {
    Sandbox box;
    QDir source(QStringLiteral(STEWARD_TEST_ENGINE_SOURCE));
    const QStringList scripts = source.entryList({QStringLiteral("*.sh")}, QDir::Files);
    // Guards against a wrong source folder, with which the loop would check nothing and still
    // pass.
    EXPECT_FALSE(scripts.isEmpty());
    for (const QString& script : scripts) {
        // With -n bash only parses the script. Since that finds no runtime errors, the strict-mode
        // line is looked for separately.
        const auto r =
            box.run(QStringLiteral("/bin/bash"), {QStringLiteral("-n"), source.filePath(script)});
        EXPECT_EQ(r.status, 0) << script.toStdString() << ": " << describe(r);
        EXPECT_TRUE(Sandbox::read(source.filePath(script)).contains("set -euo pipefail"))
            << script.toStdString();
    }
}

// The helper program's verbs do what the state folder's scripts did: no
// script is installed there.
TEST_F(InstalledTest, TheStateFolderHoldsNoScript) {
    EXPECT_EQ(QDir(box.stateDir()).entryList({QStringLiteral("*.sh")}, QDir::Files), QStringList());
}

TEST_F(InstalledTest, AMistakenCommandLineIsAUsageLineAndStatusTwo) {
    const struct {
        // The word expected right after "usage: ". It is the verb where the tool knows it; with no
        // verb, or an unknown one such as decide, it is the tool's own name.
        const char* usage;
        QStringList args;
    } cases[] = {
        {"unlock", {QStringLiteral("unlock")}},
        {"passwd", {QStringLiteral("passwd"), QStringLiteral("reset")}},
        {"steward-engine-tool", {}},
        {"relay-enroll", {QStringLiteral("relay-enroll"), QStringLiteral("Mac")}},
        {"relay-send", {QStringLiteral("relay-send"), QStringLiteral("test")}},
        {"relay-claim", {QStringLiteral("relay-claim"), QStringLiteral("extra")}},
        {"relay-send",
         {QStringLiteral("relay-send"), QStringLiteral("Bad Event"), QStringLiteral("x")}},
        {"approve", {QStringLiteral("approve"), QStringLiteral("1"), QStringLiteral("2")}},
        {"switch", {QStringLiteral("switch"), QStringLiteral("adblock")}},
        {"switch",
         {QStringLiteral("switch"), QStringLiteral("safesearch"), QStringLiteral("maybe")}},
        {"steward-engine-tool", {QStringLiteral("decide")}},
    };
    for (const auto& c : cases) {
        const auto r = box.tool(c.args);
        // Adds the failing command line to the messages of the checks that follow, including those
        // made inside the helper.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        expectOneLineFailure(r, 2);
        EXPECT_TRUE(r.err.startsWith("usage: " + QByteArray(c.usage))) << describe(r);
    }
    // The install's own event is still the newest, so none of the refused calls recorded one.
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
}
