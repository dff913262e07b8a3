/*
 * Turns protection events into the worded, graded lines of the activity feed. The circle store is
 * read in one place, CircleSnapshot::of; build() then works from that copy, the engine's log and
 * the names it is handed. For each event it settles the device's name first, since the headline is
 * written around it, and then grades the event from its key and severity. Items keep their time as
 * a moment, and shortTime() words it later against a clock and a time zone.
 */
#include "Circle/ActivityFeed.h"

#include "BackendClient/CircleStore.h"
#include "StewardKit/Text.h"

#include <QRegularExpression>

#include <array>

namespace steward {

namespace {

// One row of the wording table. Either side may be empty but not null, because headline() converts
// both to strings. The spaces around the device name belong to these texts; headline() adds none.
struct Phrase {
    // Must be written in lower case: headline() lowers the incoming key, not this one, so a
    // capital here would never match.
    const char* key;
    const char16_t* before;
    const char16_t* after;
};

// Keys are compared lower-cased; the sentence is before + device + after.
constexpr std::array<Phrase, 24> kPhrases{{
    {"steward-armed", u"", u" is protected"},
    {"steward-upgraded", u"", u" was updated"},
    {"silence", u"", u" has gone quiet"},
    {"test", u"Test alert from ", u""},
    {"safe-mode", u"", u" started up in Safe Mode"},
    {"guest-enabled", u"Guest login was switched on for ", u""},
    {"ca-untrust", u"", u"'s block-page certificate was untrusted"},
    {"safesearch-on", u"Safe search was switched on for ", u""},
    {"safesearch-off", u"Safe search was switched off for ", u""},
    {"youtube-comments-on", u"YouTube comments were switched on for ", u""},
    {"youtube-comments-off", u"YouTube comments were switched off for ", u""},
    {"unlock-requested", u"Someone asked to remove protection from ", u""},
    {"pause-requested", u"Someone asked to pause protection on ", u""},
    {"uninstall-authorized", u"Removing protection from ", u" was approved"},
    {"service-stopped", u"Protection stopped running on ", u""},
    {"protection-paused", u"Protection was paused on ", u""},
    {"protection-resumed", u"Protection is back on for ", u""},
    {"screen-time-revoked", u"Screen Time access for Steward was turned off on ", u""},
    {"screen-time-restored", u"Screen Time access for Steward is back on for ", u""},
    {"android-filter-off", u"Steward\u2019s website filter was switched off on ", u""},
    {"android-filter-on", u"Steward\u2019s website filter is back on for ", u""},
    {"android-app-blocking-off", u"App blocking lost a permission it needs on ", u""},
    {"android-app-blocking-on", u"App blocking is working again on ", u""},
    {"app-blocked", u"A blocked app was stopped on ", u""},
}};

// Matched anywhere inside the lower-cased key, so "guest" covers "guest-enabled" and "untrust"
// covers "ca-untrust". A short part added here can catch unrelated keys as well.
constexpr std::array<const char*, 5> kAttentionParts{"tamper", "safe-mode", "guest", "untrust",
                                                     "silence"};
// Matched against the whole key, because a part would be too broad: "screen-time-revoked" needs
// attention while "screen-time-restored" stays routine.
constexpr std::array<const char*, 8> kAttentionKeys{
    "safesearch-off",    "unlock-requested",    "pause-requested",    "uninstall-authorized",
    "protection-paused", "screen-time-revoked", "android-filter-off", "android-app-blocking-off"};

} // namespace

// Copies the answers the store gives now, including who owns each device, so build() never has to
// ask the store while it loops.
CircleSnapshot CircleSnapshot::of(const CircleStore& circle) {
    CircleSnapshot snapshot;
    snapshot.devices.reserve(circle.devices().size());
    for (const CircleDevice& device : circle.devices()) {
        // Filled by position, in the field order of FeedDevice: id, label, mine, ownerName.
        snapshot.devices.append(
            {device.id, device.label, circle.isMine(device.id), circle.ownerName(device.id)});
    }
    snapshot.events = circle.events();
    snapshot.eventsLoaded = circle.eventsLoaded();
    return snapshot;
}

// Tries an exact phrase, then the general tamper sentence, then the key itself made readable, so
// an unknown key still gets a headline.
QString ActivityPhrasing::headline(const QString& eventKey, const QString& device) {
    const QString key = eventKey.toLower();
    for (const Phrase& phrase : kPhrases) {
        if (key == QLatin1String(phrase.key)) {
            return QString::fromUtf16(phrase.before) + device + QString::fromUtf16(phrase.after);
        }
    }
    // Comes after the table, so a phrase added there for one particular tamper key would win over
    // this general sentence.
    if (key.contains(QLatin1String("tamper"))) {
        return QStringLiteral("Something tried to change protection on ") + device;
    }
    // Starts from the key as received, not the lowered copy, so its capitals survive:
    // "Disk_Full-now" on "ThinkPad" reads "ThinkPad: Disk Full now".
    QString words = eventKey;
    words.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    return device + QStringLiteral(": ") + words;
}

// Severity can only raise the level. "critical" in any letter case is enough by itself; any other
// severity, or none, leaves the decision to the key.
ActivityLevel ActivityPhrasing::level(const QString& eventKey,
                                      const std::optional<QString>& severity) {
    const QString key = eventKey.toLower();
    if (severity.value_or(QString()).toLower() == QLatin1String("critical")) {
        return ActivityLevel::attention;
    }
    for (const char* part : kAttentionParts) {
        if (key.contains(QLatin1String(part))) {
            return ActivityLevel::attention;
        }
    }
    for (const char* equal : kAttentionKeys) {
        if (key == QLatin1String(equal)) {
            return ActivityLevel::attention;
        }
    }
    return ActivityLevel::routine;
}

// Puts the owner's name in front of the label, replacing a possessive first word if there is one.
// With owner "Ben", both "Anna's ThinkPad" and "ThinkPad" become "Ben’s ThinkPad". A missing or
// blank owner leaves the label as it is.
QString ActivityPhrasing::deviceName(const QString& label, const std::optional<QString>& owner) {
    const QString name = owner ? trimmedAsciiSpacesAndTabs(*owner) : QString();
    if (name.isEmpty()) {
        return label;
    }
    // Accepts the curly and the straight apostrophe, and only a single first word, as \S+ cannot
    // cross a space. Being static, the pattern is built once and shared by later calls.
    static const QRegularExpression possessive(QStringLiteral("^\\S+[\u2019']s\\s+"));
    const QRegularExpressionMatch match = possessive.match(label);
    const QString joiner = QStringLiteral("\u2019s ");
    if (!match.hasMatch()) {
        return name + joiner + label;
    }
    const QString rest = label.mid(match.capturedEnd());
    // A label that is nothing but a possessive and spaces is kept whole, since replacing it would
    // leave a name with no device in it.
    return rest.isEmpty() ? label : name + joiner + rest;
}

// The two sources are never mixed: one circle event is enough to leave the log out entirely.
QList<ActivityItem> ActivityFeed::build(const QList<MessageEntry>& engineMessages,
                                        const CircleSnapshot& circle,
                                        const QString& thisDeviceLabel,
                                        const std::optional<QString>& viewerName) {
    QList<ActivityItem> items;
    if (circle.eventsLoaded && !circle.events.isEmpty()) {
        items.reserve(circle.events.size());
        for (const CircleEvent& event : circle.events) {
            // Stays null when the event's device is not in the snapshot. The event is still
            // listed, under the general device name and with no owner. The pointer looks into
            // circle.devices, which does not change during the call.
            const FeedDevice* device = nullptr;
            for (const FeedDevice& candidate : circle.devices) {
                if (candidate.id == event.deviceID) {
                    device = &candidate;
                    break;
                }
            }
            const QString label = device ? device->label : kUnknownDevice;
            const bool mine = device && device->mine;
            const std::optional<QString> others =
                device ? device->ownerName : std::optional<QString>();
            // The reader's own devices take the reader's name, others their owner's. personName
            // below is filled only for others, so rows of the reader's own devices name no person.
            const QString name = ActivityPhrasing::deviceName(label, mine ? viewerName : others);
            items.append({event.id, event.createdAt,
                          ActivityPhrasing::headline(event.eventKey, name),
                          event.message.value_or(QString()), mine ? std::nullopt : others,
                          ActivityPhrasing::level(event.eventKey, event.severity),
                          mine ? ActivityOrigin::mine : ActivityOrigin::circle, false});
        }
        return items;
    }
    // Every log entry is about this machine, so one name serves the whole loop.
    const QString name = ActivityPhrasing::deviceName(thisDeviceLabel, viewerName);
    items.reserve(engineMessages.size());
    for (const MessageEntry& entry : engineMessages) {
        // The log has no severity to pass, so the level rests on the key alone. Any status but
        // "sent", in any letter case and including an empty one, marks the item as pending.
        items.append({entry.id, parseInternetDate(entry.ts),
                      ActivityPhrasing::headline(entry.event, name), entry.detail, std::nullopt,
                      ActivityPhrasing::level(entry.event, std::nullopt), ActivityOrigin::mine,
                      entry.status.toLower() != QLatin1String("sent")});
    }
    return items;
}

// Both moments are moved to `zone` before their dates are compared. For example, 23:30 UTC on 1
// May is 01:30 on 2 May at UTC+2, so later that local day it still shows as a time, not as "1
// May".
QString ActivityFeed::shortTime(const std::optional<QDateTime>& at, const QDateTime& now,
                                const QTimeZone& zone, const QLocale& locale) {
    if (!at || !at->isValid()) {
        return {};
    }
    const QDateTime local = at->toTimeZone(zone);
    if (local.date() == now.toTimeZone(zone).date()) {
        return locale.toString(local.time(), QStringLiteral("h:mm AP"));
    }
    return locale.toString(local.date(), QStringLiteral("d MMM"));
}

// Reads the clock, the system's zone and the default locale at each call, so the same moment can
// turn from a time into a date as days pass.
QString ActivityFeed::shortTime(const std::optional<QDateTime>& at) {
    return shortTime(at, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone(), QLocale());
}

} // namespace steward
