#pragma once

#include "Protection/Protection.h"

#include <QList>
#include <QString>

#include <optional>

class QSettings;

namespace steward {

struct RelayState;

// The rules of the Home section that are not the protection state itself.
namespace home {

// The signed-in account as Home greets and counts it.
struct AccountInput {
    QString userID;
    QString email;
    std::optional<QString> displayName;
};

// "Good morning, Ana" by the hour (0 to 23); without a name from the
// account, the first word of the system user's full name.
QString greeting(int hour, const std::optional<AccountInput>& account, const QString& fullUserName);

// The signed-in account's devices among the circle's (by owner id, exact
// text); 1 when signed out, and never below 1.
int deviceCount(const std::optional<AccountInput>& account,
                const QList<std::optional<QString>>& deviceOwnerIDs);

// The Devices card's note.
QString deviceNote(bool installed, int deviceCount);
// The Blocked card's note.
QString blockedNote(bool paused);

// The one button under the status card at rest.
struct StatusButton {
    enum class Kind { none, switchBackOn, checkAgain };
    Kind kind = Kind::none;
    QString title;
    bool primary = false;
};
StatusButton statusButton(const ProtectionInput& in, const QDateTime& now, bool inCycle);

// One person on the circle card.
struct Member {
    QString email; // as written in the relay state
    QString initials;
    bool pending = false;
    bool operator==(const Member&) const = default;
};
// Stewards then members, each address once (compared without case).
QList<Member> members(const RelayState& relay);

// One finished round: both counters up by one; gives the new total.
inline constexpr const char* kWinsKey = "steward.cyclebreaker.wins";
inline constexpr const char* kUnsentWinsKey = "steward.cyclebreaker.unsent";
qint64 recordWin(QSettings& settings);

} // namespace home

// Where the exercise on Home stands, for its status card.
struct CycleProgress {
    int step = 0;  // 0 to 3, 4 or more is the win
    int round = 1; // from 1
};

struct Headline {
    QString title;
    QString detail;
    bool operator==(const Headline&) const = default;
};

// The status card's title and detail: the exercise's progress while a cycle
// runs (`cycle` present), else the protection state. `deviceCount` is
// Home's count of the account's devices (1 or more).
Headline headline(const ProtectionInput& in, const QDateTime& now,
                  const std::optional<CycleProgress>& cycle, int deviceCount);

// A large count in a few characters: 999, 1K, 1.5K, 12K, 2.3M.
QString compactCount(qint64 n);

} // namespace steward
