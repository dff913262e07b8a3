#pragma once

#include "StewardDNSCore/Upstreams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace steward::dns {

// The parsed command line, set once at start-up and only read afterwards.
struct Settings {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 53;
    std::string dir = "/var/lib/steward";
    std::vector<Upstream> upstream;
    bool verbose = false;

    // Reads the full argument list (program name first). Each unrecognised
    // argument adds a line "unknown argument <arg>" to `unknown`, as do a
    // --port value that is ignored and a --listen address outside loopback;
    // parsing never stops.
    static Settings parse(const std::vector<std::string>& arguments, std::string& unknown);
};

} // namespace steward::dns
