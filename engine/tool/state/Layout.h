#pragma once

#include "StewardKit/StateNames.h"

#include <QString>

#include <string_view>

namespace steward::engine {

// Where the service keeps things: the system locations, each under the
// sandbox root when there is one (an empty root is the real system).
struct Layout {
    QString root;
    QString stateDir;
    QString hostsFile;
    QString serviceUnit; // the watchdog's unit file, the installed marker

    static Layout forRoot(const QString& root);
    QString file(const QString& name) const { return stateDir + QLatin1Char('/') + name; }
    QString file(std::string_view name) const { return file(stateName(name)); }
    // A file in the lists folder, by its name there.
    QString listsFile(const QString& name) const {
        return file(statefile::kListsFolder) + QLatin1Char('/') + name;
    }
    // The copy of a unit, by its name, kept as installed to compare against.
    QString keptUnit(const QString& name) const {
        return file(statefile::kUnitsFolder) + QLatin1Char('/') + name;
    }
};

} // namespace steward::engine
