#include "support/package_writer.h"

#include <QtEndian>

QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray compactIndex(qint64 value) {
    QByteArray out;
    const bool negative = value < 0;
    quint64 v = quint64(negative ? -value : value);
    unsigned char first = (negative ? 0x80 : 0) | (v & 0x3F);
    v >>= 6;
    if (v) first |= 0x40;
    out += char(first);
    while (v) {
        unsigned char b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out += char(b);
    }
    return out;
}

QByteArray packageBytes(const PackageShape& shape) {
    QByteArray names;
    if (shape.nameTable) {
        names = *shape.nameTable;
    } else {
        for (const QByteArray& n : shape.names) names += compactIndex(n.size() + 1) + n + '\0' + le32(0x04070010);
    }
    QByteArray imports;
    for (const PackageShape::Import& im : shape.imports)
        imports += compactIndex(im.classPackage) + compactIndex(im.className) + le32(quint32(im.outer)) +
                   compactIndex(im.objectName);
    const quint32 nameOffset = 64;
    const quint32 importOffset = quint32(nameOffset + names.size() + shape.filler);
    QByteArray out;
    out += le32(0x9E2A83C1u);
    QByteArray version(4, '\0');
    qToLittleEndian(shape.version, version.data());
    qToLittleEndian(quint16(29), version.data() + 2);
    out += version;
    out += le32(1);   // package flags
    out += le32(shape.nameCount.value_or(quint32(shape.names.size())));
    out += le32(shape.nameOffset.value_or(nameOffset));
    out += le32(0);   // exports
    out += le32(0);
    out += le32(shape.importCount.value_or(quint32(shape.imports.size())));
    out += le32(shape.importOffset.value_or(importOffset));
    out += QByteArray(int(nameOffset) - out.size(), '\0');   // guid and generations
    out += names;
    out += QByteArray(int(shape.filler), 'E');
    out += imports;
    out += QByteArray(64, 'T');   // what follows the tables in a real map
    return out;
}

PackageShape mapNeeding(const QStringList& packages) {
    PackageShape s;
    s.names = {"None", "Core", "Engine", "Package", "Class", "Texture", "LevelInfo", "Group", "Tex"};
    s.imports.append({s.name("Core"), s.name("Package"), 0, s.name("Engine")});
    s.imports.append({s.name("Core"), s.name("Class"), -1, s.name("LevelInfo")});
    for (const QString& p : packages) {
        const QByteArray name = p.toLatin1();
        if (s.names.indexOf(name) < 0) s.names << name;
        const qint32 top = qint32(s.imports.size());
        s.imports.append({s.name("Core"), s.name("Package"), 0, s.name(name)});
        s.imports.append({s.name("Core"), s.name("Package"), -(top + 1), s.name("Group")});
        s.imports.append({s.name("Engine"), s.name("Texture"), -(top + 2), s.name("Tex")});
    }
    return s;
}
