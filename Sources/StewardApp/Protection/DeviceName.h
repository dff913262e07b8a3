#pragma once

#include "StewardKit/Models.h"

#include <QSettings>
#include <QString>

#include <optional>

namespace steward {

// This machine's friendly label: the owner's first name, "'s " and the model
// name ("Ana's ThinkPad X1"), or the model alone. The model name comes from
// the firmware's product name and is remembered in the user's settings under
// "deviceModelName"; the owner's name is what the account store keeps under
// "deviceOwnerFirstName". Until a model is remembered the model is the
// firmware's product name read now, else the host name.
class DeviceName {
public:
    static inline const QString kModelKey = QStringLiteral("deviceModelName");
    static inline const QString kOwnerKey = QStringLiteral("deviceOwnerFirstName");

    // Reads the model name off the main thread and stores it; returns at once
    // and reports nothing. An empty or missing product name changes nothing.
    static void refresh();
    static void refresh(const QString& productNameFile, const QString& settingsFile);

    // The same work, done now: stores the model name when one can be read.
    static void storeModelName(const QString& productNameFile, QSettings& settings);
    static std::optional<QString> readModelName(const QString& productNameFile);

    // The model the label names: the remembered one, else the product name in
    // `productNameFile`, else `hostName`, else "Computer".
    static QString model(const QSettings& settings, const QString& productNameFile,
                         const QString& hostName);
    static QString friendly(const std::optional<QString>& name, const QSettings& settings,
                            const QString& productNameFile, const QString& hostName);
    static QString friendly(const std::optional<QString>& name, const QSettings& settings);
    static QString friendly(const std::optional<QString>& name);

    static QString thisComputer(const QSettings& settings);
    static QString thisComputer();
    // This computer as the account lists it: the label the protection
    // service registered it with once it has, so the name shown here and the
    // name its addresses and events carry are one; until then the label the
    // app hands the service at install (`thisComputer(settings)`).
    static QString thisComputer(const RelayState& relay, const QSettings& settings);

    // The part of `name` the label uses: its first word, keeping only letters,
    // apostrophes (' and ’) and hyphens.
    static QString firstName(const std::optional<QString>& name);
};

} // namespace steward
