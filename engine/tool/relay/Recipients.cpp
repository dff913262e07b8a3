#include "relay/Recipients.h"

#include "StewardKit/ModelsJson.h"
#include "relay/RelayDelivery.h"
#include "state/Files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace steward::engine {
namespace {

// "relay.state": who receives this machine's alerts.
using statefile::kRelayState;

RelayState readRelay(const Layout& layout) {
    return fromJsonText<RelayState>(readOwn(layout.file(kRelayState)).value_or(""))
        .value_or(RelayState{false, {}, {}, {}});
}

void writeRelay(const Layout& layout, const RelayState& relay) {
    writeAtomic(layout.file(kRelayState), toJsonText(toJson(relay)) + '\n');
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

} // namespace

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

// enroll LABEL ADDRESSES: the steward's (or, with ":member", a circle
// member's) e-mail address for this machine's alerts.
int enrollCommand(const Layout& layout, const QStringList& args) {
    if (args.size() != 2) {
        throw usage(QStringLiteral("enroll LABEL ADDRESS[:member]"));
    }
    const QString label = args[0];
    struct Entry {
        QString address;
        bool member;
    };
    QList<Entry> entries;
    for (QString item :
         args[1].split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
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

    StateLock lock(layout.stateDir);
    RelayState relay = readRelay(layout);
    for (const Entry& e : entries) {
        removeFrom(e.member ? relay.partners : relay.members, e.address);
        addOnce(e.member ? relay.members : relay.partners, e.address);
        addOnce(relay.verificationSentTo, e.address);
    }
    relay.enrolled = true;
    // The backend's settings in the same file stay as they are.
    QJsonObject conf =
        QJsonDocument::fromJson(readOwn(layout.file(statefile::kRelayConf)).value_or("")).object();
    conf.insert(QStringLiteral("label"), printable(label, 200));
    conf.insert(QStringLiteral("enrolled_at"), isoTime(now()));
    writeAtomic(layout.file(statefile::kRelayConf), toJsonText(conf) + '\n');
    writeRelay(layout, relay);
    // The addresses themselves stay out of the log.
    serviceLog(layout, QStringLiteral("relay: %1 address(es) recorded for this machine's alerts")
                           .arg(entries.size()));
    std::fputs("enrolled\n", stdout);
    return 0;
}

// relay-send EVENT TEXT: one alert (EVENT "test": a test alert), logged,
// then delivered.
int relaySendCommand(const Layout& layout, const QStringList& args) {
    if (args.size() != 2 || !isEventWord(args[0])) {
        throw usage(QStringLiteral("relay-send EVENT TEXT"));
    }
    logCommand(layout, args);
    deliverAsked(layout);
    return 0;
}

// relay-enroll LABEL ADDRESS[:member]: the addresses kept here (prints
// "enrolled"), then told to the server now or with a later delivery.
int relayEnrollCommand(const Layout& layout, const QStringList& args) {
    if (args.size() != 2) {
        throw usage(QStringLiteral("relay-enroll LABEL ADDRESS[:member]"));
    }
    enrollCommand(layout, args);
    std::fflush(stdout);
    writeAtomic(layout.file(statefile::kRelayEnrollDue), QByteArray(), 0600);
    deliverAsked(layout);
    return 0;
}

} // namespace steward::engine
