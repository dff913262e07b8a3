// steward-sign-in: signs in to the backend named by STEWARD_BACKEND_URL and
// STEWARD_BACKEND_KEY exactly as the app's sign-in form does, and leaves the
// session in the desktop's keyring, where the app finds it when it starts.
// The demo uses it to start the app signed in. The e-mail address and the
// password come on standard input, one line each, so neither shows in a
// process list. Exits 0 once the session is kept; 1 with the reason on
// standard error otherwise (the password is never written anywhere).
#include "BackendClient/AccountStore.h"
#include "BackendClient/HttpTransport.h"
#include "BackendClient/SessionVault.h"
#include "Support/BackendConfig.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTextStream>

#include <cstdio>

using namespace steward;

int main(int argc, char** argv) {
    // The same names as the app, so the settings written beside the session
    // are the app's own.
    QCoreApplication::setOrganizationName(QStringLiteral("Steward"));
    QCoreApplication::setApplicationName(QStringLiteral("Steward"));
    QCoreApplication app(argc, argv);
    // Its one word is its outcome; the client's request log stays unsaid.
    QLoggingCategory::setFilterRules(QStringLiteral("steward.*.debug=false\nsteward.*.info=false"));

    const std::optional<BackendConfig> config = BackendConfig::fromEnvironment();
    if (!config) {
        std::fputs("steward-sign-in: set STEWARD_BACKEND_URL and STEWARD_BACKEND_KEY\n", stderr);
        return 1;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fputs("steward-sign-in: standard input can't be read\n", stderr);
        return 1;
    }
    const QString email = QString::fromUtf8(input.readLine()).trimmed();
    QString password = QString::fromUtf8(input.readLine());
    if (password.endsWith(QLatin1Char('\n'))) {
        password.chop(1);
    }
    if (email.isEmpty() || password.isEmpty()) {
        std::fputs("steward-sign-in: the e-mail address and the password, one line each, on "
                   "standard input\n",
                   stderr);
        return 1;
    }

    QtHttpTransport transport;
    KeyringSessionVault vault;
    QSettings settings;
    AccountStoreDeps deps;
    deps.transport = &transport;
    deps.vault = &vault;
    deps.scheduler = &QtScheduler::shared();
    deps.settings = &settings;
    AccountStore accounts(*config, std::move(deps));

    int status = 1;
    accounts.signIn(email, password, [&] {
        if (!accounts.signedIn()) {
            std::fprintf(stderr, "steward-sign-in: %s\n", qUtf8Printable(accounts.lastErrorText()));
        } else if (accounts.storageWarning()) {
            std::fprintf(stderr, "steward-sign-in: %s\n",
                         qUtf8Printable(accounts.storageWarningText()));
        } else {
            status = 0;
        }
        QCoreApplication::quit();
    });
    password.fill(QLatin1Char(' '));
    app.exec();
    return status;
}
