#include "Protection/Commands.h"

#include "Protection/Shell.h"
#include "Protection/Texts.h"
#include "StewardKit/Text.h"

#include <QStringList>

#include <initializer_list>

namespace steward::commands {
namespace {

bool anyNul(std::initializer_list<QString> values) {
    for (const QString& v : values) {
        if (shell::holdsNul(v)) {
            return true;
        }
    }
    return false;
}

QString q(const QString& value) {
    return shell::singleQuoted(value);
}

QString script(const QString& installDir, const char* name) {
    return QStringLiteral("/bin/bash ") + q(installDir) + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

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

std::optional<QString> install(const InstallSettings& settings,
                               const std::optional<QString>& passwordFile,
                               const QString& additionsFile, const QString& engineDir,
                               const std::optional<BackendConfig>& backend) {
    if (anyNul({passwordFile.value_or(QString()), additionsFile, engineDir,
                backend ? backend->base : QString(), backend ? backend->anonKey : QString()})) {
        return std::nullopt;
    }
    QStringList pieces = {
        passwordFile ? QStringLiteral("STEWARD_PARTNER_PW_FILE=") + q(*passwordFile)
                     : QStringLiteral("STEWARD_REMOTE_PARTNER=1"),
        QStringLiteral("STEWARD_DELAY_HOURS=") + QString::number(settings.coolingOffHours),
        QStringLiteral("STEWARD_CATEGORIES=") + q(categoryArgument(settings.categories)),
        QStringLiteral("STEWARD_ADDITIONS_FILE=") + q(additionsFile),
    };
    // The publishable key is public by design (every copy of the app carries
    // it), so it may travel on the command line like the address.
    if (backend) {
        pieces << QStringLiteral("STEWARD_BACKEND_URL=") + q(backend->base)
               << QStringLiteral("STEWARD_BACKEND_KEY=") + q(backend->anonKey);
    }
    pieces << QStringLiteral("/bin/bash ") + q(engineDir) + QStringLiteral("/install.sh");
    return pieces.join(QLatin1Char(' '));
}

std::optional<QString> upgrade(const QString& additionsFile, const QString& engineDir) {
    if (anyNul({additionsFile, engineDir})) {
        return std::nullopt;
    }
    return QStringLiteral("STEWARD_UPGRADE=1 STEWARD_ADDITIONS_FILE=") + q(additionsFile) +
           QStringLiteral(" /bin/bash ") + q(engineDir) + QStringLiteral("/install.sh");
}

std::optional<QString> adBlock(const QString& installDir, bool on) {
    if (anyNul({installDir})) {
        return std::nullopt;
    }
    return script(installDir, "steward-adblock.sh ") +
           (on ? QStringLiteral("on") : QStringLiteral("off"));
}

std::optional<QString> safeSearchOn(const QString& installDir) {
    if (anyNul({installDir})) {
        return std::nullopt;
    }
    return script(installDir, "steward-safesearch.sh on");
}

std::optional<QString> changePassword(const QString& installDir, const QString& currentFile,
                                      const QString& newFile) {
    if (anyNul({installDir, currentFile, newFile})) {
        return std::nullopt;
    }
    return QStringLiteral("STEWARD_PW_FILE=") + q(currentFile) +
           QStringLiteral(" STEWARD_NEW_PW_FILE=") + q(newFile) + QLatin1Char(' ') +
           script(installDir, "steward-unlock.sh passwd");
}

std::optional<QString> enrollRelay(const QString& installDir, const QString& label,
                                   const QString& emails) {
    const QString trimmed = trimmedAsciiSpacesAndTabs(label);
    if (anyNul({installDir, trimmed, emails})) {
        return std::nullopt;
    }
    return script(installDir, "steward-notify.sh enroll ") + q(trimmed) + QLatin1Char(' ') +
           q(emails);
}

std::optional<QString> sendTestAlert(const QString& installDir) {
    if (anyNul({installDir})) {
        return std::nullopt;
    }
    return script(installDir, "steward-notify.sh send test ") + q(texts::kTestAlert);
}

std::optional<QString> requestUnlock(const QString& installDir, const QString& passwordFile) {
    if (anyNul({installDir, passwordFile})) {
        return std::nullopt;
    }
    return QStringLiteral("STEWARD_PW_FILE=") + q(passwordFile) + QLatin1Char(' ') +
           script(installDir, "steward-unlock.sh request");
}

} // namespace steward::commands
