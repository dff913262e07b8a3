#pragma once

// Parsers of the list files the protection service writes into the state
// folder: domain lists ("master-blocklist.txt", "ad-blocklist.txt",
// "exceptions.txt") and rewrite maps ("safesearch-map.txt",
// "youtube-restrict.txt"). Lines that break a rule are skipped. Text is taken
// as raw bytes: a line that is not valid UTF-8 is dropped on its own and
// reported, so one bad byte never empties a whole list.

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/DomainSet.h"
#include "StewardDNSCore/FilterPolicy.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace steward::dns {

// What a parse dropped for not being valid UTF-8. Line numbers start at 1 and
// count line breaks as the parser splits (a CR LF pair counts once).
struct ListReport {
    static constexpr std::size_t maxLinesKept = 10;

    std::size_t invalidLines = 0;          // how many lines were dropped
    std::vector<std::size_t> firstInvalid; // the first maxLinesKept of them
};

namespace ListFile {

// Entries of a domain list: lines at LF, CR or CR LF; "#" comments; the last
// token of a line (hosts-file lines read too); lower case, one trailing dot and
// one leading "www." removed; tokens without a dot, "localhost", a leading dot,
// characters other than letters, numbers, ".", "-", "_", or a bare IPv4
// address are skipped.
DomainSet domains(std::string_view text, ListReport* report = nullptr);

// The same set read in parts, so a large list can be read on several threads:
// cut the text with parts(), read each part with readPart() (on any thread),
// then join() them in order. join() gives what domains() gives, and reports
// dropped lines numbered in the whole text; it lets each part's memory go as
// soon as its entries are in the set.
struct DomainPart {
    std::string names;                 // the entries, back to back
    std::vector<std::size_t> ends;     // where each entry ends in `names`
    std::vector<std::uint64_t> hashes; // DomainSet::hash of each entry
    ListReport report;                 // line numbers counted within the part
    std::size_t lines = 0;             // lines the part holds
};
// At most `count` parts of about equal size, cut just after line feeds; parts
// are at least a megabyte, so a small list stays one part.
std::vector<std::string_view> parts(std::string_view text, std::size_t count);
DomainPart readPart(std::string_view part);
DomainSet join(std::span<DomainPart> parts, ListReport* report = nullptr);

// Entries of a rewrite map: "host v4 [v6]" per LF-ended line, later lines win.
SafeSearchMap safeSearch(std::string_view text, ListReport* report = nullptr);

// Dotted quad; empty pieces between dots are ignored, leading zeros allowed.
std::optional<Bytes> ipv4Bytes(std::string_view text);

// Standard IPv6 text form.
std::optional<Bytes> ipv6Bytes(std::string_view text);

} // namespace ListFile

} // namespace steward::dns
