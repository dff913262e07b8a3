// Runs the design system's Qt Quick tests (qml/tst_*.qml) offscreen against the linked-in
// Steward QML module, with the brand's typefaces, and what assistive technology
// learns of the components (`accessibility`).
#include "AccessibilityProbe.h"
#include "QuickTestMain.h"

std::unique_ptr<steward::test::QuickTestSetup> steward::test::quickTestSetup() {
    auto setup = std::make_unique<QuickTestSetup>();
    setup->useBrandFonts();
    setup->expose(QStringLiteral("accessibility"), new AccessibilityProbe(setup.get()));
    return setup;
}
