#pragma once

#include "StewardKit/Models.h"
#include "lists/HostsBlock.h"
#include "state/State.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace steward::engine {

// Domains of a list in the daemon's grammar (plain lines or hosts-file
// lines, "#" comments), in the form the daemon compares: lower case, no
// trailing dot, no leading "www.".
QStringList listDomains(const QByteArray& text);
// Domains of the user's own block list: each line through the domain rule
// the app uses, so the service blocks exactly what the app shows. Lines left
// out (addresses, names the rule refuses) go to `dropped` when given.
QStringList additionDomains(const QByteArray& text, QStringList* dropped = nullptr);

// The content list: the union, sorted, one domain per line.
QByteArray contentList(const QStringList& domains);

// Rebuilds "master-blocklist.txt" from the chosen categories' lists and the
// user's own additions, and the hosts block from the additions; with `force`
// false only when the additions file, the categories or the lists changed.
// Returns whether anything was rebuilt.
bool mergeLists(const Layout& layout, bool force);
// merge [--force]: the same as a command.
int mergeCommand(const Layout& layout, const QStringList& args);

} // namespace steward::engine
