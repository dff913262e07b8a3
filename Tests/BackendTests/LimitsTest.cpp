// What a stranger without an account can do at most: guess pairing codes,
// enrol devices and count cycle wins, each a handful of times per code,
// address or account in a window of the server's clock.
#include "Circle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

using namespace backendtest;

namespace {

Reply claim(const Circle& c, const std::string& code) {
    return c.s().send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", code}});
}

std::string mint(const Circle& c, const std::string& kind = "signin") {
    return c.s()
        .send("POST", "/functions/v1/pair", c.owner,
              {{"op", "mint"}, {"kind", kind}, {"access_token", c.owner}})
        .json()["code"];
}

// The same first half as code, another second half.
std::string near(const std::string& code) {
    return code.substr(0, 5) + (code.substr(5) == "AAAA" ? "BBBB" : "AAAA");
}

void advance(const Circle& c, int seconds) {
    c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", seconds}});
}

TEST(Limits, AWrongDeviceSecretCountsAgainstTheCode) {
    Circle c;
    std::string code = mint(c, "device");
    for (int i = 0; i < 5; ++i) {
        Reply r = c.s().send("POST", "/functions/v1/pair", "",
                             {{"op", "claim"},
                              {"code", code},
                              {"device_id", c.outsiderDevice},
                              {"device_secret", "not-the-secret"}});
        EXPECT_EQ(r.status, 401);
    }
    Reply right = c.s().send("POST", "/functions/v1/pair", "",
                             {{"op", "claim"},
                              {"code", code},
                              {"device_id", c.outsiderDevice},
                              {"device_secret", c.outsiderSecret}});
    EXPECT_EQ(right.status, 404) << right.body;
}

TEST(Limits, AnAddressWaitsAQuarterHourAfterTenWrongCodes) {
    Circle c;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(claim(c, "ZZZ" + std::to_string(i) + "-ZZZZ").status, 404);
    std::string code = mint(c);
    Reply stopped = claim(c, code);
    EXPECT_EQ(stopped.status, 429);
    EXPECT_TRUE(stopped.json()["error"].is_string());
    // Refused before it was looked at: the code is still good afterwards.
    advance(c, 15 * 60);
    EXPECT_EQ(claim(c, mint(c)).status, 200);
}

TEST(Limits, AddressHeadersAClientWritesMoveNoLimit) {
    Circle c;
    auto spoofed = [](int i) {
        const std::string a = "10.0." + std::to_string(i) + ".1";
        return Headers{
            {"cf-connecting-ip", a}, {"x-real-ip", a}, {"x-forwarded-for", a + ", " + a}};
    };
    std::vector<int> answers;
    for (int i = 0; i < 30; ++i)
        answers.push_back(
            c.s()
                .send("POST", "/functions/v1/pair", "",
                      {{"op", "claim"},
                       {"code", "ZZZ" + std::to_string(i % 10) + "-ZZZ" + std::to_string(i % 7)}},
                      spoofed(i))
                .status);
    std::vector<int> expected(10, 404);
    expected.resize(30, 429);
    EXPECT_EQ(answers, expected);
    int enrolled = 0;
    for (int i = 0; i < 25; ++i)
        if (c.s()
                .send("POST", "/functions/v1/device", "",
                      {{"op", "enroll"}, {"label", "Spare"}, {"platform", "linux"}}, spoofed(i))
                .status == 200)
            ++enrolled;
    EXPECT_LE(enrolled, 20);
}

TEST(Limits, EightyWrongGuessesAtOnceGetAtMostTenAnswers) {
    Circle c({"--max-client-connections", "100"}); // every guess is let in at once
    std::vector<int> statuses(80);
    std::vector<std::thread> guessers;
    for (int i = 0; i < 80; ++i)
        guessers.emplace_back([&c, &statuses, i] {
            statuses[i] =
                claim(c, "ZZZ" + std::to_string(i % 10) + "-ZZ" + std::to_string(10 + i)).status;
        });
    for (auto& t : guessers)
        t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 404), 10);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 70);
}

TEST(Limits, NearGuessesOfAnotherCodeDoNotSpendThisOne) {
    Circle c;
    std::string code = mint(c);
    std::string other;
    do
        other = near(mint(c, "device"));
    while (other.substr(0, 4) == code.substr(0, 4));
    for (int i = 0; i < 5; ++i)
        claim(c, other);
    EXPECT_EQ(claim(c, code).status, 200);
}

TEST(Limits, NewDevicesAndCycleWinsStartAgainAfterAnHour) {
    Circle c({"--access-ttl", "7200"});
    auto enrol = [&] {
        return c.s()
            .send("POST", "/functions/v1/device", "",
                  {{"op", "enroll"}, {"label", "Spare"}, {"platform", "linux"}})
            .status;
    };
    auto win = [&](const std::string& token) {
        return c.s()
            .send("POST", "/rest/v1/rpc/record_cycle_wins", token,
                  {{"p_platform", "linux"}, {"p_wins", 1}})
            .status;
    };
    int enrolled = 0;
    while (enrol() == 200)
        ++enrolled;
    EXPECT_LE(enrolled, 20); // the circle's own devices came from here too
    EXPECT_EQ(enrol(), 429);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(win(""), 204) << i;
        ASSERT_EQ(win(c.owner), 204) << i;
    }
    EXPECT_EQ(win(""), 429);
    EXPECT_EQ(win(c.owner), 429);
    EXPECT_EQ(win(c.steward), 204); // each account has its own count
    EXPECT_EQ(c.s().admin("GET", "/admin/v1/wins").json()["requests"], 61);
    advance(c, 3600);
    EXPECT_EQ(enrol(), 200);
    EXPECT_EQ(win(""), 204);
    EXPECT_EQ(win(c.owner), 204);
}

