// The Devices section's screen states for steward-shots: the devices in each state,
// and the "Add a device" sheet over the main window.
#include "CircleStills.h"
#include "Devices/PairDeviceSheetPresenter.h"
#include "Shell/ManagementFrame.h"
#include "Shell/WindowSize.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>

#include <memory>

namespace {

using steward::PairDeviceSheetPresenter;
using steward::StillStage;

// One answer serves every pairing request: the minted code and what the poll
// for a waiting phone or device finds.
QByteArray pairing(int lifetime, const QByteArray& pending) {
    return QByteArray(R"({"code":"K7Q2-M4XD","url":"steward://pair?kind=signin&code=K7Q2-M4XD",)") +
           R"("expires_in_seconds":)" + QByteArray::number(lifetime) + R"(,"pending":)" + pending +
           "}";
}

PairDeviceSheetPresenter* sheet(StillStage& s) {
    s.settleNow();
    QQuickItem* item = s.find(QStringLiteral("pairDeviceSheet"));
    return item ? item->property("presenter").value<PairDeviceSheetPresenter*>() : nullptr;
}

void openSheet(StillStage& s, bool signedIn, const QByteArray& answer, QSize size = {1240, 800}) {
    s.installProtection();
    if (signedIn) {
        s.signIn(QStringLiteral("jordan@example.com"), QStringLiteral("Jordan Avery"));
    }
    s.answer(QStringLiteral("/pair"), 200, answer);
    s.showWindow(size);
    s.frame()->addDevice();
    s.settleNow();
}

// The sheet with a set-up device waiting to be linked, naming addresses (a JSON list).
void linkDevice(StillStage& s, const char* addresses, QSize size = {1240, 800}) {
    openSheet(s, true,
              pairing(100, QByteArray(R"({"code":"K7Q2-M4XD","verification_code":"731042",)"
                                      R"("kind":"device","label":"Sam's laptop",)"
                                      R"("platform":"linux","addresses":)") +
                               addresses + "}"),
              size);
    if (PairDeviceSheetPresenter* p = sheet(s)) {
        p->choose(PairDeviceSheetPresenter::Kind::Device);
    }
    s.settleNow();
}

// Jordan's laptop named two more people after Jordan linked it: they wait for
// Jordan's approval. A decision taken (the screen reader's test takes them) leaves the
// address off the list the backend answers with next.
void waitingForJordan(StillStage& s) {
    auto waiting = std::make_shared<QJsonArray>(
        QJsonDocument::fromJson(
            R"([{"device_id":"8d1e0c52-3f0a-4b1e-9c2d-1a2b3c4d5e6f",)"
            R"("label":"Jordan's Laptop","email":"mallory@example.net","role":"steward"},)"
            R"({"device_id":"8d1e0c52-3f0a-4b1e-9c2d-1a2b3c4d5e6f",)"
            R"("label":"Jordan's Laptop","email":"a.very.long.address.for.a.member@)"
            R"(family-and-friends.example.org","role":"member"}])")
            .array());
    s.answer("/rest/v1/waiting_addresses", 200,
             [waiting](const QByteArray&) { return QJsonDocument(*waiting).toJson(); });
    s.answer("/functions/v1/pair", 200, [waiting](const QByteArray& body) {
        const QString email =
            QJsonDocument::fromJson(body).object().value(QStringLiteral("email")).toString();
        for (qsizetype i = 0; i < waiting->size(); ++i) {
            if (waiting->at(i).toObject().value(QStringLiteral("email")).toString() == email) {
                waiting->removeAt(i);
                break;
            }
        }
        return QByteArray(R"({"ok":true})");
    });
    steward::stills::circleOfJordan(s);
    steward::stills::showScreen(s, "Devices/DevicesView");
}

