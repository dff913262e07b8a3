/*
 * Carries out what the steward decides: setting or changing the password, unlocking, and answering
 * an open request. A command checks its arguments and reads any password file first, then takes
 * the StateLock and, under it, checks the stored password or the open request before it writes.
 * Refusals are thrown as Failure, so a command that returns has done its work. approveCommand goes
 * further than the others: once approveRequest has returned and its lock is gone, it may send the
 * last messages and purge the state folder, in that order.
 */
#include "decisions/Decisions.h"

#include "StewardKit/PartnerSecret.h"
#include "lists/Pause.h"
#include "machine/SystemRecord.h"
#include "relay/Recipients.h"
#include "relay/RelayDelivery.h"
#include "state/Files.h"
#include "state/State.h"
#include "system/System.h"
#include "system/SystemSteps.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace steward::engine {
namespace {

constexpr qint64 kPasswordCap = 4096;
constexpr qint64 kUnlockPauseSeconds = 3600;
// 720 hours. It limits both the HOURS given to approve and the waiting period that unlock reads
// from the state folder.
constexpr qint64 kMaxPauseHours = 24 * 30;

using statefile::kPartnerHash;
using statefile::kPartnerPending;

// The decoder does its work when its result is turned into a QString, so hasError is asked only
// after `text` exists. Stateless makes a character cut off at the end of the bytes count as an
// error instead of being held back for more input.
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
    // `why` carries the reason into the message when no bytes come back. An empty password isn't
    // refused here; writeSecret does that for a new one.
    const auto bytes = readUntrusted(path, kPasswordCap, &why);
    if (!bytes) {
        throw Failure(QStringLiteral("Couldn't read the password file: %1.").arg(why));
    }
    return utf8OrFail(*bytes, QStringLiteral("The password"));
}

// Gives nothing when there is no password file to read, which the callers take as "no password
// set".
std::optional<PartnerSecret> storedSecret(const Layout& layout) {
    const auto bytes = readOwn(layout.file(kPartnerHash));
    if (!bytes) {
        return std::nullopt;
    }
    return PartnerSecret::fromFileContents(QString::fromUtf8(*bytes));
}

// Used by both password commands, which hold the StateLock around it. A new salt is made for each
// write, also when the password is the same as before.
void writeSecret(const Layout& layout, const QString& password) {
    if (password.isEmpty()) {
        throw Failure(QStringLiteral("The new password can't be empty."));
    }
    const PartnerSecret secret = PartnerSecret::make(password, PartnerSecret::randomSalt());
    // The hash goes in before the waiting mark comes off. If the write throws, the mark is still
    // there and set-password --if-pending can be run again.
    writeAtomic(layout.file(kPartnerHash), secret.fileContents().toUtf8(), 0600);
    removeFile(layout.file(kPartnerPending));
}

// For the commands that compare a typed password: they can call verify on the result directly,
// because a missing password ends in a Failure here.
const PartnerSecret requireSecret(const Layout& layout) {
    const auto secret = storedSecret(layout);
    if (!secret) {
        throw Failure(QStringLiteral("No steward password is set yet."));
    }
    return *secret;
}

// Takes protection off the machine. Returns what could not be put back.
QStringList uninstall(const Layout& layout) {
    // The system is put back first, while the state files named below are still in place.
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
    // Each file is tried by itself, so one that can't be removed doesn't keep the others. However
    // many fail, the result gains a single entry, since it ends up in a sentence for the steward:
    // three stuck files still read as "the state folder".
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

// No request and a request that is no longer open fail alike, so a decision can't be given twice.
// Callers hold the StateLock from here until they write the changed copy back.
RemovalRequest openRequest(const Layout& layout) {
    const auto request = readRemoval(layout);
    if (!request || !request->isOpen()) {
        throw Failure(QStringLiteral("There is no open request to decide."));
    }
    return *request;
}

} // namespace

