#include "Commands.h"
#include "BlockPage.h"
#include "BrowserPolicies.h"

#include "ListRefresh.h"
#include "NetworkRules.h"
#include "RelayHandOver.h"

#include "Files.h"
#include "Lists.h"
#include "Owner.h"
#include "Pause.h"
#include "Relay.h"
#include "RelayDelivery.h"
#include "Requests.h"
#include "RewriteMaps.h"
#include "State.h"
#include "StatePaths.h"
#include "StewardDNSCore/OriginalDNS.h"
#include "StewardKit/ModelsJson.h"
#include "StewardKit/PartnerSecret.h"
#include "StewardState/Heartbeat.h"
#include "System.h"
#include "Watch.h"
#include "setup/Install.h"
#include "setup/PersonVerbs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

namespace steward::engine {
namespace {

constexpr qint64 kPasswordCap = 4096;
constexpr qint64 kUnlockPauseSeconds = 3600;
constexpr qint64 kMaxPauseHours = 24 * 30;

using statefile::kPartnerHash;
using statefile::kPartnerPending;

struct Context {
    Layout layout;
    QStringList args; // after the sub-command
};

Failure usage(const QString& text) {
    return Failure(QStringLiteral("usage: ") + text, 2);
}

QString utf8OrFail(const QByteArray& bytes, const QString& what) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw Failure(what + QStringLiteral(" isn't UTF-8 text."));
    }
    return text;
}

// A password as the app hands it over: the file's bytes exactly, no line
// break added or removed.
QString readPassword(const QString& path) {
    if (path.isEmpty()) {
        throw Failure(QStringLiteral("No password file was given."));
    }
    QString why;
    const auto bytes = readUntrusted(path, kPasswordCap, &why);
    if (!bytes) {
        throw Failure(QStringLiteral("Couldn't read the password file: %1.").arg(why));
    }
    return utf8OrFail(*bytes, QStringLiteral("The password"));
}

std::optional<PartnerSecret> storedSecret(const Layout& layout) {
    const auto bytes = readOwn(layout.file(kPartnerHash));
    if (!bytes) {
        return std::nullopt;
    }
    return PartnerSecret::fromFileContents(QString::fromUtf8(*bytes));
}

void writeSecret(const Layout& layout, const QString& password) {
    if (password.isEmpty()) {
        throw Failure(QStringLiteral("The new password can't be empty."));
    }
    const PartnerSecret secret = PartnerSecret::make(password, PartnerSecret::randomSalt());
    writeAtomic(layout.file(kPartnerHash), secret.fileContents().toUtf8(), 0600);
    removeFile(layout.file(kPartnerPending));
}

const PartnerSecret requireSecret(const Layout& layout) {
    const auto secret = storedSecret(layout);
    if (!secret) {
        throw Failure(QStringLiteral("No steward password is set yet."));
    }
    return *secret;
}

// "relay.state": who receives this machine's alerts.
using statefile::kRelayState;

RelayState readRelay(const Layout& layout) {
    return fromJsonText<RelayState>(readOwn(layout.file(kRelayState)).value_or(""))
        .value_or(RelayState{false, {}, {}, {}});
}

void writeRelay(const Layout& layout, const RelayState& relay) {
    writeAtomic(layout.file(kRelayState), toJsonText(toJson(relay)) + '\n');
}

// The stewards no longer wait to confirm: one of them answered.
void confirmStewards(const Layout& layout) {
    RelayState relay = readRelay(layout);
    const qsizetype before = relay.verificationSentTo.size();
    relay.verificationSentTo.removeIf([&](const QString& address) {
        return std::any_of(relay.partners.cbegin(), relay.partners.cend(),
                           [&](const QString& steward) {
                               return steward.compare(address, Qt::CaseInsensitive) == 0;
                           });
    });
    if (relay.verificationSentTo.size() != before) {
        writeRelay(layout, relay);
    }
}

