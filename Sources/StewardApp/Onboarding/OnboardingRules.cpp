/*
 * Judges typed addresses and passwords and words the waiting period, using nothing but the
 * arguments. Both password checks rest on passwordsMatch(), so a pair can never be ready and
 * mismatched at once.
 */
#include "Onboarding/OnboardingRules.h"

#include "StewardKit/Text.h"

#include <QTextBoundaryFinder>

namespace steward::onboarding {

int perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each boundary after the start closes one character, and the end of the text gives -1. An "e"
    // followed by a combining accent is two code units but counts as 1; empty text counts as 0.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

bool canSubmit(const QString& email, const QString& password, bool busy) {
    return email.contains(QLatin1Char('@')) && perceivedLength(password) >= 8 && !busy;
}

bool emailLooksReal(const QString& email) {
    const QString trimmed = trimmedSpacesAndTabs(email);
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    // Covers both a missing "@" (-1) and one in first place (0).
    if (at <= 0) {
        return false;
    }
    const QString domain = trimmed.mid(at + 1);
    return domain.contains(QLatin1Char('.')) && !domain.startsWith(QLatin1Char('.'));
}

bool passwordsMatch(const QString& password, const QString& confirm) {
    return textEquals(password, confirm);
}

bool partnerPasswordReady(const QString& password, const QString& confirm) {
    return !password.isEmpty() && passwordsMatch(password, confirm);
}

bool showsMismatch(const QString& password, const QString& confirm) {
    // An empty confirmation is not reported, so no mismatch shows before the person starts on it.
    return !confirm.isEmpty() && !passwordsMatch(password, confirm);
}

QString waitingSentence(int hours) {
    static const QString tail =
        QStringLiteral(" between them asking to turn protection off and being able to");
    return hours == 1 ? QStringLiteral("1 hour") + tail
                      : QString::number(hours) + QStringLiteral(" hours") + tail;
}

} // namespace steward::onboarding
