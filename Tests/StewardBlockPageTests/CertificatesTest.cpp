// The certificate maker: which names a handshake may have a certificate
// for, what the authority and each leaf carry, and the bounded cache.
#include "StewardBlockPageCore/Certificates.h"
#include "StewardBlockPageCore/SiteName.h"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <string>

namespace steward::blockpage {
namespace {

// One name as a client might send it, and the form a certificate may carry, or nullopt when none
// may be made. The text is a std::string so that it can hold a NUL byte.
struct NameCase {
    const char* label;
    std::string text;
    std::optional<std::string> site;
};

class SiteNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(SiteNameTable, GivesACertificateOnlyForAHostName) {
    EXPECT_EQ(siteName(GetParam().text), GetParam().site);
}

// The longest label DNS allows; one more character has to be refused.
const std::string kLabel63(63, 'a');

// Names are folded to lower case and lose one final dot before they are judged, so "192.0.2.1." is
// still an address. A numeric label is refused only where it makes the name look like an address:
// "1.example" passes. The NUL case gives its length, 12 + 1 + 13 = 26, because a plain literal
// would end at "evil.example". The non-ASCII literal is split because the "c" after \xbc would be
// read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Forms, SiteNameTable,
    testing::Values(NameCase{"Plain", "adult-site.example", "adult-site.example"},
                    NameCase{"UpperCaseFolded", "WWW.Example.COM", "www.example.com"},
                    NameCase{"FinalDotDropped", "example.com.", "example.com"},
                    NameCase{"OneLabel", "intranet", "intranet"},
                    NameCase{"PunycodeForm", "xn--bcher-kva.example", "xn--bcher-kva.example"},
                    NameCase{"None", "", std::nullopt}, NameCase{"OnlyADot", ".", std::nullopt},
                    NameCase{"IPv4Literal", "127.0.0.1", std::nullopt},
                    NameCase{"IPv4LiteralWithDot", "192.0.2.1.", std::nullopt},
                    NameCase{"IPv6Literal", "::1", std::nullopt},
                    NameCase{"IPv6Bracketed", "[2001:db8::1]", std::nullopt},
                    NameCase{"DigitsButNotLast", "1.example", "1.example"},
                    NameCase{"NonAscii",
                             "b\xc3\xbc"
                             "cher.example",
                             std::nullopt},
                    NameCase{"Wildcard", "*.example.com", std::nullopt},
                    NameCase{"WildcardInside", "www.*.com", std::nullopt},
                    NameCase{"PartialWildcard", "w*.example.com", std::nullopt},
                    NameCase{"EmptyLabel", "www..example", std::nullopt},
                    NameCase{"LeadingHyphen", "-bad.example", std::nullopt},
                    NameCase{"TrailingHyphen", "bad-.example", std::nullopt},
                    NameCase{"Underscore", "_dmarc.example", std::nullopt},
                    NameCase{"NulInside", std::string("evil.example\0.good.example", 26),
                             std::nullopt},
                    NameCase{"SpaceInside", "evil example", std::nullopt},
                    NameCase{"Label63", kLabel63 + ".example", kLabel63 + ".example"},
                    NameCase{"Label64", kLabel63 + "a.example", std::nullopt},
                    NameCase{"OverLong64KiB", std::string(64 * 1024, 'a'), std::nullopt}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(SiteNameTest, TheLongestNameDNSCarriesIsTheLimit) {
    // 4 labels of 63 and a dot each side: 4 * 63 + 3 = 255; trimmed to 253.
    std::string name = kLabel63 + "." + kLabel63 + "." + kLabel63 + "." + std::string(61, 'b');
    // Three labels of 63, three dots and a last label of 61: 189 + 3 + 61 = 253.
    ASSERT_EQ(name.size(), 253u);
    EXPECT_EQ(siteName(name), name);
    // The final dot is dropped before the length counts, so these 254 characters still pass.
    EXPECT_EQ(siteName(name + "."), name);
    // The last label grows to 62, which is allowed in itself, so it is the total of 254 that
    // refuses the name.
    EXPECT_EQ(siteName(name + "b"), std::nullopt);
}

// A port has to be at least one digit and nothing but digits; an empty or half-numeric one refuses
// the whole header. What is left follows the rules of siteName(), so it is lower-cased and
// addresses are refused.
TEST(SiteNameTest, AHostHeaderLosesItsPortAndNothingElse) {
    EXPECT_EQ(siteFromHost("Example.com:8080"), "example.com");
    EXPECT_EQ(siteFromHost("example.com"), "example.com");
    EXPECT_EQ(siteFromHost("example.com:"), std::nullopt);
    EXPECT_EQ(siteFromHost("example.com:80x"), std::nullopt);
    EXPECT_EQ(siteFromHost("[::1]:80"), std::nullopt);
    EXPECT_EQ(siteFromHost("127.0.0.1:80"), std::nullopt);
    EXPECT_EQ(siteFromHost(""), std::nullopt);
}

// ---- what is signed ------------------------------------------------------------

const SystemClock::time_point kNow = SystemClock::from_time_t(1'800'000'000);

// Lists the certificate's subject alternative names in their order. Entries of another kind are
// kept as a marker text, so an added IP address would fail a comparison instead of passing unseen.
std::vector<std::string> dnsNames(X509* certificate) {
    std::vector<std::string> names;
    // Decodes a fresh copy that the caller has to free. It is null when the extension is missing,
    // in which case the loop is skipped and the result is empty.
    auto* list = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; list && i < sk_GENERAL_NAME_num(list); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(list, i);
        if (name->type == GEN_DNS) {
            // Built from the stored length, so a NUL byte inside a name would show up instead of
            // cutting it short.
            names.emplace_back(
                reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                std::size_t(ASN1_STRING_length(name->d.dNSName)));
        } else {
            names.emplace_back("(not a DNS name)");
        }
    }
    GENERAL_NAMES_free(list);
    return names;
}

// Counts whole days and drops the seconds left over, so 36 hours give 1.
int daysBetween(const ASN1_TIME* from, const ASN1_TIME* to) {
    int days = 0, seconds = 0;
    ASN1_TIME_diff(&days, &seconds, from, to);
    return days;
}

// Checks a leaf the way a TLS client would, trusting `root` alone and with no intermediate
// certificates. Time, host name and server purpose are all part of the one verdict, so a false
// result does not tell which of them failed.
bool verifies(X509* leaf, X509* root, const char* host, time_t at) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, root);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, leaf, nullptr);
    // Still owned by the context, so it is not freed here. It has to be filled in before the
    // verification runs.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
    X509_VERIFY_PARAM_set_time(param, at);
    // A length of 0 makes OpenSSL measure the host text itself.
    X509_VERIFY_PARAM_set1_host(param, host, 0);
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    // Only 1 means verified; 0 and negative results both count as a failure.
    const bool ok = X509_verify_cert(context) == 1;
    // The context refers to the store, so it goes first.
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    return ok;
}

