// Any bytes as a list file. For ASCII text the fast parser must give exactly
// what a plain reading of the grammar gives; for any text its entries must be
// well-formed and found again.

#include "StewardDNSCore/DomainSet.h"
#include "StewardDNSCore/ListFile.h"
#include "StewardDNSCore/Unicode.h"
#include "StewardState/PauseFile.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace steward::dns;

namespace {

// Aborts by itself because assert disappears in builds with NDEBUG; the fuzzer reports the abort
// as a crash with its input.
void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Runs of separators and those at either end produce no empty pieces, so blank lines vanish here.
std::vector<std::string> splitAny(const std::string& s, const std::string& separators) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (separators.find(c) != std::string::npos) {
            if (!cur.empty()) {
                out.push_back(cur);
            }
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) {
        out.push_back(cur);
    }
    return out;
}

// The grammar read literally, for ASCII text only.
std::set<std::string> referenceDomains(const std::string& text) {
    std::set<std::string> out;
    for (std::string line : splitAny(text, "\r\n")) {
        // Without a # find gives npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        const auto tokens = splitAny(line, " \t");
        if (tokens.empty()) {
            continue;
        }
        std::string t = tokens.back();
        for (char& c : t) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (!t.empty() && t.back() == '.') {
            t.pop_back();
        }
        if (t.rfind("www.", 0) == 0) {
            t = t.substr(4);
        }
        // The search for a dot comes first, so an empty name, as left by ".", is skipped before
        // t[0] is read.
        if (t.find('.') == std::string::npos || t == "localhost" || t[0] == '.') {
            continue;
        }
        bool allowed = true;
        for (char c : t) {
            allowed = allowed && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                                  c == '-' || c == '_');
        }
        if (!allowed || ListFile::ipv4Bytes(t)) {
            continue;
        }
        out.insert(t);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    ListReport report;
    const DomainSet set = ListFile::domains(text, &report);
    check(report.firstInvalid.size() <= ListReport::maxLinesKept);
    check(report.firstInvalid.size() == std::min(report.invalidLines, ListReport::maxLinesKept));

    bool ascii = true;
    for (unsigned char c : text) {
        ascii = ascii && c < 0x80;
    }
    if (ascii) {
        // ASCII is valid UTF-8, so no line may be reported, even though the grammar drops names
        // with other characters.
        check(report.invalidLines == 0);
        const auto expected = referenceDomains(text);
        // Equal sizes plus every expected name being found mean that both sets are the same.
        check(set.size() == expected.size());
        for (const auto& name : expected) {
            check(set.contains(name));
        }
    }
    std::size_t seen = 0;
    set.forEach([&](std::string_view name) {
        ++seen;
        check(set.contains(name));
        check(isValidUtf8(name) && !name.empty() && name.front() != '.');
        check(name.find_first_of(" \t\r\n#") == std::string_view::npos);
        check(name.find('.') != std::string_view::npos && name != "localhost");
        check(lowercased(name) == name);
    });
    check(seen == set.size());

    // Read in two parts cut after the middle line feed, the list is the same,
    // with the same dropped lines.
    if (const auto cut = text.find('\n', text.size() / 2); cut != std::string::npos) {
        // Cutting behind a line feed keeps lines whole. The second part may be empty: "a.b\nc.d\n"
        // is searched from index 4 and cut after index 7. The parts are joined in file order,
        // which the kept invalid lines depend on.
        const std::string_view whole(text);
        ListFile::DomainPart read[] = {ListFile::readPart(whole.substr(0, cut + 1)),
                                       ListFile::readPart(whole.substr(cut + 1))};
        ListReport partsReport;
        check(ListFile::join(read, &partsReport) == set);
        check(partsReport.invalidLines == report.invalidLines);
        check(partsReport.firstInvalid == report.firstInvalid);
    }

    ListReport mapReport;
    const auto map = ListFile::safeSearch(text, &mapReport);
    for (const auto& [host, entry] : map) {
        // Entries from a file must have an IPv4 address of the right length; IPv6 may be absent.
        check(entry.v4 && entry.v4->size() == 4);
        check(!entry.v6 || entry.v6->size() == 16);
        check(host.find_first_of(" \t#") == std::string::npos);
    }

    if (const auto w = steward::statefile::readPause(text)) {
        // A value differs from itself only when it is NaN, so this demands real numbers for both
        // times.
        check(w->start == w->start && w->end == w->end);
    }
    if (const auto v4 = ListFile::ipv4Bytes(text)) {
        check(v4->size() == 4);
    }
    return 0;
}
