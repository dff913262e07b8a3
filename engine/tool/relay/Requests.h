#pragma once

#include "state/State.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <variant>

namespace steward::engine {

// One request from the inbox, checked: a known action with exactly the
// fields that action takes.
struct Request {
    QString action;
    QList<QPair<QString, QString>> fields; // in file order, each key once
    std::optional<QString> reason;

    QString field(const QString& key) const;
};

// Why a request file was refused.
struct Refusal {
    QString why;
};

// The largest request file the inbox accepts.
constexpr qint64 kRequestCap = 64 * 1024;

// Reads a request file's bytes. The file is untrusted: it must be UTF-8 text
// without NUL or carriage-return characters, end with a line feed, start
// with "action=" and a known action, and hold only the keys of that action,
// each once ("key=value", split at the first "="). Anything else refuses the
// whole file.
std::variant<Request, Refusal> parseRequest(const QByteArray& bytes);

// The name the app gives a request: an upper-case UUID.
bool isRequestName(const QByteArray& name);

// Carries out one checked request on the state folder.
void applyRequest(const Layout& layout, const Request& request);

// How much of the inbox one round takes up, so a round stays short however
// full the inbox is; the rest waits for the next round.
constexpr int kRequestsPerTick = 200;
// Entries that are no request (other names, folders, temporary files left
// behind) removed or set aside in one round.
constexpr int kJunkPerTick = 200;
// A folder the inbox can't remove because it holds something is renamed to
// a name starting with this, once, and left alone from then on: its
// contents are the user's, and the round never recurses into a folder the
// user controls.
inline const QByteArray kSetAsidePrefix(statefile::kSetAsidePrefix.data(),
                                        qsizetype(statefile::kSetAsidePrefix.size()));

// What one round of the inbox did.
struct InboxRound {
    int taken = 0;    // request files taken up (applied or refused) and removed
    int removed = 0;  // other entries removed
    int setAside = 0; // folders set aside
    int waiting = 0;  // request files left for a later round
};

// Takes up the oldest kRequestsPerTick requests in the inbox: each is read
// without following links, checked, applied whole or refused whole, and
// removed. While a relay is set up and kUndeliveredInboxLimit messages wait
// for it, no request is taken (each may add one), so an inbox flood can't
// grow the message log without bound; the requests wait in the inbox, and
// the service log says so once. Up to kJunkPerTick other entries go too.
// Refusals go to the service log, one line per request and one line per
// round for the rest.
InboxRound processInbox(const Layout& layout);

} // namespace steward::engine
