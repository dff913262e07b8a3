// Runs the protection pages' Qt Quick tests offscreen against the linked-in
// Steward QML module, with the real protection service in a sandbox root.
#include "../SupportTests/QuickTestMain.h"
#include "ProtectionSandbox.h"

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
