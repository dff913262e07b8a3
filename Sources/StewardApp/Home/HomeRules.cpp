/*
 * Turns the account, the protection state and the relay state into the words, counts and button
 * that Home shows. The functions keep no state and take the hour or the moment as an argument;
 * only recordWin writes anything, to the settings it is given. The status card's text and its
 * button are worked out separately, so both test a running pause before the protection state, and
 * that shared order keeps them in agreement.
 */
#include "Home/HomeRules.h"

#include "Home/CycleContent.h"
#include "Support/PageText.h"

#include <QSet>
#include <QSettings>

#include "StewardKit/Models.h"

namespace steward::home {

namespace {

// Empty pieces are skipped, so leading or doubled separators do no harm: "  Ana Maria" split at
// spaces gives "Ana". Text with nothing but separators gives an empty string.
QString firstNonEmptyPiece(const QString& text, QChar separator) {
    const QStringList pieces = text.split(separator, Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

// White space other than line breaks, trimmed from both ends.
QString trimmedKeepingLineBreaks(const QString& text) {
    // isSpace() is also true for line breaks, so each of them is excluded by hand.
    const auto trims = [](QChar c) {
        return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
               c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x0B) && c != QChar(0x0C) &&
               c != QChar(0x85);
    };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && trims(text.at(from))) {
        ++from;
    }
    while (to > from && trims(text.at(to - 1))) {
        --to;
    }
    return text.mid(from, to - from);
}

} // namespace

// The name falls through three sources: display name, the local part of the email, then the system
// user's name. A display name of spaces alone trims to empty and so counts as absent. Hours 0 to
// 11 are morning, 12 to 17 afternoon and 18 onwards evening; with no name at all the comma is left
// out too.
QString greeting(int hour, const std::optional<AccountInput>& account,
                 const QString& fullUserName) {
    const QString part = hour < 12   ? QStringLiteral("morning")
                         : hour < 18 ? QStringLiteral("afternoon")
                                     : QStringLiteral("evening");
    QString name;
    if (account) {
        if (account->displayName) {
            name = trimmedKeepingLineBreaks(*account->displayName);
        }
        if (name.isEmpty()) {
            name = pagetext::localPartOrEmpty(account->email);
        }
    }
    if (name.isEmpty()) {
        name = fullUserName;
    }
    const QString first = firstNonEmptyPiece(name, QLatin1Char(' '));
    QString text = QStringLiteral("Good ") + part;
    if (!first.isEmpty()) {
        text += QStringLiteral(", ") + first;
    }
    return text;
}

int deviceCount(const std::optional<AccountInput>& account,
                const QList<std::optional<QString>>& deviceOwnerIDs) {
    if (!account) {
        return 1;
    }
    int n = 0;
    for (const auto& owner : deviceOwnerIDs) {
        // A device without an owner id adds nothing; the test for a value comes first because the
        // comparison dereferences it.
        n += owner && *owner == account->userID ? 1 : 0;
    }
    return std::max(n, 1);
}

QString deviceNote(bool installed, int deviceCount) {
    if (!installed) {
        return QStringLiteral("not set up yet");
    }
    return deviceCount == 1 ? QStringLiteral("this computer") : QStringLiteral("on your account");
}

QString blockedNote(bool paused) {
    return paused ? QStringLiteral("blocking is paused") : QStringLiteral("sites on the blocklist");
}

// A cycle hides the button whatever the protection state. A running pause is tested next, so it
// offers "Switch back on" even if protection also reports a problem.
StatusButton statusButton(const ProtectionInput& in, const QDateTime& now, bool inCycle) {
    if (inCycle) {
        return {};
    }
    if (in.pauseRunning(now)) {
        return {StatusButton::Kind::switchBackOn, QStringLiteral("Switch back on"), true};
    }
    if (protection(in, now) == ProtectionState::Problem) {
        return {StatusButton::Kind::checkAgain, QStringLiteral("Check again"), false};
    }
    return {};
}

QList<Member> members(const RelayState& relay) {
    QList<Member> list;
    QSet<QString> seen;
    // Partners come first, so an address in both lists keeps the partner's place and spelling.
    // Only the key in the seen set is lowercased: "Ana@x" followed by "ana@x" yields one row
    // showing "Ana@x".
    for (const QList<QString>* source : {&relay.partners, &relay.members}) {
        for (const QString& email : *source) {
            const QString key = email.toLower();
            if (seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            list.append(
                {email, pagetext::emailInitials(email), relay.verificationSentTo.contains(email)});
        }
    }
    return list;
}

qint64 recordWin(QSettings& settings) {
    const QString wins = QString::fromLatin1(kWinsKey);
    const QString unsent = QString::fromLatin1(kUnsentWinsKey);
    // A missing key reads as 0, so the first win stores and returns 1. The two counters are read
    // and raised separately, so they may hold different values.
    const qint64 total = settings.value(wins, 0).toLongLong() + 1;
    settings.setValue(wins, total);
    settings.setValue(unsent, settings.value(unsent, 0).toLongLong() + 1);
    // Writes both counters out now instead of waiting for a later automatic sync.
    settings.sync();
    return total;
}

} // namespace steward::home

namespace steward {

Headline headline(const ProtectionInput& in, const QDateTime& now,
                  const std::optional<CycleProgress>& cycle, int deviceCount) {
    if (cycle) {
        // A negative step is treated as the first. Steps 4 and up return early, so the index into
        // stepNames() below stays within 0 to 3, and the list must hold at least four names.
        const int step = std::max(cycle->step, 0);
        if (step >= 4) {
            return {QStringLiteral("That\u2019s a win"), QStringLiteral("All four steps done")};
        }
        // Steps count from 0 but are shown from 1, and the round appears from the second on: step
        // 1 in round 2 reads "Step 2 of 4 · round 2".
        QString detail = QStringLiteral("Step %1 of 4").arg(step + 1);
        if (cycle->round >= 2) {
            detail += QStringLiteral(" \u00B7 round %1").arg(cycle->round);
        }
        return {CycleContent::stepNames().at(step), detail};
    }
    // The pause is dereferenced only after pauseRunning() has said yes, as it is below after
    // pauseScheduled().
    if (in.pauseRunning(now)) {
        return {QStringLiteral("Protection is paused"),
                remainingText(now.secsTo(in.pause->end)) +
                    QStringLiteral(" left on this computer")};
    }
    switch (protection(in, now)) {
    case ProtectionState::Offline:
        return {QStringLiteral("Not protected yet"),
                QStringLiteral("Finish setting up protection on this computer")};
    case ProtectionState::Problem:
        return {QStringLiteral("Something needs you"),
                protectionHint(in, now).value_or(
                    QStringLiteral("Protection needs attention on this computer"))};
    case ProtectionState::Online:
        break;
    }
    const QString title = QStringLiteral("You're protected");
    // Reached only when protection is online, so a coming pause is never announced over a setup or
    // problem message.
    if (in.pauseScheduled(now)) {
        return {title, QStringLiteral("A pause your steward approved starts ") +
                           relativeText(in.pause->start, now)};
    }
    if (deviceCount >= 2) {
        return {title, QStringLiteral("This computer is checked in")};
    }
    return {title, QStringLiteral("Protection is active on this computer")};
}

// Below 10,000 and from a million up one decimal is kept, and a trailing ".0" is dropped: 1,500
// gives "1.5K", 2,000,000 gives "2M".
QString compactCount(qint64 n) {
    const auto formatted = [](double value, const char* format, QLatin1String whole,
                              QLatin1String shortWhole) {
        return QString::asprintf(format, value).replace(whole, shortWhole);
    };
    if (n >= 1'000'000) {
        return formatted(double(n) / 1'000'000.0, "%.1fM", QLatin1String(".0M"),
                         QLatin1String("M"));
    }
    if (n >= 10'000) {
        // Integer division cuts instead of rounding, so 12,999 gives "12K" and 999,999 gives
        // "999K", never "1000K".
        return QString::number(n / 1000) + QLatin1Char('K');
    }
    if (n >= 1000) {
        return formatted(double(n) / 1000.0, "%.1fK", QLatin1String(".0K"), QLatin1String("K"));
    }
    return QString::number(n);
}

} // namespace steward
