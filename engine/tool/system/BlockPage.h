#pragma once

#include "machine/SystemRecord.h"
#include "state/State.h"
#include "system/GuardedPart.h"

namespace steward::engine {

inline const QString kBlockPageUnitName = stateName(statefile::kBlockPageUnit);
inline const QString kSignerUnitName = stateName(statefile::kSignerUnit);
// The system user the block page runs as: the one account that can reach
// the signer.
inline const QString kBlockPageUser = QStringLiteral("steward-blockpage");
// The system user the signer runs as: the one account that can read the
// authority's key.
inline const QString kSignerUser = QStringLiteral("steward-signer");

// The block page's certificate authority: its key in a folder only the
// signer's user can open, its certificate beside the state folder's others
// for the trust stores, and the folder of the signer's socket, which only
// the block page's user (and the signer's) may enter. An authority already
// there is kept; a key of an older installation (readable by root, or by the
// block page itself) is replaced.
void makeBlockPageAuthority(const Layout& layout);

// Starts the signer and the block page (through systemd, or directly: the
// signer as its user with no right and no network, the page as its user
// with only the right to bind ports below 1024) and waits until both
// answer. Nothing runs in a sandbox root or where no unit was installed.
// Throws Failure.
void startBlockPage(const Layout& layout, const SystemRecord& record);
void restartBlockPage(const Layout& layout, const SystemRecord& record);
// The same while installing or updating: a block page that can't start (its
// port taken by another server, say) is said on standard output and left
// to the watchdog, which reports it; the rest of protection goes on.
void startBlockPageOrSay(const Layout& layout, const SystemRecord& record, bool restart);

// Whether the block page on 127.0.0.1:80 answers with its page.
bool blockPageAnswers(int timeoutMs);
// Whether the signer takes a connection on its socket.
bool signerAnswers(const Layout& layout);

bool blockPageUnitEnabled(const Layout& layout);
void enableBlockPageUnit(const Layout& layout);

// The watchdog's check: the page answers, or is started again.
GuardedPart blockPagePart(const Layout& layout, const SystemRecord& record);

// Stopped with its signer, the key, the socket's folder and both users
// gone. Throws Failure.
void removeBlockPage(const Layout& layout, const SystemRecord& record);

} // namespace steward::engine
