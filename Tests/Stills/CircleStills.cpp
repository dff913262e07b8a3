// The circle screens' states for steward-shots: the conversation from both
// sides and the activity at each level; and the circle the Devices and
// Account stills are staged in. The circle's rows are answered by the stage,
// dated from the stills' own clock so the relative times read as they would.
#include "CircleStills.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Shell/WindowSize.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>

namespace {

using steward::StillStage;

// Fixed ids, so that rows in different answers can refer to each other. The first digit tells the
// kind of row: 0 for people, 1 for devices, 2 for messages, 3 for events and 4 for site reports.
const QString kMe = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString kSam = QStringLiteral("00000000-0000-4000-8000-000000000002");
const QString kLaptop = QStringLiteral("10000000-0000-4000-8000-000000000001");
const QString kPhone = QStringLiteral("10000000-0000-4000-8000-000000000002");
const QString kOld = QStringLiteral("10000000-0000-4000-8000-000000000003");
const QString kNew = QStringLiteral("10000000-0000-4000-8000-000000000004");
const QString kSamsLaptop = QStringLiteral("10000000-0000-4000-8000-000000000005");

// Counts back from the stills' clock and not the machine's, so ago(600) is ten minutes before it
// on each run.
QString ago(qint64 seconds) {
    return steward::stillsNow().addSecs(-seconds).toString(Qt::ISODate);
}

// The body is a JSON array even when there is a single row.
QByteArray rows(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The heartbeat is a QJsonValue so that a caller can pass null for a device that has never
// reported; a QString could only be empty.
QJsonObject device(const QString& id, const QString& label, const QString& platform,
                   const QString& owner, const QJsonValue& heartbeat, bool shares = false) {
    return {{"id", id},
            {"label", label},
            {"platform", platform},
            {"owner_id", owner},
            {"last_heartbeat_at", heartbeat},
            {"share_reports_with_circle", shares}};
}

QJsonObject message(int n, const QString& author, const QString& role, const QString& body,
                    qint64 secondsAgo) {
    // The number is padded with zeros to the twelve digits of a UUID's last group, so message 4
    // ends in 000000000004. A number used twice would give two messages the same id.
    return {{"id", QStringLiteral("20000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
            {"device_id", QJsonValue()},
            {"owner_id", kMe},
            {"author_id", author},
            {"author_role", role},
            {"body", body},
            {"created_at", ago(secondsAgo)}};
}

// The text is a QJsonValue so that an event can carry null for no message, as the info events
// below do.
QJsonObject event(int n, const QString& deviceID, const QString& key, const QString& severity,
                  const QJsonValue& text, qint64 secondsAgo) {
    return {{"id", QStringLiteral("30000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
            {"device_id", deviceID},
            {"category", "protection"},
            {"event_key", key},
            {"severity", severity},
            {"message", text},
            {"created_at", ago(secondsAgo)}};
}

// The variants hold pointers to the stage's own stores, so a view sees what the staged answers put
// into them and must not outlive the stage. The keys are the property names the views take.
QVariantMap stores(StillStage& s) {
    return {{"engine", QVariant::fromValue(&s.engine())},
            {"accounts", QVariant::fromValue(&s.accounts())},
            {"circle", QVariant::fromValue(&s.circle())}};
}

} // namespace

namespace steward::stills {

// Stages protection, the relay state, the sign-in and the answers, and refreshes the circle last.
// A still that wants a different answer about waiting addresses gives it before calling this.
void circleOfJordan(StillStage& s, bool withPhoto) {
    s.installProtection();
    s.writeStateFile(
        "relay.state",
        R"({"enrolled":true,"partners":["sam@example.org"],)"
        R"("members":["alex@example.org"],"verificationSentTo":["alex@example.org"]})");
    s.signIn(QStringLiteral("jordan@example.org"), QStringLiteral("Jordan"));
    // The heartbeats are spread out on purpose: ten minutes, three hours, four days, none at all
    // and two minutes. The last device belongs to the partner, and only the first shares its
    // reports with the circle.
    s.answer("/rest/v1/devices", 200,
             rows({device(kLaptop, "Jordan's Laptop", "linux", kMe, ago(600), true),
                   device(kPhone, "Jordan's Phone", "ios", kMe, ago(3 * 3600)),
                   device(kOld, "Old Desktop", "windows", kMe, ago(4 * 86400)),
                   device(kNew, "Work Laptop", "macos", kMe, QJsonValue()),
                   device(kSamsLaptop, "Sam's Laptop", "linux", kSam, ago(120))}));
    // Nothing waits for Jordan's approval unless a still answered otherwise first.
    s.answer("/rest/v1/waiting_addresses", 200, "[]");
    // Newest first, as the store asks for them.
    s.answer(
        "/rest/v1/messages", 200,
        rows({message(4, kMe, "owner", "Will do.", 4700),
              message(3, kSam, "partner",
                      "Proud of you. Call me tonight if you like \u2014 I'm around after "
                      "eight.",
                      4800),
              message(2, kMe, "owner", "Better now, thanks for checking in.", 5100),
              message(1, kSam, "partner", "Saw the pause earlier. How are you doing?", 5400)}));
    // Newest first, like the messages. The device ids are ones answered above, so each event can
    // be matched to a device. The oldest is 90000 seconds back, which is 25 hours and so more than
    // a day.
    s.answer("/rest/v1/events", 200,
             rows({event(1, kSamsLaptop, "watchdog-tamper", "critical",
                         QStringLiteral("hosts file edited"), 900),
                   event(2, kLaptop, "protection-paused", "warning",
                         QStringLiteral("Paused for 30 minutes"), 3600),
                   event(3, kSamsLaptop, "safesearch-on", "info", QJsonValue(), 7200),
                   event(4, kPhone, "steward-armed", "info", QJsonValue(), 90000)}));
    // The report comes from the one device that shares its reports.
    s.answer("/rest/v1/site_reports", 200,
             rows({QJsonObject{{"id", "40000000-0000-4000-8000-000000000001"},
                               {"device_id", kLaptop},
                               {"domain", "docs.example.com"},
                               {"note", "Needed for work"},
                               {"source", "user"},
                               {"created_at", ago(7000)}}}));
    QJsonObject me{{"id", kMe}, {"display_name", "Jordan"}, {"email", "jordan@example.org"}};
    // The photo hangs on this key alone; the signed address below is answered either way and is of
    // use only when a profile names the path.
    if (withPhoto) {
        me.insert("avatar_path", kMe + QStringLiteral("/photo.jpg"));
    }
    s.answer("/rest/v1/profiles", 200,
             rows({me, QJsonObject{
                           {"id", kSam}, {"display_name", "Sam"}, {"email", "sam@example.org"}}}));
    // The path has to equal the avatar_path above, since it is what ties a signed address to its
    // photo.
    s.answer("/storage/v1/object/sign", 200,
             rows({QJsonObject{{"path", kMe + QStringLiteral("/photo.jpg")},
                               {"signedURL", "/object/sign/avatars/photo.jpg?token=still"},
                               {"error", QJsonValue()}}}));
    // Comes after the answers, which must be in place when the store asks for its rows.
    s.circle().refresh();
}

void showScreen(StillStage& s, const QString& view, const QString& pane) {
    // Reads the engine's state again before the view is built, so files written while staging are
    // taken in.
    s.engine().refresh();
    QVariantMap properties = stores(s);
    // A view is named by its path without the ending: "Account/AccountView" becomes
    // qrc:/Steward/Account/AccountView.qml.
    QQuickItem* item = s.showView(QStringLiteral("qrc:/Steward/") + view + QStringLiteral(".qml"),
                                  properties, QSize(900, 760));
    // Without a pane the view stays on the one it starts with, and a view that has no presenter is
    // left as it is.
    if (item && !pane.isEmpty()) {
        if (QObject* presenter = item->property("presenter").value<QObject*>()) {
            // The pane by its name in CirclePresenter::Pane.
            presenter->setProperty("pane", pane);
        }
    }
}

} // namespace steward::stills

namespace {

using steward::stills::circleOfJordan;
using steward::stills::showScreen;

const steward::StillRegistration stills({
    {"circle-chat",
     [](StillStage& s) {
         circleOfJordan(s);
         showScreen(s, "Circle/SupportCircleView");
     }},
    {"circle-activity",
     [](StillStage& s) {
         circleOfJordan(s);
         showScreen(s, "Circle/SupportCircleView", "Activity");
     }},
    {"circle-reports",
     [](StillStage& s) {
         circleOfJordan(s);
         showScreen(s, "Circle/SupportCircleView", "Reports");
     }},
    {"circle-signed-out",
     [](StillStage& s) { showScreen(s, "Circle/SupportCircleView", "Reports"); }},
    // The activity in the smallest window, the keyboard's focus on the feed, which it
    // scrolls.
    {"circle-activity-smallest",
     [](StillStage& s) {
         circleOfJordan(s);
         s.showWindow(
             QSize(steward::WindowSize::kMinimumWidth, steward::WindowSize::kMinimumHeight));
         s.frame()->select(steward::ManagementFrame::Section::Circle);
         s.settleNow();
         QQuickItem* feed = s.find(QStringLiteral("activity"));
         // Climbs from the feed to the nearest item that has a presenter. Items without that
         // property give a null pointer and are passed over, and if the feed isn't found the loop
         // doesn't run.
         for (QQuickItem* up = feed; up != nullptr; up = up->parentItem()) {
             if (auto* presenter = up->property("presenter").value<QObject*>()) {
                 presenter->setProperty("pane", QStringLiteral("Activity"));
                 break;
             }
         }
         // Settles once for the change of pane, so the feed is laid out before it takes the focus,
         // and again below so that the focus is drawn.
         s.settleNow();
         if (feed) {
             // Qt Quick Controls count a Tab reason as keyboard focus, which a plain
             // forceActiveFocus() does not give.
             feed->forceActiveFocus(Qt::TabFocusReason);
         }
         s.settleNow();
     }},
    {"circle-earlier",
     [](StillStage& s) {
         circleOfJordan(s);
         showScreen(s, "Stills/CircleView");
     }},
});

} // namespace
