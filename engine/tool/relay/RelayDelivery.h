#pragma once

#include "state/State.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace steward::engine {

// How the relay's calls reach the backend, and the delivery the person or
// the watchdog asks for on this machine.
//
// Every call is one curl run: the request settings (address and headers)
// come from a configuration file in a private folder, the body goes on
// curl's standard input and the answer to that folder, so no token or
// device secret is ever on a command line or in a log. The folder is
// removed on every way out; TERM and INT kill a curl still running first.

// The server's answer to one call: status 0 when none came.
struct RelayAnswer {
    int status = 0;
    QByteArray body;
};

// A private folder (0700) made inside `parent` for a run's calls. One at a
// time in a process.
class RelayCallFolder {
public:
    // Throws Failure when the folder can't be made.
    explicit RelayCallFolder(const QString& parent);
    ~RelayCallFolder();
    RelayCallFolder(const RelayCallFolder&) = delete;
    RelayCallFolder& operator=(const RelayCallFolder&) = delete;

    // The request settings every later call uses (0600). Throws Failure.
    void setConfig(const QByteArray& text);
    // One call posted; its answer capped at 64 KiB (a longer one arrives
    // empty).
    RelayAnswer post(const QByteArray& body);

private:
    QString dir_;
};

// The relay's lock (".relay.lock"), which every delivery, the hand-over to
// the network unit and the scripts of earlier versions take, so no two of
// them interleave. Taken at once, or waited for up to `waitSeconds`.
class RelayLock {
public:
    RelayLock(const Layout& layout, int waitSeconds);
    ~RelayLock();
    RelayLock(const RelayLock&) = delete;
    RelayLock& operator=(const RelayLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// The times the relay keeps: after a failed delivery the next waits a
// minute (".relay-retry-at"); the server is checked in with once it has
// heard nothing from the machine for an hour (".relay-heard-at").
void relayBackOff(const Layout& layout);
// Nothing failed: the next delivery needn't wait.
void relayCaughtUp(const Layout& layout);
void relayHeard(const Layout& layout);
bool relayRetryDue(const Layout& layout);
bool relayHeartbeatDue(const Layout& layout);

// The calls handed to the network unit and not taken up yet, dropped: a
// delivery made here takes them back (the caller holds the relay's lock).
void withdrawRelayBatch(const Layout& layout);

// Whether the network unit posts the relay's calls: under systemd, on the
// real system, once its unit is installed. There the person's deliveries
// are left to the watchdog's hand-over.
bool networkUnitPosts(const Layout& layout);

// What a recorded enrolment or message needs next: delivered now, unless
// the network unit posts (then the watchdog's next round hands it over).
void deliverAsked(const Layout& layout);

// relay-claim: links this machine to the account whose access token comes
// on standard input.
int relayClaim(const Layout& layout, const QStringList& args);
// relay-flush: the watchdog's background delivery; nothing while another
// delivery runs or within a minute of a failed one.
int relayFlush(const Layout& layout, const QStringList& args);

} // namespace steward::engine
