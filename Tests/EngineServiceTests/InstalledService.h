#pragma once

#include "Sandbox.h"

#include "StewardKit/ModelsJson.h"

#include <sys/stat.h>

// What the tests of the service installed in a sandbox root share: the
// message log read back, one-line failures, and an installation with the
// steward's password to start from.
namespace steward::test {

inline mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

inline QList<MessageEntry> messages(const Sandbox& box) {
    QList<MessageEntry> entries;
    for (const QByteArray& line :
         Sandbox::read(box.state(QStringLiteral("messages.log"))).split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const auto entry = fromJsonText<MessageEntry>(line);
        EXPECT_TRUE(entry.has_value()) << line.toStdString();
        if (entry) {
            entries.append(*entry);
        }
    }
    return entries;
}

inline QString lastEvent(const Sandbox& box) {
    const auto all = messages(box);
    return all.isEmpty() ? QString() : all.last().event;
}

inline QStringList lines(const QByteArray& text) {
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A failure is one line on standard error and nothing on standard output.
inline void expectOneLineFailure(const Sandbox::Run& r, int status, const QByteArray& text = {}) {
    EXPECT_EQ(r.status, status) << describe(r);
    EXPECT_TRUE(r.err.endsWith('\n')) << describe(r);
    EXPECT_EQ(r.err.count('\n'), 1) << describe(r);
    EXPECT_TRUE(r.out.isEmpty()) << describe(r);
    if (!text.isEmpty()) {
        EXPECT_EQ(r.err, text + '\n');
    }
}

class InstalledTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.installPartnerFromCopy("pw \xC3\xBC ",
                                   "# Steward blocklist — one domain per line.\nmy-own.test\n");
    }
    Sandbox box;
};

} // namespace steward::test
