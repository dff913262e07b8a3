#pragma once

// What the block page and the signer say over the signer's socket: one
// message each way (a SOCK_SEQPACKET socket keeps them whole).
//
//   request:  "steward-sign 1\n" "name <site>\n" "key <base64 DER public key>\n"
//   answer:   "signed\n" <the certificate, PEM>
//         or  "refused <reason>\n"
//
// The site is a DNS host name as siteName gives it (lower case, no final
// dot); the key is the public half of a P-256 key in SubjectPublicKeyInfo
// form, the kind the block page makes for its leaves. The signer builds the
// whole certificate itself: the name and the public key are all it takes
// from the request.

#include "StewardBlockPageCore/Certificates.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace steward::blockpage::signing {

// The largest message either way.
inline constexpr std::size_t kMaxRequest = 1024;
inline constexpr std::size_t kMaxAnswer = 8192;

struct Request {
    std::string site;
    KeyPtr key; // a public key alone
};

std::string request(const std::string& site, EVP_PKEY* key);
// Nothing unless the message is exactly a request of the form above.
std::optional<Request> parseRequest(std::string_view message);

std::string signedAnswer(X509* certificate);
std::string refusedAnswer(std::string_view reason);

struct Refused {
    std::string reason;
};
// The certificate, the signer's refusal, or nothing for an answer that is
// neither.
std::optional<std::variant<X509Ptr, Refused>> parseAnswer(std::string_view message);

} // namespace steward::blockpage::signing
