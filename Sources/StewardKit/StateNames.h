#pragma once

#include "StewardState/Names.h"

#include <QString>

#include <string_view>

namespace steward {

// A state-folder name (StewardState/Names.h) as Qt text.
inline QString stateName(std::string_view name) {
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

} // namespace steward
