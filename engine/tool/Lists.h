#pragma once

#include "State.h"
#include "StewardKit/Models.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace steward::engine {

// The marker lines around the service's block in the hosts file.
inline const QByteArray kHostsStart = "# STEWARD START (managed by Steward, do not edit)";
inline const QByteArray kHostsEnd = "# STEWARD END";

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

// The hosts text with the service's block (an address line for each domain
// and its "www." name) in place of any earlier block; with no domains the
// block holds only its markers. Other lines stay as they were.
QByteArray hostsWithBlock(const QByteArray& hosts, const QStringList& domains);
// The text without the service's block, every other byte as it was.
QByteArray hostsWithoutBlock(const QByteArray& hosts);
// The service's block alone (its marker lines included); empty when there is
// none.
QByteArray hostsBlock(const QByteArray& hosts);

// The sites of the hosts block as the last merge kept them: the user's
// additions, less any that would block the service's own hosts.
QStringList hostsBlockSites(const Layout& layout);

// Rebuilds "master-blocklist.txt" from the chosen categories' lists and the
// user's own additions, and the hosts block from the additions; with `force`
// false only when the additions file, the categories or the lists changed.
// Returns whether anything was rebuilt.
bool mergeLists(const Layout& layout, bool force);

// The hosts file's text: empty when there is none yet, nothing when it is
// there but can't be read (it is then left alone, never rewritten from
// scratch).
std::optional<QByteArray> readHosts(const Layout& layout);
// Writes the hosts file in place, keeping its owner and permissions (it may
// be a bind mount, which a rename could not replace).
void writeHosts(const Layout& layout, const QByteArray& text);

} // namespace steward::engine
