#pragma once

#include "ChildProcess.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace steward::test {

// The DNS daemon reading a state folder, on a free loopback port, asked with
// dig. Its upstream is an address nothing answers, so only the names the
// lists hold get an answer. Stopped when it goes.
class DnsDaemon {
public:
    DnsDaemon() = default;
    ~DnsDaemon();
    DnsDaemon(const DnsDaemon&) = delete;
    DnsDaemon& operator=(const DnsDaemon&) = delete;

    // True when dig is there to ask with.
    static bool canAsk();

    // Starts `program` on the folder and waits until it says it listens (its
    // lists are loaded before); false when it did not come up.
    bool start(const QString& program, const QString& stateDir);
    void stop();

    // The daemon's A answer for a name as dig prints it shortly; empty when
    // there is none. Each try waits `seconds` for an answer.
    QByteArray ask(const QString& name, int seconds = 5) const;

    quint16 port() const { return port_; }
    // What the daemon wrote so far (its start-up log).
    QByteArray log() const;

private:
    std::unique_ptr<ChildProcess> process_;
    quint16 port_ = 0;
};

} // namespace steward::test
