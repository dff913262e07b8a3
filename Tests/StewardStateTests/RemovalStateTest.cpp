/*
 * Sends removal requests through their JSON state text and back, and checks which texts on disk
 * give a request at all. The writer puts null for no request, and the reader answers nothing both
 * for that and for text it refuses, so its result doesn't tell the two apart.
 */
#include "StewardKit/ModelsJson.h"

#include <gtest/gtest.h>

#include <optional>

namespace steward {
namespace {

// A request already answered and applied, to set beside the open one below. The curly quotes take
// non-ASCII text through the writer and reader.
RemovalRequest decided() {
    RemovalRequest r{};
    r.id = QStringLiteral("r1");
    r.kind = RemovalRequest::Kind::disable;
    r.reason = QStringLiteral("homework “done”");
    r.requestedAt = QStringLiteral("2027-01-01T00:00:00Z");
    r.outcome = QStringLiteral("approved");
    r.decidedAt = QStringLiteral("2027-01-01T01:00:00Z");
    r.disableHours = 2;
    r.immediate = false;
    r.deviceResult = QStringLiteral("applied");
    r.deviceDetail = QStringLiteral("Paused for 2 hours.");
    return r;
}

// What the service writes, the app reads back whole.
TEST(RemovalState, WhatIsWrittenReadsBack) {
    RemovalRequest open{};
    open.id = QStringLiteral("r2");
    open.kind = RemovalRequest::Kind::remove;
    open.requestedAt = QStringLiteral("2027-01-01T00:00:00Z");
    open.immediate = true;
    for (const RemovalRequest& request : {decided(), open}) {
        const QByteArray text = removalStateText(request);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.endsWith("}\n"));
        // The one line feed is the closing one, so the JSON itself stays on a single line.
        EXPECT_EQ(text.count('\n'), 1);
        EXPECT_EQ(removalFromStateText(text), request);
    }
    EXPECT_EQ(removalStateText(std::nullopt), "{\"request\":null}\n");
    EXPECT_EQ(removalFromStateText(removalStateText(std::nullopt)), std::nullopt);
}

// A requested_at of "x" is accepted, so reading doesn't check that it is a date; a missing
// requested_at or an unknown kind refuses the whole request.
TEST(RemovalState, FormsOnDisk) {
    const struct {
        const char* label;
        QByteArray text;
        std::optional<QString> id;
    } rows[] = {
        {"as machines hold it",
         R"({"request":{"id":"r1","kind":"disable","immediate":false,"requested_at":"2027-01-01T00:00:00Z"}})"
         "\n",
         QStringLiteral("r1")},
        {"no line feed",
         R"({"request":{"id":"r3","kind":"remove","immediate":true,"requested_at":"x"}})",
         QStringLiteral("r3")},
        {"none", R"({"request":null})", std::nullopt},
        {"no request", "{}", std::nullopt},
        {"empty", "", std::nullopt},
        {"not JSON", "request=r1\n", std::nullopt},
        {"cut short", R"({"request":{"id":"r1","kind":"disable")", std::nullopt},
        {"an array", "[]", std::nullopt},
        {"an unknown kind",
         R"({"request":{"id":"r1","kind":"forever","immediate":false,"requested_at":"x"}})",
         std::nullopt},
        {"a field missing", R"({"request":{"id":"r1","kind":"disable","immediate":false}})",
         std::nullopt},
    };
    for (const auto& row : rows) {
        const auto read = removalFromStateText(row.text);
        // Wrapping the id in an optional lets a refused text compare equal to nullopt without
        // being dereferenced.
        EXPECT_EQ(read ? std::optional(read->id) : std::nullopt, row.id) << row.label;
    }
}

} // namespace
} // namespace steward