// set-password FILE [--if-pending]: the steward's password of a new
// installation, or of a machine waiting for its steward.
int setPasswordCommand(const Layout& layout, const QStringList& args) {
    // The second argument can only be the flag, so further down a size of 2 means that
    // --if-pending was given.
    if (args.isEmpty() || args.size() > 2 ||
        (args.size() == 2 && args[1] != QLatin1String("--if-pending"))) {
        throw usage(QStringLiteral("set-password FILE [--if-pending]"));
    }
    // Read before the lock is taken, so a bad file fails without holding up other work on the
    // state.
    const QString password = readPassword(args[0]);
    StateLock lock(layout.stateDir);
    // Both conditions are looked at under the same lock as the write, so two answers to one
    // invitation can't both pass.
    if (args.size() == 2) {
        if (storedSecret(layout)) {
            throw Failure(QStringLiteral("The steward's password is already set."));
        }
        if (!QFile::exists(layout.file(kPartnerPending))) {
            throw Failure(QStringLiteral("This machine isn't waiting for its steward."));
        }
    }
    writeSecret(layout, password);
    if (args.size() == 2) {
        // Setting the password answered the invitation: the steward is
        // confirmed, and the machine is protected under their password.
        confirmStewards(layout);
        appendMessage(layout, QStringLiteral("steward-armed"),
                      QStringLiteral("The steward set the protection password."));
    }
    return 0;
}

// passwd CURRENT_FILE NEW_FILE
int passwdCommand(const Layout& layout, const QStringList& args) {
    if (args.size() != 2) {
        throw usage(QStringLiteral("passwd CURRENT_FILE NEW_FILE"));
    }
    const QString current = readPassword(args[0]);
    const QString replacement = readPassword(args[1]);
    StateLock lock(layout.stateDir);
    // A wrong current password stops here with nothing written. An empty replacement is found
    // later, in writeSecret, so the current password is judged first.
    if (!requireSecret(layout).verify(current)) {
        throw Failure(QStringLiteral("The current password is not correct."));
    }
    writeSecret(layout, replacement);
    appendMessage(layout, QStringLiteral("steward-armed"),
                  QStringLiteral("The steward's password was changed."));
    return 0;
}

// unlock FILE: the steward's password typed on this machine. Protection
// pauses for an hour once the waiting period chosen at setup is over.
int unlockCommand(const Layout& layout, const QStringList& args) {
    if (args.size() != 1) {
        throw usage(QStringLiteral("unlock FILE"));
    }
    const QString password = readPassword(args[0]);
    StateLock lock(layout.stateDir);
    if (!requireSecret(layout).verify(password)) {
        throw Failure(QStringLiteral("The steward's password is not correct."));
    }
    // A missing file counts as no waiting period, and the bounds keep the number between 0 and
    // 720: "-5" becomes 0 and "1000" becomes 720. With 24, the pause starts 86400 seconds from now
    // and ends 3600 seconds after that.
    const qint64 delayHours = qBound<qint64>(
        0, readOwn(layout.file(statefile::kDelayHours)).value_or("0").trimmed().toLongLong(),
        kMaxPauseHours);
    const qint64 start = now().toSecsSinceEpoch() + delayHours * 3600;
    // followPause is given only the layout, not the times, so the pause has to be written before
    // it is called.
    writePause(layout, start, start + kUnlockPauseSeconds);
    followPause(layout);
    appendMessage(
        layout, kRemovalRequested,
        delayHours == 0
            ? QStringLiteral("Protection pauses for an hour now.")
            : QStringLiteral("Protection pauses for an hour after the %1-hour waiting period.")
                  .arg(delayHours));
    return 0;
}

