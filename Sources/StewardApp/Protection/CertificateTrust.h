#pragma once

#include "Protection/ProgramRunners.h"

#include <QString>

#include <functional>
#include <optional>

namespace steward {

// Makes the protection service's local certificate authority a trusted root
// for the user, so the block page loads without warnings. On this platform
// the user's trust lives in the NSS shared database (~/.pki/nssdb), driven
// with certutil as the user, never as the administrator.
class CertificateTrust {
public:
    static inline const QString kCertutil = QStringLiteral("/usr/bin/certutil");
    static inline const QString kName = QStringLiteral("Steward Local CA");

    using Done = std::function<void(const std::optional<QString>& error)>;

    CertificateTrust(ProgramRunner& runner, QString databaseDir);

    // Nothing to do without a certificate file or when the database already
    // lists the name; otherwise adds it (creating an empty database first
    // when there is none). `done` gets the failure's text, if any.
    void ensureTrusted(const QString& certificate, QObject* context, Done done);

    const QString& databaseDir() const { return databaseDir_; }

private:
    void add(const QString& certificate, QObject* context, Done done);

    ProgramRunner& runner_;
    QString databaseDir_;
};

} // namespace steward
