/*
 * Serializes a UmodShape into an installer image: the two manifest files when asked for, each
 * file's data back to back, then the directory, then a 20-byte trailer. Every optional field the
 * shape sets replaces its computed value. A test can therefore make one field wrong while the rest
 * stay consistent with each other.
 */
#include "support/umod_writer.h"

#include "archives/rararchive.h"
#include "support/package_writer.h"

#include <QFile>

QByteArray umodBytes(const UmodShape& shape) {
    QList<UmodShape::File> files;
    if (shape.manifest) {
        files.append({"System\\Manifest.ini", "[Setup]\r\nProduct=Test\r\n", 3});
        files.append({"System\\Manifest.int", "[Setup]\r\nLocalProduct=Test\r\n", 3});
    }
    files += shape.files;
    QByteArray out;
    // The count and each name length are written with compactIndex. A name's default length counts
    // its trailing zero byte, so a 10-byte name is written with length 11.
    QByteArray directory = compactIndex(shape.count.value_or(files.size()));
    for (const UmodShape::File& f : std::as_const(files)) {
        const qint64 offset = out.size();
        out += f.data;
        directory += compactIndex(f.nameLength.value_or(f.name.size() + 1)) + f.name + '\0';
        directory += le32(f.offset.value_or(quint32(offset))) + le32(f.size.value_or(quint32(f.data.size())));
        directory += le32(f.flags);
    }
    const quint32 directoryOffset = quint32(out.size());
    out += shape.directory.value_or(directory);
    // fileSize covers the whole image, trailer included, hence the 20 bytes for its five 32-bit
    // fields. The CRC is taken earlier, over the data and directory only.
    const quint32 size = quint32(out.size() + 20);
    const quint32 crc = rar::crc32(0, out.constData(), out.size());
    out += le32(shape.magic.value_or(0x9FE3C5A3u)) + le32(shape.directoryOffset.value_or(directoryOffset));
    out += le32(shape.fileSize.value_or(size)) + le32(shape.version) + le32(crc);
    return out;
}

bool writeUmod(const QString& path, const UmodShape& shape) {
    QFile f(path);
    const QByteArray bytes = umodBytes(shape);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