namespace {

// The steward's yes to the open request: a pause of HOURS (1 unless given)
// starting now, or the removal of protection.
int approveRequest(const Layout& layout, const QStringList& args) {
    qint64 hours = 1;
    if (args.size() > 1) {
        throw usage(QStringLiteral("approve [HOURS]"));
    }
    if (args.size() == 1) {
        bool ok = false;
        // The whole argument must be a number, so "2h" is refused, as are 0 and 721. This is
        // checked even when the open request turns out to be a removal, which makes no use of the
        // hours.
        hours = args[0].toLongLong(&ok);
        if (!ok || hours < 1 || hours > kMaxPauseHours) {
            throw Failure(QStringLiteral("A pause lasts from 1 to %1 hours.").arg(kMaxPauseHours));
        }
    }
    StateLock lock(layout.stateDir);
    RemovalRequest request = openRequest(layout);
    // These fields change only the copy in memory. Both branches call writeRemoval after the work
    // is done, so if that work throws, the stored request stays as it was, although "applied" is
    // already set here.
    request.outcome = QStringLiteral("approved");
    request.decidedAt = isoTime(now());
    request.deviceResult = QStringLiteral("applied");
    if (request.kind == RemovalRequest::Kind::disable) {
        // An approved pause starts at once, without the waiting period that unlock adds. For 3
        // hours it ends at start + 10800.
        const qint64 start = now().toSecsSinceEpoch();
        request.disableHours = hours;
        request.deviceDetail = hours == 1 ? QStringLiteral("Paused for 1 hour.")
                                          : QStringLiteral("Paused for %1 hours.").arg(hours);
        writePause(layout, start, start + hours * 3600);
        followPause(layout);
        writeRemoval(layout, request);
        appendMessage(layout, QStringLiteral("protection-paused"), request.deviceDetail.value());
    } else {
        // The removal comes before writeRemoval: the record needs the list of what failed, and it
        // is written after the state files have been deleted.
        const QStringList failed = uninstall(layout);
        request.deviceDetail =
            failed.isEmpty()
                ? QStringLiteral("Protection was removed.")
                : QStringLiteral("Protection was removed, but %1 couldn't be put back as they "
                                 "were.")
                      .arg(sentenceList(failed));
        writeRemoval(layout, request);
        appendMessage(layout, QStringLiteral("uninstall-authorized"),
                      failed.isEmpty() ? QString() : request.deviceDetail.value());
        // What couldn't be put back is told on stderr as well, but the command still counts as
        // done and returns 0, so approveCommand goes on.
        if (!failed.isEmpty()) {
            std::fprintf(stderr, "%s\n", request.deviceDetail->toUtf8().constData());
        }
    }
    return 0;
}

} // namespace

// approve [HOURS]: the open request approved. After a removal on the real
// system the circle hears of it once more, then the state folder is emptied
// but for the removal's record.
int approveCommand(const Layout& layout, const QStringList& args) {
    const int status = approveRequest(layout, args);
    // An approved pause leaves the service installed and ends here, as does work under another
    // root. The steps below run without the StateLock, which approveRequest held only for its own
    // duration.
    if (status != 0 || !layout.root.isEmpty() || isInstalled(layout)) {
        return status;
    }
    try {
        withStreamsSilenced({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                            [&] { return relayFlush(layout, {}); });
    } catch (const std::exception&) {
        // What wasn't delivered stays unsaid: the folder goes anyway.
    }
    return purgeCommand(layout, {});
}

int rejectCommand(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("reject"));
    }
    StateLock lock(layout.stateDir);
    RemovalRequest request = openRequest(layout);
    request.outcome = QStringLiteral("rejected");
    request.decidedAt = isoTime(now());
    request.deviceResult = QStringLiteral("rejected");
    request.deviceDetail = QStringLiteral("The steward declined the request.");
    // A refusal changes nothing on the machine: the record is closed and a line goes to the
    // service log, with no message appended.
    writeRemoval(layout, request);
    serviceLog(layout, QStringLiteral("the steward declined the open request"));
    return 0;
}

} // namespace steward::engine
