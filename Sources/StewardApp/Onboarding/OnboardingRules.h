#pragma once

#include <QString>

// The small rules of the first-run wizard and the sign-in form, as plain
// functions over what was typed.
namespace steward::onboarding {

// The form may be sent: the untrimmed address holds an "@", the password has
// at least 8 user-perceived characters, and no account request is running.
bool canSubmit(const QString& email, const QString& password, bool busy);

// User-perceived characters (grapheme clusters), not code units.
int perceivedLength(const QString& text);

// The address is worth sending an invitation to: after trimming spaces and
// tabs, something comes before the first "@", and the part after it holds a
// "." that is not its first character.
bool emailLooksReal(const QString& email);

// Password and confirmation are the same text. Canonically equivalent forms
// (a precomposed letter and its decomposed spelling, as different keyboards
// produce them) count as the same; letter case matters.
bool passwordsMatch(const QString& password, const QString& confirm);
// A password was set and confirmed.
bool partnerPasswordReady(const QString& password, const QString& confirm);
// The confirmation holds something that is not the password.
bool showsMismatch(const QString& password, const QString& confirm);

// The waiting-period card's sentence for a number of hours.
QString waitingSentence(int hours);

inline constexpr int kMinCoolingOffHours = 1;
inline constexpr int kMaxCoolingOffHours = 168;
inline constexpr int kInitialCoolingOffHours = 48;

} // namespace steward::onboarding
