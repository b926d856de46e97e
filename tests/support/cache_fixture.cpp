/*
 * Test helpers that write a fake download cache (a cache.ini index plus one key.uxx file per
 * present entry), build package bytes with a given name table, and read files back whole or as
 * lines.
 */
#include "support/cache_fixture.h"

#include <QDir>
#include <QFile>

namespace {
bool write(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}
}  // namespace

bool writeCache(const QString& cacheFolder, const QList<CachedFile>& files) {
    if (!QDir().mkpath(cacheFolder)) return false;
    QByteArray index = "[Cache]\r\n";
    for (const CachedFile& f : files) {
        index += (f.key + "=" + f.gameName).toLatin1() + "\r\n";
        // Absent entries still get an index line; the first file that cannot be written stops
        // everything before cache.ini is written.
        if (f.present && !write(cacheFolder + "/" + f.key + ".uxx", f.data)) return false;
    }
    return write(cacheFolder + "/cache.ini", index);
}

QByteArray packageNaming(const QStringList& names) {
    QByteArray out("\xC1\x83\x2A\x9E\x77\x00\x00\x00", 8);  // a package header's first bytes
    out += QByteArray(4, '\0');
    // The length byte counts the closing zero: None gives 5, and a later name Foo gives 4.
    out += char(5) + QByteArray("None") + '\0';  // the first name has no flags in front of it
    for (const QString& name : names) {
        out += QByteArray("\x10\x00\x07\x00", 4);
        const QByteArray bytes = name.toLatin1();
        out += char(bytes.size() + 1) + bytes + '\0';
    }
    out += QByteArray("\x10\x00\x07\x00", 4);
    out += QByteArray(16, '\x01');
    return out;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList fileLines(const QString& path) {
    QStringList lines;
    const QByteArray data = fileBytes(path);
    if (data.isEmpty()) return lines;
    QList<QByteArray> raw = data.split('\n');
    // A final newline leaves an empty last part, which is dropped, so a\r\nb\r\n gives two lines;
    // empty lines inside the file are kept.
    if (raw.last().isEmpty()) raw.removeLast();
    for (QByteArray l : raw) {
        if (l.endsWith('\r')) l.chop(1);
        lines << QString::fromLatin1(l);
    }
    return lines;
}
