#pragma once

// The signer: the one process that holds the block page's authority key.
// It has no network; the block page reaches it over a Unix socket in a
// folder only the block page's account may enter. It signs a leaf for a site
// only while the DNS filter blocks that site (sends it to the block page),
// reading the same lists with the filter's own code, and refuses every
// other name.

#include "StewardBlockPageCore/Certificates.h"
#include "StewardDNS/ListLoader.h"
#include "StewardDNS/Locked.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace steward::blockpage {

class Signer {
public:
    using Now = std::function<SystemClock::time_point()>;

    // `lists` is the state folder the filter reads its lists and switches
    // from; they are read once here and then again whenever they change.
    Signer(const Authority& authority, std::string lists, Now now = SystemClock::now);
    ~Signer();
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    // The answer to one request (signing.h's format).
    std::string answer(std::string_view request);

    // Answers the connections of a listening SOCK_SEQPACKET socket, one at
    // a time, until stop().
    void serve(int listening);
    void stop();

private:
    void watchLists();

    const Authority& authority_;
    const Now now_;
    dns::Locked<dns::PolicyHandle> policy_;
    dns::ListLoader loader_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watcher_;
};

// Binds and listens on a SOCK_SEQPACKET socket at `path` (a socket left there
// by an earlier run is replaced; anything else is not), open to every
// account that may enter its folder. -1 on failure, with errno.
int listenForSigning(const std::string& path);

// What the block page's LeafCache issues with: a new key of its own for each
// leaf, and the certificate for it from the signer at `socketPath`, checked
// against the authority's certificate. Throws CertificateError when the
// signer refuses or can't be reached.
LeafCache::Issue signerIssue(std::string socketPath, X509* authorityCertificate);

} // namespace steward::blockpage
