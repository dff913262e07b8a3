/*
 * Checks that names sort through bounded runs, that a list file is read whole in pieces, and that
 * a list file is rewritten only on a change. Each test works in its own temporary folder, so no
 * state passes between them. The first compares drained names with a std::set, the second counts
 * names through nested callbacks from file to piece to name, and the third takes one file through
 * a row of commits, each starting from the bytes the last one left.
 */
#include "lists/NameMerge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sys/stat.h>

using namespace steward::engine;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    // The marker keeps a file that can't be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An unchanged inode shows the file was left in place, which equal bytes alone would not.
ino_t inode(const QString& path) {
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// Runs of a few hundred bytes, so a few thousand names spill into many runs
// and come back through the merge of their files.
TEST(SortedNames, SpilledRunsMergeIntoOneSortedListWithoutRepeats) {
    QTemporaryDir dir;
    for (const std::size_t runBytes : {std::size_t(300), std::size_t(1) << 20}) {
        SortedNames names(dir.path(), runBytes);
        std::set<std::string> expected;
        // A fixed seed gives both run sizes the same names.
        std::mt19937 random(7);
        for (int i = 0; i < 5000; ++i) {
            // Repeats within a run and across runs, and prefixes of one another.
            const std::string name =
                "n" + std::to_string(random() % 1500) + (i % 3 ? ".test" : ".test.example");
            names.add(name);
            expected.insert(name);
        }
        std::vector<std::string> got;
        names.drain([&](std::string_view name) { got.emplace_back(name); });
        EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.end()))
            << "runs of " << runBytes << " bytes";
    }
    // The runs were unnamed files: nothing is left behind.
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
}

TEST(ListPieces, EveryNameOfALargeListIsReadOnceWhateverThePieceBoundaries) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    // Several pieces' worth, with CR LF ends, comments and hosts-file lines,
    // and a last line without a line feed.
    QByteArray text = "# a list\r\n";
    const int count = 400000;
    for (int i = 0; i < count; ++i) {
        text += (i % 2 ? "0.0.0.0 site-" : "Site-") + QByteArray::number(i) + ".test\r\n";
        if (i % 1000 == 0) {
            text += "# comment\r\n";
        }
    }
    text += "last.test";
    writeAll(path, text);
    ASSERT_GT(text.size(), 8 << 20);

    std::size_t names = 0;
    std::size_t pieces = 0;
    bool sawFirst = false;
    bool sawLast = false;
    ASSERT_TRUE(forEachListPiece(path, [&](std::string_view piece) {
        ++pieces;
        forEachName(piece, [&](std::string_view name) {
            ++names;
            sawFirst = sawFirst || name == "site-0.test";
            sawLast = sawLast || name == "last.test";
        });
    }));
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(names, std::size_t(count) + 1);
    EXPECT_TRUE(sawFirst && sawLast);
    EXPECT_FALSE(
        forEachListPiece(dir.filePath(QStringLiteral("missing.txt")), [](std::string_view) {}));
}

TEST(ReplacedFile, TakesThePlaceOfTheFileOnlyWhenItsBytesDiffer) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("master-blocklist.txt"));
    writeAll(path, "a.test\nb.test\n");
    const ino_t before = inode(path);
    {
        ReplacedFile same(path);
        same.line("a.test");
        same.line("b.test");
        EXPECT_FALSE(same.commit());
    }
    EXPECT_EQ(inode(path), before);
    // From 14 bytes the file shrinks to 7, a prefix of the old text, grows to 21, then returns to
    // 14 with one letter's case changed.
    for (const QByteArray& next : {QByteArray("a.test\n"), QByteArray("a.test\nb.test\nc.test\n"),
                                   QByteArray("a.test\nb.tesT\n")}) {
        ReplacedFile changed(path);
        for (const QByteArray& line : next.split('\n')) {
            // Splitting after the last line feed leaves an empty piece, which would add a blank
            // line.
            if (!line.isEmpty()) {
                changed.line(line.toStdString());
            }
        }
        EXPECT_TRUE(changed.commit()) << next.toStdString();
        EXPECT_EQ(readAll(path), next);
    }
    {
        ReplacedFile dropped(path); // never committed: the file stays
        dropped.line("z.test");
    }
    EXPECT_EQ(readAll(path), "a.test\nb.tesT\n");
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Unchanged, committed and dropped replacements all leave no second file beside the list.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
        1);
}

} // namespace
