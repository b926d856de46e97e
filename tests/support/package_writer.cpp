/*
 * Assembles package files for tests from a PackageShape. packageBytes encodes the name, import and
 * export tables and lays them out behind a 64-byte header, while mapNeeding and mapWithScreenshot
 * fill in shapes that model particular maps. propertyTag, propertyEnd, stringValue and textureData
 * build export data as tagged properties and look names up through the shape, so every name they
 * use must already be in shape.names. mapWithScreenshot repeats packageBytes's layout to work out
 * where its texture's bytes will land in the file.
 */
#include "support/package_writer.h"

#include <QtEndian>

// Least significant byte first: 0x01020304 becomes 04 03 02 01.
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The first byte holds the sign (0x80), a continue bit (0x40) and the low 6 bits. Each later byte
// holds 7 bits, with 0x80 as its continue bit. For 100: 100 & 0x3F = 0x24, 100 >> 6 = 1, so the
// bytes are 0x64 and 0x01. For -1 the result is the single byte 0x81.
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
    // A nameTable replaces the encoded names entirely. The header's name count still comes from
    // names unless nameCount is set.
    if (shape.nameTable) {
        names = *shape.nameTable;
    } else {
        // Each entry is the compact length counting the terminating zero, the name bytes, the
        // zero, and a fixed 32-bit value.
        for (const QByteArray& n : shape.names) names += compactIndex(n.size() + 1) + n + '\0' + le32(0x04070010);
    }
    QByteArray imports;
    for (const PackageShape::Import& im : shape.imports)
        imports += compactIndex(im.classPackage) + compactIndex(im.className) + le32(quint32(im.outer)) +
                   compactIndex(im.objectName);
    const quint32 nameOffset = 64;
    // File order is header, names, filler, export data, imports, export table. With 100 bytes of
    // names and the default filler of 256, export data starts at 64 + 100 + 256 = 420.
    const quint32 dataOffset = quint32(nameOffset + names.size() + shape.filler);
    QByteArray exportData;
    QList<qint64> offsets;
    for (const PackageShape::Export& e : shape.exports) {
        // Each offset is taken before that export's data is appended, so the first one equals
        // dataOffset.
        offsets << dataOffset + exportData.size();
        exportData += e.data;
    }
    const quint32 importOffset = quint32(dataOffset + exportData.size());
    QByteArray exports;
    for (qsizetype i = 0; i < shape.exports.size(); ++i) {
        const PackageShape::Export& e = shape.exports[i];
        // serialSize and serialOffset override the true values. An offset is written only when the
        // size is above zero, so empty data with no override gets no offset field.
        const qint64 size = e.serialSize.value_or(e.data.size());
        exports += compactIndex(e.classRef) + compactIndex(0) + le32(0) + compactIndex(e.objectName) + le32(e.flags) +
                   compactIndex(size);
        if (size > 0) exports += compactIndex(e.serialOffset.value_or(offsets[i]));
    }
    const quint32 exportOffset = quint32(importOffset + imports.size());
    QByteArray out;
    out += le32(0x9E2A83C1u);
    QByteArray version(4, '\0');
    // shape.version fills the low 16 bits, and 29 is then written over the high 16 bits.
    qToLittleEndian(shape.version, version.data());
    qToLittleEndian(quint16(29), version.data() + 2);
    out += version;
    out += le32(1);   // package flags
    out += le32(shape.nameCount.value_or(quint32(shape.names.size())));
    out += le32(shape.nameOffset.value_or(nameOffset));
    out += le32(quint32(shape.exports.size()));
    // With no exports the header's export offset is 0, not the end of the imports.
    out += le32(shape.exports.isEmpty() ? 0 : exportOffset);
    out += le32(shape.importCount.value_or(quint32(shape.imports.size())));
    out += le32(shape.importOffset.value_or(importOffset));
    // Nine 4-byte fields make 36 bytes, so 28 zeros follow and the name table starts at byte 64,
    // matching nameOffset.
    out += QByteArray(int(nameOffset) - out.size(), '\0');   // guid and generations
    out += names;
    out += QByteArray(int(shape.filler), 'E');
    out += exportData;
    out += imports;
    out += exports;
    out += QByteArray(64, 'T');   // what follows the tables in a real map
    return out;
}

// Engine is a top-level package and LevelInfo is a class inside it (outer -1 is import 0). Each
// package adds three imports: itself at the top level, Group inside it, and Tex inside that Group.
// top is the package's import index, so -(top+1) points at the package and -(top+2) at the group.
// A name already present, such as Core, is not added twice.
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

// Values of 1, 2, 4, 12 or 16 bytes get kinds 0 to 4 with no size field. Other lengths get kinds 5
// to 7 with a 1-, 2- or 4-byte size, so a 5-byte value gets kind 5 and a size byte 05. Type 3
// always gets kind 0, and its value is never written.
QByteArray propertyTag(const PackageShape& shape, const QByteArray& name, int type, const QByteArray& value,
                       const QByteArray& structName) {
    const qsizetype n = value.size();
    int kind = 0;
    QByteArray size;
    if (type == 3) kind = 0;
    else if (n == 1) kind = 0;
    else if (n == 2) kind = 1;
    else if (n == 4) kind = 2;
    else if (n == 12) kind = 3;
    else if (n == 16) kind = 4;
    else if (n < 256) kind = 5, size = QByteArray(1, char(n));
    else if (n < 65536) kind = 6, size = QByteArray(1, char(n & 0xFF)) + char(n >> 8);
    else kind = 7, size = le32(quint32(n));
    // The info byte is the type in the low four bits and the kind in bits 4 to 6. Kind never
    // exceeds 7, so bit 7 stays clear.
    QByteArray out = compactIndex(shape.name(name)) + char(type | kind << 4);
    // Type 10 puts the struct's name between the info byte and the size.
    if (type == 10) out += compactIndex(shape.name(structName));
    return out + size + (type == 3 ? QByteArray() : value);
}

