#pragma once
// ZIP archives for tests, written with libzip.
//
//   makeZip(dir + "/CTF-Foo.zip", {{"Maps/CTF-Foo.ut2", "map"}, {"Readme.txt", "hello"}});
//
// Entry names are stored exactly as given (so "../../x", "/etc/x" and "Maps\\X.ut2" can be written);
// a name ending in '/' with empty data is stored as a folder entry. With a password, every file entry is
// encrypted with `encryption` (ZIP_EM_TRAD_PKWARE or ZIP_EM_AES_128/192/256; ZIP_EM_NONE means
// traditional). `compression` is a libzip method (ZIP_CM_DEFAULT, ZIP_CM_STORE, ZIP_CM_DEFLATE).
// Returns false (with a warning printed) when libzip cannot write the archive.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <zip.h>

using ZipEntries = QList<QPair<QString, QByteArray>>;

bool makeZip(const QString& path, const ZipEntries& entries, const QString& password = {},
             int encryption = ZIP_EM_NONE, int compression = ZIP_CM_DEFAULT);

// What an archive holds, read back with libzip (names as stored, '/' kept).
struct ZipEntryInfo {
    QString name;
    QByteArray data;        // empty for encrypted entries
    int compMethod = 0;     // ZIP_CM_STORE, ZIP_CM_DEFLATE, ...
    int encryption = 0;     // ZIP_EM_NONE, ...
};
// Entries in archive order; an empty list when the archive cannot be read.
QList<ZipEntryInfo> readZip(const QString& path);
