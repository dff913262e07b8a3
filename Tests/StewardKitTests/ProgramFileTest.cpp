/*
 * Checks how a file is sorted into program, library, loader, script or none of these from its
 * bytes, and which kinds may be blocked. Most cases use tiny ELF images that elf() assembles field
 * by field with put(), and classifyBytes() hands to the classifier through a read callback. A
 * further test opens real system files by descriptor, and the last one checks the refusal texts.
 */
#include "StewardKit/ProgramFile.h"

#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace steward::apps {
namespace {

// A small ELF file: its header, its program headers (an interpreter and a
// dynamic section, when asked) and the dynamic section's entries.
struct ElfShape {
    // The defaults describe a 64-bit little-endian PIE with an interpreter, so a row names just
    // what differs.
    bool wide = true;
    bool bigEndian = false;
    quint16 type = 3; // ET_DYN
    bool interp = true;
    bool soname = false;
    bool needed = true;
    // Controls the flag in the dynamic section and not the ELF type, which lets a row describe a
    // PIE without the flag.
    bool pie = true;
};

// Writes the low size bytes of value in the chosen byte order. For 0x0102 in two bytes, big-endian
// shifts by 8 and then 0, giving 01 02; little-endian gives 02 01.
void put(QByteArray& bytes, qint64 at, quint64 value, int size, bool big) {
    // Grows with zeros, so fields that elf() does not set read as zero.
    if (bytes.size() < at + size) {
        bytes.resize(at + size, '\0');
    }
    for (int i = 0; i < size; ++i) {
        const int shift = 8 * (big ? size - 1 - i : i);
        bytes[at + i] = char((value >> shift) & 0xff);
    }
}

QByteArray elf(const ElfShape& s) {
    // Sizes and offsets come in pairs because the 32-bit ELF layout has narrower fields and not
    // merely a shorter header.
    const int word = s.wide ? 8 : 4;
    const int headerSize = s.wide ? 64 : 52;
    const int entrySize = s.wide ? 56 : 32;
    QByteArray bytes(headerSize, '\0');
    bytes.replace(0, 4,
                  "\x7f"
                  "ELF");
    bytes[4] = char(s.wide ? 2 : 1);
    bytes[5] = char(s.bigEndian ? 2 : 1);
    bytes[6] = 1;
    const auto at = [&](qint64 offset, quint64 value, int size) {
        put(bytes, offset, value, size, s.bigEndian);
    };
    at(16, s.type, 2);
    const int count = s.interp ? 2 : 1;
    at(s.wide ? 32 : 28, quint64(headerSize), word); // e_phoff
    // The entry size and, next, the entry count, which a reader needs to step through the program
    // headers.
    at(s.wide ? 54 : 42, quint64(entrySize), 2);
    at(s.wide ? 56 : 44, quint64(count), 2);
    // The dynamic section directly follows the program headers: 64 + 2 * 56 = 176 in the default
    // shape.
    const qint64 dynamicAt = headerSize + qint64(count) * entrySize;
    QList<std::pair<quint64, quint64>> entries;
    // Tag 1 is DT_NEEDED and 14 is DT_SONAME. Their values would be string table offsets, but the
    // image has no such table, so these cases rest on the tags being present.
    if (s.needed) {
        entries.append({1, 1});
    }
    if (s.soname) {
        entries.append({14, 1});
    }
    if (s.pie) {
        // DT_FLAGS_1 with the DF_1_PIE bit.
        entries.append({0x6ffffffb, 0x08000000});
    }
    // DT_NULL ends the list. By default that makes three entries of 16 bytes, 48 in all.
    entries.append({0, 0});
    const qint64 dynamicSize = entries.size() * 2 * word;
    qint64 entry = headerSize;
    at(entry, 2, 4); // PT_DYNAMIC
    at(entry + (s.wide ? 8 : 4), quint64(dynamicAt), word);
    at(entry + (s.wide ? 32 : 16), quint64(dynamicSize), word);
    if (s.interp) {
        entry += entrySize;
        // Just the type is set; no interpreter path is stored.
        at(entry, 3, 4); // PT_INTERP
    }
    qint64 d = dynamicAt;
    for (const auto& [tag, value] : entries) {
        at(d, tag, word);
        at(d + word, value, word);
        d += 2 * word;
    }
    return bytes;
}

// Near the end of the bytes a read comes back short, and beyond it empty, which is what the
// cut-off rows depend on.
ProgramKind classifyBytes(const QByteArray& bytes) {
    return classifyProgram([&](qint64 offset, qint64 size) {
        return offset > bytes.size() ? QByteArray() : bytes.mid(offset, size);
    });
}

struct KindCase {
    const char* what;
    QByteArray bytes;
    ProgramKind kind;
};

TEST(ProgramFile, KindsAreToldFromTheHeaders) {
    const QByteArray pie = elf({});
    // A soname makes a library even when there is an interpreter, and without one, needing nothing
    // else sets the loader apart. Of the cut-off rows, 40 bytes end inside the 64-byte header,
    // while 70 keep it but leave 6 bytes of the first program header.
    const QList<KindCase> cases = {
        {"a PIE with an interpreter", pie, ProgramKind::program},
        {"a PIE in 32-bit big-endian form", elf({.wide = false, .bigEndian = true}),
         ProgramKind::program},
        {"a fixed-address executable with an interpreter",
         elf({.type = 2, .needed = true, .pie = false}), ProgramKind::program},
        {"a program of an older linker (no PIE flag, no soname)",
         elf({.soname = false, .pie = false}), ProgramKind::program},
        {"a static executable", elf({.type = 2, .interp = false, .needed = false, .pie = false}),
         ProgramKind::staticProgram},
        {"a static PIE", elf({.interp = false, .needed = false, .pie = true}),
         ProgramKind::staticProgram},
        {"the loader: no interpreter, needs nothing",
         elf({.interp = false, .soname = true, .needed = false, .pie = false}),
         ProgramKind::interpreter},
        {"a library", elf({.interp = false, .soname = true, .needed = true, .pie = false}),
         ProgramKind::sharedLibrary},
        {"a library that can be run (an interpreter and a soname)",
         elf({.interp = true, .soname = true, .needed = true, .pie = false}),
         ProgramKind::sharedLibrary},
        {"a script", "#!/bin/sh\nexec x\n", ProgramKind::script},
        {"text", "print('hi')\n", ProgramKind::notProgram},
        {"empty", "", ProgramKind::notProgram},
        {"an object file (ET_REL)", elf({.type = 1}), ProgramKind::notProgram},
        {"a truncated header", pie.left(40), ProgramKind::notProgram},
        {"program headers cut off", pie.left(70), ProgramKind::notProgram},
        {"garbage after the magic",
         QByteArray("\x7f"
                    "ELF") +
             QByteArray(60, '\xff'),
         ProgramKind::notProgram},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(classifyBytes(c.bytes), c.kind) << c.what;
    }
}

TEST(ProgramFile, ThisMachinesOwnFilesAreToldApart) {
    const struct {
        const char* path;
        ProgramKind kind;
    } cases[] = {{"/bin/true", ProgramKind::program},
                 {"/lib64/ld-linux-x86-64.so.2", ProgramKind::interpreter},
                 {"/lib/x86_64-linux-gnu/libc.so.6", ProgramKind::sharedLibrary},
                 {"/lib/x86_64-linux-gnu/libm.so.6", ProgramKind::sharedLibrary},
                 {"/etc/passwd", ProgramKind::notProgram}};
    for (const auto& c : cases) {
        const int fd = open(c.path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue; // another architecture's layout
        }
        // EXPECT and not ASSERT, so that a mismatch still reaches close().
        EXPECT_EQ(classifyProgramFd(fd), c.kind) << c.path;
        close(fd);
    }
}

TEST(ProgramFile, OnlyProgramsAndScriptsMayBeBlocked) {
    for (const ProgramKind kind :
         {ProgramKind::program, ProgramKind::staticProgram, ProgramKind::script}) {
        EXPECT_TRUE(isBlockable(kind));
        // A kind that may be blocked has no refusal text, so both functions must agree.
        EXPECT_FALSE(programRefusal(QStringLiteral("/opt/x"), kind));
    }
    // The text names the file by the last part of its path.
    EXPECT_EQ(programRefusal(QStringLiteral("/opt/ld.so"), ProgramKind::interpreter),
              QStringLiteral("ld.so is the program loader, which this computer can\u2019t work "
                             "without."));
    EXPECT_EQ(programRefusal(QStringLiteral("/opt/libc.so.6"), ProgramKind::sharedLibrary),
              QStringLiteral("libc.so.6 is a shared library that other programs load, not an "
                             "app."));
    EXPECT_EQ(programRefusal(QStringLiteral("/opt/notes.txt"), ProgramKind::notProgram),
              QStringLiteral("notes.txt isn\u2019t a program."));
}

} // namespace
} // namespace steward::apps
