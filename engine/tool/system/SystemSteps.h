#pragma once

#include "state/State.h"

#include <QString>
#include <QStringList>

#include <array>
#include <string_view>

namespace steward::engine {

// The installer's steps on the machine, each a command given the arguments
// after its name, and what the removal of protection shares with them.

// The machine's DNS settings as they were before protection, kept for the
// removal to put back.
inline constexpr std::array<std::string_view, 3> kKeptDnsSettings{
    statefile::kResolvOriginal, statefile::kResolvLink, statefile::kResolvAbsent};

// "a, b and c", for a sentence.
QString sentenceList(const QStringList& items);

// system-setup: the machine-wide part of an installation.
int systemSetupCommand(const Layout& layout, const QStringList& args);
// blockpage-authority: the block page's certificate authority, made once.
int blockPageAuthorityCommand(const Layout& layout, const QStringList& args);
// system-start: the watchdog started.
int systemStartCommand(const Layout& layout, const QStringList& args);
// system-restart: after an update, the services run the new programs.
int systemRestartCommand(const Layout& layout, const QStringList& args);
// system-remove: a failed installation takes back what it set up.
int systemRemoveCommand(const Layout& layout, const QStringList& args);

} // namespace steward::engine
