#pragma once

namespace steward {

// Property setters of the painted items: store the value and say whether it
// changed, so the setter emits and repaints only then.
template <typename T> bool assignIfChanged(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace steward
