#pragma once

#include <type_traits>

namespace steward {

// Stores `value` in `field` and says whether it changed, so a setter emits
// (and a painted item repaints) only then.
template <typename T> bool assignIfChanged(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// What an object last told its readers: keeps `value` in `told` and emits
// `changed` from `object` only when it differs, so a refresh with nothing new
// signals nothing.
template <typename Object, typename Owner, typename T>
void emitIfChanged(Object* object, T& told, const std::type_identity_t<T>& value,
                   void (Owner::*changed)()) {
    if (assignIfChanged(told, value)) {
        emit(object->*changed)();
    }
}

} // namespace steward
