#pragma once

#include "State.h"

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

// Takes up every request in the inbox, oldest first: each is read without
// following links, checked, applied whole or refused whole, and removed.
// Refusals go to the service log. Returns the number of files taken up.
int processInbox(const Layout& layout);

} // namespace steward::engine
