// Test helpers for releases: Ed25519 key pairs, signing, archives written
// entry by entry (hostile ones included) and folder snapshots.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <vector>

namespace releasetest {

struct KeyPair {
    QByteArray privatePem;
    QString publicBase64; // 32 raw bytes, base64

    static KeyPair generate();
    QString sign(const QByteArray& data) const; // base64 of the signature
};

struct Entry {
    enum Kind { File, Folder, Link, HardLink, Fifo };
    QString name;
    Kind kind = File;
    QByteArray body; // the file's bytes, or the link's target
    int mode = 0644;
};

// A gzip-compressed tar archive holding exactly these entries, in order.
QByteArray tarGz(const std::vector<Entry>& entries);
// The same entries as a zip archive.
QByteArray zip(const std::vector<Entry>& entries);

// An install folder's entries under `top`: a stand-in StewardApp (a shell
// script that appends `mark` to the file `markFile` and ends with `exitCode`),
// release.json with `build`, and a small engine folder.
std::vector<Entry> installFolder(const QString& top, const QString& version, qint64 build,
                                 const QString& markFile, const QString& mark, int exitCode = 0);

// Writes those entries below `root` on disk (no archive).
void writeEntries(const QString& root, const std::vector<Entry>& entries);

// Every path below `root` with its kind, mode and content (or link target).
QMap<QString, QString> snapshot(const QString& root);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace releasetest
