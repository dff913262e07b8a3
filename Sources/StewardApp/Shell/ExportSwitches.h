#pragma once

#include <QStringList>

#include <optional>

namespace steward {

// The program's image exports, which render one file and end the process
// before any window or display is needed:
//   --write-icon PATH          the application icon at 1024, PNG
//   --square-photo IN OUT      a 512 × 512 JPEG of the picture's centre
//   --write-nav-icons PATH     one PNG sheet of the navigation icons
// The switches are looked for in that order, each over the whole argument
// list (the program's own path included), so the first switch of that order
// that is present with its values wins, wherever it stands. Only a switch's
// first occurrence counts; its values are the arguments right after it,
// whatever they look like. A switch without all its values is ignored.
struct ExportRequest {
    enum class Kind { writeIcon, squarePhoto, writeNavIcons };
    Kind kind;
    QStringList values;

    friend bool operator==(const ExportRequest&, const ExportRequest&) = default;
};

std::optional<ExportRequest> scanExportSwitches(const QStringList& arguments);

// The same scan over the raw argument vector, before Qt has seen (and
// removed) any of it.
std::optional<ExportRequest> scanExportSwitches(int argc, const char* const* argv);

} // namespace steward
