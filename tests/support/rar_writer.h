#pragma once
// Test-only writer of RAR archives with stored (uncompressed) entries, in the RAR 4 and the RAR 5
// layout. Names are written exactly as given (backslashes, "..", drive letters and all), so tests can
// build hostile archives. Header and data checksums are correct unless an entry asks for a bad one.

#include <QByteArray>
#include <QList>
#include <QString>

struct RarEntry {
    QString storedName;          // path inside the archive as stored, e.g. "Maps\\DM-Foo.ut2"
    QByteArray data;             // file contents (ignored for folders)
    bool isFolder = false;
    bool encryptedFlag = false;  // marks the entry encrypted (the data is stored as given)
    bool badDataCrc = false;     // stores a wrong data checksum
};

// Write the archive to path; false when the file cannot be written.
bool makeRar4(const QString& path, const QList<RarEntry>& entries);
bool makeRar5(const QString& path, const QList<RarEntry>& entries);

// The archive bytes themselves.
QByteArray rar4Bytes(const QList<RarEntry>& entries);
QByteArray rar5Bytes(const QList<RarEntry>& entries);
