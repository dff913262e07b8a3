/*
 * Finds the one image export a command line asks for. Both overloads end in the same table-driven
 * scan, the raw one after decoding its arguments.
 */
#include "Shell/ExportSwitches.h"

#include <array>

namespace steward {

std::optional<ExportRequest> scanExportSwitches(const QStringList& arguments) {
    struct Switch {
        const char* name;
        ExportRequest::Kind kind;
        qsizetype valueCount;
    };
    static constexpr std::array<Switch, 3> kOrder{{
        {"--write-icon", ExportRequest::Kind::writeIcon, 1},
        {"--square-photo", ExportRequest::Kind::squarePhoto, 2},
        {"--write-nav-icons", ExportRequest::Kind::writeNavIcons, 1},
    }};
    for (const Switch& sw : kOrder) {
        const qsizetype at = arguments.indexOf(QLatin1String(sw.name));
        // The last value must lie inside the list: "app --square-photo in out" gives 1 + 2 = 3
        // with size 4 and passes; without "out" the size is 3, so the scan goes on to the next
        // switch.
        if (at < 0 || at + sw.valueCount >= arguments.size()) {
            continue;
        }
        return ExportRequest{sw.kind, arguments.mid(at + 1, sw.valueCount)};
    }
    return std::nullopt;
}

std::optional<ExportRequest> scanExportSwitches(int argc, const char* const* argv) {
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return scanExportSwitches(arguments);
}

} // namespace steward
