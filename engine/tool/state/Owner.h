#pragma once

#include "StewardTrust/UserFiles.h"
#include "state/State.h"

#include <QStringList>

#include <optional>

namespace steward::engine {

// owner-record [--check] UID FOLDER [ADDITIONS]: the person who installs
// protection and their Steward folder, kept in "owner.conf" (0644: the app
// and the other parts of the service read it) with the additions file's
// path in "additions.path". The folder must be a clean absolute path and,
// once it exists, that person's own, reached without a link; the additions
// file must lie inside it. With --check nothing is written.
int ownerRecord(const Layout& layout, const QStringList& args);

// The installing person's record; nothing (and the reason) without one.
std::optional<OwnerInfo> installingOwner(const Layout& layout, QString* why);

} // namespace steward::engine
