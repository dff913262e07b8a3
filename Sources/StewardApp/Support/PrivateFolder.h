#pragma once

#include <QString>

#include <optional>

namespace steward {

// Folders only this user may enter, for what another user of the machine
// must neither read, replace nor plant: sockets, secrets, updates.

// True when `path` is a real folder (not a link) owned by this user that no
// one else may enter.
bool isPrivateFolder(const QString& path);

// `parent`/`name`, made 0700 when missing (and narrowed to 0700 when this
// user owns it with a wider mode). Nothing, with the reason in `why`, unless
// it then is a private folder inside a `parent` that only this user or root
// owns and no one else may write to, so nobody can swap it for another.
std::optional<QString> makePrivateFolder(const QString& parent, const QString& name,
                                         QString* why = nullptr);

} // namespace steward