TEST(AuthorityTest, SignsCertificatesAndNothingElseForAFewYearsUnderAMachineName) {
    const Authority authority = Authority::create("3f9a1c2e", kNow);
    X509* ca = authority.certificate();
    EXPECT_EQ(X509_check_ca(ca), 1);
    BASIC_CONSTRAINTS* constraints = static_cast<BASIC_CONSTRAINTS*>(
        X509_get_ext_d2i(ca, NID_basic_constraints, nullptr, nullptr));
    // Stops the test here if the extension is missing, since the next line reads through the
    // pointer.
    ASSERT_NE(constraints, nullptr);
    EXPECT_TRUE(constraints->ca);
    BASIC_CONSTRAINTS_free(constraints);
    // Compares the whole value, so one more permitted use, such as signing revocation lists, would
    // fail the test.
    EXPECT_EQ(X509_get_key_usage(ca), uint32_t(KU_KEY_CERT_SIGN));
    EXPECT_EQ(X509_get_extension_flags(ca) & EXFLAG_SS, uint32_t(EXFLAG_SS));
    const int days = daysBetween(X509_get0_notBefore(ca), X509_get0_notAfter(ca));
    EXPECT_GE(days, 2 * 365);
    EXPECT_LE(days, 5 * 365);
    char subject[256];
    X509_NAME_oneline(X509_get_subject_name(ca), subject, sizeof subject);
    EXPECT_NE(std::string(subject).find("Steward Local CA 3f9a1c2e"), std::string::npos) << subject;

    // Written out and read back, it is the same authority.
    const Authority again = Authority::fromPem(authority.certificatePem(), authority.keyPem());
    // X509_cmp gives 0 for equal certificates.
    EXPECT_EQ(X509_cmp(again.certificate(), ca), 0);
}

// Each PEM text of the first pair is valid alone, so fromPem() has to compare the key with the
// certificate to notice the mix. Text that cannot be parsed ends in the same exception type.
TEST(AuthorityTest, RefusesAKeyOfAnotherAuthority) {
    const Authority one = Authority::create("one", kNow);
    const Authority two = Authority::create("two", kNow);
    EXPECT_THROW(Authority::fromPem(one.certificatePem(), two.keyPem()), CertificateError);
    EXPECT_THROW(Authority::fromPem("not a certificate", one.keyPem()), CertificateError);
}