// set-password FILE [--if-pending]: the steward's password of a new
// installation, or of a machine waiting for its steward.
int setPassword(const Context& c) {
    if (c.args.isEmpty() || c.args.size() > 2 ||
        (c.args.size() == 2 && c.args[1] != QLatin1String("--if-pending"))) {
        throw usage(QStringLiteral("set-password FILE [--if-pending]"));
    }
    const QString password = readPassword(c.args[0]);
    StateLock lock(c.layout.stateDir);
    if (c.args.size() == 2) {
        if (storedSecret(c.layout)) {
            throw Failure(QStringLiteral("The steward's password is already set."));
        }
        if (!QFile::exists(c.layout.file(kPartnerPending))) {
            throw Failure(QStringLiteral("This machine isn't waiting for its steward."));
        }
    }
    writeSecret(c.layout, password);
    if (c.args.size() == 2) {
        // Setting the password answered the invitation: the steward is
        // confirmed, and the machine is protected under their password.
        confirmStewards(c.layout);
        appendMessage(c.layout, QStringLiteral("steward-armed"),
                      QStringLiteral("The steward set the protection password."));
    }
    return 0;
}

// passwd CURRENT_FILE NEW_FILE
int changePassword(const Context& c) {
    if (c.args.size() != 2) {
        throw usage(QStringLiteral("passwd CURRENT_FILE NEW_FILE"));
    }
    const QString current = readPassword(c.args[0]);
    const QString replacement = readPassword(c.args[1]);
    StateLock lock(c.layout.stateDir);
    if (!requireSecret(c.layout).verify(current)) {
        throw Failure(QStringLiteral("The current password is not correct."));
    }
    writeSecret(c.layout, replacement);
    appendMessage(c.layout, QStringLiteral("steward-armed"),
                  QStringLiteral("The steward's password was changed."));
    return 0;
}

// unlock FILE: the steward's password typed on this machine. Protection
// pauses for an hour once the waiting period chosen at setup is over.
int unlock(const Context& c) {
    if (c.args.size() != 1) {
        throw usage(QStringLiteral("unlock FILE"));
    }
    const QString password = readPassword(c.args[0]);
    StateLock lock(c.layout.stateDir);
    if (!requireSecret(c.layout).verify(password)) {
        throw Failure(QStringLiteral("The steward's password is not correct."));
    }
    const qint64 delayHours = qBound<qint64>(
        0, readOwn(c.layout.file(statefile::kDelayHours)).value_or("0").trimmed().toLongLong(),
        kMaxPauseHours);
    const qint64 start = now().toSecsSinceEpoch() + delayHours * 3600;
    writePause(c.layout, start, start + kUnlockPauseSeconds);
    followPause(c.layout);
    appendMessage(
        c.layout, kRemovalRequested,
        delayHours == 0
            ? QStringLiteral("Protection pauses for an hour now.")
            : QStringLiteral("Protection pauses for an hour after the %1-hour waiting period.")
                  .arg(delayHours));
    return 0;
}

// switch adblock|safesearch on|off
int setSwitch(const Context& c) {
    static const std::map<QString, std::string_view> files{
        {QStringLiteral("adblock"), statefile::kAdBlockSwitch},
        {QStringLiteral("safesearch"), statefile::kSafeSearchSwitch},
    };
    if (c.args.size() != 2 || !files.count(c.args[0]) ||
        (c.args[1] != QLatin1String("on") && c.args[1] != QLatin1String("off"))) {
        throw usage(QStringLiteral("switch adblock|safesearch on|off"));
    }
    const bool on = c.args[1] == QLatin1String("on");
    StateLock lock(c.layout.stateDir);
    writeSwitch(c.layout, files.at(c.args[0]), on);
    // Safe search is part of protection and the circle hears of it; ad
    // blocking is the person's own comfort and stays on this machine.
    if (c.args[0] == QLatin1String("safesearch")) {
        appendMessage(c.layout,
                      on ? QStringLiteral("safesearch-on") : QStringLiteral("safesearch-off"),
                      QString());
    } else {
        serviceLog(c.layout, QStringLiteral("ad blocking switched %1").arg(c.args[1]));
    }
    return 0;
}

