#pragma once

#include "BackendClient/CircleRecords.h"
#include "StewardKit/Models.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace steward {

class CircleStore;

enum class ActivityLevel { routine, attention };
enum class ActivityOrigin { mine, circle };

// One line of the activity feed: a protection event of a device in the circle,
// or an entry of this machine's own message log.
struct ActivityItem {
    QString id;
    std::optional<QDateTime> at;
    QString headline;
    QString detail;
    std::optional<QString> personName;
    ActivityLevel level = ActivityLevel::routine;
    ActivityOrigin origin = ActivityOrigin::mine;
    bool pending = false;

    bool operator==(const ActivityItem&) const = default;
};

// What the feed needs to know of one circle device, as the circle store
// answers it at the moment the feed is built.
struct FeedDevice {
    QString id;
    QString label;
    bool mine = false;
    std::optional<QString> ownerName;
};

// The circle store's values the feed reads, taken at one moment; the feed is a
// pure function of this, the log and two names.
struct CircleSnapshot {
    QList<FeedDevice> devices;
    QList<CircleEvent> events;
    bool eventsLoaded = false;

    static CircleSnapshot of(const CircleStore& circle);
};

namespace ActivityPhrasing {

// The sentence telling what happened to `device`.
QString headline(const QString& eventKey, const QString& device);
ActivityLevel level(const QString& eventKey, const std::optional<QString>& severity);
// The device as the sentences name it: its label, with the first word made
// the owner's possessive when an owner is known ("Ben’s MacBook Air").
QString deviceName(const QString& label, const std::optional<QString>& owner);

} // namespace ActivityPhrasing

namespace ActivityFeed {

inline const QString kUnknownDevice = QStringLiteral("A device in your circle");

// The circle's events once they have been fetched and are not empty, else
// this machine's log; one item per input element, in input order.
QList<ActivityItem> build(const QList<MessageEntry>& engineMessages, const CircleSnapshot& circle,
                          const QString& thisDeviceLabel, const std::optional<QString>& viewerName);

// "h:mm a" for a moment of today, "d MMM" for any other day; "" for none.
QString shortTime(const std::optional<QDateTime>& at, const QDateTime& now, const QTimeZone& zone,
                  const QLocale& locale);
QString shortTime(const std::optional<QDateTime>& at);

} // namespace ActivityFeed

} // namespace steward
