/*
 * Turns the names of the state folder into full paths and prints them as shell assignments. One
 * constant table pairs a shell variable with a name; pathOf makes a row into a path under the
 * layout's root, shellQuoted makes that path one shell word, and statePathAssignments joins the
 * lines that statePathsCommand writes to standard output. stateFolderCommand prints the installed
 * folder alone, without a root. The code neither reads nor changes the state folder, so both
 * commands work before any of the files exist.
 */
#include "state/StatePaths.h"

#include "state/Files.h"

#include <QFile>

#include <array>
#include <cstdio>

namespace steward::engine {
namespace {

using namespace statefile;

// Every name of the state folder, the shared ones first, in Names.h's order.
// The prefix of the inbox's set-aside folders is a part of a name, not a
// file, and stays out.
constexpr std::array kStatePaths{
    StatePath{"content_list_file", kContentList},
    StatePath{"ad_list_file", kAdList},
    StatePath{"exception_list_file", kExceptionList},
    StatePath{"safesearch_map_file", kSafeSearchMap},
    StatePath{"youtube_map_file", kYouTubeMap},
    StatePath{"adblock_switch_file", kAdBlockSwitch},
    StatePath{"safesearch_switch_file", kSafeSearchSwitch},
    StatePath{"youtube_switch_file", kYouTubeSwitch},
    StatePath{"paused_until_file", kPausedUntil},
    StatePath{"original_dns_file", kOriginalDns},
    StatePath{"engine_mode_file", kEngineMode},
    StatePath{"filter_state_file", kFilterState},
    StatePath{"ai_agents_switch_file", kAiAgentsSwitch},
    StatePath{"heartbeat_file", kHeartbeat},
    StatePath{"engine_version_file", kEngineVersion},
    StatePath{"categories_file", kCategories},
    StatePath{"removal_file", kRemoval},
    StatePath{"partner_hash_file", kPartnerHash},
    StatePath{"partner_pending_file", kPartnerPending},
    StatePath{"relay_state_file", kRelayState},
    StatePath{"relay_conf_file", kRelayConf},
    StatePath{"messages_file", kMessages},
    StatePath{"list_sources_file", kListSources},
    StatePath{"ca_certificate_file", kCaCertificate},
    StatePath{"inbox_folder", kInbox},
    StatePath{"owner_file", kOwner},
    StatePath{"person_ids_file", kPersonIds},
    StatePath{"apps_resolved_file", kAppsResolved},
    StatePath{"tool_file", kTool},
    StatePath{"additions_path_file", kAdditionsPath},
    StatePath{"delay_hours_file", kDelayHours},
    StatePath{"system_record_file", kSystemRecord},
    StatePath{"claim_file", kClaim},
    StatePath{"user_additions_file", kUserAdditions},
    StatePath{"filter_program_file", kFilterProgram},
    StatePath{"block_page_program_file", kBlockPageProgram},
    StatePath{"signer_program_file", kSignerProgram},
    StatePath{"apps_program_file", kAppsProgram},
    StatePath{"filter_pid_file", kFilterPid},
    StatePath{"watchdog_pid_file", kWatchdogPid},
    StatePath{"apps_pid_file", kAppsPid},
    StatePath{"block_page_pid_file", kBlockPagePid},
    StatePath{"signer_pid_file", kSignerPid},
    StatePath{"filter_log_file", kFilterLog},
    StatePath{"block_page_log_file", kBlockPageLog},
    StatePath{"signer_log_file", kSignerLog},
    StatePath{"old_service_script_file", kOldServiceScript},
    StatePath{"service_log_file", kServiceLog},
    StatePath{"reports_file", kReports},
    StatePath{"state_lock_file", kStateLock},
    StatePath{"merge_stamp_file", kMergeStamp},
    StatePath{"hosts_lifted_file", kHostsLifted},
    StatePath{"guard_open_file", kGuardOpen},
    StatePath{"mounts_reported_file", kMountsReported},
    StatePath{"apps_logged_file", kAppsLogged},
    StatePath{"inbox_waiting_file", kInboxWaiting},
    StatePath{"resolv_original_file", kResolvOriginal},
    StatePath{"resolv_link_file", kResolvLink},
    StatePath{"resolv_absent_file", kResolvAbsent},
    StatePath{"lists_folder", kListsFolder},
    StatePath{"shipped_ad_list_file", kShippedAdList},
    StatePath{"encrypted_dns_list_file", kEncryptedDnsList},
    StatePath{"refresh_lock_file", kRefreshLock},
    StatePath{"refresh_due_file", kRefreshDue},
    StatePath{"rewrite_maps_due_file", kRewriteMapsDue},
    StatePath{"rewrite_addresses_taken_file", kRewriteAddressesTaken},
    StatePath{"network_rules_file", kNetworkRules},
    StatePath{"network_rules_listing_file", kNetworkRulesListing},
    StatePath{"encrypted_dns_addresses_file", kEncryptedDnsAddresses},
    StatePath{"browser_policies_file", kBrowserPolicies},
    StatePath{"user_apps_file", kUserApps},
    StatePath{"ca_folder", kCaFolder},
    StatePath{"authority_folder", kAuthorityFolder},
    StatePath{"authority_key_file", kAuthorityKey},
    StatePath{"signer_folder", kSignerFolder},
    StatePath{"signer_socket_file", kSignerSocket},
    StatePath{"old_ca_key_file", kOldCaKey},
    StatePath{"old_page_key_folder", kOldPageKeyFolder},
    StatePath{"old_page_key_file", kOldPageKey},
    StatePath{"relay_device_file", kRelayDevice},
    StatePath{"relay_enroll_due_file", kRelayEnrollDue},
    StatePath{"relay_lock_file", kRelayLock},
    StatePath{"relay_retry_at_file", kRelayRetryAt},
    StatePath{"relay_heard_at_file", kRelayHeardAt},
    StatePath{"relay_outbox_folder", kRelayOutbox},
    StatePath{"relay_batch_file", kRelayBatch},
    StatePath{"relay_batch_record_file", kRelayBatchRecord},
    StatePath{"relay_answers_refused_file", kRelayAnswersRefused},
    StatePath{"units_folder", kUnitsFolder},
    StatePath{"dns_unit_file", kDnsUnit, true},
    StatePath{"watchdog_unit_file", kWatchdogUnit, true},
    StatePath{"apps_unit_file", kAppsUnit, true},
    StatePath{"network_unit_file", kNetworkUnit, true},
    StatePath{"block_page_unit_file", kBlockPageUnit, true},
    StatePath{"signer_unit_file", kSignerUnit, true},
};

// Passes the length along, since a string_view need not end in a zero byte.
QByteArray bytesOf(std::string_view text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The path as the tool opens it: the bytes the root was given in.
QByteArray pathBytes(const QString& path) {
    return QFile::encodeName(path);
}

void print(const QByteArray& text) {
    // Written by length, not as a format string, so a percent sign in a path comes out as it is.
    // The output is buffered by stdout until it is flushed or the program ends.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

} // namespace

// The span points into the constant table, which lasts as long as the program, so callers may keep
// it.
std::span<const StatePath> statePaths() {
    return kStatePaths;
}

QString pathOf(const Layout& layout, const StatePath& path) {
    // A unit's row holds the bare unit name, so it has to go through keptUnit to reach the copy in
    // the units folder; layout.file would give a path directly in the state folder.
    return path.unit ? layout.keptUnit(stateName(path.name)) : layout.file(path.name);
}

// Inside single quotes the shell expands nothing, so spaces, dollar signs and backquotes need no
// care; the single quote itself is the one exception. The text it's becomes 'it'\''s': the first
// inner quote closes the word, \' adds a literal quote and the last one opens it again. Empty text
// gives '', still one word.
QByteArray shellQuoted(const QByteArray& text) {
    QByteArray quoted = text;
    // Done before the outer quotes are added, or those would be escaped as well.
    quoted.replace('\'', QByteArrayLiteral("'\\''"));
    return '\'' + quoted + '\'';
}

QByteArray statePathAssignments(const Layout& layout) {
    // The folder itself has no row in the table, so its line is written here, ahead of the others.
    // With a state folder of /mnt/var/lib/steward it reads state_folder='/mnt/var/lib/steward'.
    QByteArray text = "state_folder=" + shellQuoted(pathBytes(layout.stateDir)) + '\n';
    for (const StatePath& path : kStatePaths) {
        // No space may stand around the equals sign: the shell would take the variable's name for
        // a command. The variable goes out unquoted, so a new row in the table needs a valid shell
        // identifier, and one that no other row uses, or the later line would overwrite the
        // earlier value.
        text += bytesOf(path.variable) + '=' + shellQuoted(pathBytes(pathOf(layout, path))) + '\n';
    }
    return text;
}

int statePathsCommand(const Layout& layout, const QStringList& args) {
    // Refused before the first byte is printed, so a wrong call leaves nothing on standard output
    // for a script to evaluate.
    if (!args.isEmpty()) {
        throw Failure(QStringLiteral("usage: state-paths"), 2);
    }
    print(statePathAssignments(layout));
    return 0;
}

// The layout goes unused: the constant is printed whatever root the tool was given, while
// state_folder above carries the root.
int stateFolderCommand(const Layout&, const QStringList& args) {
    if (!args.isEmpty()) {
        throw Failure(QStringLiteral("usage: state-folder"), 2);
    }
    print(bytesOf(statefile::kFolder) + '\n');
    return 0;
}

} // namespace steward::engine