int merge(const Context& c) {
    const bool force = c.args == QStringList{QStringLiteral("--force")};
    if (!c.args.isEmpty() && !force) {
        throw usage(QStringLiteral("merge [--force]"));
    }
    StateLock lock(c.layout.stateDir);
    mergeLists(c.layout, force);
    return 0;
}

void endPauseIfOver(const Layout& layout) {
    const auto pause = readPauseTimes(layout);
    if (pause && now().toSecsSinceEpoch() >= pause->end) {
        removeFile(layout.file(statefile::kPausedUntil));
        appendMessage(layout, QStringLiteral("protection-resumed"), QString());
    }
}

// tick: one round of the watchdog.
int tick(const Context& c) {
    if (!c.args.isEmpty()) {
        throw usage(QStringLiteral("tick"));
    }
    StateLock lock(c.layout.stateDir);
    if (!isInstalled(c.layout)) {
        return 0;
    }
    writeAtomic(c.layout.file(statefile::kHeartbeat),
                QByteArray::fromStdString(statefile::heartbeatText(now().toSecsSinceEpoch())));
    takeFetchedLists(c.layout);
    takeRewriteAddresses(c.layout);
    mergeLists(c.layout, false);
    processInbox(c.layout);
    endPauseIfOver(c.layout);
    // A pause that began, ended or was called off since the last round.
    followPause(c.layout);
    // An approved removal taken up from the inbox leaves nothing to guard.
    if (isInstalled(c.layout)) {
        guardRound(c.layout);
    }
    return 0;
}

bool isEventWord(const QString& event) {
    static const QRegularExpression word(QStringLiteral("^[a-z0-9][a-z0-9-]{0,39}$"));
    return word.match(event).hasMatch();
}

// log EVENT DETAIL [STATUS]
int log(const Context& c) {
    if (c.args.size() < 2 || c.args.size() > 3 || !isEventWord(c.args[0])) {
        throw usage(QStringLiteral("log EVENT DETAIL [STATUS]"));
    }
    if (c.args[1].size() > 2000) {
        throw Failure(QStringLiteral("The message is too long."));
    }
    StateLock lock(c.layout.stateDir);
    if (c.args.size() == 3) {
        appendMessage(c.layout, c.args[0], c.args[1], c.args[2]);
    } else {
        appendMessage(c.layout, c.args[0], c.args[1]);
    }
    return 0;
}

bool isEmailAddress(const QString& address) {
    static const QRegularExpression form(
        QStringLiteral("^[^@\\s,:;<>()\\[\\]\"\\\\]+@[^@\\s,:;<>()\\[\\]\"\\\\]+\\.[^@\\s,:;<>()\\["
                       "\\]\"\\\\.]+$"));
    return address.size() <= 254 && form.match(address).hasMatch() &&
           printable(address, 254) == address;
}

void addOnce(QList<QString>& list, const QString& address) {
    for (const QString& present : list) {
        if (present.compare(address, Qt::CaseInsensitive) == 0) {
            return;
        }
    }
    list.append(address);
}

void removeFrom(QList<QString>& list, const QString& address) {
    list.removeIf([&](const QString& s) { return s.compare(address, Qt::CaseInsensitive) == 0; });
}

// enroll LABEL ADDRESSES: the steward's (or, with ":member", a circle
// member's) e-mail address for this machine's alerts.
int enroll(const Context& c) {
    if (c.args.size() != 2) {
        throw usage(QStringLiteral("enroll LABEL ADDRESS[:member]"));
    }
    const QString label = c.args[0];
    struct Entry {
        QString address;
        bool member;
    };
    QList<Entry> entries;
    for (QString item :
         c.args[1].split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        bool member = false;
        if (item.endsWith(QLatin1String(":member"))) {
            member = true;
            item.chop(7);
        }
        if (!isEmailAddress(item)) {
            throw Failure(
                QStringLiteral("\"%1\" isn't an e-mail address.").arg(printable(item, 80)));
        }
        entries.append({item, member});
    }
    if (entries.isEmpty()) {
        throw Failure(QStringLiteral("No e-mail address was given."));
    }

    StateLock lock(c.layout.stateDir);
    RelayState relay = readRelay(c.layout);
    for (const Entry& e : entries) {
        removeFrom(e.member ? relay.partners : relay.members, e.address);
        addOnce(e.member ? relay.members : relay.partners, e.address);
        addOnce(relay.verificationSentTo, e.address);
    }
    relay.enrolled = true;
    // The backend's settings in the same file stay as they are.
    QJsonObject conf =
        QJsonDocument::fromJson(readOwn(c.layout.file(statefile::kRelayConf)).value_or(""))
            .object();
    conf.insert(QStringLiteral("label"), printable(label, 200));
    conf.insert(QStringLiteral("enrolled_at"), isoTime(now()));
    writeAtomic(c.layout.file(statefile::kRelayConf), toJsonText(conf) + '\n');
    writeRelay(c.layout, relay);
    // The addresses themselves stay out of the log.
    serviceLog(c.layout, QStringLiteral("relay: %1 address(es) recorded for this machine's alerts")
                             .arg(entries.size()));
    std::fputs("enrolled\n", stdout);
    return 0;
}

