/*
 * Sorts a file into a ProgramKind from bytes fetched through a ReadAt callback; classifyProgramFd
 * supplies one that reads an open descriptor. An ELF file is read in stages: the file header, the
 * program header table it points at, then the dynamic table. A file header or program header table
 * that is too short or out of range ends the work as notProgram before the next stage. The kinds
 * isBlockable accepts get nullopt from programRefusal, so the two must change together.
 */
#include "StewardKit/ProgramFile.h"

#include "StewardKit/AppLaunch.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace steward::apps {
namespace {

constexpr quint16 kExec = 2; // ET_EXEC
constexpr quint16 kDyn = 3;  // ET_DYN
constexpr quint32 kPtDynamic = 2;
constexpr quint32 kPtInterp = 3;
constexpr quint64 kDtNeeded = 1;
constexpr quint64 kDtSoname = 14;
constexpr quint64 kDtFlags1 = 0x6ffffffb;
constexpr quint64 kDf1Pie = 0x08000000;
constexpr quint16 kMaxHeaders = 512;
constexpr qint64 kMaxDynamic = 64 * 1024;

// Fields of an ELF file in its own byte order and word size.
class ElfReader {
public:
    ElfReader(bool wide, bool bigEndian) : wide_(wide), big_(bigEndian) {}

    // Builds the value from its most significant byte down, so little-endian data is walked from
    // its last byte: 03 00 with size 2 reads 00, then 03, and gives 3. The caller must make sure
    // that at + size fits in bytes.
    quint64 field(const QByteArray& bytes, qint64 at, int size) const {
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte = quint64(quint8(bytes[at + (big_ ? i : size - 1 - i)]));
            value = (value << 8) | byte;
        }
        return value;
    }
    quint64 word(const QByteArray& bytes, qint64 at) const {
        return field(bytes, at, wide_ ? 8 : 4);
    }
    int wordSize() const { return wide_ ? 8 : 4; }

private:
    bool wide_;
    bool big_;
};

struct Dynamic {
    bool soname = false;
    bool needed = false;
    bool pie = false;
};

Dynamic readDynamic(const ElfReader& elf, const QByteArray& table) {
    Dynamic dynamic;
    // An entry is a tag and a value of one word each, 16 bytes in a 64-bit file and 8 in a 32-bit
    // one; a partial entry at the end is left unread.
    const int step = 2 * elf.wordSize();
    for (qint64 at = 0; at + step <= table.size(); at += step) {
        const quint64 tag = elf.word(table, at);
        const quint64 value = elf.word(table, at + elf.wordSize());
        if (tag == 0) {
            break;
        }
        dynamic.soname = dynamic.soname || tag == kDtSoname;
        dynamic.needed = dynamic.needed || tag == kDtNeeded;
        dynamic.pie = dynamic.pie || (tag == kDtFlags1 && (value & kDf1Pie) != 0);
    }
    return dynamic;
}

} // namespace

ProgramKind classifyProgram(const ReadAt& read) {
    // 64 bytes hold the file header of either class; a shorter file yields fewer, which the size
    // checks below catch.
    const QByteArray head = read(0, 64);
    if (head.startsWith("#!")) {
        return ProgramKind::script;
    }
    // The literal is split because E is a hexadecimal digit and would otherwise join the escape
    // before it.
    if (head.size() < 16 || !head.startsWith("\x7f"
                                             "ELF")) {
        return ProgramKind::notProgram;
    }
    const char elfClass = head[4];
    const char data = head[5];
    if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2)) {
        return ProgramKind::notProgram;
    }
    const bool wide = elfClass == 2;
    const ElfReader elf(wide, data == 2);
    if (head.size() < (wide ? 64 : 52)) {
        return ProgramKind::notProgram;
    }
    const auto type = quint16(elf.field(head, 16, 2));
    const quint64 headersAt = elf.word(head, wide ? 32 : 28);
    const auto headerSize = quint16(elf.field(head, wide ? 54 : 42, 2));
    const auto headerCount = quint16(elf.field(head, wide ? 56 : 44, 2));
    // The lower bound on headerSize keeps the fields read below inside each entry and the loop
    // step above zero. With at most 512 headers of 65535 bytes, the table stays under 32 MiB, and
    // the offset limit keeps the cast to qint64 positive.
    if ((type != kExec && type != kDyn) || headerCount == 0 || headerCount > kMaxHeaders ||
        headerSize < (wide ? 56 : 32) || headersAt > quint64(1) << 40) {
        return ProgramKind::notProgram;
    }
    const qint64 tableSize = qint64(headerSize) * headerCount;
    const QByteArray headers = read(qint64(headersAt), tableSize);
    if (headers.size() < tableSize) {
        return ProgramKind::notProgram;
    }
    bool interp = false;
    Dynamic dynamic;
    for (qint64 at = 0; at < tableSize; at += headerSize) {
        const auto kind = quint32(elf.field(headers, at, 4));
        const quint64 offset = elf.word(headers, at + (wide ? 8 : 4));
        const quint64 size = elf.word(headers, at + (wide ? 32 : 16));
        if (kind == kPtInterp) {
            interp = true;
        } else if (kind == kPtDynamic && offset <= quint64(1) << 40) {
            // The size comes from the file, so the read is capped: a 1 MiB segment in a 64-bit
            // file is judged by its first 4096 entries.
            dynamic = readDynamic(
                elf, read(qint64(offset), qint64(std::min<quint64>(size, quint64(kMaxDynamic)))));
        }
    }
    // The interpreter alone decides here: a PIE-flagged file without one is a staticProgram
    // although its type is ET_DYN.
    if (type == kExec || dynamic.pie) {
        return interp ? ProgramKind::program : ProgramKind::staticProgram;
    }
    // A shared object without the PIE flag: a position-independent program
    // of an older linker when it has an interpreter and no soname; libc,
    // which has both, is a library that can also be run.
    if (interp) {
        return dynamic.soname ? ProgramKind::sharedLibrary : ProgramKind::program;
    }
    // The loader needs nothing; a library needs at least the C library.
    return dynamic.needed ? ProgramKind::sharedLibrary : ProgramKind::interpreter;
}

ProgramKind classifyProgramFd(int fd) {
    return classifyProgram([fd](qint64 offset, qint64 size) {
        QByteArray bytes(size, Qt::Uninitialized);
        qint64 done = 0;
        // pread may return less than asked, so it is repeated until the array is full; at the end
        // of the file or on an error the classifier gets a shorter array.
        while (done < size) {
            const ssize_t n =
                pread(fd, bytes.data() + done, std::size_t(size - done), off_t(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += n;
        }
        bytes.truncate(done);
        return bytes;
    });
}

bool isBlockable(ProgramKind kind) {
    return kind == ProgramKind::program || kind == ProgramKind::staticProgram ||
           kind == ProgramKind::script;
}

std::optional<QString> programRefusal(const QString& path, ProgramKind kind) {
    // Without a slash lastIndexOf gives -1, so the whole path is kept as the name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    switch (kind) {
    case ProgramKind::program:
    case ProgramKind::staticProgram:
    case ProgramKind::script:
        return std::nullopt;
    case ProgramKind::interpreter:
        return essentialReason(path, QStringLiteral("the program loader"));
    case ProgramKind::sharedLibrary:
        return QStringLiteral("%1 is a shared library that other programs load, not an app.")
            .arg(name);
    case ProgramKind::notProgram:
        break;
    }
    return QStringLiteral("%1 isn\u2019t a program.").arg(name);
}

} // namespace steward::apps
