#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace steward {

// Where this computer's protection stands: in place and well, in place with
// something the person should look at (a running pause, an error, filtering
// not enforced, a watchdog that has not checked in), or not installed. Home,
// the devices section, the rail and the brand mark all show this one value.
// C++ reads `ProtectionState::Online`, QML `ProtectionState.Online`. The
// values are ints underneath, so one that comes from QML out of range is
// still a value the code can test and refuse.
namespace ProtectionState {
Q_NAMESPACE
QML_ELEMENT
enum Value : int { Online, Problem, Offline };
Q_ENUM_NS(Value)
} // namespace ProtectionState

// The tone of the glow behind the management window: the protection state's
// on Home, a quiet one in the other sections and while the exercise runs, the
// protected one for the exercise's win. QML reads `GlowTone.Protected`.
namespace GlowTone {
Q_NAMESPACE
QML_ELEMENT
enum Value : int { Protected, Attention, Unconfirmed, Neutral };
Q_ENUM_NS(Value)
} // namespace GlowTone

// The glow of a protection state.
constexpr GlowTone::Value glowToneOf(ProtectionState::Value state) {
    switch (state) {
    case ProtectionState::Online:
        return GlowTone::Protected;
    case ProtectionState::Problem:
        return GlowTone::Attention;
    case ProtectionState::Offline:
        break;
    }
    return GlowTone::Unconfirmed;
}

} // namespace steward
