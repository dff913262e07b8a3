#include "StewardDNSCore/ListFile.h"

#include "StewardDNSCore/Unicode.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace steward::dns {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool hasNonAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) {
            return true;
        }
    }
    return false;
}

void noteInvalid(ListReport* report, std::size_t lineNumber) {
    if (report == nullptr) {
        return;
    }
    ++report->invalidLines;
    if (report->firstInvalid.size() < ListReport::maxLinesKept) {
        report->firstInvalid.push_back(lineNumber);
    }
}

// A line whose bytes are not valid UTF-8 is dropped on its own.
bool lineIsText(std::string_view line) {
    return !hasNonAscii(line) || isValidUtf8(line);
}

std::string_view beforeComment(std::string_view line) {
    const auto hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
}

std::string_view lastToken(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && isBlank(line[end - 1])) {
        --end;
    }
    std::size_t begin = end;
    while (begin > 0 && !isBlank(line[begin - 1])) {
        --begin;
    }
    return line.substr(begin, end - begin);
}

bool onlyDigitsAndDots(std::string_view s) {
    for (char c : s) {
        if (c != '.' && (c < '0' || c > '9')) {
            return false;
        }
    }
    return true;
}

// For each byte, its lower-case form where an ASCII token of a domain list may
// hold it (letters, digits, ".", "-", "_"), else 0.
constexpr std::array<char, 256> domainBytes = [] {
    std::array<char, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) {
        table[c] = static_cast<char>(c);
        table[c - 'a' + 'A'] = static_cast<char>(c);
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = static_cast<char>(c);
    }
    table['.'] = '.';
    table['-'] = '-';
    table['_'] = '_';
    return table;
}();

// Lower-cases an ASCII token into `out` and tells whether every byte is one
// a domain list allows; false sends the token down the Unicode path.
bool asciiDomainToken(std::string_view token, std::string& out) {
    out.resize(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = domainBytes[static_cast<unsigned char>(token[i])];
        if (c == 0) {
            return false;
        }
        out[i] = c;
    }
    return true;
}

// The entry a token stands for, left in `out`; false when the token is skipped.
bool domainEntry(std::string_view token, std::string& out) {
    const bool plain = asciiDomainToken(token, out);
    if (!plain) {
        out = lowercased(token);
    }
    std::size_t begin = 0;
    std::size_t end = out.size();
    if (end > 0 && out[end - 1] == '.') {
        --end;
    }
    if (std::string_view(out).substr(0, end).starts_with("www.")) {
        begin = 4;
    }
    const std::string_view entry = std::string_view(out).substr(begin, end - begin);
    if (entry.find('.') == std::string_view::npos || entry == "localhost" || entry.front() == '.') {
        return false;
    }
    if (!plain && !isDomainToken(entry)) {
        return false;
    }
    if (onlyDigitsAndDots(entry) && ListFile::ipv4Bytes(entry)) {
        return false;
    }
    out.resize(end);
    out.erase(0, begin);
    return true;
}

// Inserts each entry a few entries after hashing it, with its table slot
// prefetched meanwhile: a large table misses the cache on nearly every insert,
// and overlapping those misses is most of the speed of loading a big list.
class Inserter {
public:
    explicit Inserter(DomainSet& set) : set_(set) {}

    // The buffer to normalise the next entry into; the entry it held, if
    // any, goes into the set first.
    std::string& buffer() {
        Pending& p = ring_[next_];
        if (p.waiting) {
            set_.insert(p.name, p.hash);
            p.waiting = false;
        }
        return p.name;
    }

    // The buffer now holds an entry.
    void commit() {
        Pending& p = ring_[next_];
        p.hash = DomainSet::hash(p.name);
        p.waiting = true;
        set_.prefetch(p.hash);
        next_ = (next_ + 1) % depth;
    }

    void flush() {
        for (std::size_t i = 0; i < depth; ++i) {
            buffer();
            next_ = (next_ + 1) % depth;
        }
    }

private:
    static constexpr std::size_t depth = 16;
    struct Pending {
        std::string name;
        std::uint64_t hash = 0;
        bool waiting = false;
    };
    DomainSet& set_;
    Pending ring_[depth];
    std::size_t next_ = 0;
};

