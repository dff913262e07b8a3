/*
 * Drives an AccountStore through a KeyringSessionVault while sign-in replies are scripted, and
 * checks where the session ends up. Each case waits for the store's first vault lookup, signs in,
 * then builds a second store over the same vault to stand in for a restart. With a keyring the
 * second store gets the account back; without one the first store warns and the second starts
 * empty. Vault answers come through callbacks, so the steps wait on the Qt event loop before they
 * assert.
 */
#include "BackendClient/AccountStore.h"
#include "ScriptedBackend.h"

#include <QDirIterator>
#include <QTest>

#include <gtest/gtest.h>

// Run under a private D-Bus session, with or without a keyring daemon on it
// (see this folder's CMakeLists.txt); the case names say which.

using namespace steward;
using namespace steward::test;

namespace {

// Turns the callback into a return value by running the event loop for up to 30 seconds. A timeout
// also returns nullopt, just as an empty vault does, so only the recorded failure tells them
// apart.
std::optional<StoredSession> loadFrom(SessionVault& vault) {
    QObject context;
    bool answered = false;
    std::optional<StoredSession> loaded;
    vault.load(&context, [&](std::optional<StoredSession> s) {
        answered = true;
        loaded = s;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    return loaded;
}

// No file under the home folder may hold the token in the clear.
bool homeHolds(const QByteArray& secret) {
    // Hidden entries are included so that dot folders are searched too. Files that can't be opened
    // are skipped.
    QDirIterator it(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) {
            return true;
        }
    }
    return false;
}

struct KeyringRig : AccountRig {
    KeyringSessionVault keyring;
    AccountStore& makeWithKeyring() {
        AccountStoreDeps d = deps();
        d.vault = &keyring;
        // A second call destroys the store from the first one, so references returned earlier must
        // not be used after it.
        store = std::make_unique<AccountStore>(BackendConfig{kBase, kAnonKey}, d);
        return *store;
    }
};

TEST(WithKeyring, SessionSurvivesARestartAndSignOutRemovesIt) {
    KeyringRig rig;
    AccountStore& store = rig.makeWithKeyring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.sessionChecked(); }, 30000));
    EXPECT_FALSE(store.account());

    bool done = false;
    store.signIn("jane@example.org", "pw", [&] { done = true; });
    rig.transport.next().reply(200, authReply("keyring-access-token", "keyring-refresh-token"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_TRUE(store.account());
    // The message is evaluated only when the expectation fails, which is just when the warning has
    // a value to dereference.
    EXPECT_FALSE(store.storageWarning()) << store.storageWarning()->toStdString();

    const auto loaded = loadFrom(rig.keyring);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, *store.session());
    EXPECT_FALSE(homeHolds("keyring-refresh-token"));

    // A new start restores the account from the keyring.
    AccountStore& again = rig.makeWithKeyring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.account().has_value(); }, 30000));
    EXPECT_EQ(again.userID(), kUserID);
    EXPECT_TRUE(again.sessionChecked());

    again.signOut();
    // signOut is given no callback to wait for, so this load is issued straight after it and must
    // already find nothing.
    EXPECT_FALSE(loadFrom(rig.keyring));
}

TEST(WithoutKeyring, SignedInForThisRunOnlyWithTheWarning) {
    KeyringRig rig;
    AccountStore& store = rig.makeWithKeyring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.sessionChecked(); }, 30000));
    bool done = false;
    store.signIn("jane@example.org", "pw", [&] { done = true; });
    rig.transport.next().reply(200, authReply("nokeyring-access-token", "nokeyring-refresh-token"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_TRUE(store.account());
    ASSERT_TRUE(store.storageWarning());
    // The code in the middle can vary, so only the text on either side of it is compared.
    EXPECT_TRUE(store.storageWarning()->startsWith(
        "Signed in, but this computer couldn't remember it (code "));
    EXPECT_TRUE(store.storageWarning()->endsWith("). You may have to sign in again next time."));
    EXPECT_FALSE(homeHolds("nokeyring-refresh-token"));

    // The next start knows nobody.
    AccountStore& again = rig.makeWithKeyring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.sessionChecked(); }, 30000));
    EXPECT_FALSE(again.account());
}

} // namespace
