/*
 * Checks whether a URL scheme such as tel or sms is judged to have an application that opens it,
 * by putting the question to xdg-mime on a desktop made of files in a temporary folder. The
 * fixture builds an environment in SetUp, a case writes the mimeapps.list or .desktop files it
 * needs, and handles() passes that environment to desktopHasDefault(). The last case leaves the
 * desktop out and puts a function of its own behind the library's handles() through setQuery(),
 * shared state that it has to put back.
 */
#include "Desktop/SchemeHandlers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace SchemeHandlers = steward::SchemeHandlers;

namespace {

// A desktop of its own: every XDG folder xdg-mime reads is in a temporary
// folder, and no desktop session is named, so only what a case writes there
// answers.
class StandInDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no case reads a false answer
        // that merely means the tool is absent.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
            GTEST_SKIP() << "xdg-mime is not installed";
        }
        ASSERT_TRUE(dir_.isValid());
        // A copy of the real environment, so PATH still leads to xdg-mime and the edits below
        // never touch the test process itself.
        env_ = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
              "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS",
              "XDG_MENU_PREFIX", "BROWSER", "DISPLAY", "WAYLAND_DISPLAY"}) {
            env_.remove(QString::fromLatin1(name));
        }
        env_.insert(QStringLiteral("HOME"), path("home"));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env_.insert(QStringLiteral("XDG_CONFIG_DIRS"), path("etc"));
        env_.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env_.insert(QStringLiteral("XDG_DATA_DIRS"), path("share"));
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& text) const {
        const QString file = path(name);
        // An ASSERT in a helper returns from the helper alone: the calling case goes on, with the
        // failure recorded.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    bool handles(const QString& scheme) const {
        return SchemeHandlers::desktopHasDefault(scheme, env_);
    }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
};

TEST_F(StandInDesktop, NothingHandlesPhoneLinksOnABareDesktop) {
    EXPECT_FALSE(handles(QStringLiteral("tel")));
    EXPECT_FALSE(handles(QStringLiteral("sms")));
}

TEST_F(StandInDesktop, TheUsersDefaultApplicationAnswers) {
    write(QStringLiteral("config/mimeapps.list"),
          "[Added Associations]\nx-scheme-handler/sms=chat.desktop;\n"
          "[Default Applications]\nx-scheme-handler/tel=phone.desktop\n");
    // A default naming an app that is not installed opens nothing.
    EXPECT_FALSE(handles(QStringLiteral("tel")));
    write(QStringLiteral("data/applications/phone.desktop"),
          "[Desktop Entry]\nType=Application\nName=Phone\nExec=true %u\n");
    EXPECT_TRUE(handles(QStringLiteral("tel")));
    // Only a default counts: an added association names no app to open it.
    EXPECT_FALSE(handles(QStringLiteral("sms")));
}

TEST_F(StandInDesktop, AnInstalledAppThatClaimsTheSchemeAnswers) {
    write(QStringLiteral("share/applications/texts.desktop"),
          "[Desktop Entry]\nType=Application\nName=Texts\nExec=texts %u\n"
          "MimeType=x-scheme-handler/sms;\n");
    EXPECT_TRUE(handles(QStringLiteral("sms")));
    EXPECT_FALSE(handles(QStringLiteral("tel")));
}

TEST_F(StandInDesktop, ASchemeThatIsNotLettersIsNeverAsked) {
    write(QStringLiteral("config/mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/tel=phone.desktop\n");
    // The mimeapps.list above names a default for tel, and several of these contain "tel", so
    // trimming or splitting the string instead of refusing it whole could find that default.
    for (const char* scheme : {"", "tel;sms", "tel/../tel", "tel 1", "-tel"}) {
        EXPECT_FALSE(handles(QString::fromLatin1(scheme))) << scheme;
    }
}

TEST(SchemeHandlers, AStandInAnswersUntilItIsTakenAway) {
    // The query belongs to the whole process, not to a fixture, so it stays in force for later
    // tests until the empty function below replaces it.
    SchemeHandlers::setQuery([](const QString& scheme) { return scheme == QStringLiteral("sms"); });
    EXPECT_TRUE(SchemeHandlers::handles(QStringLiteral("sms")));
    EXPECT_FALSE(SchemeHandlers::handles(QStringLiteral("tel")));
    SchemeHandlers::setQuery({});
    // This scheme is not plain letters, so the expected answer is the same whatever applications
    // the machine running the test has.
    EXPECT_FALSE(SchemeHandlers::handles(QStringLiteral("tel;x")));
}

} // namespace
