#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace steward {

// Names shared by a privileged helper and its clients.
namespace StewardIDs {
inline constexpr const char* helperMachServiceName = "app.orvalen.steward.helper";
inline constexpr qint64 protocolVersion = 1;
} // namespace StewardIDs

// The declared interface of a privileged helper that would install and control
// protection on the app's behalf. Nothing in this system implements or calls
// it: the app works through the protection service's scripts, state folder and
// inbox. Every operation answers through its reply callback; a reply of a flag
// and a text carries success and an accompanying message.
class StewardHelperProtocol {
public:
    using FlagReply = std::function<void(bool ok, const QString& message)>;
    using BytesReply = std::function<void(const QByteArray& data)>;

    virtual ~StewardHelperProtocol() = default;

    virtual void protocolVersion(std::function<void(qint64 version)> reply) = 0;
    virtual void installWithSettingsJSON(const QByteArray& settingsJson,
                                         const QString& partnerPassword, FlagReply reply) = 0;
    virtual void currentStatus(BytesReply reply) = 0;
    virtual void isInstalled(FlagReply reply) = 0;
    virtual void addSite(const QString& site, FlagReply reply) = 0;
    virtual void listSites(BytesReply reply) = 0;
    virtual void refreshCurated(FlagReply reply) = 0;
    virtual void verifyPartnerPassword(const QString& partnerPassword,
                                       std::function<void(bool ok)> reply) = 0;
    virtual void changePartnerPassword(const QString& current, const QString& replacement,
                                       FlagReply reply) = 0;
    virtual void removeSite(const QString& site, const QString& partnerPassword,
                            FlagReply reply) = 0;
    virtual void unremoveSite(const QString& site, const QString& partnerPassword,
                              FlagReply reply) = 0;
    virtual void requestUnlock(const QString& partnerPassword, BytesReply reply) = 0;
    virtual void unlockStatus(BytesReply reply) = 0;
    virtual void cancelUnlock(const QString& partnerPassword, FlagReply reply) = 0;
    virtual void uninstall(const QString& partnerPassword, FlagReply reply) = 0;
};

} // namespace steward
