// The signer: a leaf only for a site the filter's lists block at that
// moment, built wholly by the signer from the name and the public key, and
// asked for by the block page over the real socket.
#include "StewardBlockPage/Signer.h"
#include "StewardBlockPageCore/Signing.h"

#include <gtest/gtest.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace steward::blockpage {
namespace {

using namespace std::chrono_literals;

// A state folder of the filter's: the merged list, the exceptions, a pause.
class Lists {
public:
    Lists() {
        char pattern[] = "/tmp/steward-signer-test.XXXXXX";
        path_ = ::mkdtemp(pattern);
        write("master-blocklist.txt", "adult-site.example\n");
        write("exceptions.txt", "open.adult-site.example\n");
    }
    ~Lists() { std::filesystem::remove_all(path_); }
    void write(const std::string& name, const std::string& text) const {
        const std::string temporary = path_ + "/." + name;
        std::ofstream(temporary) << text;
        std::filesystem::rename(temporary, path_ + "/" + name);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

template <typename Check> bool eventually(Check check) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct Answer {
    X509Ptr certificate;
    std::string refused;
};

Answer parsed(const std::string& text) {
    auto answer = signing::parseAnswer(text);
    if (!answer) {
        return {nullptr, "<unreadable>"};
    }
    if (auto* refused = std::get_if<signing::Refused>(&*answer)) {
        return {nullptr, refused->reason};
    }
    return {std::move(std::get<X509Ptr>(*answer)), ""};
}

class SignerTest : public testing::Test {
protected:
    Authority authority = Authority::create("test", SystemClock::now());
    Lists lists;
    Signer signer{authority, lists.path()};
};

TEST_F(SignerTest, SignsOnlyANameTheFilterBlocks) {
    const struct {
        const char* site;
        const char* refused; // empty: signed
    } rows[] = {
        {"adult-site.example", ""},
        {"www.adult-site.example", ""}, // the list blocks every name below it
        {"allowed.example", "allowed.example isn't blocked"},
        {"open.adult-site.example", "open.adult-site.example isn't blocked"}, // an exception
        {"example", "example isn't blocked"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.site);
        const KeyPtr key = newLeafKey();
        const Answer answer = parsed(signer.answer(signing::request(row.site, key.get())));
        EXPECT_EQ(answer.refused, row.refused);
        if (!*row.refused) {
            ASSERT_TRUE(answer.certificate);
            EXPECT_TRUE(leafMatches(answer.certificate.get(), authority.certificate(), row.site,
                                    key.get(), SystemClock::now()));
            EXPECT_EQ(X509_check_ca(answer.certificate.get()), 0);
        }
    }
}

// What the block page asks is a name and a key, exactly; anything else, or
// a key of another kind, is no request.
TEST_F(SignerTest, RefusesWhatIsNoRequest) {
    const KeyPtr key = newLeafKey();
    const std::string good = signing::request("adult-site.example", key.get());
    KeyPtr rsa(EVP_RSA_gen(2048));
    std::string withKeyLine = good;
    withKeyLine.insert(withKeyLine.find("key "), "key AAAA\n");
    std::string padInside = good;
    padInside[padInside.find("key ") + 12] = '=';
    std::string emptyKey = good.substr(0, good.find("key ")) + "key \n";
    for (const std::string& message :
         {std::string(), std::string("steward-sign 1\n"), good.substr(0, good.size() - 1),
          good + "name x.example\n", "steward-sign 2" + good.substr(14),
          signing::request("Adult-Site.example", key.get()),
          signing::request("*.adult-site.example", key.get()),
          signing::request("adult-site.example.", key.get()),
          signing::request("127.0.0.1", key.get()),
          signing::request("adult-site.example", rsa.get()), withKeyLine, padInside, emptyKey}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(parsed(signer.answer(message)).refused, "not a request for a site's certificate");
    }
}

// "At that moment": a name unblocked, or a pause, and the signer refuses
// as soon as it has read the lists again.
TEST_F(SignerTest, FollowsTheListsAndThePause) {
    const auto signs = [&](const char* site) {
        const KeyPtr key = newLeafKey();
        return parsed(signer.answer(signing::request(site, key.get()))).refused.empty();
    };
    ASSERT_TRUE(signs("adult-site.example"));
    lists.write("master-blocklist.txt", "other-site.example\n");
    EXPECT_TRUE(eventually([&] { return !signs("adult-site.example"); }));
    EXPECT_TRUE(signs("other-site.example"));
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(SystemClock::now().time_since_epoch())
            .count();
    lists.write("paused.until", std::to_string(now - 10) + " " + std::to_string(now + 3600) + "\n");
    EXPECT_TRUE(eventually([&] { return !signs("other-site.example"); }));
}

// The block page's side, over the socket: a checked leaf with a key of its
// own for a blocked site, a failure for any other.
TEST_F(SignerTest, TheBlockPageGetsALeafOverTheSocketOnlyForABlockedSite) {
    const std::string socketPath = lists.path() + "/socket";
    const int listening = listenForSigning(socketPath);
    ASSERT_GE(listening, 0) << std::strerror(errno);
    std::thread serving([&] { signer.serve(listening); });
    LeafCache cache(signerIssue(socketPath, authority.certificate()), 8);

    const auto leaf = cache.leafFor("adult-site.example");
    ASSERT_TRUE(leaf);
    EXPECT_TRUE(leafMatches(leaf->certificate.get(), authority.certificate(), "adult-site.example",
                            leaf->key.get(), SystemClock::now()));
    EXPECT_GT(leaf->notAfter, SystemClock::now() + kLeafLifetime - 1h);
    try {
        cache.leafFor("allowed.example");
        ADD_FAILURE() << "a leaf for a site that isn't blocked";
    } catch (const CertificateError& error) {
        EXPECT_STREQ(error.what(), "The signer refused: allowed.example isn't blocked");
    }
    // Another authority's certificate: the answer isn't taken.
    const Authority stranger = Authority::create("stranger", SystemClock::now());
    LeafCache wrong(signerIssue(socketPath, stranger.certificate()), 8);
    EXPECT_THROW(wrong.leafFor("adult-site.example"), CertificateError);

    signer.stop();
    serving.join();
    ::close(listening);
    // Without the signer there is no leaf at all.
    LeafCache orphan(signerIssue(socketPath, authority.certificate()), 8);
    EXPECT_THROW(orphan.leafFor("adult-site.example"), CertificateError);
}

} // namespace
} // namespace steward::blockpage