QByteArray propertyEnd(const PackageShape& shape) { return compactIndex(shape.name("None")); }

// The length counts the terminating zero, so "Foo" gives 04 'F' 'o' 'o' 00.
QByteArray stringValue(const QByteArray& text) { return compactIndex(text.size() + 1) + text + '\0'; }

// The mip is written as a count of 1, a 32-bit end position, the compact length, the bytes, then
// width, height and two zero bytes. The end position is base plus props, the count byte, the 4
// position bytes, the length field and the mip. statedLength changes only the written length and
// that field's size, not the mip bytes.
QByteArray textureData(const PackageShape& s, int format, int width, int height, const QByteArray& mip, qint64 base,
                       std::optional<qint64> statedLength) {
    QByteArray props = propertyTag(s, "Format", 1, QByteArray(1, char(format))) +
                       propertyTag(s, "USize", 2, le32(quint32(width))) + propertyTag(s, "VSize", 2, le32(quint32(height)));
    if (format == 0) props += propertyTag(s, "Palette", 5, compactIndex(4));
    props += propertyEnd(s);
    const QByteArray length = compactIndex(statedLength.value_or(mip.size()));
    const qint64 end = base + props.size() + 1 + 4 + length.size() + mip.size();
    return props + compactIndex(1) + le32(quint32(end)) + length + mip + le32(quint32(width)) + le32(quint32(height)) +
           char(0) + char(0);
}

// Exports go in a fixed order: summary, sequence, texture, palette. The classRefs -2 to -5 pick
// imports 1 to 4, and the numbers 2 and 3 written into Screenshot and Material are set alongside
// that order.
PackageShape mapWithScreenshot(int format, int width, int height, const QByteArray& mip, const QByteArray& palette,
                               const QByteArray& title, const QStringList& needs) {
    PackageShape s;
    s.names = {"None", "Core", "Engine", "Package", "Class", "LevelSummary", "MaterialSequence", "Texture", "Palette",
               "Screenshot", "Shot1", "Title", "Author", "IdealPlayerCountMin", "IdealPlayerCountMax", "SequenceItems",
               "Material", "Time", "Format", "USize", "VSize", "Pal", "IdealPlayerCount", "Description"};
    s.imports = {{s.name("Core"), s.name("Package"), 0, s.name("Engine")},
                 {s.name("Core"), s.name("Class"), -1, s.name("LevelSummary")},
                 {s.name("Core"), s.name("Class"), -1, s.name("MaterialSequence")},
                 {s.name("Core"), s.name("Class"), -1, s.name("Texture")},
                 {s.name("Core"), s.name("Class"), -1, s.name("Palette")}};
    // Tex is added after the fixed names so that each needed package can import a Tex texture from
    // it.
    s.names << "Tex";
    for (const QString& p : needs) {
        s.names << p.toLatin1();
        const qint32 top = qint32(s.imports.size());
        s.imports.append({s.name("Core"), s.name("Package"), 0, s.name(p.toLatin1())});
        s.imports.append({s.name("Engine"), s.name("Texture"), -(top + 1), s.name("Tex")});
    }
    PackageShape::Export summary;
    summary.classRef = -2;
    summary.objectName = s.name("LevelSummary");
    summary.data = propertyTag(s, "Title", 13, stringValue(title)) +
                   propertyTag(s, "Author", 13, stringValue("Ann Maker")) +
                   propertyTag(s, "IdealPlayerCountMin", 2, le32(2)) + propertyTag(s, "IdealPlayerCountMax", 2, le32(8)) +
                   propertyTag(s, "Screenshot", 5, compactIndex(2)) + propertyEnd(s);
    // One item: Material = the texture, Time = 1.0, then the item's None.
    const QByteArray item = propertyTag(s, "Material", 5, compactIndex(3)) +
                            propertyTag(s, "Time", 4, QByteArray("\0\0\x80\x3f", 4)) + propertyEnd(s);
    PackageShape::Export sequence;
    sequence.classRef = -3;
    sequence.objectName = s.name("Screenshot");
    sequence.data = propertyTag(s, "SequenceItems", 9, compactIndex(1) + item) + propertyEnd(s);
    PackageShape::Export tex;
    tex.classRef = -4;
    tex.objectName = s.name("Shot1");
    PackageShape::Export pal;
    pal.classRef = -5;
    pal.objectName = s.name("Pal");
    // Empty property list, then the colour count (bytes / 4, so 1024 bytes of RGBA give 256), then
    // the colours.
    pal.data = propertyEnd(s) + compactIndex(palette.size() / 4) + palette;
    s.exports = {summary, sequence, tex, pal};
    // The texture's mip states where its bytes end in the file: its data is laid out where it will lie.
    const qint64 base = 64 + [&] {
        qint64 n = 0;
        for (const QByteArray& name : s.names) n += compactIndex(name.size() + 1).size() + name.size() + 1 + 4;
        return n;
    }() + s.filler + summary.data.size() + sequence.data.size();
    // Built only after the summary and sequence data are final, because base depends on their
    // sizes.
    s.exports[2].data = textureData(s, format, width, height, mip, base);
    return s;
}