// relay-send EVENT TEXT: one alert (EVENT "test": a test alert), logged,
// then delivered.
int relaySend(const Context& c) {
    if (c.args.size() != 2 || !isEventWord(c.args[0])) {
        throw usage(QStringLiteral("relay-send EVENT TEXT"));
    }
    log(c);
    deliverAsked(c.layout);
    return 0;
}

// relay-enroll LABEL ADDRESS[:member]: the addresses kept here (prints
// "enrolled"), then told to the server now or with a later delivery.
int relayEnroll(const Context& c) {
    if (c.args.size() != 2) {
        throw usage(QStringLiteral("relay-enroll LABEL ADDRESS[:member]"));
    }
    enroll(c);
    std::fflush(stdout);
    writeAtomic(c.layout.file(statefile::kRelayEnrollDue), QByteArray(), 0600);
    deliverAsked(c.layout);
    return 0;
}

// The machine's DNS settings as they were before protection, kept for the
// removal to put back.
constexpr std::array<std::string_view, 3> kKeptDnsSettings{
    statefile::kResolvOriginal, statefile::kResolvLink, statefile::kResolvAbsent};

// Takes protection off the machine. Returns what could not be put back.
QStringList uninstall(const Layout& layout) {
    QStringList failed = removeFromSystem(layout);
    using namespace statefile;
    QStringList paths;
    for (const std::string_view name :
         {kContentList,    kAdList,           kExceptionList, kSafeSearchMap, kYouTubeMap,
          kAdBlockSwitch,  kSafeSearchSwitch, kYouTubeSwitch, kEngineMode,    kFilterState,
          kPausedUntil,    kHeartbeat,        kEngineVersion, kCategories,    kPartnerHash,
          kPartnerPending, kUserAdditions,    kMergeStamp,    kHostsLifted,   kOldCaKey,
          kCaCertificate,  kSystemRecord,     kGuardOpen,     kAppsResolved,  kOriginalDns}) {
        paths.append(layout.file(name));
    }
    for (const std::string_view name : kKeptDnsSettings) {
        paths.append(layout.file(name));
    }
    for (const QString& unit : {kDnsUnitName, kWatchdogUnitName, kNetworkUnitName}) {
        paths.append(layout.keptUnit(unit));
    }
    for (const QString& path : paths) {
        try {
            removeFile(path);
        } catch (const Failure&) {
            if (!failed.contains(QStringLiteral("the state folder"))) {
                failed.append(QStringLiteral("the state folder"));
            }
        }
    }
    return failed;
}

