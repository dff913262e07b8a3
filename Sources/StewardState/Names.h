#pragma once

// The state folder and the name of every file in it: first the files more
// than one program reads or writes, then the service's own. Each program puts
// the sandbox root, when there is one, in front of the folder; every name is
// relative to the folder. The installer is the service tool's own verb and
// takes the same names, so no name is spelled anywhere else.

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
// Every id that person can become without a password (the watchdog keeps it
// up to date; the app blocker reads it).
inline constexpr std::string_view kPersonIds = "person.ids";
inline constexpr std::string_view kAppsResolved = "apps-resolved.json";
// The service tool, installed into the folder.
inline constexpr std::string_view kTool = "steward-engine-tool";

// In the person's own folder, beside their block list: the apps they block
// (the app writes it, the blocker reads it).
inline constexpr std::string_view kBlockedApps = "blocked-apps.txt";

// ---- The service's own files ---------------------------------------------
// Only the service tool reads and writes these, apart from what the
// installer puts in place and the app blocker's own markers.

// The installation's settings and the service's record of what it set up.
inline constexpr std::string_view kAdditionsPath = "additions.path";
inline constexpr std::string_view kDelayHours = "delay.hours";
inline constexpr std::string_view kSystemRecord = "system.state";
inline constexpr std::string_view kClaim = "claim.state";
// The person's additions as the last merge kept them.
inline constexpr std::string_view kUserAdditions = "user-additions.txt";

// The programs installed beside the tool, each started with a pid file and
// (where it says anything) a log of its own.
inline constexpr std::string_view kFilterProgram = "steward-dns";
inline constexpr std::string_view kBlockPageProgram = "steward-blockpage";
inline constexpr std::string_view kSignerProgram = "steward-signer";
inline constexpr std::string_view kAppsProgram = "steward-apps";
inline constexpr std::string_view kFilterPid = "steward-dns.pid";
inline constexpr std::string_view kWatchdogPid = "watchdog.pid";
inline constexpr std::string_view kAppsPid = "steward-apps.pid";
inline constexpr std::string_view kBlockPagePid = "steward-blockpage.pid";
inline constexpr std::string_view kSignerPid = "steward-signer.pid";
inline constexpr std::string_view kFilterLog = "steward-dns.log";
inline constexpr std::string_view kBlockPageLog = "steward-blockpage.log";
inline constexpr std::string_view kSignerLog = "steward-signer.log";
// What older installations left there and an update takes away: the
// watchdog's script, and the scripts the tool's own verbs replaced.
inline constexpr std::string_view kOldServiceScript = "steward-service.sh";
inline constexpr std::string_view kOldScripts[] = {"steward-lib.sh",        "steward-adblock.sh",
                                                   "steward-safesearch.sh", "steward-unlock.sh",
                                                   "steward-notify.sh",     "steward-remote.sh"};

// The service's logs: its own ("service.log", rotated to "service.log.1")
// and the site reports waiting for the relay.
inline constexpr std::string_view kServiceLog = "service.log";
inline constexpr std::string_view kReports = "reports.log";

// The lock every change of the folder takes, and the markers of what is
// under way or was done last.
inline constexpr std::string_view kStateLock = ".lock";
inline constexpr std::string_view kMergeStamp = ".merge-stamp";
inline constexpr std::string_view kHostsLifted = ".hosts-lifted";
inline constexpr std::string_view kGuardOpen = ".guard-open";
inline constexpr std::string_view kMountsReported = ".mounts-reported";
inline constexpr std::string_view kAppsLogged = ".apps-logged";
// There while the inbox waits for the relay to catch up before taking
// more requests.
inline constexpr std::string_view kInboxWaiting = ".inbox-waiting";
// In the inbox: a folder the service can't remove is renamed to a name
// starting with this.
inline constexpr std::string_view kSetAsidePrefix = ".set-aside-";

// The machine's DNS settings as they were, for the removal to put back.
inline constexpr std::string_view kResolvOriginal = "resolv.conf.orig";
inline constexpr std::string_view kResolvLink = "resolv.conf.link";
inline constexpr std::string_view kResolvAbsent = "resolv.conf.absent";

