#pragma once

#include "StewardDNSCore/Upstreams.h"
#include "StewardState/Names.h"

#include <cstdint>
#include <string>
#include <vector>

namespace steward::dns {

// The parsed command line, set once at start-up and only read afterwards.
struct Settings {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 53;
    std::string dir{statefile::kFolder};
    std::vector<Upstream> upstream;
    bool verbose = false;
    // --help (or -h) and --version: the program says so and ends there.
    bool help = false;
    bool version = false;

    // Reads the full argument list (program name first). Each unrecognised
    // argument adds a line "unknown argument <arg>" to `unknown`, as do a
    // --port value that is ignored and a --listen address outside loopback;
    // parsing never stops.
    static Settings parse(const std::vector<std::string>& arguments, std::string& unknown);
};

// What --help prints.
inline const std::string kUsage =
    "usage: steward-dns [--listen ADDRESS] [--port N] [--dir FOLDER] [--upstream ADDRESS]...\n"
    "                   [--verbose]\n"
    "       steward-dns --help | --version\n"
    "Answers DNS on ADDRESS:N (127.0.0.1:53) from the lists in FOLDER (" +
    std::string(statefile::kFolder) +
    ")\n"
    "and forwards every other name to the upstream servers (the system's when none is\n"
    "given).\n";

} // namespace steward::dns
