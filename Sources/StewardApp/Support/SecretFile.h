#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace steward {

// A short-lived file holding a password or token, handed to another program
// by path so the secret never appears on a command line. The file is created
// with mode 0600 from birth (O_EXCL|O_NOFOLLOW) in a folder only this user can
// enter: $XDG_RUNTIME_DIR when it is private to us, otherwise a fresh 0700
// folder under the temporary directory. It is removed when the object goes,
// on every path.
class SecretFile {
public:
    static std::optional<SecretFile> create(const QByteArray& contents, QString* error = nullptr);

    SecretFile(SecretFile&& other) noexcept;
    SecretFile& operator=(SecretFile&& other) noexcept;
    SecretFile(const SecretFile&) = delete;
    SecretFile& operator=(const SecretFile&) = delete;
    ~SecretFile();

    const QString& path() const { return path_; }
    // Removes the file now (also done by the destructor).
    void remove();

private:
    SecretFile(QString path, QString ownedFolder);
    QString path_;
    QString ownedFolder_; // a folder made for this file alone, removed with it
};

} // namespace steward