// One leaf is checked against several hosts, times and roots, with one thing changed at a time, so
// each refusal has a single cause.
TEST(LeafTest, NamesOneHostIsShortLivedAndChainsToTheAuthority) {
    const Authority authority = Authority::create("test", kNow);
    const Leaf leaf = issueLeaf(authority, "adult-site.example", kNow);
    X509* certificate = leaf.certificate.get();
    EXPECT_EQ(dnsNames(certificate), std::vector<std::string>{"adult-site.example"});
    EXPECT_EQ(X509_check_ca(certificate), 0);
    EXPECT_LE(daysBetween(X509_get0_notBefore(certificate), X509_get0_notAfter(certificate)), 7);
    EXPECT_TRUE(verifies(certificate, authority.certificate(), "adult-site.example",
                         SystemClock::to_time_t(kNow)));
    EXPECT_FALSE(verifies(certificate, authority.certificate(), "other.example",
                          SystemClock::to_time_t(kNow)));
    // A name covers itself only; a subdomain would need an entry of its own.
    EXPECT_FALSE(verifies(certificate, authority.certificate(), "www.adult-site.example",
                          SystemClock::to_time_t(kNow)));
    // Eight days on is past the seven that the leaf may last at most.
    EXPECT_FALSE(verifies(certificate, authority.certificate(), "adult-site.example",
                          SystemClock::to_time_t(kNow + std::chrono::hours(24 * 8))));
    // Another authority's trust gets nothing from it.
    const Authority stranger = Authority::create("stranger", kNow);
    EXPECT_FALSE(verifies(certificate, stranger.certificate(), "adult-site.example",
                          SystemClock::to_time_t(kNow)));
}

// The placeholder is made from a time alone, with no authority to sign it, so no chain leads from
// it to the trusted root.
TEST(LeafTest, ThePlaceholderIsTrustedByNobody) {
    const Authority authority = Authority::create("test", kNow);
    const Leaf placeholder = placeholderLeaf(kNow);
    EXPECT_FALSE(verifies(placeholder.certificate.get(), authority.certificate(), "no-site.invalid",
                          SystemClock::to_time_t(kNow)));
}

// ---- the cache ----------------------------------------------------------------

TEST(LeafCacheTest, KeepsAFixedNumberOfSitesDroppingTheLeastRecent) {
    const Authority authority = Authority::create("test", kNow);
    // Room for three leaves, and a clock that stands still, so a leaf can be signed again only
    // because it was dropped, not because it aged.
    LeafCache cache(authority, 3, [] { return kNow; });
    const auto a = cache.leafFor("a.example");
    cache.leafFor("b.example");
    cache.leafFor("c.example");
    // Getting the same leaf back also moves it to the front: from newest to oldest the order is
    // now a, c, b.
    EXPECT_EQ(cache.leafFor("a.example"), a); // a is now the most recent
    EXPECT_EQ(cache.signedCount(), 3u);
    cache.leafFor("d.example"); // b, the least recent, goes
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.leafFor("a.example"), a);
    cache.leafFor("c.example");
    // Four signings are a, b, c and d; the last two lookups were answered from the cache.
    EXPECT_EQ(cache.signedCount(), 4u);
    // After those lookups the order is c, a, d, so this time d makes room.
    cache.leafFor("b.example"); // made again
    EXPECT_EQ(cache.signedCount(), 5u);
    EXPECT_EQ(cache.size(), 3u);
    // Fifty new names in a row must not make the cache grow beyond its three places.
    for (int i = 0; i < 50; ++i) {
        cache.leafFor("site" + std::to_string(i) + ".example");
    }
    EXPECT_EQ(cache.size(), 3u);
}

TEST(LeafCacheTest, MakesALeafAgainBeforeItRunsOut) {
    const Authority authority = Authority::create("test", kNow);
    SystemClock::time_point now = kNow;
    // Reads `now` by reference, so moving the variable moves the cache's clock.
    LeafCache cache(authority, 8, [&] { return now; });
    const auto first = cache.leafFor("a.example");
    // One hour before renewal is due, so the stored leaf is still handed out. The two hours added
    // below land one hour after that point.
    now += kLeafLifetime - kLeafRenewal - std::chrono::hours(1);
    EXPECT_EQ(cache.leafFor("a.example"), first);
    now += std::chrono::hours(2); // inside the last day
    const auto renewed = cache.leafFor("a.example");
    // The first leaf is still held and read after the cache has replaced it, so a leaf handed out
    // must outlive its place in the cache.
    EXPECT_NE(renewed, first);
    EXPECT_GT(renewed->notAfter, first->notAfter);
    // Two days ahead is more than the first leaf had left, so only a newly signed one can pass.
    EXPECT_TRUE(verifies(renewed->certificate.get(), authority.certificate(), "a.example",
                         SystemClock::to_time_t(now + std::chrono::hours(24 * 2))));
}

} // namespace
} // namespace steward::blockpage
