// The rules for names and addresses, by the generated tables of TextTables.h
// (supabase/tools/text-rules.js writes them, and the hosted backend's
// patterns, from one version of Unicode), so that the answer never depends on
// the Unicode the system's libraries know.
#include "Backend.h"
#include "TextTables.h"

#include <algorithm>

namespace backend {

namespace {

using text::Kind;

Kind kindOf(uint32_t cp) {
    const auto* run = std::upper_bound(std::begin(text::kRuns), std::end(text::kRuns), cp,
                                       [](uint32_t c, const text::Run& r) { return c < r.first; });
    return (run - 1)->kind;
}

// Calls visit with each code point of text; false when text is not UTF-8
// (or visit says stop).
template <typename Visit> bool eachCodePoint(std::string_view text, Visit visit) {
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t len = 0;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xe0) == 0xc0) {
            cp = b & 0x1f;
            len = 2;
        } else if ((b & 0xf0) == 0xe0) {
            cp = b & 0x0f;
            len = 3;
        } else if ((b & 0xf8) == 0xf0) {
            cp = b & 0x07;
            len = 4;
        } else {
            return false;
        }
        if (i + len > text.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3f);
        }
        // Overlong forms, surrogates and values past Unicode are not text.
        static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        if (!visit(cp))
            return false;
        i += len;
    }
    return true;
}

// Letters with an upper, lower or folded case that is ASCII: sharp s, dotted
// and dotless i, n preceded by apostrophe, long s, j with caron, the letters
// with a ring or line below that have no capital, capital sharp s, the
// Kelvin sign and the Latin ligatures. An address holding one could pass for
// another person's wherever addresses are compared by Unicode case.
bool foldsOntoAscii(uint32_t cp) {
    return cp == 0x00df || cp == 0x0130 || cp == 0x0131 || cp == 0x0149 || cp == 0x017f ||
           cp == 0x01f0 || (cp >= 0x1e96 && cp <= 0x1e9a) || cp == 0x1e9e || cp == 0x212a ||
           (cp >= 0xfb00 && cp <= 0xfb06);
}

// Where a name stands between two code points, reading emoji sequences as
//   element  = emoji (presentation selector | tag+ tag-end)?
//   sequence = element (zero-width joiner element)*
// and a name as sequences and plain characters (Other, Space), in any order.
enum class At {
    Plain,       // after a plain character, or at the start
    Emoji,       // after an emoji: a selector, tags or a joiner may follow
    ElementEnd,  // after an element's selector or tag end: a joiner may follow
    Tags,        // inside a run of tags: more, or the tag end
    AfterJoiner, // after a joiner: an emoji must follow
    Refused,
};

At next(At at, Kind kind) {
    if (at == At::Tags)
        return kind == Kind::Tag ? At::Tags : kind == Kind::TagEnd ? At::ElementEnd : At::Refused;
    if (at == At::AfterJoiner)
        return kind == Kind::Emoji ? At::Emoji : At::Refused;
    switch (kind) {
    case Kind::Other:
    case Kind::Space:
        return At::Plain;
    case Kind::Emoji:
        return At::Emoji;
    case Kind::Presentation:
        return at == At::Emoji ? At::ElementEnd : At::Refused;
    case Kind::Tag:
        return at == At::Emoji ? At::Tags : At::Refused;
    case Kind::Joiner:
        return at == At::Emoji || at == At::ElementEnd ? At::AfterJoiner : At::Refused;
    case Kind::TagEnd:
    case Kind::Refused:
        break;
    }
    return At::Refused;
}

} // namespace

std::optional<size_t> codePointCount(std::string_view text) {
    size_t count = 0;
    if (!eachCodePoint(text, [&count](uint32_t) { return ++count, true; }))
        return std::nullopt;
    return count;
}

bool plainName(std::string_view text, size_t maxChars) {
    size_t count = 0;
    At at = At::Plain;
    bool valid = eachCodePoint(text, [&](uint32_t cp) {
        ++count;
        at = next(at, kindOf(cp));
        return at != At::Refused;
    });
    return valid && at != At::Tags && at != At::AfterJoiner && count >= 1 && count <= maxChars;
}

bool readableMessage(std::string_view text) {
    return eachCodePoint(text, [](uint32_t cp) {
        return !(cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') &&
               !(cp >= 0x7f && cp <= 0x9f);
    });
}

bool plausibleEmail(const std::string& email) {
    size_t length = 0; // in characters, as the hosted backend counts
    if (!eachCodePoint(email, [&length](uint32_t cp) {
            ++length;
            const Kind kind = kindOf(cp);
            return (kind == Kind::Other || kind == Kind::Emoji) && !foldsOntoAscii(cp);
        }))
        return false;
    if (length < 3 || length > kMaxAddress)
        return false;
    size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    std::string domain = email.substr(at + 1);
    size_t dot = domain.find('.');
    if (dot == std::string::npos || dot == 0 || domain.back() == '.')
        return false;
    return std::none_of(email.begin(), email.end(), [](unsigned char c) {
        return c == '"' || c == '\\' || c == ',' || c == '(' || c == ')' || c == '<' || c == '>';
    });
}

} // namespace backend
