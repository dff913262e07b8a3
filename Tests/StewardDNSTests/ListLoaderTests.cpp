/*
 * Checks when the loader rebuilds the filter policy and what the new policy then holds. Tests
 * write lists and switches into a temporary directory and run one check at a time; the loader
 * leaves its result in the shared policy and its report on stderr. The reload helper captures that
 * report and compares whether a rebuild happened with what the test expects. The clock is a plain
 * variable that tests move by hand, so pause windows open and close without waiting.
 */
#include "StewardDNS/ListLoader.h"
#include "TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace steward::dns {
namespace {

using testkit::TempDir;

class ListLoaderTest : public ::testing::Test {
protected:
    TempDir dir;
    Locked<PolicyHandle> policy{std::make_shared<const FilterPolicy>()};
    // Seconds, on the same scale as the numbers in "paused.until".
    double now = 1'000'000;
    // Must stay the last member: fresh() uses the directory, the policy and the clock, and members
    // are initialised in the order they are declared.
    std::unique_ptr<ListLoader> loader = fresh();

    // A loader that has seen nothing yet.
    std::unique_ptr<ListLoader> fresh() {
        // The clock is read through this at each call, so a test that changes it affects a loader
        // that already exists.
        return std::make_unique<ListLoader>(dir.path(), policy, [this] { return now; });
    }

    // Runs one check and hands back what it logged.
    std::string reload(bool expectRebuild = true) {
        ::testing::internal::CaptureStderr();
        const bool rebuilt = loader->reloadIfNeeded();
        std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rebuilt, expectRebuild) << logged;
        return logged;
    }

    // Sets access and modification time alike. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    void setTime(const std::string& name, long seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0), 0);
    }
};

TEST_F(ListLoaderTest, RebuildsOnlyWhenAWatchedFileChanges) {
    dir.write("master-blocklist.txt", "a.example\nb.example\n");
    // A fixed time, so that the later change to 2000 is certain to differ however fast the test
    // runs.
    setTime("master-blocklist.txt", 1000);
    EXPECT_NE(reload().find("lists loaded: 2 blocked, 0 ads, 0 exceptions, 0 SafeSearch names ("),
              std::string::npos);
    reload(false);
    setTime("master-blocklist.txt", 2000); // same content, new time
    EXPECT_NE(reload().find("lists loaded: 2 blocked"), std::string::npos);
    dir.write("adblock.state", "off"); // a switch that stays off still counts
    reload();
    // A file that goes away is a change too, just as one that appears.
    dir.remove("adblock.state");
    reload();
    reload(false);
}

// A list replaced within the tick of the last read keeps its old
// modification time: it is still a new file, and is read.
TEST_F(ListLoaderTest, AListReplacedWithTheSameTimeIsReadAgain) {
    dir.write("master-blocklist.txt", "a.example\n");
    setTime("master-blocklist.txt", 1000);
    reload();
    dir.write(".next", "a.example\nb.example\n");
    // With the time set back to 1000 below, what still tells the files apart is the inode, the
    // change time and the size: 10 bytes before, 20 now.
    ASSERT_EQ(::rename(dir.file(".next").c_str(), dir.file("master-blocklist.txt").c_str()), 0);
    setTime("master-blocklist.txt", 1000);
    EXPECT_NE(reload().find("lists loaded: 2 blocked"), std::string::npos);
    reload(false);
}

TEST_F(ListLoaderTest, SwitchesDecideWhichListsAreRead) {
    dir.write("ad-blocklist.txt", "ads.example\n");
    dir.write("safesearch-map.txt", "www.google.com 216.239.38.120\nwww.youtube.com 192.0.2.1\n");
    dir.write("youtube-restrict.txt", "www.youtube.com 216.239.38.119\n");
    struct Row {
        const char* adblock;
        const char* safesearch;
        const char* youtube;
        size_t ads;
        size_t rewrites;
        std::string youtubeV4;
    };
    const std::vector<Row> rows = {
        {"on\n", "on\n", "on", 1, 2, "216.239.38.119"},
        {"  on \n", "on", "off", 1, 2, "192.0.2.1"},
        {"On", "On", "on", 0, 0, ""},
        {"", "off", "on", 0, 0, ""},
    };
    for (const auto& row : rows) {
        dir.write("adblock.state", row.adblock);
        dir.write("safesearch.state", row.safesearch);
        dir.write("youtube-restricted.state", row.youtube);
        // A new loader remembers no files, so each row is sure to rebuild.
        loader = fresh();
        reload();
        // Holding the handle keeps this policy alive while the iterator below points into it.
        const PolicyHandle current = policy.get();
        EXPECT_EQ(current->ads.size(), row.ads) << row.adblock;
        EXPECT_EQ(current->safeSearch.size(), row.rewrites) << row.safesearch;
        if (!row.youtubeV4.empty()) {
            const auto entry = current->safeSearch.find("www.youtube.com");
            ASSERT_NE(entry, current->safeSearch.end());
            char text[16];
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", (*entry->second.v4)[0],
                          (*entry->second.v4)[1], (*entry->second.v4)[2], (*entry->second.v4)[3]);
            EXPECT_EQ(text, row.youtubeV4);
        }
    }
}

TEST_F(ListLoaderTest, DeletingTheAdListEmptiesIt) {
    dir.write("adblock.state", "on");
    dir.write("ad-blocklist.txt", "ads.example\n");
    reload();
    EXPECT_EQ(policy.get()->ads.size(), 1u);
    // A missing list counts as an empty one; the names read earlier are not kept.
    dir.remove("ad-blocklist.txt");
    reload();
    EXPECT_EQ(policy.get()->ads.size(), 0u);
}