// Lines are at most one more than the line feeds (or, in a file with none,
// the carriage returns): the table is sized once, never regrown mid-load.
std::size_t lineCountBound(std::string_view text) {
    std::size_t lf = 0;
    std::size_t cr = 0;
    for (char c : text) {
        lf += c == '\n';
        cr += c == '\r';
    }
    return (lf > 0 ? lf : cr) + 1;
}

// Tokens at spaces and tabs, at most `limit` of them.
std::size_t tokens(std::string_view line, std::string_view* out, std::size_t limit) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size() && count < limit) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < line.size() && !isBlank(line[i])) {
            ++i;
        }
        if (i > begin) {
            out[count++] = line.substr(begin, i - begin);
        }
    }
    return count;
}

// Bytes the line scan stops at: line ends and the comment sign.
constexpr std::uint8_t lineEnd = 1;
constexpr std::uint8_t commentSign = 2;
constexpr std::array<std::uint8_t, 256> lineBytes = [] {
    std::array<std::uint8_t, 256> table{};
    table['\n'] = lineEnd;
    table['\r'] = lineEnd;
    table['#'] = commentSign;
    return table;
}();

// Reads a domain list's lines and hands each entry to `sink`: the entry is
// normalised into sink.buffer(), then sink.commit() takes it. Returns how many
// lines the text holds.
template <typename Sink>
std::size_t readDomainLines(std::string_view text, ListReport* report, Sink& sink) {
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        // One pass finds the line's end, its comment and whether it is ASCII.
        std::size_t end = pos;
        std::size_t comment = std::string_view::npos;
        unsigned char high = 0;
        for (; end < n; ++end) {
            const auto c = static_cast<unsigned char>(text[end]);
            const std::uint8_t kind = lineBytes[c];
            if (kind != 0) {
                if (kind == lineEnd) {
                    break;
                }
                if (comment == std::string_view::npos) {
                    comment = end - pos;
                }
            }
            high |= c;
        }
        const std::string_view line = text.substr(pos, end - pos);
        ++lineNumber;
        pos = end + 1;
        if (end < n && text[end] == '\r' && pos < n && text[pos] == '\n') {
            ++pos;
        }
        if (line.empty()) {
            continue;
        }
        if ((high & 0x80) != 0 && !isValidUtf8(line)) {
            noteInvalid(report, lineNumber);
            continue;
        }
        const std::string_view token = lastToken(line.substr(0, comment));
        if (!token.empty() && domainEntry(token, sink.buffer())) {
            sink.commit();
        }
    }
    return lineNumber;
}

// Keeps a part's entries back to back with their hashes.
class PartCollector {
public:
    explicit PartCollector(ListFile::DomainPart& part) : part_(part) {}

    std::string& buffer() { return scratch_; }

    void commit() {
        part_.names += scratch_;
        part_.ends.push_back(part_.names.size());
        part_.hashes.push_back(DomainSet::hash(scratch_));
    }

private:
    ListFile::DomainPart& part_;
    std::string scratch_;
};

} // namespace