QString sentenceList(const QStringList& items) {
    if (items.size() <= 1) {
        return items.join(QString());
    }
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

RemovalRequest openRequest(const Layout& layout) {
    const auto request = readRemoval(layout);
    if (!request || !request->isOpen()) {
        throw Failure(QStringLiteral("There is no open request to decide."));
    }
    return *request;
}

// approve [HOURS]: the steward says yes to the open request: a pause of
// HOURS (1 unless given) starting now, or the removal of protection.
int approve(const Context& c) {
    qint64 hours = 1;
    if (c.args.size() > 1) {
        throw usage(QStringLiteral("approve [HOURS]"));
    }
    if (c.args.size() == 1) {
        bool ok = false;
        hours = c.args[0].toLongLong(&ok);
        if (!ok || hours < 1 || hours > kMaxPauseHours) {
            throw Failure(QStringLiteral("A pause lasts from 1 to %1 hours.").arg(kMaxPauseHours));
        }
    }
    StateLock lock(c.layout.stateDir);
    RemovalRequest request = openRequest(c.layout);
    request.outcome = QStringLiteral("approved");
    request.decidedAt = isoTime(now());
    request.deviceResult = QStringLiteral("applied");
    if (request.kind == RemovalRequest::Kind::disable) {
        const qint64 start = now().toSecsSinceEpoch();
        request.disableHours = hours;
        request.deviceDetail = hours == 1 ? QStringLiteral("Paused for 1 hour.")
                                          : QStringLiteral("Paused for %1 hours.").arg(hours);
        writePause(c.layout, start, start + hours * 3600);
        followPause(c.layout);
        writeRemoval(c.layout, request);
        appendMessage(c.layout, QStringLiteral("protection-paused"), request.deviceDetail.value());
    } else {
        const QStringList failed = uninstall(c.layout);
        request.deviceDetail =
            failed.isEmpty()
                ? QStringLiteral("Protection was removed.")
                : QStringLiteral("Protection was removed, but %1 couldn't be put back as they "
                                 "were.")
                      .arg(sentenceList(failed));
        writeRemoval(c.layout, request);
        appendMessage(c.layout, QStringLiteral("uninstall-authorized"),
                      failed.isEmpty() ? QString() : request.deviceDetail.value());
        if (!failed.isEmpty()) {
            std::fprintf(stderr, "%s\n", request.deviceDetail->toUtf8().constData());
        }
    }
    return 0;
}

int reject(const Context& c) {
    if (!c.args.isEmpty()) {
        throw usage(QStringLiteral("reject"));
    }
    StateLock lock(c.layout.stateDir);
    RemovalRequest request = openRequest(c.layout);
    request.outcome = QStringLiteral("rejected");
    request.decidedAt = isoTime(now());
    request.deviceResult = QStringLiteral("rejected");
    request.deviceDetail = QStringLiteral("The steward declined the request.");
    writeRemoval(c.layout, request);
    serviceLog(c.layout, QStringLiteral("the steward declined the open request"));
    return 0;
}

QStringList nameservers(const QByteArray& text) {
    QStringList servers;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "nameserver") {
            servers.append(QString::fromLatin1(words[1]));
        }
    }
    return servers;
}

// dns-original RESOLV_CONF: the servers each network service used before
// protection, one "service<TAB>servers" line each, for the DNS daemon.
int dnsOriginal(const Context& c) {
    if (c.args.size() != 1) {
        throw usage(QStringLiteral("dns-original RESOLV_CONF"));
    }
    QStringList servers = nameservers(readOwn(c.args[0]).value_or(""));
    if (servers == QStringList{QStringLiteral("127.0.0.53")}) {
        servers =
            nameservers(readOwn(QStringLiteral("/run/systemd/resolve/resolv.conf")).value_or(""));
    }
    std::vector<std::string> interfaces = dns::OriginalDNS::ipv4DefaultRoutes(
        readOwn(QStringLiteral("/proc/net/route")).value_or("").toStdString());
    for (const std::string& name : dns::OriginalDNS::ipv6DefaultRoutes(
             readOwn(QStringLiteral("/proc/net/ipv6_route")).value_or("").toStdString())) {
        interfaces.push_back(name);
    }
    std::vector<std::string> kept;
    for (const QString& server : servers) {
        kept.push_back(server.toStdString());
    }
    writeAtomic(c.layout.file(statefile::kOriginalDns),
                QByteArray::fromStdString(dns::OriginalDNS::text(interfaces, kept)));
    return 0;
}

