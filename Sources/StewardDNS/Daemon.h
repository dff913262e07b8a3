#pragma once

#include "StewardDNS/NetworkStore.h"
#include "StewardDNS/Server.h"

#include <string>
#include <vector>

namespace steward::dns {

// Recomputes the forwarding table (the command line's servers, or the
// system's) and swaps it in when it differs, logging the new table.
void refreshUpstreams(SharedState& state, NetworkStoreProvider& store);

// The "upstream DNS: ..." line for a table.
std::string upstreamsLine(const Upstreams& table);

// The whole program: start-up, serving until SIGTERM or SIGINT, and the exit
// status (1 when the listening sockets cannot be set up, else 0).
int runDaemon(const std::vector<std::string>& arguments);

} // namespace steward::dns
