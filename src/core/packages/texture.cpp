/*
 * Pulls the first mip, and a palette, out of a texture object's bytes after its properties and
 * turns the mip into RGBA. mipBytes is the one size rule: readFirstMip uses it to check the stored
 * mip is long enough and copies exactly that many bytes, and decode checks it again before writing
 * width * height * 4 bytes. readFirstMip leaves Mip::palette untouched; readPalette fills colours
 * separately, and decode reads P8 colours from the palette field.
 */
#include "packages/texture.h"

#include "platform/compactindex.h"

#include <QtEndian>

#include <squish.h>

namespace texture {

qint64 mipBytes(int format, int width, int height) {
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide) return -1;
    // Block formats round each side up to whole 4x4 blocks: DXT1 at 5 x 3 is 2 x 1 blocks, 16
    // bytes. The MaxSide bound keeps every product well inside qint64 and qsizetype.
    const qint64 blocks = qint64((width + 3) / 4) * ((height + 3) / 4);
    switch (format) {
    case DXT1: return blocks * 8;
    case DXT3:
    case DXT5: return blocks * 16;
    case P8: return qint64(width) * height;
    case RGBA8: return qint64(width) * height * 4;
    default: return -1;
    }
}

QString readFirstMip(const char* data, qint64 size, qint64 at, qint64 base, int format, Mip& mip) {
    const QString past = QStringLiteral("the texture's mip runs past the end of its object");
    qint32 count = 0, length = 0;
    int n = 0;
    if (compactindex::decode(data + at, size - at, count, &n) != compactindex::Status::Ok) return past;
    at += n;
    if (count <= 0) return QStringLiteral("the texture has no mips");
    if (size - at < 4) return past;
    // The end offset is stored as a signed 32-bit value.
    const qint64 end = qFromLittleEndian<qint32>(data + at);   // where the mip's bytes end in the file
    at += 4;
    if (compactindex::decode(data + at, size - at, length, &n) != compactindex::Status::Ok) return past;
    at += n;
    // Leaves room for the ten bytes after the mip's data (width, height and two more), so width
    // and height below are read without a check of their own.
    if (length < 0 || length > size - at - 10) return past;
    // base + at is the file offset of the mip's bytes: with base 1000, at 20 and length 4096 the
    // stored end must be 5116.
    if (end != base + at + length) return QStringLiteral("the texture's mip says it ends at %1, its bytes end at %2").arg(end).arg(base + at + length);
    const char* bytes = data + at;
    at += length;
    const qint32 width = qFromLittleEndian<qint32>(data + at);
    const qint32 height = qFromLittleEndian<qint32>(data + at + 4);
    // Width and height come from the mip record; mipBytes rejects an unknown format or a side
    // outside 1 to MaxSide.
    const qint64 want = mipBytes(format, width, height);
    if (want < 0) return QStringLiteral("the texture's format %1 at %2 x %3 is not one Tarrow shows").arg(format).arg(width).arg(height);
    // A longer mip is accepted; only the first want bytes are kept.
    if (length < want) return QStringLiteral("the texture's mip holds %1 bytes, %2 x %3 takes %4").arg(length).arg(width).arg(height).arg(want);
    mip.format = format;
    mip.width = width;
    mip.height = height;
    mip.data = QByteArray(bytes, qsizetype(want));
    return {};
}

QString readPalette(const char* data, qint64 size, qint64 at, QByteArray& colours) {
    qint32 count = 0;
    int n = 0;
    if (compactindex::decode(data + at, size - at, count, &n) != compactindex::Status::Ok)
        return QStringLiteral("the palette runs past the end of its object");
    at += n;
    if (count < 1 || count > 256) return QStringLiteral("the palette holds %1 colours (1 to 256 expected)").arg(count);
    // Multiplied in 64 bits; with count at most 256 this is at most 1024 bytes.
    if (qint64(count) * 4 > size - at) return QStringLiteral("the palette runs past the end of its object");
    colours = QByteArray(data + at, count * 4);
    return {};
}

QString decode(const Mip& mip, QByteArray& rgba) {
    // Checked again here because a Mip may be built without readFirstMip.
    const qint64 want = mipBytes(mip.format, mip.width, mip.height);
    if (want < 0) return QStringLiteral("the picture's format is not one Tarrow shows");
    if (mip.data.size() < want) return QStringLiteral("the picture's data is cut short");
    const qint64 pixels = qint64(mip.width) * mip.height;
    rgba.resize(qsizetype(pixels * 4));
    auto* out = reinterpret_cast<unsigned char*>(rgba.data());
    const auto* in = reinterpret_cast<const unsigned char*>(mip.data.constData());
    switch (mip.format) {
    case DXT1:
    case DXT3:
    case DXT5: {
        const int flags = mip.format == DXT1 ? squish::kDxt1 : mip.format == DXT3 ? squish::kDxt3 : squish::kDxt5;
        // libsquish decodes the whole image from its blocks into out, which is sized for width *
        // height RGBA pixels.
        squish::DecompressImage(out, mip.width, mip.height, in, flags);
        return {};
    }
    // Swaps the first and third bytes of each pixel; green and alpha stay in place.
    case RGBA8:   // stored as B, G, R, A
        for (qint64 i = 0; i < pixels; ++i) {
            out[4 * i] = in[4 * i + 2];
            out[4 * i + 1] = in[4 * i + 1];
            out[4 * i + 2] = in[4 * i];
            out[4 * i + 3] = in[4 * i + 3];
        }
        return {};
    case P8: {
        const qint64 colours = mip.palette.size() / 4;
        const auto* pal = reinterpret_cast<const unsigned char*>(mip.palette.constData());
        for (qint64 i = 0; i < pixels; ++i) {
            // A pixel whose index is beyond the palette fails the decode and empties rgba; with an
            // empty palette every pixel fails.
            if (in[i] >= colours) {
                rgba.clear();
                return QStringLiteral("pixel %1 uses colour %2 of a palette of %3").arg(i).arg(in[i]).arg(colours);
            }
            for (int c = 0; c < 4; ++c) out[4 * i + c] = pal[4 * in[i] + c];
        }
        return {};
    }
    }
    return QStringLiteral("the picture's format is not one Tarrow shows");
}

}  // namespace texture
