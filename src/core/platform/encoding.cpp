/*
 * Converts between Windows-1252 bytes and QString, one character per byte. Bytes 0x80..0x9F go
 * through kHigh, and all others keep their value as the code point; encode() searches kHigh
 * backwards for characters outside those identity ranges.
 */
#include "platform/encoding.h"

#include <algorithm>
#include <array>

namespace cp1252 {

namespace {
// Code points of bytes 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined (kept as C1).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QString decode(const char* data, int size) {
    // The result has exactly size characters; a negative size gives an empty string.
    QString out(std::max(size, 0), Qt::Uninitialized);
    QChar* p = out.data();
    for (int i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        p[i] = b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0 ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QString decode(const QByteArray& bytes) { return decode(bytes.constData(), static_cast<int>(bytes.size())); }

QByteArray encode(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *p++ = static_cast<char>(u);
            continue;
        }
        char byte = '?';
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i)) {
                byte = static_cast<char>(0x80 + i);
                break;
            }
        *p++ = byte;
    }
    return out;
}

QString cut(const QString& text, int max) { return text.size() <= max ? text : text.left(max); }

}  // namespace cp1252
