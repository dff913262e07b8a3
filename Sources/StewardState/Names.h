#pragma once

// The state folder and the names of the files in it that more than one
// program reads or writes. Each program puts the sandbox root, when there is
// one, in front of the folder; every name is relative to the folder.

#include <string_view>

namespace steward::statefile {

// The folder itself.
inline constexpr std::string_view kFolder = "/var/lib/steward";

// What steward-dns loads: the service writes each and replaces it whole.
inline constexpr std::string_view kContentList = "master-blocklist.txt";
inline constexpr std::string_view kAdList = "ad-blocklist.txt";
inline constexpr std::string_view kExceptionList = "exceptions.txt";
inline constexpr std::string_view kSafeSearchMap = "safesearch-map.txt";
inline constexpr std::string_view kYouTubeMap = "youtube-restrict.txt";
inline constexpr std::string_view kAdBlockSwitch = "adblock.state";
inline constexpr std::string_view kSafeSearchSwitch = "safesearch.state";
inline constexpr std::string_view kYouTubeSwitch = "youtube-restricted.state";
// The approved pause (PauseFile.h): steward-dns, the app blocker, the
// service and the app read it.
inline constexpr std::string_view kPausedUntil = "paused.until";
// The DNS servers the machine used before protection.
inline constexpr std::string_view kOriginalDns = "dns-original.txt";

// What the app reads of the service's state.
inline constexpr std::string_view kEngineMode = "engine-mode";
inline constexpr std::string_view kFilterState = "dns-filter.state";
inline constexpr std::string_view kAiAgentsSwitch = "ai-agents.state";
inline constexpr std::string_view kHeartbeat = "heartbeat";
inline constexpr std::string_view kEngineVersion = "engine.version";
inline constexpr std::string_view kCategories = "categories";
inline constexpr std::string_view kRemoval = "removal.state";
inline constexpr std::string_view kPartnerHash = "partner.hash";
inline constexpr std::string_view kPartnerPending = "partner.pending";
inline constexpr std::string_view kRelayState = "relay.state";
inline constexpr std::string_view kRelayConf = "relay.conf";
inline constexpr std::string_view kMessages = "messages.log";
inline constexpr std::string_view kListSources = "lists/sources.conf";
inline constexpr std::string_view kCaCertificate = "ca/steward-ca.crt";
// The folder the app drops its requests in for the service.
inline constexpr std::string_view kInbox = "inbox";

// The person who installed protection, and the blocker's record of what it
// resolved (the service removes it with protection).
inline constexpr std::string_view kOwner = "owner.conf";
inline constexpr std::string_view kAppsResolved = "apps-resolved.json";
// The service tool, installed into the folder.
inline constexpr std::string_view kTool = "steward-engine-tool";

// In the person's own folder, beside their block list: the apps they block
// (the app writes it, the blocker reads it).
inline constexpr std::string_view kBlockedApps = "blocked-apps.txt";

} // namespace steward::statefile
