#pragma once

#include "state/State.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace steward::engine {

// The service's block in the hosts file: the sites of the user's own list,
// put in by a merge and lifted by a pause.

// The marker lines around the service's block in the hosts file.
inline const QByteArray kHostsStart = "# STEWARD START (managed by Steward, do not edit)";
inline const QByteArray kHostsEnd = "# STEWARD END";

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

// The hosts file's text: empty when there is none yet, nothing when it is
// there but can't be read (it is then left alone, never rewritten from
// scratch).
std::optional<QByteArray> readHosts(const Layout& layout);
// Writes the hosts file in place, keeping its owner and permissions (it may
// be a bind mount, which a rename could not replace).
void writeHosts(const Layout& layout, const QByteArray& text);

} // namespace steward::engine
