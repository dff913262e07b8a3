#pragma once

#include <QString>

#include <functional>

namespace steward::engine {

// One thing the installation set up that each watchdog round checks and,
// when it was changed, puts back and reports once under `event`.
struct Piece {
    QString name;
    QString event;
    QString restored;   // the message when it was put back
    QString unrestored; // the message when it couldn't be
    std::function<bool()> intact;
    std::function<void()> restore;
};

} // namespace steward::engine
