/*
 * Checks when the shell should prefer software rendering, as a table of environments and device
 * files. Both are handed to preferSoftware() as arguments, the devices as a function that says
 * whether a path exists, so the result does not depend on the machine running the tests.
 */
#include "Shell/RenderChoice.h"

#include <QSet>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace RenderChoice = steward::RenderChoice;

namespace {

struct RenderCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    // The paths that exist in this case; every other path is reported as missing.
    std::vector<const char*> devices;
    bool software;
};

class PreferSoftware : public ::testing::TestWithParam<RenderCase> {};

TEST_P(PreferSoftware, OnlyWhereOpenGLCouldOnlyBeSoftware) {
    QProcessEnvironment env;
    for (const auto& [name, value] : GetParam().env) {
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    QSet<QString> devices;
    for (const char* device : GetParam().devices) {
        devices.insert(QString::fromLatin1(device));
    }
    EXPECT_EQ(RenderChoice::preferSoftware(
                  env, [&devices](const QString& path) { return devices.contains(path); }),
              GetParam().software);
}

// A backend the user named comes first and gives false even with no device and Mesa's switch on.
// Next comes that switch, where "1" wins over a present device but "0" and "false" count as off.
// Otherwise either device file alone is enough for false.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferSoftware,
    ::testing::Values(
        RenderCase{"DrmDevice", {}, {"/dev/dri"}, false},
        RenderCase{"NvidiaDevice", {}, {"/dev/nvidiactl"}, false},
        RenderCase{"NoDevice", {}, {}, true},
        RenderCase{"MesaAskedForSoftware", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, {"/dev/dri"}, true},
        RenderCase{"MesaSwitchOff", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, {"/dev/dri"}, false},
        RenderCase{"MesaSwitchFalse", {{"LIBGL_ALWAYS_SOFTWARE", "false"}}, {"/dev/dri"}, false},
        RenderCase{"UserChoseBackend", {{"QT_QUICK_BACKEND", "rhi"}}, {}, false},
        RenderCase{"UserChoseRhiBackend", {{"QSG_RHI_BACKEND", "opengl"}}, {}, false},
        RenderCase{"UserChoiceWinsOverMesaSwitch",
                   {{"QSG_RHI_BACKEND", "opengl"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}},
                   {},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
