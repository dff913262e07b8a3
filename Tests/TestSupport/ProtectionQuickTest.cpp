// The setup of the protection screens' Qt Quick test runners: offscreen,
// against the linked-in Steward QML module, with the real protection service
// in a sandbox root the tests read as `sandbox`.
#include "ProtectionSandbox.h"
#include "QuickTestMain.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(StewardPlugin)

class Setup : public steward::test::QuickTestSetup {
public:
    Setup() {
        useBrandFonts();
        expose(QStringLiteral("sandbox"), &sandbox_);
    }

private:
    ProtectionSandbox sandbox_;
};

std::unique_ptr<steward::test::QuickTestSetup> steward::test::quickTestSetup() {
    return std::make_unique<Setup>();
}
