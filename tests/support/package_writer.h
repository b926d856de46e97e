#pragma once
// Packages of the game for tests: a header, a name table and an import table, laid out as the game's
// editor lays out a map (names after the header, imports near the end), with every field open to a test
// that wants it wrong.
//
//   const QByteArray map = packageBytes(mapNeeding({"Core", "FooTex"}));

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

struct PackageShape {
    struct Import {
        int classPackage = 0;   // name indexes
        int className = 0;
        qint32 outer = 0;       // 0 top level, -n inside import n-1
        int objectName = 0;
    };
    struct Export {
        qint32 classRef = 0;    // -n: import n-1
        int objectName = 0;
        QByteArray data;        // the object's bytes (its properties first)
        quint32 flags = 0x70004;
        std::optional<qint64> serialSize, serialOffset;   // written instead of the true ones
    };
    QList<QByteArray> names;
    QList<Import> imports;
    QList<Export> exports;      // their data after the filler, their table after the imports
    quint16 version = 128;
    qint64 filler = 256;              // bytes between the name table and the import table (the exports)
    // Header fields written instead of the true ones.
    std::optional<quint32> nameCount, nameOffset, importCount, importOffset;
    std::optional<QByteArray> nameTable;   // bytes written instead of the encoded name table

    int name(const QByteArray& n) const { return int(names.indexOf(n)); }
};

// The game's compact index.
QByteArray compactIndex(qint64 value);
// A 32-bit number as the game's files hold it (little-endian).
QByteArray le32(quint32 value);
QByteArray packageBytes(const PackageShape& shape);

// A tagged property as the game writes it: name, info byte (type, size kind), size, value; a struct's
// name after the info byte. Bool: value empty, its truth in the array bit.
QByteArray propertyTag(const PackageShape& shape, const QByteArray& name, int type, const QByteArray& value,
                       const QByteArray& structName = {});
QByteArray propertyEnd(const PackageShape& shape);   // the name None
// A string value (compact length with its zero, Windows-1252).
QByteArray stringValue(const QByteArray& text);

// A map with a LevelSummary (title, author, players) whose Screenshot is a MaterialSequence whose first
// material is a texture of this format and first mip (P8: with a palette of these RGBA colours), and
// that imports a texture from each of needs. The
// summary's, the texture's and the palette's bytes stay open to a test through the shape's exports
// (0: summary, 1: sequence, 2: texture, 3: palette).
PackageShape mapWithScreenshot(int format, int width, int height, const QByteArray& mip, const QByteArray& palette = {},
                               const QByteArray& title = "Foo Station", const QStringList& needs = {});
// The texture's data: its properties (Format, USize, VSize[, Palette]) and one mip.
QByteArray textureData(const PackageShape& shape, int format, int width, int height, const QByteArray& mip,
                       qint64 base, std::optional<qint64> statedLength = {});

// A map that imports a texture from each package (Package.Group.Texture, nested two deep) and the class
// LevelInfo from Engine, so that Engine is needed besides the packages named.
PackageShape mapNeeding(const QStringList& packages);
