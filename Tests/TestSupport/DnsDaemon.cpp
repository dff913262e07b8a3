#include "DnsDaemon.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

namespace steward::test {
namespace {

const QString kDig = QStringLiteral("/usr/bin/dig");

} // namespace

quint16 freeLoopbackPort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QUdpSocket udp;
        if (!udp.bind(QHostAddress::LocalHost, 0)) {
            continue;
        }
        QTcpServer tcp;
        if (tcp.listen(QHostAddress::LocalHost, udp.localPort())) {
            return udp.localPort();
        }
    }
    return 0;
}

DnsDaemon::~DnsDaemon() {
    stop();
}

bool DnsDaemon::canAsk() {
    return QFileInfo::exists(kDig);
}

bool DnsDaemon::start(const QString& program, const QString& stateDir) {
    stop();
    log_.clear();
    port_ = freeLoopbackPort();
    if (port_ == 0) {
        return false;
    }
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program,
                   {QStringLiteral("--dir"), stateDir, QStringLiteral("--listen"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port_),
                    QStringLiteral("--upstream"), QStringLiteral("127.0.0.9")});
    if (!process_.waitForStarted(10000)) {
        return false;
    }
    QDeadlineTimer deadline(30000);
    while (!log_.contains("listening on") && !deadline.hasExpired() &&
           process_.state() == QProcess::Running) {
        process_.waitForReadyRead(100);
        log_ += process_.readAll();
    }
    return log_.contains("listening on");
}

void DnsDaemon::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QByteArray DnsDaemon::ask(const QString& name, int seconds) const {
    QProcess dig;
    dig.start(kDig, {QStringLiteral("@127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                     name, QStringLiteral("A"), QStringLiteral("+short"),
                     QStringLiteral("+tries=1"), QStringLiteral("+time=%1").arg(seconds)});
    if (!dig.waitForFinished(30000)) {
        dig.kill();
        dig.waitForFinished();
        return {};
    }
    return dig.readAllStandardOutput().trimmed();
}

} // namespace steward::test
