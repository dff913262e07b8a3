#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// What kind of file a blocked app's program is, told from its first bytes
// and, for an ELF file, its headers: never from its name. Only a program a
// person starts may carry a blocking mark; the program loader and shared
// libraries are opened by every program, so a mark on them would reach far
// beyond one app.
namespace steward::apps {

enum class ProgramKind {
    program,       // an ELF executable with a program interpreter (PIE or not)
    staticProgram, // an ELF executable that needs no interpreter
    script,        // a file starting with "#!"
    interpreter,   // the program loader: a shared object with no interpreter of its own
    sharedLibrary, // a shared object that names itself (a soname) and is no executable
    notProgram,    // anything else: no ELF executable, a truncated or damaged header
};

// Reads `size` bytes at `offset`; fewer (or none) at the end of the file or
// on an error.
using ReadAt = std::function<QByteArray(qint64 offset, qint64 size)>;

ProgramKind classifyProgram(const ReadAt& read);

// The same for an open file, read with pread.
ProgramKind classifyProgramFd(int fd);

// Whether a file of this kind may be blocked.
bool isBlockable(ProgramKind kind);

// Why a file of a kind that may not be blocked is refused, in a sentence
// that follows "Couldn’t block app: "; nothing for a blockable kind.
std::optional<QString> programRefusal(const QString& path, ProgramKind kind);

} // namespace steward::apps
