/*
 * Builds the block page as one self-contained HTML string, and the content security policy to go
 * with it. The policy admits the inline style sheet by its hash, and both functions read the same
 * kStyle, so a change to the style carries over to the hash. The page has no scripts and loads
 * nothing, which is what lets the policy refuse everything else.
 */
#include "Page.h"

#include "StewardKeyCore/Base64.h"

#include <openssl/sha.h>

namespace steward::blockpage {
namespace {

// The product's look: the dark background, the mark in its gold, the brand
// face where the machine has it and a Linux desktop's own sans-serif faces
// otherwise, the heading too.
constexpr std::string_view kStyle =
    ":root{color-scheme:dark}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "background:#0a0b0d;color:#f4f3ef;"
    "font:16px/1.5 Urbanist,system-ui,-apple-system,\"Segoe UI\",Cantarell,sans-serif}"
    "main{max-width:34rem;padding:2.5rem 2rem;text-align:center}"
    "svg{width:88px;height:88px}"
    "h1{font:500 2rem/1.2 Urbanist,Cantarell,Ubuntu,\"Noto Sans\",\"DejaVu Sans\",system-ui,"
    "sans-serif;margin:1.5rem 0 .5rem}"
    ".site{display:inline-block;margin:0 0 1.75rem;padding:.35rem .9rem;border-radius:999px;"
    "background:rgba(255,255,255,.065);color:#cfb881;font-weight:600;word-break:break-all}"
    "p{color:#a1a6ae;margin:0 0 1rem}"
    "section{text-align:left;margin-top:1.75rem;padding:1.25rem 1.5rem;border-radius:16px;"
    "background:rgba(255,255,255,.045);border:1px solid rgba(255,255,255,.08)}"
    "h2{font-size:1rem;font-weight:600;color:#f4f3ef;margin:0 0 .25rem}"
    "section p{margin:0 0 1rem}section p:last-child{margin:0}";

// The mark: four circles and the shield in front of them.
constexpr std::string_view kMark =
    "<svg viewBox=\"30 20 412 430\" role=\"img\" aria-label=\"Steward\">"
    "<g fill=\"none\" stroke=\"#cfb881\" stroke-width=\"12\" stroke-opacity=\".55\">"
    "<circle cx=\"181.29\" cy=\"174.49\" r=\"144.93\"/>"
    "<circle cx=\"290.71\" cy=\"174.49\" r=\"144.93\"/>"
    "<circle cx=\"186.17\" cy=\"287.89\" r=\"148.88\"/>"
    "<circle cx=\"285.83\" cy=\"287.89\" r=\"148.88\"/></g>"
    "<path fill=\"#0a0b0d\" stroke=\"#cfb881\" stroke-width=\"12\" stroke-linejoin=\"round\" "
    "d=\"M236 120C234 120.83 227.67 123.33 224 125C220.33 126.67 217.67 128.33 214 130C210.33 "
    "131.67 206.67 133.33 202 135C197.33 136.67 192.33 138.33 186 140C179.67 141.67 172.17 "
    "143.22 164 145C155.83 146.78 141.5 149.75 137 150.7C136.5 153.08 135 159.28 134 165C133 "
    "170.72 131.67 178.83 131 185C130.33 191.17 129.83 195.33 130 202C130.17 208.67 130.83 217 "
    "132 225C133.17 233 134.5 241.67 137 250C139.5 258.33 143 266.67 147 275C151 283.33 155.33 "
    "291.67 161 300C166.67 308.33 173.67 317.5 181 325C188.33 332.5 198.33 340 205 345C211.67 "
    "350 215.83 352.33 221 355C226.17 357.67 233.5 360 236 361C238.5 360 245.83 357.67 251 "
    "355C256.17 352.33 260.33 350 267 345C273.67 340 283.67 332.5 291 325C298.33 317.5 305.33 "
    "308.33 311 300C316.67 291.67 321 283.33 325 275C329 266.67 332.5 258.33 335 250C337.5 "
    "241.67 338.83 233 340 225C341.17 217 341.83 208.67 342 202C342.17 195.33 341.67 191.17 341 "
    "185C340.33 178.83 339 170.72 338 165C337 159.28 335.5 153.08 335 150.7C330.5 149.75 316.17 "
    "146.78 308 145C299.83 143.22 292.33 141.67 286 140C279.67 138.33 274.67 136.67 270 "
    "135C265.33 133.33 261.67 131.67 258 130C254.33 128.33 251.67 126.67 248 125C244.33 123.33 "
    "238 120.83 236 120Z\"/></svg>";

// Names reaching the page are checked host names, but the page escapes
// whatever it shows all the same.
std::string escaped(std::string_view text) {
    // Works on one input character at a time, so the ampersand of a replacement is never escaped
    // again: a&b becomes a&amp;b. The five characters cover both HTML text and quoted attribute
    // values, and other bytes are copied as they are, so UTF-8 comes through whole.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// Without a site the name's box is left out and the sentence below says "this site" instead of
// "it", so the text reads properly either way.
std::string pageFor(const std::optional<std::string>& site) {
    std::string page;
    // Only saves reallocations while the parts are appended; a longer page still fits.
    page.reserve(6000);
    page += "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
            "<meta name=\"referrer\" content=\"no-referrer\"><title>";
    // Goes in unescaped, so the title must hold no characters that are special in HTML.
    page += kPageTitle;
    page += "</title><style>";
    // The browser hashes exactly what stands between the style tags. Even a space or line break
    // added around kStyle here would change that hash and leave the page unstyled.
    page += kStyle;
    page += "</style></head><body><main>";
    page += kMark;
    page += "<h1>This site is blocked</h1>";
    if (site) {
        // The site is the one part of the page that comes from the caller, and so the one part
        // that is escaped.
        page += "<div class=\"site\">" + escaped(*site) + "</div>";
    }
    page += "<p>Steward keeps ";
    page += site ? "it" : "this site";
    page += " off this computer, as you chose when you set up protection.</p>"
            "<section><h2>Site blocked by mistake?</h2>"
            "<p>Report it from the Boundaries page in the Steward app. Your steward sees the "
            "site and your note.</p>"
            "<h2>Need a break?</h2>"
            "<p>Only your steward can pause protection. Ask for a pause in the Steward app.</p>"
            "</section></main></body></html>\n";
    return page;
}

// Built on the first call and kept for the life of the process. Initialization of a local static
// is thread-safe, so threads may make that first call together, and the returned reference stays
// valid.
const std::string& contentSecurityPolicy() {
    static const std::string policy = [] {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        // Hashes the bytes of kStyle alone, without the tags, as the policy's hash rule expects.
        SHA256(reinterpret_cast<const unsigned char*>(kStyle.data()), kStyle.size(), digest);
        // The last three directives don't fall back to default-src, so each has to be named. The
        // hash covers the style element but not style attributes, so new styling belongs in
        // kStyle; the mark's fill and stroke are plain SVG attributes, which the policy doesn't
        // restrict. A script or an outside image would need a directive of its own here.
        return "default-src 'none'; style-src 'sha256-" + keycore::base64Encode(digest) +
               "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    }();
    return policy;
}

} // namespace steward::blockpage
