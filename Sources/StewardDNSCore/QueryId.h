#pragma once

#include "StewardDNSCore/DNSMessage.h"

#include <cstdint>
#include <span>

namespace steward::dns {

// A transaction id for one query sent upstream, drawn from the kernel's
// random source: an off-path sender has to guess it along with the source
// port before a forged answer is taken.
std::uint16_t randomQueryId();

// Writes `id` into bytes 0-1 of a message of at least 2 bytes.
void setQueryId(std::span<std::uint8_t> message, std::uint16_t id);

} // namespace steward::dns
