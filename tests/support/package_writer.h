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
    QList<QByteArray> names;
    QList<Import> imports;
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

// A map that imports a texture from each package (Package.Group.Texture, nested two deep) and the class
// LevelInfo from Engine, so that Engine is needed besides the packages named.
PackageShape mapNeeding(const QStringList& packages);
