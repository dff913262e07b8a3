// The ids the installing person can become: their subordinate ranges read
// from the system's files, and the set as the state folder keeps it.

#include "state/PersonIds.h"
#include "state/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace steward;
using namespace steward::engine;

namespace {

// The text of one subordinate id file and the ranges it gives to the person named "person" with
// uid 4242.
struct SubordinateCase {
    const char* what;
    const char* text;
    // Both ends are included, so "100000:65536" (first id and count) becomes 100000 to 165535,
    // which is 100000 + 65536 - 1.
    QList<IdRange> ranges;
};

TEST(SubordinateRanges, AreThePersonsByNameOrUidAndNothingElse) {
    // Ranges keep the order of the lines and are not sorted. Numbers must be plain digits, so a
    // sign, hexadecimal or an exponent voids the line, as do a leading space and a carriage
    // return. 4294967290 with 10 ids would end at 4294967299, past the largest 32-bit id. A range
    // touching a system id is dropped whole and not shortened: "999:2" covers 999 and 1000 and
    // gives nothing, while 1000 to 60999 and the single id 65536 are accepted.
    const SubordinateCase cases[] = {
        {"by name", "person:100000:65536\n", {{100000, 165535}}},
        {"by uid", "4242:200000:10\n", {{200000, 200009}}},
        {"several, in order",
         "person:300000:1\nother:100000:65536\n4242:100000:65536\n",
         {{300000, 300000}, {100000, 165535}}},
        {"another's line", "other:100000:65536\npersona:100000:65536\n", {}},
        {"no line feed at the end", "person:100000:65536", {{100000, 165535}}},
        {"junk around",
         "# a comment\n\n person:1:2\nperson:100000:65536\r\nperson::5\n"
         "person:100000\nperson:100000:65536:1\nperson:+100000:5\n"
         "person:100000:-5\nperson:100000:0x10\nperson:1e5:5\n",
         {}},
        {"no ids", "person:100000:0\n", {}},
        {"past the last id", "person:4294967290:10\n", {}},
        {"too many digits", "person:000000000100000:5\n", {}},
        {"the system's own ids",
         "person:0:65536\nperson:999:2\nperson:61184:1\n"
         "person:65534:1\nperson:65535:1\nperson:4294967295:1\n",
         {}},
        {"right beside them",
         "person:1000:60000\nperson:65536:1\n",
         {{1000, 60999}, {65536, 65536}}},
        {"a name alone matches no empty owner", ":100000:5\n", {}},
    };
    for (const auto& c : cases) {
        // Name and uid are both passed because a line may name its owner either way.
        EXPECT_EQ(subordinateRanges(QByteArrayView(c.text), "person", 4242), c.ranges) << c.what;
    }
}

TEST(SubordinateRanges, TakeABoundedNumber) {
    QByteArray text;
    for (int i = 0; i < 1000; ++i) {
        // Ranges of 5 ids start 10 apart, as in 100000-100004 and 100010-100014. The gaps keep
        // them from being joined, so the count below comes from the limit alone.
        text += "person:" + QByteArray::number(100000 + 10 * i) + ":5\n";
    }
    EXPECT_EQ(subordinateRanges(text, "person", 4242).size(), 64);
}

TEST(PersonIdsText, ReadsBackWhatItWrites) {
    // Starts from one uid and one gid, which differ so that a mix-up of the two lists would show.
    PersonIds ids = PersonIds::only(4242, 4243);
    ids.uids.append(IdRange{100000, 165535});
    ids.gids.append(IdRange{100000, 165535});
    const QByteArray text = ids.text();
    // A single id is written as one number and a longer range with a dash. The uids come before
    // the gids.
    EXPECT_EQ(text, QByteArray("uid 4242\nuid 100000-165535\ngid 4243\ngid 100000-165535\n"));
    // The second argument is the uid the set has to contain. The text is accepted only if it does.
    EXPECT_EQ(PersonIds::fromText(text, 4242), ids);
    EXPECT_TRUE(PersonIds::fromText(text, 100500)) << "any id of the set names it";
    EXPECT_FALSE(PersonIds::fromText(text, 1000)) << "a set kept for someone else";
    // Every text starts with an entry for uid 4242, so it is the faulty part that decides. An open
    // or reversed range, a word, an unknown key or a stray space rejects the whole set and not
    // just its line.
    for (const char* bad : {"uid 4242\nuid 5-\n", "uid 4242\nuid x\n", "uid 4242\nroot 0\n",
                            "uid 4242\nuid 9-8\n", "uid 4242 \n", "uid 4242\nuid  7\n"}) {
        EXPECT_FALSE(PersonIds::fromText(QByteArrayView(bad), 4242)) << bad;
    }
    // The upper end belongs to the range and the next id doesn't.
    EXPECT_TRUE(ids.hasUid(165535));
    EXPECT_FALSE(ids.hasUid(165536));
    EXPECT_FALSE(ids.hasUid(4243)) << "a gid is no uid";
}

// Builds a small system root in a temporary folder, so that the functions read its etc folder and
// state folder instead of the machine's own.
class PersonIdsFiles : public ::testing::Test {
protected:
    // The folders must exist before the owner file can be written. A fatal failure here keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        layout_ = Layout::forRoot(root_.path());
        ASSERT_TRUE(QDir().mkpath(layout_.stateDir));
        ASSERT_TRUE(QDir().mkpath(root_.path() + QStringLiteral("/etc")));
        // storePersonIds receives the layout but no uid, so this record is what tells whose ids
        // are meant.
        writeAtomic(layout_.file(statefile::kOwner),
                    "uid=" + QByteArray::number(uid_) + "\nfolder=/home/person/steward\n");
    }
    // Replaces one file under the root's etc folder, with the given permissions.
    void etc(const char* name, const QByteArray& text, mode_t mode = 0644) {
        const QString path = root_.path() + QStringLiteral("/etc/") + QLatin1String(name);
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Set explicitly because the process's umask limits the mode of a new file: with a umask
        // of 022, a wanted 0666 would end up as 0644.
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    // The placeholder tells a missing file from an empty one in failure messages.
    QByteArray kept() const {
        return readOwn(layout_.file(statefile::kPersonIds)).value_or("(none)");
    }

    QTemporaryDir root_;
    Layout layout_;
    // Root's uid 0 counts among the system's own ids, so 4242 stands in when the tests run as
    // root.
    const uid_t uid_ = getuid() == 0 ? 4242 : getuid();
};

TEST_F(PersonIdsFiles, AreReadUnderTheRootAndKeptUntilTheyChange) {
    const QByteArray own = "uid " + QByteArray::number(uid_) + '\n';
    // Without the files: the person's own ids alone.
    EXPECT_TRUE(storePersonIds(layout_));
    EXPECT_TRUE(kept().startsWith(own)) << kept().constData();
    // Exactly one range, whose first and last id are both the person's uid.
    EXPECT_EQ(keptPersonIds(layout_, uid_).uids, (QList<IdRange>{{uid_, uid_}}));

    // The owner is written as a number, so no account name has to be known.
    const QByteArray line = QByteArray::number(uid_) + ":100000:65536\n";
    etc("subuid", line);
    etc("subgid", line);
    EXPECT_TRUE(storePersonIds(layout_));
    // Only the start and the end of the text are compared, which leaves the person's own gid in
    // the middle open.
    EXPECT_TRUE(kept().startsWith(own + "uid 100000-165535\n")) << kept().constData();
    EXPECT_TRUE(kept().endsWith("gid 100000-165535\n")) << kept().constData();
    EXPECT_TRUE(keptPersonIds(layout_, uid_).hasUid(100000));
    // The return value says whether the kept set changed, so a second call with the same files
    // gives false.
    EXPECT_FALSE(storePersonIds(layout_)) << "nothing changed";

    // A range changed is a change; a file others may write is no system
    // file and gives nothing.
    etc("subuid", QByteArray::number(uid_) + ":200000:65536\n");
    EXPECT_TRUE(storePersonIds(layout_));
    EXPECT_TRUE(keptPersonIds(layout_, uid_).hasUid(200000));
    // The new range runs from 200000 to 265535 and replaces the old one. Ranges from earlier calls
    // don't add up.
    EXPECT_FALSE(keptPersonIds(layout_, uid_).hasUid(100000));
    etc("subuid", line, 0666);
    EXPECT_TRUE(storePersonIds(layout_));
    // The file's line would grant 100000 again, but its mode rules it out. The previous 200000
    // range goes too, so an unusable file doesn't leave the last good answer in place.
    EXPECT_FALSE(keptPersonIds(layout_, uid_).hasUid(100000));
    EXPECT_FALSE(keptPersonIds(layout_, uid_).hasUid(200000));
}

TEST_F(PersonIdsFiles, AKeptSetThatDoesNotReadIsTheOwnersUidAlone) {
    // Well formed, but without the owner's uid, so it can't be taken as this person's set.
    writeAtomic(layout_.file(statefile::kPersonIds), "uid 100000-165535\n");
    EXPECT_EQ(keptPersonIds(layout_, uid_), PersonIds::only(uid_, std::nullopt));
    // Here the owner's uid and a valid range are present and only the last line is wrong. The
    // range is still given up, since a set is used whole or not at all.
    writeAtomic(layout_.file(statefile::kPersonIds),
                "uid " + QByteArray::number(uid_) + "\nuid 100000-165535\nsomething else\n");
    // The fallback holds no gid, because only the uid is known from the call.
    EXPECT_EQ(keptPersonIds(layout_, uid_), PersonIds::only(uid_, std::nullopt));
}

} // namespace
