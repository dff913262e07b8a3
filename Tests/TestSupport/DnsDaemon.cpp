/*
 * Runs the daemon as a ChildProcess on a port from freeLoopbackPort() and questions it by running
 * dig against that port. start() ends an earlier daemon before it picks a new port. stop() kills
 * the process but keeps its object, so log() can still read what was written until the next
 * start() replaces it.
 */
#include "DnsDaemon.h"

#include "LoopbackPort.h"

#include <QFileInfo>
#include <QProcess>

namespace steward::test {
namespace {

const QString kDig = QStringLiteral("/usr/bin/dig");

} // namespace

DnsDaemon::~DnsDaemon() {
    stop();
}

bool DnsDaemon::canAsk() {
    return QFileInfo::exists(kDig);
}

bool DnsDaemon::start(const QString& program, const QString& stateDir) {
    stop();
    port_ = freeLoopbackPort();
    if (port_ == 0) {
        return false;
    }
    process_ = std::make_unique<ChildProcess>(
        program.toStdString(),
        std::vector<std::string>{"--dir", stateDir.toStdString(), "--listen", "127.0.0.1", "--port",
                                 std::to_string(port_), "--upstream", "127.0.0.9"});
    // Only standard error is searched for this text. On false the process object stays, so log()
    // can show why.
    return process_->waitForLog("listening on", std::chrono::seconds(30));
}

void DnsDaemon::stop() {
    if (process_) {
        process_->kill();
    }
}

QByteArray DnsDaemon::log() const {
    if (!process_) {
        return {};
    }
    return QByteArray::fromStdString(process_->output() + process_->log());
}

QByteArray DnsDaemon::ask(const QString& name, int seconds) const {
    QProcess dig;
    dig.start(kDig, {QStringLiteral("@127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                     name, QStringLiteral("A"), QStringLiteral("+short"),
                     QStringLiteral("+tries=1"), QStringLiteral("+time=%1").arg(seconds)});
    // An outer limit over dig's own +time: a dig still running after 30 seconds is killed and
    // counts as no answer.
    if (!dig.waitForFinished(30000)) {
        dig.kill();
        dig.waitForFinished();
        return {};
    }
    return dig.readAllStandardOutput().trimmed();
}

} // namespace steward::test
