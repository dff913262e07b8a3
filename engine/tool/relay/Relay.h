#pragma once

#include "state/Backend.h"
#include "state/State.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace steward::engine {

// The relay's side of the state folder: where the backend is, this
// machine's device credentials, and the bodies of the backend's device
// calls. The scripts do the HTTP; everything that reads or writes outside
// text happens here, so no such text is ever spliced into JSON or a shell.

// Its files (StewardState/Names.h): "relay.device" holds {"device_id",
// "device_secret"}, readable by its owner (root) alone; ".relay-enroll-due"
// is there while the server has still to hear of the latest enrolment;
// "relay-outbox/batch.json" holds the calls handed to the network unit and
// ".relay-batch" root's own record of them.

// The severity the circle sees for a log event.
QString severityOf(const QString& event);

// The sub-commands; each takes the arguments after its name.
int relaySetup(const Layout& layout, const QStringList& args);
int relayCurlConfig(const Layout& layout, const QStringList& args);
int relayBody(const Layout& layout, const QStringList& args);
int relayAnswer(const Layout& layout, const QStringList& args);
int relayPending(const Layout& layout, const QStringList& args);
int relayMark(const Layout& layout, const QStringList& args);

// The pieces the watchdog's hand-over to the network unit shares with the
// commands above. None takes the state lock; the caller holds it.

// The request settings of a device call (address and headers) in curl's
// configuration form, and the line that pins the backend's name to the
// address the service's own DNS servers give (empty when there is none).
QByteArray curlConfig(const Backend& backend);
QByteArray curlResolveLine(const Layout& layout, const QString& url);
// The body relay-body prints; throws Failure.
QByteArray relayBodyText(const Layout& layout, const QStringList& args);
// The ids relay-pending prints, oldest first.
QStringList pendingIds(const Layout& layout);
// What relay-mark does: the message's status afterwards.
QString markDelivery(const Layout& layout, const QString& id, int status);
// The server's answer to an enrolment taken up; throws Failure when the
// machine is not registered by it.
void takeEnrollAnswer(const Layout& layout, int status, const QJsonObject& answer);
// The server's answer to a claim taken up (the link to the account
// recorded); throws Failure with what to tell the person when it refused.
void takeClaimAnswer(const Layout& layout, int status, const QJsonObject& answer);
// An answer's JSON object, or an empty one when it is not one or too large.
QJsonObject answerObject(const QByteArray& bytes);
// The relay talks to the backend again after such a status.
bool isTransientStatus(int status);

// The access token on standard input, checked for form; throws Failure.
QByteArray readAccessToken();

} // namespace steward::engine
