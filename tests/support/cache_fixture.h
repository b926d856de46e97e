#pragma once
// The game's download cache for tests: cache.ini with its entries, and the cached files (key.uxx).
//
//   writeCache(cacheFolder, {{"A1B2", "DM-Foo.ut2", packageNaming({"Foo"})}, {"C3D4", "Foo.utx", "tex"}});

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct CachedFile {
    QString key;
    QString gameName;
    QByteArray data = "x";
    bool present = true;   // false: the index names it, but its key.uxx is gone
};

// Writes cache.ini ("[Cache]", then key=gameName lines, CR LF) and the present files as key.uxx into
// cacheFolder (created when missing). False when something cannot be written.
bool writeCache(const QString& cacheFolder, const QList<CachedFile>& files);

// Bytes of a package whose name table holds the names the way the game writes it: each name behind
// the flags of the one before (0x10, 0, 7, 0), then its length plus one, its bytes and a zero byte.
QByteArray packageNaming(const QStringList& names);

// The lines of a text file (CR LF or LF), as the program reads them; empty when it cannot be read.
QStringList fileLines(const QString& path);
QByteArray fileBytes(const QString& path);
