#pragma once
// Test-only writers of 7z archives. make7z() goes through libarchive's own 7z writer (compressed, as a
// real tool writes them); sevenZipBytes() lays the archive out by hand with stored entries, so a test can
// mark entries, or the directory itself, as encrypted (which libarchive cannot write) and store any name.

#include <QByteArray>
#include <QList>
#include <QString>

struct SevenZipEntry {
    QString name;            // as stored, folders separated by '/'
    QByteArray data;         // contents (ignored for folders); a link's target for links
    enum Kind { File, Folder, Link } kind = File;
};

// Writes the archive to path through libarchive; false when it cannot.
bool make7z(const QString& path, const QList<SevenZipEntry>& entries);

// How the hand-made archive is sealed: not at all, its entries' data encrypted, or its directory too.
enum class SevenZipSealing { None, EncryptedData, EncryptedDirectory };
// A hand-made archive of the files (names and contents; no folders or links).
QByteArray sevenZipBytes(const QList<SevenZipEntry>& files, SevenZipSealing sealing = SevenZipSealing::None);