// system-setup: the machine-wide part of an installation (the trust store,
// the DNS filter started, DNS routed through it).
int systemSetup(const Context& c) {
    if (!c.args.isEmpty()) {
        throw usage(QStringLiteral("system-setup"));
    }
    StateLock lock(c.layout.stateDir);
    SystemRecord record = SystemRecord::read(c.layout).value_or(SystemRecord{});
    record.write(c.layout);
    trustCertificate(c.layout, record);
    writeBrowserPolicies(c.layout);
    setUpFiltering(c.layout, record);
    setUpNetworkRules(c.layout, record);
    startBlockPageOrSay(c.layout, record, false);
    return 0;
}

// blockpage-authority: the block page's certificate authority, made once.
int blockPageAuthority(const Context& c) {
    if (!c.args.isEmpty()) {
        throw usage(QStringLiteral("blockpage-authority"));
    }
    StateLock lock(c.layout.stateDir);
    makeBlockPageAuthority(c.layout);
    return 0;
}

// system-start: the watchdog started, once the machine counts as installed.
int systemStart(const Context& c) {
    if (!c.args.isEmpty()) {
        throw usage(QStringLiteral("system-start"));
    }
    StateLock lock(c.layout.stateDir);
    SystemRecord record = SystemRecord::read(c.layout).value_or(SystemRecord{});
    startWatchdog(c.layout, record);
    return 0;
}

// system-restart: after an update, the filter and the watchdog run the new
// programs.
int systemRestart(const Context& c) {
    if (!c.args.isEmpty()) {
        throw usage(QStringLiteral("system-restart"));
    }
    StateLock lock(c.layout.stateDir);
    if (auto record = SystemRecord::read(c.layout)) {
        // An authority made anew by this update is trusted again, and the
        // browsers' policies carry it.
        trustCertificate(c.layout, *record);
        writeBrowserPolicies(c.layout);
        setUpNetworkRules(c.layout, *record);
        restartServices(c.layout, *record);
    }
    return 0;
}

// purge: once protection is removed, the state folder keeps only the
// record of the removal and the message log.
int purge(const Context& c) {
    if (!c.args.isEmpty()) {
        throw usage(QStringLiteral("purge"));
    }
    StateLock lock(c.layout.stateDir);
    if (isInstalled(c.layout)) {
        throw Failure(QStringLiteral("Protection is still installed."));
    }
    const QDir state(c.layout.stateDir);
    for (const QFileInfo& entry : state.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (name == stateName(statefile::kRemoval) || name == stateName(statefile::kMessages) ||
            name == stateName(statefile::kStateLock)) {
            continue;
        }
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            removeFile(entry.filePath());
        }
    }
    return 0;
}

// system-remove: a failed installation takes back what it set up.
int systemRemove(const Context& c) {
    if (!c.args.isEmpty()) {
        throw usage(QStringLiteral("system-remove"));
    }
    StateLock lock(c.layout.stateDir);
    const QStringList failed = removeFromSystem(c.layout);
    removeFile(c.layout.file(statefile::kSystemRecord));
    if (failed.isEmpty()) {
        // The DNS settings are back as they were: the next installation
        // keeps them anew, as it records their servers anew.
        for (const std::string_view name : kKeptDnsSettings) {
            removeFile(c.layout.file(name));
        }
    }
    if (!failed.isEmpty()) {
        throw Failure(
            QStringLiteral("%1 couldn't be put back as they were.").arg(sentenceList(failed)));
    }
    return 0;
}

} // namespace

