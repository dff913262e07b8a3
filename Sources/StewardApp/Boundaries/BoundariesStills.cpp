// Boundaries' screen states for steward-shots: the section in its main states
// inside the main window, and each of its panels open over it.
#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Support/Ui/Stills.h"

#include <QFile>

namespace {

using steward::ManagementFrame;
using steward::StillStage;

// A relay state with a steward enrolled, which is what moves the report panel from its invitation
// to the form.
const QByteArray kSteward =
    R"({"enrolled":true,"partners":["sam.lee@example.com"],"members":["alex@example.org"],"verificationSentTo":[]})";

// The step shared by all the entries below. They call it after writing their state and before
// opening a panel, since the panels are opened on the page it selects.
void boundaries(StillStage& s) {
    s.showWindow(QSize(1240, 900));
    s.frame()->select(ManagementFrame::Section::Boundaries);
    s.settleNow();
}

// Each entry pairs a still's name with the function that builds it, starting from
// installProtection().
const steward::StillRegistration stills({
    {"boundaries",
     [](StillStage& s) {
         s.installProtection();
         boundaries(s);
     }},
    {"boundaries-everything-on",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("safesearch.state", "on\n");
         s.writeStateFile("youtube-restricted.state", "on\n");
         s.writeStateFile("adblock.state", "on\n");
         s.writeStateFile("ai-agents.state", "on\n");
         s.writeStateFile("categories", "adult gambling social\n");
         s.engine().addSite("example-one.test");
         s.engine().addSite("example-two.test");
         boundaries(s);
     }},
    {"boundaries-unreadable",
     [](StillStage& s) {
         s.installProtection();
         // The file is removed after installProtection(), so that it is absent when the page is
         // shown, whatever the installation wrote.
         QFile::remove(s.paths().stateFile("safesearch.state"));
         s.writeStateFile("ai-agents.state", "off\n");
         boundaries(s);
     }},
    {"boundaries-panel-sites",
     [](StillStage& s) {
         s.installProtection();
         // The sites go in through the engine before the window is shown, so the panel opens on a
         // filled list.
         for (const char* site : {"casino.example", "news.example", "shop.example"}) {
             s.engine().addSite(site);
         }
         boundaries(s);
         s.invoke("boundariesPage", "openSites");
     }},
    {"boundaries-panel-sites-empty",
     [](StillStage& s) {
         s.installProtection();
         boundaries(s);
         s.invoke("boundariesPage", "openSites");
     }},
    // Text the list can't take stays in the field, with the reason under it.
    {"boundaries-panel-sites-refused",
     [](StillStage& s) {
         s.installProtection();
         boundaries(s);
         s.invoke("boundariesPage", "openSites");
         // The inner spaces survive trimming, so this text is not blank and gets as far as the
         // engine, whose refusal supplies the reason shown.
         s.frame()->setNewSite("not a site");
         s.invoke("boundariesPage", "addTypedSite");
     }},
    {"boundaries-panel-sites-service-host",
     [](StillStage& s) {
         s.installProtection();
         // The block list's source is set first, because the text typed below is the parent domain
         // of that source's host. The accepted site puts one row in the list beside the refused
         // text.
         s.writeStateFile("lists/sources.conf",
                          "adult https://raw.githubusercontent.com/lists/adult/hosts\n");
         s.engine().addSite("news.example");
         boundaries(s);
         s.invoke("boundariesPage", "openSites");
         s.frame()->setNewSite("githubusercontent.com");
         s.invoke("boundariesPage", "addTypedSite");
     }},
    {"boundaries-panel-report",
     [](StillStage& s) {
         s.installProtection();
         // Written before the window is shown, so the panel opens on the form to fill in.
         s.writeStateFile("relay.state", kSteward);
         boundaries(s);
         s.invoke("boundariesPage", "openReport");
     }},
    {"boundaries-panel-report-no-steward",
     [](StillStage& s) {
         // No relay state is written here, which is the one difference from the entry above.
         s.installProtection();
         boundaries(s);
         s.invoke("boundariesPage", "openReport");
     }},
});

} // namespace
