/*
 * Builds the inputs for update tests and reads back the results: keys and signatures through
 * OpenSSL, archives through libarchive, and folder trees on disk. A list of Entry values links
 * most of it: installFolder produces one, tarGz and zip both pass theirs to writeArchive, and
 * writeEntries lays one out as real files. Archives are assembled in memory and returned as bytes,
 * so a test can sign, truncate or save them before unpacking. A key pair holds only text, so no
 * OpenSSL handle outlives a call.
 */
#include "ReleaseFixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace releasetest {

// An Ed25519 public key is 32 raw bytes, so publicBase64 is 44 characters long and ends in one
// '='.
KeyPair KeyPair::generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) {
        throw std::runtime_error("no Ed25519 key");
    }
    KeyPair pair;
    unsigned char raw[32];
    size_t rawLength = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &rawLength);
    pair.publicBase64 =
        QString::fromLatin1(QByteArray(reinterpret_cast<char*>(raw), 32).toBase64());
    // The null cipher and passphrase leave the PEM unencrypted, so sign can load it without a
    // password.
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes must be copied before
    // BIO_free.
    pair.privatePem = QByteArray(data, static_cast<int>(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pair;
}

QString KeyPair::sign(const QByteArray& data) const {
    // This BIO reads privatePem in place. The parsed key does not depend on it, so the BIO can go
    // before signing starts.
    BIO* bio = BIO_new_mem_buf(privatePem.constData(), static_cast<int>(privatePem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof signature;
    // Ed25519 does its own hashing: the digest argument must be null and the message must go
    // through one EVP_DigestSign call. The 64-byte result becomes 88 base64 characters.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(data.data()),
                   static_cast<size_t>(data.size()));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<char*>(signature), static_cast<int>(length)).toBase64());
}

namespace {

// Names and link targets go in exactly as given, with no cleaning, so a test can store "../evil"
// or an absolute path.
QByteArray writeArchive(const std::vector<Entry>& entries, bool asZip) {
    QByteArray out;
    struct archive* a = archive_write_new();
    if (asZip) {
        archive_write_set_format_zip(a);
    } else {
        // Tar has no compression of its own, so gzip is added as a filter; zip compresses inside
        // its format.
        archive_write_add_filter_gzip(a);
        archive_write_set_format_pax_restricted(a);
    }
    // `out` travels as the client pointer and grows with each block. Returning the full length
    // tells libarchive that the block was taken.
    archive_write_open(
        a, &out, nullptr,
        [](struct archive*, void* client, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<QByteArray*>(client)->append(static_cast<const char*>(buffer),
                                                     static_cast<qsizetype>(length));
            return static_cast<la_ssize_t>(length);
        },
        nullptr);
    for (const Entry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size must be known before the header is written, because a tar header precedes
            // its data.
            archive_entry_set_size(entry, e.body.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.body.constData());
            break;
        case Entry::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.body.constData());
            break;
        case Entry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(a, entry);
        // For links the body has already been stored as the target, so only a File has data after
        // its header.
        if (e.kind == Entry::File) {
            archive_write_data(a, e.body.constData(), static_cast<size_t>(e.body.size()));
        }
        archive_entry_free(entry);
    }
    // Closing flushes buffered data and the archive's trailer into `out`, which is incomplete
    // until then.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

} // namespace

QByteArray tarGz(const std::vector<Entry>& entries) {
    return writeArchive(entries, false);
}

QByteArray zip(const std::vector<Entry>& entries) {
    return writeArchive(entries, true);
}

std::vector<Entry> installFolder(const QString& top, const QString& version, qint64 build,
                                 const QString& markFile, const QString& mark, int exitCode) {
    // With mark "2", markFile "/nowhere" and exitCode 0 the script runs echo 2 >> '/nowhere' and
    // then exit 0. The mark is unquoted and the path single-quoted, so keep both free of shell
    // syntax.
    const QByteArray program = "#!/bin/bash\necho " + mark.toUtf8() + " >> '" + markFile.toUtf8() +
                               "'\nexit " + QByteArray::number(exitCode) + "\n";
    // The build number is written as a JSON string: build 2 gives "build": "2".
    const QByteArray release = "{\"version\": \"" + version.toUtf8() + "\", \"build\": \"" +
                               QByteArray::number(build) + "\"}\n";
    // Each folder comes before its contents, so entries can be created in list order.
    return {
        {top, Entry::Folder, {}, 0755},
        {top + "/bin", Entry::Folder, {}, 0755},
        {top + "/bin/StewardApp", Entry::File, program, 0755},
        {top + "/share", Entry::Folder, {}, 0755},
        {top + "/share/steward", Entry::Folder, {}, 0755},
        {top + "/share/steward/release.json", Entry::File, release, 0644},
        {top + "/share/steward/engine", Entry::Folder, {}, 0755},
        {top + "/share/steward/engine/install.sh", Entry::File, "#!/bin/bash\n", 0755},
        {top + "/share/steward/engine/steward-engine-tool", Entry::File, "#!/bin/bash\n", 0755},
        {top + "/share/steward/engine/VERSION", Entry::File, version.toUtf8() + "\n", 0644},
    };
}

// Suited to files and folders: any kind other than Folder is written as a plain file holding its
// body. The chmod comes last because creation modes are subject to the umask and chmod is not.
void writeEntries(const QString& root, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        const QString path = root + QLatin1Char('/') + e.name;
        if (e.kind == Entry::Folder) {
            QDir().mkpath(path);
        } else {
            writeFile(path, e.body);
        }
        ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(e.mode));
    }
}

// Keys are relative to `root`, and QMap keeps them sorted. A 0644 file holding "hi" gives "100644
// 6869"; a 0755 folder gives "40755 ".
QMap<QString, QString> snapshot(const QString& root) {
    QMap<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QString value = QString::number(st.st_mode, 8) + QLatin1Char(' ');
        // Links are tested first because isFile follows them. symLinkTarget returns an absolute
        // path, so the value of a relative link includes where the folder lies.
        if (info.isSymLink()) {
            value += QStringLiteral("-> ") + info.symLinkTarget();
        } else if (info.isFile()) {
            value += QString::fromLatin1(readFile(path).toHex());
        }
        out.insert(QDir(root).relativeFilePath(path), value);
    }
    return out;
}

// A file that cannot be opened and an empty file both give empty bytes; check existence separately
// where that matters.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders and replaces old content. A failed open or short write throws, so
// a test stops at its setup.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

} // namespace releasetest