namespace {
int runVerb(const QString& root, const QStringList& verb) {
    return runTool(QStringList{QStringLiteral("--root"), root} + verb);
}

std::function<int(const Context&)> overVerbs(int (*command)(const QString&, const QStringList&,
                                                            const ToolVerb&)) {
    return [command](const Context& c) { return command(c.layout.root, c.args, runVerb); };
}

std::function<int(const Context&)> setUp(bool upgrade) {
    return [upgrade](const Context& c) {
        return installService(c.layout.root, c.args, upgrade, runVerb);
    };
}

// approve, as the steward's side runs it: after a removal on the real
// system the circle hears of it once more, then the state folder is emptied
// but for the removal's record.
int approveAsSteward(const Context& c) {
    const int status = approve(c);
    if (status != 0 || !c.layout.root.isEmpty() || isInstalled(c.layout)) {
        return status;
    }
    try {
        withStreamsSilenced({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                            [&] { return relayFlush(c.layout, {}); });
    } catch (const std::exception&) {
        // What wasn't delivered stays unsaid: the folder goes anyway.
    }
    return purge({c.layout, {}});
}

std::function<int(const Context&)> relay(int (*command)(const Layout&, const QStringList&)) {
    return [command](const Context& c) { return command(c.layout, c.args); };
}
} // namespace

int runTool(const QStringList& arguments) {
    static const std::map<QString, std::function<int(const Context&)>> commands{
        {QStringLiteral("set-password"), setPassword},
        {QStringLiteral("passwd"), changePassword},
        {QStringLiteral("unlock"), unlock},
        {QStringLiteral("switch"), setSwitch},
        {QStringLiteral("merge"), merge},
        {QStringLiteral("owner-record"), relay(ownerRecord)},
        {QStringLiteral("tick"), tick},
        {QStringLiteral("watch"), relay(watch)},
        {QStringLiteral("lists-refresh"), relay(listsRefresh)},
        {QStringLiteral("network-refresh"), relay(networkRefresh)},
        {QStringLiteral("lists-fetch"), relay(listsFetch)},
        {QStringLiteral("rewrite-maps-refresh"), relay(rewriteMapsRefresh)},
        {QStringLiteral("log"), log},
        {QStringLiteral("enroll"), enroll},
        {QStringLiteral("relay-setup"), relay(relaySetup)},
        {QStringLiteral("relay-curl-config"), relay(relayCurlConfig)},
        {QStringLiteral("relay-body"), relay(relayBody)},
        {QStringLiteral("relay-answer"), relay(relayAnswer)},
        {QStringLiteral("relay-pending"), relay(relayPending)},
        {QStringLiteral("relay-mark"), relay(relayMark)},
        {QStringLiteral("relay-enroll"), relayEnroll},
        {QStringLiteral("relay-send"), relaySend},
        {QStringLiteral("relay-claim"), relay(relayClaim)},
        {QStringLiteral("relay-flush"), relay(relayFlush)},
        {QStringLiteral("relay-hand-over"), relay(relayHandOver)},
        {QStringLiteral("relay-post"), relay(relayPost)},
        {QStringLiteral("network"), relay(networkUnit)},
        {QStringLiteral("approve"), approveAsSteward},
        {QStringLiteral("reject"), reject},
        {QStringLiteral("dns-original"), dnsOriginal},
        {QStringLiteral("system-setup"), systemSetup},
        {QStringLiteral("blockpage-authority"), blockPageAuthority},
        {QStringLiteral("system-start"), systemStart},
        {QStringLiteral("system-restart"), systemRestart},
        {QStringLiteral("system-remove"), systemRemove},
        {QStringLiteral("purge"), purge},
        {QStringLiteral("install"), setUp(false)},
        {QStringLiteral("upgrade"), setUp(true)},
        {QStringLiteral("adblock"), overVerbs(adBlockVerb)},
        {QStringLiteral("safesearch"), overVerbs(safeSearchVerb)},
        {QStringLiteral("state-paths"), relay(statePathsCommand)},
        {QStringLiteral("state-folder"), relay(stateFolderCommand)},
    };
    try {
        if (arguments.size() < 3 || arguments[0] != QLatin1String("--root") ||
            !commands.count(arguments[2])) {
            QStringList names;
            for (const auto& [name, f] : commands) {
                names.append(name);
            }
            throw usage(QStringLiteral("steward-engine-tool --root ROOT ") +
                        names.join(QLatin1Char('|')) + QStringLiteral(" ..."));
        }
        const Context context{Layout::forRoot(arguments[1]), arguments.mid(3)};
        return commands.at(arguments[2])(context);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n",
                     printable(QString::fromStdString(failure.what()), 400).toUtf8().constData());
        return failure.status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n",
                     printable(QString::fromUtf8(error.what()), 400).toUtf8().constData());
        return 1;
    }
}

} // namespace steward::engine