namespace ListFile {

DomainSet domains(std::string_view text, ListReport* report) {
    DomainSet set;
    // Every entry but the last is followed by a line end in the text, which
    // leaves room for its stored length; the last may need a few bytes more.
    set.reserve(lineCountBound(text), text.size() + 4);
    Inserter inserter(set);
    readDomainLines(text, report, inserter);
    inserter.flush();
    return set;
}

std::vector<std::string_view> parts(std::string_view text, std::size_t count) {
    constexpr std::size_t smallestPart = 1 << 20;
    count = std::max<std::size_t>(1, std::min(count, text.size() / smallestPart));
    std::vector<std::string_view> out;
    std::size_t begin = 0;
    for (std::size_t k = 1; k < count && begin < text.size(); ++k) {
        // Cut just after a line feed, so a CR LF pair stays in one part.
        const std::size_t target = std::max(begin, text.size() * k / count);
        const std::size_t feed = text.find('\n', target);
        if (feed == std::string_view::npos) {
            break;
        }
        out.push_back(text.substr(begin, feed + 1 - begin));
        begin = feed + 1;
    }
    if (begin < text.size() || out.empty()) {
        out.push_back(text.substr(begin));
    }
    return out;
}

DomainPart readPart(std::string_view part) {
    DomainPart read;
    // Sized once: a list of a million names must not pass through the
    // doublings (and copies) of growing vectors.
    const std::size_t lines = lineCountBound(part);
    read.names.reserve(part.size());
    read.ends.reserve(lines);
    read.hashes.reserve(lines);
    PartCollector collector(read);
    read.lines = readDomainLines(part, &read.report, collector);
    return read;
}

DomainSet join(std::span<DomainPart> parts, ListReport* report) {
    std::size_t entries = 0;
    std::size_t bytes = 0;
    for (const DomainPart& part : parts) {
        entries += part.hashes.size();
        bytes += part.names.size();
    }
    DomainSet set;
    // Each entry is stored after a length of one to three bytes.
    set.reserve(entries, bytes + 3 * entries);
    std::size_t linesBefore = 0;
    for (DomainPart& part : parts) {
        const std::size_t n = part.hashes.size();
        std::size_t begin = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Each slot is prefetched a few entries before its insert, so the
            // table's cache misses overlap.
            if (i + 16 < n) {
                set.prefetch(part.hashes[i + 16]);
            }
            const std::size_t end = part.ends[i];
            set.insert(std::string_view(part.names).substr(begin, end - begin), part.hashes[i]);
            begin = end;
        }
        if (report != nullptr) {
            report->invalidLines += part.report.invalidLines;
            for (const std::size_t line : part.report.firstInvalid) {
                if (report->firstInvalid.size() < ListReport::maxLinesKept) {
                    report->firstInvalid.push_back(linesBefore + line);
                }
            }
        }
        linesBefore += part.lines;
        // Its entries are in the set now. (Moved out rather than assigned an
        // empty part: a string assigned an empty one keeps its buffer.)
        [[maybe_unused]] const DomainPart done = std::move(part);
    }
    return set;
}

SafeSearchMap safeSearch(std::string_view text, ListReport* report) {
    SafeSearchMap map;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        // A line feed right after a carriage return does not end a line: the
        // pair is one character that is neither a line feed nor a separator,
        // so a map with CR LF line ends reads as one line.
        std::size_t end = pos;
        while (end < n && !(text[end] == '\n' && (end == 0 || text[end - 1] != '\r'))) {
            ++end;
        }
        const std::string_view line = text.substr(pos, end - pos);
        ++lineNumber;
        pos = end + 1;
        if (line.empty()) {
            continue;
        }
        if (!lineIsText(line)) {
            noteInvalid(report, lineNumber);
            continue;
        }
        std::string_view parts[3];
        const std::size_t count = tokens(beforeComment(line), parts, 3);
        if (count < 2) {
            continue;
        }
        auto v4 = ipv4Bytes(parts[1]);
        if (!v4) {
            continue;
        }
        SafeSearchEntry entry{std::move(v4), count == 3 ? ipv6Bytes(parts[2]) : std::nullopt};
        map.insert_or_assign(lowercased(parts[0]), std::move(entry));
    }
    return map;
}

std::optional<Bytes> ipv4Bytes(std::string_view text) {
    Bytes out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '.') {
            ++i;
            continue;
        }
        unsigned value = 0;
        while (i < text.size() && text[i] != '.') {
            const char c = text[i];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 255) {
                return std::nullopt;
            }
            ++i;
        }
        if (out.size() == 4) {
            return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(value));
    }
    if (out.size() != 4) {
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> ipv6Bytes(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string copy(text);
    Bytes out(16);
    if (inet_pton(AF_INET6, copy.c_str(), out.data()) != 1) {
        return std::nullopt;
    }
    return out;
}

} // namespace ListFile

} // namespace steward::dns
