#pragma once
// The pictures of a package's textures: the first (largest) mip of a texture in the formats the game
// writes — DXT1, DXT3, DXT5 (decoded by libsquish), P8 with its palette, RGBA8 — turned into plain
// RGBA bytes. Every size is checked against the bytes at hand: a texture that lies gives an error.

#include <QByteArray>
#include <QList>
#include <QString>

namespace texture {

enum Format : int { P8 = 0, DXT1 = 3, RGBA8 = 5, DXT3 = 7, DXT5 = 8 };
inline constexpr int MaxSide = 4096;

// The first mip of a texture as the package stores it.
struct Mip {
    int format = -1;        // Format; -1: none
    int width = 0, height = 0;
    QByteArray data;        // the mip's bytes
    QByteArray palette;     // P8 only: the palette's colours, 4 bytes each (R, G, B, A)
    bool isNull() const { return format < 0; }
};

// The bytes a mip of this format and size takes; -1 for a format not read or a size out of range.
qint64 mipBytes(int format, int width, int height);

// What a texture's data holds after its properties: the count of mips, then each mip (the offset of its
// end, its bytes, width, height and the two bit counts). Reads the first mip from data (size bytes, of
// which the properties took propertiesEnd), whose stated format and size must agree with the texture's
// properties (format, width, height). base: the file offset of data[0], which the mip's end offset is
// checked against.
QString readFirstMip(const char* data, qint64 size, qint64 propertiesEnd, qint64 base, int format, Mip& mip);

// A palette's colours after its properties: a count (1 to 256) and 4 bytes each.
QString readPalette(const char* data, qint64 size, qint64 propertiesEnd, QByteArray& colours);

// The mip as RGBA bytes (width * height * 4), or why it cannot be decoded.
QString decode(const Mip& mip, QByteArray& rgba);

}  // namespace texture