TEST_F(ListLoaderTest, PauseWindowOpensAndClosesWithoutFileChanges) {
    dir.write("master-blocklist.txt", "a.example\n");
    // The start belongs to the window and the end does not: 1000099.9 is still before it, 1000100
    // is paused, 1000200 is over. Only crossing an edge rebuilds; a check at 1000150, inside the
    // window, does not.
    dir.write("paused.until", "1000100 1000200\n");
    EXPECT_EQ(reload().find("PAUSED"), std::string::npos);
    now = 1'000'099.9;
    reload(false);
    now = 1'000'100;
    EXPECT_NE(reload().find("lists loaded: 1 blocked, 0 ads, 0 exceptions, 0 SafeSearch names, "
                            "PAUSED ("),
              std::string::npos);
    EXPECT_TRUE(policy.get()->paused);
    now = 1'000'150;
    reload(false);
    now = 1'000'200;
    EXPECT_EQ(reload().find("PAUSED"), std::string::npos);
    EXPECT_FALSE(policy.get()->paused);
}

// The daemon reads the pause file through the one reader the other programs
// use: a form it takes is a pause for all of them, and one it refuses is a
// pause for none.
TEST_F(ListLoaderTest, PauseFileFormsTheDaemonTakesAndRefuses) {
    // The clock stays at 1000000, inside 999000 to 1001000, so each form that is understood gives
    // a pause. Exactly two numbers are needed, parted by a space or a tab, with any of the line
    // endings shown. A reader that took just the first and last field would wrongly pause for
    // "999000 5 1001000".
    const struct {
        const char* text;
        bool paused;
    } rows[] = {
        {"999000 1001000\n", true},      {"999000\t1001000", true},
        {"999000 1001000\r\n", true},    {"999000", false},
        {"999000 abc", false},           {"999000 5 1001000\n", false},
        {"999000 until 1001000", false},
    };
    for (const auto& row : rows) {
        dir.write("paused.until", row.text);
        loader = fresh();
        reload();
        EXPECT_EQ(policy.get()->paused, row.paused) << row.text;
    }
}

TEST_F(ListLoaderTest, ABadByteCostsOnlyItsLine) {
    dir.write("master-blocklist.txt", "a.example\nb\xff.example\nc.example\n");
    const std::string logged = reload();
    EXPECT_EQ(policy.get()->content.size(), 2u);
    EXPECT_NE(
        logged.find("master-blocklist.txt: skipped 1 lines that are not valid UTF-8 (line 2)"),
        std::string::npos)
        << logged;
}

// A list of several megabytes is read in parts on several threads; the result
// and the reported line numbers are those of one reading.
TEST_F(ListLoaderTest, ALargeListReadsWhole) {
    std::string text;
    int names = 0;
    // Stops once the text reaches 5 MiB. The counter then equals the number of names written,
    // numbered from 0 to one less.
    for (; text.size() < (5u << 20); ++names)
        text += "host" + std::to_string(names) + ".example.org\n";
    text += "bad\xff.example\nlast.example\n";
    dir.write("master-blocklist.txt", text);
    const std::string logged = reload();
    const PolicyHandle held = policy.get();
    const DomainSet& content = held->content;
    // All the numbered names plus "last.example"; the bad line adds none. That line follows the
    // numbered ones, so it is reported as line names + 1.
    EXPECT_EQ(content.size(), static_cast<size_t>(names) + 1);
    EXPECT_TRUE(content.contains("host0.example.org"));
    EXPECT_TRUE(content.contains("host" + std::to_string(names - 1) + ".example.org"));
    EXPECT_TRUE(content.contains("last.example"));
    EXPECT_NE(logged.find("skipped 1 lines that are not valid UTF-8 (line " +
                          std::to_string(names + 1) + ")"),
              std::string::npos)
        << logged;
}

TEST_F(ListLoaderTest, ANamedPipeIsNotReadAsAList) {
    // Nothing writes to this pipe, so a plain blocking open for reading would hang here. The check
    // must still finish, with an empty list.
    ASSERT_EQ(::mkfifo(dir.file("master-blocklist.txt").c_str(), 0600), 0);
    const std::string said = "master-blocklist.txt is not a regular file";
    std::string logged = reload();
    EXPECT_EQ(policy.get()->content.size(), 0u);
    EXPECT_NE(logged.find(said), std::string::npos) << logged;

    // Said once, not at every check; said again if it comes back after a fix.
    now += 10;
    // Changing another list forces a rebuild while the pipe is still in place, so the missing
    // message shows that it was held back.
    dir.write("exceptions.txt", "x.example\n");
    logged = reload();
    EXPECT_EQ(logged.find(said), std::string::npos) << logged;
    ASSERT_EQ(::unlink(dir.file("master-blocklist.txt").c_str()), 0);
    dir.write("master-blocklist.txt", "a.example\n");
    reload();
    EXPECT_EQ(policy.get()->content.size(), 1u);
    ASSERT_EQ(::unlink(dir.file("master-blocklist.txt").c_str()), 0);
    // A directory is refused with the same message as a pipe. It is said again because a regular
    // file was read in between.
    ASSERT_EQ(::mkdir(dir.file("master-blocklist.txt").c_str(), 0700), 0);
    logged = reload();
    EXPECT_NE(logged.find(said), std::string::npos) << logged;
}

} // namespace
} // namespace steward::dns