// The lists folder: the shipped and downloaded lists, by list name, and the
// markers of their refresh.
inline constexpr std::string_view kListsFolder = "lists";
inline constexpr std::string_view kShippedAdList = "lists/ads.txt";
inline constexpr std::string_view kEncryptedDnsList = "lists/encrypted-dns.txt";
inline constexpr std::string_view kRefreshLock = "lists/.refresh.lock";
inline constexpr std::string_view kRefreshDue = "lists/.refresh-due";
inline constexpr std::string_view kRewriteMapsDue = "lists/.rewrite-maps-due";
inline constexpr std::string_view kRewriteAddressesTaken = "lists/.rewrite-addresses-taken";

// The person's network rules and the browsers' policies as applied.
inline constexpr std::string_view kNetworkRules = "network-rules.nft";
// What nft listed right after the rules were applied, under the id of the
// boot they were applied in.
inline constexpr std::string_view kNetworkRulesListing = "network-rules.listing";
inline constexpr std::string_view kEncryptedDnsAddresses = "encrypted-dns.addresses";
inline constexpr std::string_view kBrowserPolicies = "browser-policies.json";
// The app blocker's record of the apps it was last given.
inline constexpr std::string_view kUserApps = "user-apps.txt";

// The block page's certificate authority: its key, for the signer alone,
// and the signer's socket. Older installations kept the key beside the
// certificate, then in a folder of the block page's own.
inline constexpr std::string_view kCaFolder = "ca";
inline constexpr std::string_view kAuthorityFolder = "authority";
inline constexpr std::string_view kAuthorityKey = "authority/authority.key";
inline constexpr std::string_view kSignerFolder = "signer";
inline constexpr std::string_view kSignerSocket = "signer/socket";
inline constexpr std::string_view kOldCaKey = "ca/steward-ca.key";
inline constexpr std::string_view kOldPageKeyFolder = "blockpage";
inline constexpr std::string_view kOldPageKey = "blockpage/authority.key";

// The relay: this machine's device credentials, its lock and timers, and
// the calls handed to the network unit.
inline constexpr std::string_view kRelayDevice = "relay.device";
inline constexpr std::string_view kRelayEnrollDue = ".relay-enroll-due";
inline constexpr std::string_view kRelayLock = ".relay.lock";
inline constexpr std::string_view kRelayRetryAt = ".relay-retry-at";
inline constexpr std::string_view kRelayHeardAt = ".relay-heard-at";
inline constexpr std::string_view kRelayOutbox = "relay-outbox";
inline constexpr std::string_view kRelayBatch = "relay-outbox/batch.json";
inline constexpr std::string_view kRelayBatchRecord = ".relay-batch";
inline constexpr std::string_view kRelayAnswersRefused = ".relay-answers-refused";

// The units, each kept in the units folder as installed (the watchdog puts
// back one that was changed) under the name systemd knows it by.
inline constexpr std::string_view kUnitsFolder = "units";
// Where systemd reads them, outside the state folder (under the root).
inline constexpr std::string_view kSystemUnitsFolder = "/etc/systemd/system";
inline constexpr std::string_view kDnsUnit = "steward-dns.service";
inline constexpr std::string_view kWatchdogUnit = "steward-watchdog.service";
inline constexpr std::string_view kAppsUnit = "steward-apps.service";
inline constexpr std::string_view kNetworkUnit = "steward-network.service";
inline constexpr std::string_view kBlockPageUnit = "steward-blockpage.service";
inline constexpr std::string_view kSignerUnit = "steward-signer.service";

// The watchdog's unit where systemd reads it (under the root): the machine
// counts as installed while it is there.
inline constexpr std::string_view kInstalledMarker = "/etc/systemd/system/steward-watchdog.service";
static_assert(kInstalledMarker.starts_with(kSystemUnitsFolder) &&
              kInstalledMarker.ends_with(kWatchdogUnit) &&
              kInstalledMarker.size() == kSystemUnitsFolder.size() + 1 + kWatchdogUnit.size());

} // namespace steward::statefile