const steward::StillRegistration stills({
    {"devices-pair-signin-code", [](StillStage& s) { openSheet(s, true, pairing(65, "null")); }},
    {"devices-pair-device-code",
     [](StillStage& s) {
         openSheet(s, true, pairing(540, "null"));
         if (PairDeviceSheetPresenter* p = sheet(s)) {
             p->choose(PairDeviceSheetPresenter::Kind::Device);
         }
         s.settleNow();
     }},
    {"devices-pair-approve",
     [](StillStage& s) {
         openSheet(s, true,
                   pairing(100, R"({"code":"K7Q2-M4XD","verification_code":"482913",)"
                                R"("label":"Sam's phone","platform":"ios"})"));
     }},
    // A set-up device that used the device code, waiting to be linked.
    {"devices-pair-link-device",
     [](StillStage& s) {
         linkDevice(s, R"([{"email":"jordan@example.com","role":"steward"},)"
                       R"({"email":"alex.morgan@example.org","role":"member"}])");
     }},
    // The same at the smallest window, naming more people than fit: the sheet scrolls.
    {"devices-pair-link-device-smallest",
     [](StillStage& s) {
         linkDevice(s,
                    R"([{"email":"jordan@example.com","role":"steward"},)"
                    R"({"email":"sam@example.com","role":"steward"},)"
                    R"({"email":"alex.morgan@example.org","role":"member"},)"
                    R"({"email":"a.very.long.address.for.a.member@)"
                    R"(family-and-friends.example.org","role":"member"}])",
                    QSize(steward::WindowSize::kMinimumWidth, steward::WindowSize::kMinimumHeight));
     }},
    // The smallest window: the sheet scrolls inside it.
    {"devices-pair-smallest",
     [](StillStage& s) {
         openSheet(s, true, pairing(65, "null"),
                   QSize(steward::WindowSize::kMinimumWidth, steward::WindowSize::kMinimumHeight));
     }},
    {"devices-pair-expired", [](StillStage& s) { openSheet(s, true, pairing(0, "null")); }},
    {"devices-pair-signed-out", [](StillStage& s) { openSheet(s, false, pairing(65, "null")); }},
});

const steward::StillRegistration devices({
    {"devices-online",
     [](StillStage& s) {
         steward::stills::circleOfJordan(s);
         steward::stills::showScreen(s, "Devices/DevicesView");
     }},
    {"devices-problem",
     [](StillStage& s) {
         steward::stills::circleOfJordan(s);
         s.writeRootFile("/etc/hosts", "127.0.0.1 localhost\n");
         steward::stills::showScreen(s, "Devices/DevicesView");
     }},
    // A pause running: the service has lifted the block, and every part it
    // lifts says so.
    {"devices-paused",
     [](StillStage& s) {
         steward::stills::circleOfJordan(s);
         const qint64 now = s.accounts().scheduler().now().toSecsSinceEpoch();
         s.writePause(now - 60, now + 5400);
         s.writeRootFile("/etc/hosts", "127.0.0.1 localhost\n");
         steward::stills::showScreen(s, "Devices/DevicesView");
     }},
    // Jordan's laptop named two more people after Jordan linked it: they wait
    // for Jordan's approval.
    {"devices-waiting", [](StillStage& s) { waitingForJordan(s); }},
    // The first approved: the line that tells it, under the one left waiting.
    {"devices-waiting-approved",
     [](StillStage& s) {
         waitingForJordan(s);
         s.settleNow();
         for (QQuickItem* up = s.find(QStringLiteral("waitingSection")); up != nullptr;
              up = up->parentItem()) {
             if (auto* presenter = up->property("presenter").value<QObject*>()) {
                 QMetaObject::invokeMethod(
                     presenter, "approveAddress",
                     Q_ARG(QString, QStringLiteral("8d1e0c52-3f0a-4b1e-9c2d-1a2b3c4d5e6f "
                                                   "mallory@example.net")));
                 break;
             }
         }
         s.settleNow();
     }},
    {"devices-offline",
     [](StillStage& s) { steward::stills::showScreen(s, "Devices/DevicesView"); }},
});

} // namespace
