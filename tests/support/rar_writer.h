#pragma once
// Test-only writer of RAR archives with stored (uncompressed) entries, in the RAR 4 and the RAR 5
// layout. Names are written exactly as given (backslashes, "..", drive letters and all), so tests can
// build hostile archives. Header and data checksums are correct unless an entry asks for a bad one.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct RarEntry {
    QString storedName;          // path inside the archive as stored, e.g. "Maps\\DM-Foo.ut2"
    QByteArray data;             // file contents (ignored for folders)
    bool isFolder = false;
    bool encryptedFlag = false;  // marks the entry encrypted (the data is stored as given)
    bool badDataCrc = false;     // stores a wrong data checksum
    qint64 rar4UnpackedSize = -1;   // RAR 4: an unpacked size (and checksum of that many bytes) shorter than data
};

// Write the archive to path; false when the file cannot be written.
bool makeRar4(const QString& path, const QList<RarEntry>& entries);
bool makeRar5(const QString& path, const QList<RarEntry>& entries);

// The archive bytes themselves.
QByteArray rar4Bytes(const QList<RarEntry>& entries);
QByteArray rar5Bytes(const QList<RarEntry>& entries);

// An archive of many compressed entries, made from a real archive written by the rar compressor: the
// file header and packed data of its (not solid) entry `entry` are repeated once for each of names, each
// copy under its own name, so the data stays exactly what the compressor wrote. RAR 4 and RAR 5 alike;
// names are stored as given (use '/' as real archives do). Empty when the sample has no such entry.
QByteArray rarCopiesOf(const QByteArray& sample, const QString& entry, const QStringList& names);
