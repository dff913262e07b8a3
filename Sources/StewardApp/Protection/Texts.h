#pragma once

#include <QString>

// The protection control's own texts, byte for byte. Curly (’, “ ”) and
// straight (') apostrophes differ on purpose: each text keeps the one it was
// written with.
namespace steward::texts {

// "“" + typed text + "” doesn’t look like a domain."
inline QString notADomain(const QString& typed) {
    return QStringLiteral("\u201C") + typed +
           QStringLiteral("\u201D doesn\u2019t look like a domain.");
}
inline const QString kCouldNotAddSite = QStringLiteral("Couldn\u2019t add site: ");
// After kCouldNotAddSite, for a site that would block the service's own
// backend or list server.
inline QString serviceHostNeeded(const QString& host) {
    return QStringLiteral("Steward itself needs ") + host +
           QStringLiteral(" to tell your circle about changes and to keep its lists current.");
}
inline const QString kCouldNotBlockApp = QStringLiteral("Couldn\u2019t block app: ");
// After kCouldNotBlockApp, once the most apps the service blocks are listed.
inline QString tooManyBlockedApps(int most) {
    return QStringLiteral("Steward blocks at most %1 apps, and that many are blocked already.")
        .arg(most);
}
inline const QString kNoAppIdentifier =
    QStringLiteral("Couldn\u2019t read that app\u2019s identifier.");
inline const QString kInboxUnreachable =
    QStringLiteral("Couldn't reach the protection service on this computer.");
inline const QString kNotAWebsiteAddress =
    QStringLiteral("That doesn't look like a website address.");

inline const QString kInstallPrompt =
    QStringLiteral("Steward needs your administrator password to set up protection on this "
                   "computer. It installs the "
                   "blocking engine and trusts its own certificate so blocked pages load.");
inline const QString kTestAlert =
    QStringLiteral("This is a Steward test alert. If you received it, notifications are working.");

// Texts of this platform's own failures.
inline const QString kAdminTimedOut =
    QStringLiteral("The administrator command took longer than 30 minutes and was stopped.");
inline const QString kAdminPromptCancelled =
    QStringLiteral("The administrator password prompt was cancelled, so nothing changed.");
inline const QString kNoAdminHelper =
    QStringLiteral("Steward\u2019s administrator helper isn\u2019t installed with this app.");
inline const QString kNulRefused =
    QStringLiteral("That text holds a NUL character, which can\u2019t be passed to the protection "
                   "service.");

} // namespace steward::texts
