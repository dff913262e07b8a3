#pragma once

#include <QString>

#include <optional>

namespace steward {

// The partner password at rest: a random salt and the SHA-256 of the salt's
// hexadecimal text followed by the password. Its one-line text form,
// "salt:hash" in lower-case hexadecimal, is the protection service's
// "partner.hash" file and what the key-transfer tool accepts.
class PartnerSecret {
public:
    PartnerSecret(QString salt, QString hash) : salt_(std::move(salt)), hash_(std::move(hash)) {}

    // Reads the text form: white space and line breaks around it are ignored;
    // absent unless it holds two non-empty pieces around a colon.
    static std::optional<PartnerSecret> fromFileContents(const QString& contents);

    // 16 bytes from the system's secure random source as 32 hex digits.
    // Throws std::runtime_error if the random source fails.
    static QString randomSalt();
    static QString digest(const QString& password, const QString& salt);
    static PartnerSecret make(const QString& password, const QString& salt);
    // Compares byte by byte without stopping at the first difference.
    static bool constantTimeEquals(const QString& a, const QString& b);

    const QString& salt() const { return salt_; }
    const QString& hash() const { return hash_; }
    QString fileContents() const;
    bool verify(const QString& password) const;

    friend bool operator==(const PartnerSecret& a, const PartnerSecret& b);

private:
    QString salt_;
    QString hash_;
};

} // namespace steward