TEST(Limits, CodeSymbolsAreDrawnEvenly) {
    // 256 is not a multiple of the 30 symbols: folding every byte in would
    // make the first 16 symbols an eighth likelier than the other 14.
    // An account mints only so many codes an hour: the clock moves on an
    // hour whenever the hour's codes are used, and the token outlives it.
    Circle c({"--access-ttl", std::to_string(30 * 24 * 3600)});
    const std::string alphabet = "ABCDEFGHJKMNPQRSTVWXYZ23456789";
    std::map<char, int> seen;
    for (int i = 0; i < 2000; ++i) {
        if (i > 0 && i % 20 == 0)
            advance(c, 3600);
        for (char symbol : mint(c))
            if (symbol != '-')
                ++seen[symbol];
    }
    ASSERT_EQ(seen.size(), alphabet.size());
    double first = 0, rest = 0;
    for (size_t i = 0; i < alphabet.size(); ++i)
        (i < 16 ? first : rest) += seen[alphabet[i]];
    // Per symbol the two groups agree within about 4 standard deviations
    // when drawn evenly, and differ by 12.5 % when not.
    EXPECT_NEAR((first / 16) / (rest / 14), 1.0, 0.0625);
}

// Every letter whose upper, lower or folded case is ASCII.
class FoldingLetters : public ::testing::TestWithParam<const char*> {};

TEST_P(FoldingLetters, AreRefusedAtSignUpAndInvitation) {
    Circle c;
    const std::string email = std::string("ki") + GetParam() + "m@example.org";
    Reply signUp = c.s().send("POST", "/auth/v1/signup", "",
                              {{"email", email}, {"password", "a-long-password"}});
    EXPECT_EQ(signUp.status, 422);
    EXPECT_EQ(signUp.json()["error_code"], "validation_failed");
    Reply invited = c.s().send("POST", "/functions/v1/device", "",
                               {{"op", "enroll"},
                                {"device_id", c.outsiderDevice},
                                {"device_secret", c.outsiderSecret},
                                {"members", {email}}});
    EXPECT_EQ(invited.status, 400);
}

INSTANTIATE_TEST_SUITE_P(Backend, FoldingLetters,
                         ::testing::Values("\u00df", "\u0130", "\u0131", "\u0149", "\u017f",
                                           "\u01f0", "\u1e96", "\u1e97", "\u1e98", "\u1e99",
                                           "\u1e9a", "\u1e9e", "\u212a", "\ufb00", "\ufb01",
                                           "\ufb02", "\ufb03", "\ufb04", "\ufb05", "\ufb06"));

TEST(Limits, OnlyAsciiLettersFoldInAddresses) {
    Circle c;
    Json session = c.s().signUp("Zo\u00cb@Example.ORG", "a-long-password");
    EXPECT_EQ(session["user"]["email"], "zo\u00cb@example.org");
    // Another case of a letter beyond ASCII is another address.
    EXPECT_EQ(c.s().signInReply("zo\u00eb@example.org", "a-long-password").value("error_code", ""),
              "invalid_credentials");
    EXPECT_TRUE(
        c.s().signInReply("ZO\u00cb@example.org", "a-long-password")["access_token"].is_string());
}

} // namespace

TEST(Limits, AnAddressWaitsAQuarterHourAfterTenWrongPasswords) {
    Circle c;
    const std::string sam = c.s().seedEmail("steward");
    auto signIn = [&](const std::string& password) {
        return c.s().send("POST", "/auth/v1/token?grant_type=password", "",
                          {{"email", sam}, {"password", password}});
    };
    advance(c, 900); // a window of its own
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(signIn("wrong-password-" + std::to_string(i)).status, 400);
    Reply refused = signIn("wrong-password-10");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json()["error_code"], "over_request_rate_limit");
    // Not even the right password is heard from this address meanwhile.
    EXPECT_EQ(signIn(c.s().seedPassword()).status, 429);
    advance(c, 900);
    EXPECT_EQ(signIn(c.s().seedPassword()).status, 200);
}

TEST(Limits, AnAddressSignsUpTenAccountsAnHour) {
    Circle c;
    advance(c, 3600); // a window of its own
    auto signUp = [&](int i) {
        return c.s().send("POST", "/auth/v1/signup", "",
                          {{"email", "new" + std::to_string(i) + "@example.org"},
                           {"password", "a-long-password"}});
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(signUp(i).status, 200) << i;
    Reply refused = signUp(10);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json()["error_code"], "over_request_rate_limit");
    advance(c, 3600);
    EXPECT_EQ(signUp(10).status, 200);
}
