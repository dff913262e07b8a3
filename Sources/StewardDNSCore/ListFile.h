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
#include <optional>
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

// Entries of a rewrite map: "host v4 [v6]" per LF-ended line, later lines win.
SafeSearchMap safeSearch(std::string_view text, ListReport* report = nullptr);

// Dotted quad; empty pieces between dots are ignored, leading zeros allowed.
std::optional<Bytes> ipv4Bytes(std::string_view text);

// Standard IPv6 text form.
std::optional<Bytes> ipv6Bytes(std::string_view text);

} // namespace ListFile

} // namespace steward::dns
