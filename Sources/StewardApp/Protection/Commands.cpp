/*
 * Builds the verb and argument list for each administrator command; nothing is run here. Builders
 * that take text from outside go through call(), which can refuse, and so return an optional.
 * Those with only fixed words return the command directly.
 */
#include "Protection/Commands.h"

#include "StewardKit/Text.h"

#include <QStringList>

namespace steward::commands {
namespace {

// A program argument ends at its first NUL, so a value holding one would reach the command cut
// short. One such value refuses the whole command.
std::optional<AdminCall> call(const QString& verb, const QStringList& arguments) {
    for (const QString& value : arguments) {
        if (runners::holdsNul(value)) {
            return std::nullopt;
        }
    }
    return AdminCall{verb, arguments};
}

} // namespace

// Joins the raw values with commas and makes sure "adult" is among them. An empty list gives
// "adult", and a single other value x gives "adult,x"; if "adult" is already there, the order
// stays as given.
QString categoryArgument(const QList<BlockCategory>& categories) {
    QStringList raw;
    for (BlockCategory c : categories) {
        raw << rawValue(c);
    }
    if (!raw.contains(QStringLiteral("adult"))) {
        raw.prepend(QStringLiteral("adult"));
    }
    return raw.join(QLatin1Char(','));
}

// Either a password file or "--remote" is passed, never both, and the backend address and key go
// together or not at all. A delay of 24 hours becomes "--delay" "24".
std::optional<AdminCall> install(const InstallSettings& settings,
                                 const std::optional<QString>& passwordFile,
                                 const QString& additionsFile, const QString& engineDir,
                                 const std::optional<BackendConfig>& backend) {
    QStringList args = {QStringLiteral("--engine"),     engineDir,
                        QStringLiteral("--delay"),      QString::number(settings.coolingOffHours),
                        QStringLiteral("--categories"), categoryArgument(settings.categories)};
    if (passwordFile) {
        args << QStringLiteral("--password-file") << *passwordFile;
    } else {
        args << QStringLiteral("--remote");
    }
    args << QStringLiteral("--additions") << additionsFile;
    // The publishable key is public by design (every copy of the app carries
    // it), so it may travel as an argument like the address.
    if (backend) {
        args << QStringLiteral("--backend-url") << backend->base << QStringLiteral("--backend-key")
             << backend->anonKey;
    }
    return call(QStringLiteral("install"), args);
}

std::optional<AdminCall> upgrade(const QString& additionsFile, const QString& engineDir) {
    return call(QStringLiteral("upgrade"), {QStringLiteral("--engine"), engineDir,
                                            QStringLiteral("--additions"), additionsFile});
}

AdminCall adBlock(bool on) {
    return AdminCall{QStringLiteral("adblock"),
                     {on ? QStringLiteral("on") : QStringLiteral("off")}};
}

AdminCall safeSearchOn() {
    return AdminCall{QStringLiteral("safesearch"), {QStringLiteral("on")}};
}

// Both arguments are positional, so their order matters: current first, then new.
std::optional<AdminCall> changePassword(const QString& currentFile, const QString& newFile) {
    return call(QStringLiteral("passwd"), {currentFile, newFile});
}

// Only the label is trimmed; emails pass through as given.
std::optional<AdminCall> enrollRelay(const QString& label, const QString& emails) {
    return call(QStringLiteral("enroll"), {trimmedAsciiSpacesAndTabs(label), emails});
}

AdminCall sendTestAlert() {
    return AdminCall{QStringLiteral("test-alert"), {}};
}

std::optional<AdminCall> requestUnlock(const QString& passwordFile) {
    return call(QStringLiteral("unlock"), {passwordFile});
}

// Takes the path of a file, as requestUnlock does, so the token itself stays off the command line.
std::optional<AdminCall> claimDevice(const QString& tokenFile) {
    return call(QStringLiteral("claim"), {tokenFile});
}

} // namespace steward::commands
