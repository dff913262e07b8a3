// The Account section's rules: the name and letters shown for the signed-in
// person, how a name is cased from an e-mail, the photo actions and where
// the photo dialog opens.
#include "Account/AccountPresenter.h"
#include "SafeKeeper/SafeKeeperPresenter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steward;

namespace {

TEST(AccountRules, ShownNameAndInitials) {
    struct Case {
        const char* name;
        std::optional<StewardAccount> account;
        std::optional<QString> shown;
        const char* initials;
    };
    const Case cases[] = {
        {"SignedOut", std::nullopt, std::nullopt, "?"},
        {"BlankName", StewardAccount{"u", "anna.berg@x.org", QStringLiteral("  ")},
         QStringLiteral("Anna.berg"), "AB"},
        {"NameWithBlanks", StewardAccount{"u", "a@x.org", QStringLiteral(" \tjORDAN k ")},
         QStringLiteral("jORDAN k"), "JK"},
        {"ThreeWords", StewardAccount{"u", "a@x.org", QStringLiteral("Ana Maria Lopez")},
         QStringLiteral("Ana Maria Lopez"), "AM"},
        {"HyphenatedFirstName", StewardAccount{"u", "a@x.org", QStringLiteral("mary-ann smith")},
         QStringLiteral("mary-ann smith"), "MA"},
        {"NoName", StewardAccount{"u", "joe@x.org", std::nullopt}, QStringLiteral("Joe"), "J"},
        {"OnlyAtSigns", StewardAccount{"u", "@@", std::nullopt}, QStringLiteral("@@"), "@"},
        {"NoEmail", StewardAccount{"u", "", std::nullopt}, std::nullopt, "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownName(c.account), c.shown) << c.name;
        EXPECT_EQ(AccountPresenter::initialsFor(c.account), c.initials) << c.name;
    }
    EXPECT_EQ(AccountPresenter::stewardLineFor({}), "No steward invited yet");
    EXPECT_EQ(AccountPresenter::stewardLineFor({"sam@x.org"}), "sam@x.org");
    EXPECT_EQ(AccountPresenter::stewardLineFor({"sam@x.org", "kim@x.org"}), "sam@x.org, kim@x.org");
}

// Account and SafeKeeper case a name from an e-mail one way: words end at
// white space, so punctuation inside a local part starts no new word.
TEST(AccountRules, NameFromEmailIsCasedLikeSafeKeeperCasesTheSteward) {
    const struct {
        QString email;
        QString shown;
    } cases[] = {
        {"anna.berg@x.org", "Anna.berg"}, {"MARK@x.org", "Mark"},
        {"o'NEIL@x.org", "O'neil"},       {"jean-luc_p+tag@x.org", "Jean-luc_p+tag"},
        {"élodie@x.org", "Élodie"},       {"ana maria@x.org", "Ana Maria"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownName(StewardAccount{"u", c.email, std::nullopt}), c.shown)
            << c.email.toStdString();
        SafeKeeperInput in;
        in.relay.enrolled = true;
        in.relay.partners = {c.email};
        EXPECT_EQ(safeKeeperView(in).stewardName, c.shown) << c.email.toStdString();
    }
}

TEST(AccountRules, PhotoActionsRunOneAtATimeAndKeepTheirFailure) {
    AccountPresenter account;
    QSignalSpy changes(&account, &AccountPresenter::photoBusyChanged);
    EXPECT_EQ(account.firstPhotoLabel(), "Add a photo");
    EXPECT_FALSE(account.showsRemovePhoto());

    ASSERT_TRUE(account.beginSaving());
    EXPECT_EQ(account.firstPhotoLabel(), QStringLiteral("Saving\u2026"));
    EXPECT_FALSE(account.beginSaving()) << "a second action waits for the first";
    account.photoFinished("Couldn't open that picture. Try another one.");
    EXPECT_EQ(account.photoBusy(), "");
    EXPECT_EQ(account.caption(), "Couldn't open that picture. Try another one.");

    // The next action clears the failure at its start; a cancel leaves no text.
    ASSERT_TRUE(account.beginSaving());
    EXPECT_EQ(account.caption(), "Only you and your circle can see your photo.");
    account.photoFinished(QString());
    EXPECT_EQ(account.caption(), "Only you and your circle can see your photo.");
    EXPECT_EQ(changes.count(), 4);
}

} // namespace

// The photo dialog opens in the person's Pictures folder, or in their home
// where there is no such folder.
TEST(AccountRules, ThePhotoDialogStartsInPicturesOrHome) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    const QString file = home.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    QFile(file).open(QIODevice::WriteOnly);
    const struct {
        const char* name;
        QString pictures;
        QString shown;
    } rows[] = {
        {"Pictures", pictures, pictures},
        {"NoPicturesFolder", home.filePath(QStringLiteral("Bilder")), home.path()},
        {"NoneKnown", QString(), home.path()},
        {"AFileByThatName", file, home.path()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AccountPresenter::photoFolderFrom(row.pictures, home.path()), row.shown);
    }
}
