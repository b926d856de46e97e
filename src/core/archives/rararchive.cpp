#include "archives/rararchive.h"

#include "archives/archiveformat.h"
#include "archives/libarchive.h"
#include "archives/rar4wholeentries.h"
#include "archives/sidebyside.h"
#include "platform/storedfolders.h"
#include "platform/entrynames.h"
#include "platform/fs.h"
#include "platform/threads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <unarr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARROW_CRC_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------------------
// CRC-32: carry-less multiplication where the processor has it, else slice-by-16.

namespace rar {

namespace {

using CrcTables = std::array<std::array<quint32, 256>, 16>;

CrcTables makeCrcTables() {
    CrcTables t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < 16; ++k)
        for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

const CrcTables& crcTables() {
    static const CrcTables tables = makeCrcTables();
    return tables;
}

#ifdef TARROW_CRC_CLMUL
#define TARROW_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

TARROW_CLMUL_TARGET inline __m128i loadBytes(const uchar* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }
// Folds a forward by 128 bits with the constants k and adds next.
TARROW_CLMUL_TARGET inline __m128i fold(__m128i a, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), next), _mm_clmulepi64_si128(a, k, 0x00));
}

// CRC-32 of the ZIP/RAR polynomial by folding with carry-less multiplication (the reflected-domain
// constants of the well-known PCLMULQDQ folding method). crc is the running register (already inverted);
// size is at least 64 and a multiple of 16.
TARROW_CLMUL_TARGET quint32 crc32Folded(quint32 crc, const uchar* p, qint64 size) {
    alignas(16) static const quint64 k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const quint64 k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const quint64 k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const quint64 poly[] = {0x01db710641, 0x01f7011641};

    __m128i x1 = _mm_xor_si128(loadBytes(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = loadBytes(p + 16), x3 = loadBytes(p + 32), x4 = loadBytes(p + 48);
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    p += 64;
    size -= 64;
    while (size >= 64) {
        x1 = fold(x1, x0, loadBytes(p));
        x2 = fold(x2, x0, loadBytes(p + 16));
        x3 = fold(x3, x0, loadBytes(p + 32));
        x4 = fold(x4, x0, loadBytes(p + 48));
        p += 64;
        size -= 64;
    }
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = fold(x1, x0, x2);
    x1 = fold(x1, x0, x3);
    x1 = fold(x1, x0, x4);
    while (size >= 16) {
        x1 = fold(x1, x0, loadBytes(p));
        p += 16;
        size -= 16;
    }
    // 128 bits to 64, then Barrett reduction to 32.
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    x3 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, x3), x0, 0x00), x2);
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, x3), x0, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, x3), x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return quint32(_mm_extract_epi32(x1, 1));
}

bool hasClmul() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (c & bit_PCLMUL) && (c & bit_SSE4_1);
}
#endif

}  // namespace

quint32 crc32(quint32 crc, const char* data, qint64 size) {
    const CrcTables& t = crcTables();
    const auto* p = reinterpret_cast<const uchar*>(data);
    crc = ~crc;
#ifdef TARROW_CRC_CLMUL
    static const bool folding = hasClmul();
    if (folding && size >= 64) {
        const qint64 whole = size & ~qint64(15);
        crc = crc32Folded(crc, p, whole);
        p += whole;
        size -= whole;
    }
#endif
    while (size >= 16) {
        const quint32 a = qFromLittleEndian<quint32>(p) ^ crc;
        const quint32 b = qFromLittleEndian<quint32>(p + 4);
        const quint32 c = qFromLittleEndian<quint32>(p + 8);
        const quint32 d = qFromLittleEndian<quint32>(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        size -= 16;
    }
    while (size-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace rar

// ---------------------------------------------------------------------------------------------------
// Reading the headers of an archive ourselves: both libraries hide things we need (folder entries,
// the encryption of an entry, the stored CRC of RAR 5 entries).

namespace {

constexpr qint64 kChunk = qint64(1) << 20;   // read and write buffer
constexpr qint64 kMaxHeader = qint64(2) << 20;

const QByteArray kRar4Signature("Rar!\x1A\x07\x00", 7);
const QByteArray kRar5Signature("Rar!\x1A\x07\x01\x00", 8);

enum class Format { Unknown, Rar4, Rar5 };

// One entry as stored in the archive.
struct StoredEntry {
    QString name;          // path inside the archive, '\\' separated; folders end in '\\'
    qint64 unpSize = 0;
    qint64 headerOffset = 0;   // RAR 4: where the file header starts (libunarr's entry offset)
    quint32 crc = 0;
    bool hasCrc = false;
    bool verifyCrc = false;    // the library does not check this entry's data checksum itself
    bool sizeKnown = true;
    bool isFolder = false;
    bool isLink = false;
    bool encrypted = false;
    bool damaged = false;      // data cut off or split over volumes: cannot be extracted
    qint64 blockEnd = 0;       // where the entry's header and data end
    bool unreadableName = false;   // RAR 5: a name the decoder refuses, which would stop it for good
    int ordinal = 0;           // RAR 5: the entry's number among those the decoder is shown
    bool wholeByLibarchive = false;   // RAR 4: libarchive may decode it (rar4wholeentries.h)
    // Stored (not packed), plain, in one piece, with a CRC in its header: its bytes are copied straight
    // from the archive at dataOffset, no decoder involved.
    bool copied = false;
    qint64 dataOffset = 0;
};

// The RAR 5 decoder gives up on the whole archive at a name of 2,048 bytes or more.
constexpr qsizetype kMaxDecodableName = 2047;

struct ArchiveIndex {
    QList<StoredEntry> entries;
    bool headersEncrypted = false;
    bool solid = false;        // some entry continues the one before (RAR 5: the archive says it is solid)
    QString error;             // set when the header chain is damaged; entries before it are kept
};

QString storedName(QString name, bool isFolder) {
    name.replace(u'/', u'\\');
    if (isFolder && !name.endsWith(u'\\')) name += u'\\';
    return name;
}

// The archive's bytes for walking its headers. Headers a few kilobytes apart (packed entries) are read a
// large window at a time, as each costing a seek and a read of its own made listing slow; headers tens of
// kilobytes apart (stored or large entries) are read a little at each, so listing does not read every
// entry's data on the way. One buffer serves every window.
class ArchiveBytes {
public:
    explicit ArchiveBytes(QFile& f) : f_(f), size_(f.size()) {}
    qint64 size() const { return size_; }
    // Exactly n bytes at offset; false past the end of the file.
    bool readAt(qint64 offset, qint64 n, QByteArray& out) {
        if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return false;
        if (offset < start_ || offset + n > start_ + held_) {
            const qint64 window = offset - lastEnd_ >= kFar ? kNear : kWindow;
            const qint64 want = qMin(qMax(n, window), size_ - offset);
            if (buffer_.size() < want) buffer_.resize(want);
            held_ = 0;
            if (!f_.seek(offset)) return false;
            const qint64 got = f_.read(buffer_.data(), want);
            if (got < n) return false;
            start_ = offset;
            held_ = got;
        }
        lastEnd_ = offset + n;
        out = QByteArray(buffer_.constData() + (offset - start_), qsizetype(n));
        return true;
    }

private:
    static constexpr qint64 kWindow = 256 << 10;
    static constexpr qint64 kNear = 512;   // a header with its name, mostly
    static constexpr qint64 kFar = 16 << 10;   // this much skipped since the last header: they lie far apart
    QFile& f_;
    qint64 size_ = 0;
    qint64 start_ = 0;
    qint64 held_ = 0;
    qint64 lastEnd_ = 0;
    QByteArray buffer_;
};

// RAR 4 names: plain names are in the DOS code page; with the Unicode flag the name is either UTF-8
// (no zero byte) or a DOS name, a zero byte and the compressed Unicode form.
QString decodeDosName(const QByteArray& bytes) {
    bool ascii = true;   // nearly every name: the same in every DOS code page
    for (const char c : bytes) ascii = ascii && uchar(c) < 0x80;
    if (ascii) return QString::fromLatin1(bytes);
    QStringDecoder dos("IBM437");
    if (!dos.isValid()) return QString::fromLatin1(bytes);
    return dos.decode(bytes);
}

QString decodeRar4UnicodeName(const QByteArray& raw) {
    const int zero = raw.indexOf('\0');
    if (zero < 0) return QString::fromUtf8(raw);
    const QByteArray name = raw.left(zero);
    const auto* enc = reinterpret_cast<const uchar*>(raw.constData()) + zero + 1;
    const int encSize = int(raw.size()) - zero - 1;
    if (encSize <= 0) return decodeDosName(name);
    const int maxLen = 1024;
    std::vector<char16_t> out;
    int pos = 0;
    const uint highByte = enc[pos++];
    uint flags = 0;
    int flagBits = 0;
    while (pos < encSize && int(out.size()) < maxLen) {
        if (flagBits == 0) {
            flags = enc[pos++];
            flagBits = 8;
        }
        flagBits -= 2;
        switch ((flags >> flagBits) & 3) {
        case 0:
            if (pos >= encSize) break;
            out.push_back(char16_t(enc[pos++]));
            break;
        case 1:
            if (pos >= encSize) break;
            out.push_back(char16_t(enc[pos++] + (highByte << 8)));
            break;
        case 2:
            if (pos + 1 >= encSize) { pos = encSize; break; }
            out.push_back(char16_t(enc[pos] + (enc[pos + 1] << 8)));
            pos += 2;
            break;
        default: {
            if (pos >= encSize) break;
            uint length = enc[pos++];
            if (length & 0x80) {
                if (pos >= encSize) break;
                const uint correction = enc[pos++];
                for (length = (length & 0x7F) + 2; length > 0 && int(out.size()) < maxLen; --length) {
                    const int i = int(out.size());
                    const uint c = i < name.size() ? uchar(name[i]) : 0;
                    out.push_back(char16_t(((c + correction) & 0xFF) + (highByte << 8)));
                }
            } else {
                for (length += 2; length > 0 && int(out.size()) < maxLen; --length) {
                    const int i = int(out.size());
                    out.push_back(char16_t(i < name.size() ? uchar(name[i]) : 0));
                }
            }
        }
        }
    }
    QString s = QString::fromUtf16(out.data(), qsizetype(out.size()));
    const int nul = s.indexOf(QChar(0));
    return nul >= 0 ? s.left(nul) : s;
}

// Walks the block chain of a RAR 4 archive (after the 7-byte signature).
void indexRar4(ArchiveBytes& f, ArchiveIndex& index) {
    const qint64 fileSize = f.size();
    qint64 pos = 7;
    QByteArray head;
    while (pos < fileSize) {
        if (fileSize - pos < 7) {
            index.error = QStringLiteral("the archive is truncated");
            return;
        }
        if (!f.readAt(pos, 7, head)) {
            index.error = QStringLiteral("the archive could not be read");
            return;
        }
        const quint16 headCrc = qFromLittleEndian<quint16>(head.constData());
        const uchar type = uchar(head[2]);
        const quint16 flags = qFromLittleEndian<quint16>(head.constData() + 3);
        const quint16 size = qFromLittleEndian<quint16>(head.constData() + 5);
        const bool hasAddSize = (flags & 0x8000) || type == 0x74 || type == 0x7A;
        if (size < (hasAddSize ? 11 : 7)) {
            index.error = QStringLiteral("the archive is damaged (bad header)");
            return;
        }
        if (!f.readAt(pos, size, head)) {
            index.error = QStringLiteral("the archive is truncated");
            return;
        }
        if ((rar::crc32(0, head.constData() + 2, size - 2) & 0xFFFF) != headCrc) {
            index.error = QStringLiteral("the archive is damaged (header checksum error)");
            return;
        }
        qint64 dataSize = hasAddSize ? qFromLittleEndian<quint32>(head.constData() + 7) : 0;
        if (type == 0x73) {   // main header
            if (flags & 0x0080) {
                index.headersEncrypted = true;
                return;
            }
            if (flags & 0x0008) index.solid = true;
        } else if (type == 0x74) {   // file header
            if (size < 32) {
                index.error = QStringLiteral("the archive is damaged (bad file header)");
                return;
            }
            const auto* h = head.constData();
            StoredEntry e;
            e.headerOffset = pos;
            e.unpSize = qFromLittleEndian<quint32>(h + 11);
            const uchar hostOs = uchar(h[15]);
            e.crc = qFromLittleEndian<quint32>(h + 16);
            e.hasCrc = true;   // libunarr checks it for every entry, stored or compressed
            const quint16 nameSize = qFromLittleEndian<quint16>(h + 26);
            const quint32 attr = qFromLittleEndian<quint32>(h + 28);
            int nameAt = 32;
            if (flags & 0x0100) {   // 64-bit sizes
                if (size < 40) {
                    index.error = QStringLiteral("the archive is damaged (bad file header)");
                    return;
                }
                dataSize += qint64(qFromLittleEndian<quint32>(h + 32)) << 32;
                e.unpSize += qint64(qFromLittleEndian<quint32>(h + 36)) << 32;
                nameAt = 40;
            }
            if (nameAt + nameSize > size) {
                index.error = QStringLiteral("the archive is damaged (bad file header)");
                return;
            }
            const QByteArray rawName = head.mid(nameAt, nameSize);
            e.isFolder = (flags & 0x00E0) == 0x00E0;
            e.isLink = hostOs == 3 && (attr & 0xF000) == 0xA000;
            e.encrypted = flags & 0x0004;
            e.damaged = (flags & 0x0003) != 0 || pos + size + dataSize > fileSize;
            e.name = storedName((flags & 0x0200) ? decodeRar4UnicodeName(rawName) : decodeDosName(rawName),
                                e.isFolder);
            e.blockEnd = pos + size + dataSize;
            e.dataOffset = pos + size;
            e.copied = uchar(h[25]) == 0x30 && !(flags & 0x0010) && !e.encrypted && !e.damaged && !e.isFolder &&
                       !e.isLink && dataSize == e.unpSize;
            e.wholeByLibarchive = rar::libarchiveDecodesWhole(
                {flags, hostOs, uchar(h[24]), uchar(h[25]), e.unpSize, e.isFolder, e.isLink}) && !e.damaged;
            if (flags & 0x0010) index.solid = true;
            if (e.isFolder) e.unpSize = 0;
            index.entries << e;
            if (pos + size + dataSize > fileSize) {
                index.error = QStringLiteral("the archive is truncated");
                return;
            }
        } else if (type == 0x7B) {   // end of archive
            return;
        }
        pos += size + dataSize;
    }
}

// RAR 5 variable-length integers.
struct VintReader {
    const uchar* p;
    qint64 n;
    qint64 at = 0;
    bool ok = true;

    quint64 vint() {
        quint64 v = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (at >= n) break;
            const uchar b = p[at++];
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
    quint32 u32() {
        if (at + 4 > n) {
            ok = false;
            return 0;
        }
        const quint32 v = qFromLittleEndian<quint32>(p + at);
        at += 4;
        return v;
    }
    QByteArray bytes(quint64 len) {
        if (len > quint64(n - at)) {
            ok = false;
            return {};
        }
        QByteArray b(reinterpret_cast<const char*>(p + at), qsizetype(len));
        at += qint64(len);
        return b;
    }
};

// Reads the records of a file header's extra area.
void readRar5Extra(const uchar* p, qint64 n, StoredEntry& e, QString& versionSuffix) {
    VintReader r{p, n};
    while (r.ok && r.at < n) {
        const quint64 recSize = r.vint();
        if (!r.ok || recSize == 0 || recSize > quint64(n - r.at)) return;
        const qint64 recEnd = r.at + qint64(recSize);
        VintReader rec{p, recEnd, r.at};
        const quint64 type = rec.vint();
        if (type == 0x01) {
            e.encrypted = true;
        } else if (type == 0x05) {
            e.isLink = true;
        } else if (type == 0x04) {
            rec.vint();   // flags
            const quint64 version = rec.vint();
            if (rec.ok) versionSuffix = u';' + QString::number(version);
        }
        r.at = recEnd;
    }
}

// Walks the headers of a RAR 5 archive (after the 8-byte signature).
void indexRar5(ArchiveBytes& f, ArchiveIndex& index) {
    const qint64 fileSize = f.size();
    qint64 pos = 8;
    QByteArray buf;
    while (pos < fileSize) {
        if (!f.readAt(pos, qMin<qint64>(14, fileSize - pos), buf) || buf.size() < 5) {
            index.error = QStringLiteral("the archive is truncated");
            return;
        }
        const quint32 headCrc = qFromLittleEndian<quint32>(buf.constData());
        VintReader sizeReader{reinterpret_cast<const uchar*>(buf.constData()), buf.size(), 4};
        const quint64 headerSize = sizeReader.vint();
        if (!sizeReader.ok || headerSize == 0 || qint64(headerSize) > kMaxHeader) {
            index.error = QStringLiteral("the archive is damaged (bad header)");
            return;
        }
        const qint64 sizeLen = sizeReader.at - 4;
        const qint64 total = 4 + sizeLen + qint64(headerSize);
        if (pos + total > fileSize || !f.readAt(pos, total, buf)) {
            index.error = QStringLiteral("the archive is truncated");
            return;
        }
        if (rar::crc32(0, buf.constData() + 4, total - 4) != headCrc) {
            index.error = QStringLiteral("the archive is damaged (header checksum error)");
            return;
        }
        VintReader r{reinterpret_cast<const uchar*>(buf.constData()), total, 4 + sizeLen};
        const quint64 type = r.vint();
        const quint64 headFlags = r.vint();
        const quint64 extraSize = (headFlags & 0x01) ? r.vint() : 0;
        const quint64 dataSize = (headFlags & 0x02) ? r.vint() : 0;
        if (!r.ok || extraSize > headerSize || dataSize > quint64(std::numeric_limits<qint64>::max() / 2)) {
            index.error = QStringLiteral("the archive is damaged (bad header)");
            return;
        }
        if (type == 4) {   // archive encryption header: every following header is encrypted
            index.headersEncrypted = true;
            return;
        }
        if (type == 5) return;   // end of archive
        if (type == 1) {   // main header
            const quint64 archiveFlags = r.vint();
            if (r.ok && (archiveFlags & 0x04)) index.solid = true;
        }
        if (type == 2) {   // file header
            StoredEntry e;
            e.headerOffset = pos;
            const quint64 fileFlags = r.vint();
            e.unpSize = qint64(r.vint() & 0x7FFFFFFFFFFFFFFFull);
            r.vint();   // attributes
            if (fileFlags & 0x02) r.u32();   // mtime
            if (fileFlags & 0x04) {
                e.crc = r.u32();
                e.hasCrc = true;
            }
            const quint64 compression = r.vint();
            e.verifyCrc = e.hasCrc && ((compression >> 7) & 7) == 0;   // libarchive skips stored entries
            const bool stored = ((compression >> 7) & 7) == 0 && !(compression & 0x40);
            r.vint();   // host OS
            const quint64 nameLen = r.vint();
            const QByteArray rawName = r.bytes(nameLen);
            if (!r.ok) {
                index.error = QStringLiteral("the archive is damaged (bad file header)");
                return;
            }
            e.isFolder = fileFlags & 0x01;
            e.sizeKnown = !(fileFlags & 0x08);
            QString versionSuffix;
            if (extraSize > 0)
                readRar5Extra(reinterpret_cast<const uchar*>(buf.constData()) + total - qint64(extraSize),
                              qint64(extraSize), e, versionSuffix);
            e.name = storedName(QString::fromUtf8(rawName) + versionSuffix, e.isFolder);
            e.damaged = (headFlags & 0x18) != 0 || pos + total + qint64(dataSize) > fileSize;
            e.blockEnd = pos + total + qint64(dataSize);
            e.dataOffset = pos + total;
            e.unreadableName = rawName.size() > kMaxDecodableName;
            e.copied = stored && e.hasCrc && e.sizeKnown && !e.encrypted && !e.damaged && !e.isFolder && !e.isLink &&
                       !e.unreadableName && qint64(dataSize) == e.unpSize;
            if (e.isFolder) e.unpSize = 0;
            index.entries << e;
        }
        if (pos + total + qint64(dataSize) > fileSize) {
            index.error = QStringLiteral("the archive is truncated");
            return;
        }
        pos += total + qint64(dataSize);
    }
}

// ---------------------------------------------------------------------------------------------------
// Decoders: hand out the data of one entry after another, in archive order.

class EntryReader {
public:
    virtual ~EntryReader() = default;
    // Positions the reader at entry e of the index (only forwards).
    virtual bool moveTo(const StoredEntry& e, QString& error) = 0;
    // Next bytes of the current entry, at data: in buf, or where the reader already holds them. > 0
    // bytes read, 0 at its end, -1 on error.
    virtual qint64 read(char* buf, qint64 max, const char*& data, QString& error) = 0;
    // The read error looked like encrypted data the header did not announce.
    virtual bool looksEncrypted() const { return false; }
    // moveTo failed because the entry needs a decoder this reader was made without.
    virtual bool leftForLater() const { return false; }
};

class Rar4Reader : public EntryReader {
public:
    ~Rar4Reader() override {
        if (archive_) ar_close_archive(archive_);
        if (stream_) ar_close(stream_);
    }
    // Entries libarchive may decode are decoded by it where it can (see rar4wholeentries.h). A reader
    // beside others (side by side) has no libunarr, which is kept to one thread: the entries only
    // libunarr decodes are left for later (leftForLater()).
    bool open(const QString& path, const ArchiveIndex& index, bool sideBySide, QString& error) {
        sideBySide_ = sideBySide;
        if (!index.solid && !index.entries.isEmpty()) {
            QList<rar::Rar4WholeEntries::Entry> whole;
            for (const StoredEntry& e : index.entries) {
                if (!e.wholeByLibarchive) continue;
                wholeAt_.push_back(e.headerOffset);
                whole.append({e.headerOffset, e.blockEnd, e.unpSize, e.crc});
            }
            if (!whole.isEmpty())
                whole_ = std::make_unique<rar::Rar4WholeEntries>(path, index.entries.first().headerOffset, std::move(whole),
                                                                 sideBySide);
        }
        if (sideBySide) return true;
#ifdef Q_OS_WIN
        stream_ = ar_open_file_w(reinterpret_cast<const wchar_t*>(path.utf16()));
#else
        stream_ = ar_open_file(QFile::encodeName(path).constData());
#endif
        if (stream_) archive_ = ar_open_rar_archive(stream_);
        if (!archive_) error = QStringLiteral("the archive could not be opened");
        return archive_ != nullptr;
    }
    bool moveTo(const StoredEntry& e, QString& error) override {
        decoded_.clear();
        served_ = 0;
        leftForLater_ = false;
        if (whole_ && e.wholeByLibarchive) {
            const auto at = std::lower_bound(wholeAt_.begin(), wholeAt_.end(), e.headerOffset);
            if (at != wholeAt_.end() && *at == e.headerOffset && whole_->decode(int(at - wholeAt_.begin()), decoded_)) {
                remaining_ = qint64(decoded_.size());
                return true;
            }
            decoded_.clear();   // libunarr's turn
        }
        if (sideBySide_) {
            leftForLater_ = true;
            error = QStringLiteral("the entry is left to the decoder of one thread");
            return false;
        }
        while (!current_ || ar_entry_get_offset(archive_) < e.headerOffset) {
            if (!ar_parse_entry(archive_)) break;
            current_ = true;
        }
        if (!current_ || ar_entry_get_offset(archive_) != e.headerOffset) {
            error = QStringLiteral("the archive is damaged (entry not found)");
            return false;
        }
        remaining_ = qint64(ar_entry_get_size(archive_));
        return true;
    }
    qint64 read(char* buf, qint64 max, const char*& data, QString& error) override {
        const qint64 n = qMin(max, remaining_);
        data = buf;
        if (n <= 0) return 0;
        if (!decoded_.empty()) {
            data = decoded_.data() + served_;
            served_ += n;
            remaining_ -= n;
            return n;
        }
        if (!ar_entry_uncompress(archive_, buf, size_t(n))) {
            error = QStringLiteral("the archive is damaged (data error)");
            return -1;
        }
        remaining_ -= n;
        return n;
    }
    bool leftForLater() const override { return leftForLater_; }

private:
    ar_stream* stream_ = nullptr;
    ar_archive* archive_ = nullptr;
    bool sideBySide_ = false;
    bool leftForLater_ = false;
    bool current_ = false;
    qint64 remaining_ = 0;
    std::unique_ptr<rar::Rar4WholeEntries> whole_;
    std::vector<qint64> wholeAt_;   // header offsets of the entries whole_ is shown, in archive order
    std::vector<char> decoded_;     // the current entry when whole_ decoded it
    qint64 served_ = 0;
};

class Rar5Reader : public EntryReader {
public:
    ~Rar5Reader() override {
        if (archive_) archive_read_free(archive_);
    }
    // hidden: byte ranges of the archive the decoder is not shown (entries whose headers would stop it).
    bool open(const QString& path, const QList<QPair<qint64, qint64>>& hidden, QString& error) {
        archive_ = archive_read_new();
        // Only the RAR 5 reader: with every format enabled, a RAR holding a ZIP is read as that ZIP.
        archive_read_support_format_rar5(archive_);
        if (!hidden.isEmpty()) {
            stream_ = std::make_unique<Stream>();
            stream_->file.setFileName(path);
            stream_->hidden = hidden;
            if (!stream_->file.open(QIODevice::ReadOnly)) {
                error = stream_->file.errorString();
                return false;
            }
            if (archive_read_open(archive_, stream_.get(), nullptr, &Stream::read, nullptr) != ARCHIVE_OK) {
                error = libraryError();
                return false;
            }
            return true;
        }
#ifdef Q_OS_WIN
        const int rc = archive_read_open_filename_w(archive_, reinterpret_cast<const wchar_t*>(path.utf16()),
                                                    size_t(kChunk));
#else
        const int rc = archive_read_open_filename(archive_, QFile::encodeName(path).constData(), size_t(kChunk));
#endif
        if (rc != ARCHIVE_OK) {
            error = libraryError();
            return false;
        }
        return true;
    }
    bool moveTo(const StoredEntry& e, QString& error) override {
        archive_entry* entry = nullptr;
        while (next_ <= e.ordinal) {
            const int rc = archive_read_next_header(archive_, &entry);
            if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
                error = rc == ARCHIVE_EOF ? QStringLiteral("the archive is damaged (entry not found)")
                                          : libraryError();
                return false;
            }
            ++next_;
        }
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) name = archive_entry_pathname(entry);
        if (!name || storedName(QString::fromUtf8(name), e.isFolder) != e.name) {
            error = QStringLiteral("the archive is damaged (entries out of step)");
            return false;
        }
        return true;
    }
    qint64 read(char* buf, qint64 max, const char*& data, QString& error) override {
        data = buf;
        const la_ssize_t n = archive_read_data(archive_, buf, size_t(max));
        if (n < 0) {
            // Encrypted data that the header did not flag shows up as this misleading error.
            const char* text = archive_error_string(archive_);
            encryptedHint_ = text && std::strstr(text, "Unsupported block header size");
            error = libraryError();
            return -1;
        }
        return n;
    }
    bool looksEncrypted() const override { return encryptedHint_; }

private:
    QString libraryError() const {
        const char* text = archive_ ? archive_error_string(archive_) : nullptr;
        return text ? QString::fromUtf8(text) : QStringLiteral("the archive could not be read");
    }
    // The archive's bytes with the hidden ranges left out.
    struct Stream {
        QFile file;
        QList<QPair<qint64, qint64>> hidden;   // in archive order, not overlapping
        qint64 pos = 0;
        std::vector<char> buffer = std::vector<char>(size_t(kChunk));

        static la_ssize_t read(la_archive* a, void* data, const void** out) {
            auto* s = static_cast<Stream*>(data);
            qint64 limit = qint64(s->buffer.size());
            for (const auto& [from, to] : std::as_const(s->hidden)) {
                if (s->pos >= from && s->pos < to) s->pos = to;
                else if (from > s->pos) limit = qMin(limit, from - s->pos);
            }
            qint64 n = 0;
            if (s->file.seek(s->pos)) n = s->file.read(s->buffer.data(), limit);
            if (n < 0) {
                archive_set_error(a, EIO, "%s", s->file.errorString().toUtf8().constData());
                return -1;
            }
            s->pos += n;
            *out = s->buffer.data();
            return la_ssize_t(n);
        }
    };

    la_archive* archive_ = nullptr;
    std::unique_ptr<Stream> stream_;
    int next_ = 0;
    bool encryptedHint_ = false;
};

// ---------------------------------------------------------------------------------------------------
// Where an entry may be written.

// What an entry is to the rule of which entries are written: a name the decoder cannot read never is.
entrynames::Kind entryKind(const StoredEntry& e) {
    if (e.isFolder) return entrynames::Kind::Folder;
    return e.isLink || e.unreadableName ? entrynames::Kind::Link : entrynames::Kind::File;
}

QString normalisedPath(QString s) {
    s.replace(u'\\', u'/');
    return QDir::cleanPath(s);
}

// A FileList item, its path normalised once. exact: it names an entry exactly as stored, letter case
// included, so it chooses that entry alone (entries whose names differ only in case are told apart).
struct FilePick {
    QString key;
    bool exact = false;
};

// Is the entry stored under storedName chosen by the picks (every entry when there are none)? An item
// matches the stored name or directory + '/' + stored name.
bool isSelected(const QList<FilePick>& picks, const QString& directory, const QString& storedName) {
    if (picks.isEmpty()) return true;
    const QString name = normalisedPath(storedName);
    const QString full = normalisedPath(directory + u'/' + storedName);
    for (const FilePick& pick : picks) {
        const Qt::CaseSensitivity cs = pick.exact ? Qt::CaseSensitive : Qt::CaseInsensitive;
        if (pick.key.compare(name, cs) == 0 || pick.key.compare(full, cs) == 0) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

namespace {

// The archive being extracted, as every EntryWriter of a run reads it.
struct Source {
    QString path;
    QString archiveName;
    ArchiveIndex index;
    QList<QPair<qint64, qint64>> hidden;   // RAR 5: entries the decoder is not shown
};

// What became of one entry handed to an EntryWriter (or planned to be).
struct Written {
    QString error;                 // why it was not written, to be told
    bool stop = false;             // processing ends with this entry
    bool encryptedData = false;    // its data turned out encrypted (its header did not say so)
    bool leftForLater = false;     // a reader beside others cannot decode it: the run's own reader does
};

// A buffer of bytes that are always written before they are read: made without clearing them first.
class RawBuffer {
public:
    char* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void resize(size_t n) {
        if (n == size_) return;
        bytes_ = std::make_unique_for_overwrite<char[]>(n);
        size_ = n;
    }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
};

// Decodes entries and writes them out, with readers of its own: one for each thread of a run.
class EntryWriter {
public:
    // sideBySide: one of several writing at once (see Rar4Reader::open).
    EntryWriter(const Source& source, bool sideBySide) : source_(source), sideBySide_(sideBySide) {}

    // Writes entry e into folder under name through a file that only takes that name once the whole
    // entry is read and its checksum matches; flat: never over an entry of that name, else in place
    // of it. The file is not synced to disk: extracted files are copies on their way into the game.
    Written write(const StoredEntry& e, const fs::EntryFolder& folder, const QString& name, Format format, bool flat) {
        QString error;
        if (!readyFor(e, format, error)) return {error, true};
        if (!e.copied && !reader_->moveTo(e, error)) {
            if (reader_->leftForLater()) return {{}, false, false, true};
            return {source_.archiveName + QStringLiteral(": ") + error, true};
        }
        fs::PartFile part;
        if (!part.open(folder, name, &error)) return {error};
        // Copied entries are checked here whatever the format; libunarr checks the others of RAR 4
        // itself and reports a mismatch as damaged data.
        const bool check = e.verifyCrc || e.copied;
        quint32 crc = 0;
        qint64 total = 0;
        for (;;) {
            const char* data = nullptr;
            const qint64 n = readEntry(e, total, data, error);
            if (n < 0) {
                if (!e.copied && reader_->looksEncrypted()) return {{}, true, true};
                return {source_.archiveName + QStringLiteral(": ") + e.name + QStringLiteral(": ") + error, true};
            }
            if (n == 0) break;
            total += n;
            if (check) crc = rar::crc32(crc, data, n);
            if (!part.write(data, n, &error)) return {error, true};
        }
        if (check && crc != e.crc)
            return {source_.archiveName + QStringLiteral(": ") + e.name +
                        (format == Format::Rar4 ? QStringLiteral(": the archive is damaged (data error)")
                                                : QStringLiteral(": checksum error")),
                    true};
        if (e.sizeKnown && total != e.unpSize)
            return {source_.archiveName + QStringLiteral(": ") + e.name + QStringLiteral(": size mismatch"), true};
        if (flat) {
            // Named once, never over an entry of that name: one that appeared meanwhile stays.
            bool taken = false;
            if (!part.commitNoReplace(&taken, &error) && !taken) return {error};
        } else if (!part.commitReplace(&error)) {   // only reached when existing files are overwritten
            return {error};
        }
        return {};
    }

    // The entries this writer is handed next end at this place in the archive: what it reads ahead
    // stops there.
    void limitReadsTo(qint64 end) { readLimit_ = end; }

private:
    bool openReader(Format format, QString& error) {
        QString why;
        if (format == Format::Rar4) {
            auto r = std::make_unique<Rar4Reader>();
            if (r->open(source_.path, source_.index, sideBySide_, why)) reader_ = std::move(r);
        } else {
            auto r = std::make_unique<Rar5Reader>();
            if (r->open(source_.path, source_.hidden, why)) reader_ = std::move(r);
        }
        if (!reader_) {
            error = source_.archiveName + QStringLiteral(": ") + why;
            return false;
        }
        buffer_.resize(size_t(kChunk));
        return true;
    }

    // Entries copied from the archive need no decoder; the decoder opened later still finds its
    // entries by their place in the archive.
    bool readyFor(const StoredEntry& e, Format format, QString& error) {
        if (!e.copied) return reader_ || openReader(format, error);
        if (archive_.isOpen()) return true;
        archive_.setFileName(source_.path);
        if (!archive_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            error = QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(source_.path), archive_.errorString());
            return false;
        }
        buffer_.resize(size_t(kChunk));
        return true;
    }

    // Next bytes of entry e, at data: from the archive when it is copied, else from the decoder; as
    // EntryReader::read. done counts the bytes of e already handed out.
    qint64 readEntry(const StoredEntry& e, qint64 done, const char*& data, QString& error) {
        data = buffer_.data();
        if (!e.copied) return reader_->read(buffer_.data(), qint64(buffer_.size()), data, error);
        const qint64 n = qMin(qint64(buffer_.size()), e.unpSize - done);
        if (n <= 0) return 0;
        const qint64 at = e.dataOffset + done;
        if (at >= windowStart_ && at + n <= windowStart_ + windowSize_) {
            data = window_.data() + (at - windowStart_);
            return n;
        }
        const bool ahead = n < kChunk / 2;   // a large piece is read on its own, straight into the buffer
        if (ahead && window_.empty()) window_.resize(size_t(kChunk));
        char* into = ahead ? window_.data() : buffer_.data();
        // Ahead only as far as this writer's entries go: the bytes after them are another's to read.
        const qint64 want = ahead ? qBound(n, readLimit_ - at, kChunk) : n;
        const qint64 got = archive_.seek(at) ? archive_.read(into, want) : -1;
        if (ahead) {
            windowStart_ = at;
            windowSize_ = qMax<qint64>(got, 0);
            data = window_.data();
        }
        if (got < n) {
            error = got >= 0 ? QStringLiteral("the archive is truncated") : archive_.errorString();
            return -1;
        }
        return n;
    }

    const Source& source_;
    const bool sideBySide_;
    std::unique_ptr<EntryReader> reader_;
    RawBuffer buffer_;
    QFile archive_;   // the archive itself, for the entries copied from it
    // Bytes of the archive read ahead for the copied entries: small ones lie side by side, and one
    // read serves many of them.
    RawBuffer window_;
    qint64 windowStart_ = 0;
    qint64 windowSize_ = 0;
    qint64 readLimit_ = std::numeric_limits<qint64>::max();   // reading ahead stops here
};

// An entry to be written: where, under which name; or what keeps it from being written, told in its
// turn among the others.
struct Job {
    int entry = 0;
    const fs::EntryFolder* folder = nullptr;
    QString name;
    std::optional<Written> refused{};
};

}  // namespace

// The state of one run of the processing operation.
struct RarArchive::Run {
    RarArchive& c;
    Source source;
    EntryWriter writer{source, false};   // this thread's, with every decoder
    bool passwordAsked = false;
    bool ok = true;
    std::optional<StoredFolders> storedFolders{};   // with folders: the entries' stored folders, made inside the base
    fs::EntryFolders folders{};   // the folders entries are written into, found to lie inside the base

    Run(RarArchive& archive, const QString& archiveName) : c(archive) {
        source.path = archive.FileName;
        source.archiveName = archiveName;
    }

    void fail(const QString& text) {
        if (ok || c.lastError_.isEmpty()) c.lastError_ = text;
        ok = false;
    }

    // Asks for the password once and tells the user that nothing encrypted can be extracted.
    void refuseEncrypted(const QString& what) {
        c.encrypted_ = true;
        fail(source.archiveName + QStringLiteral(" is encrypted; encrypted RAR archives cannot be extracted"));
        if (passwordAsked) return;
        passwordAsked = true;
        if (c.PromptForPass && c.OnPassword) {
            QString password;
            c.OnPassword(password);
        }
        c.notices_.append({false, source.archiveName + QStringLiteral(" is password-protected. Encrypted RAR archives "
                                                                      "cannot be extracted, so ") +
                                      what + QStringLiteral(" could not be extracted.")});
    }

    // Tells what became of an entry. False when processing must stop.
    bool tell(const Written& w) {
        if (w.encryptedData) {
            refuseEncrypted(QStringLiteral("its encrypted files"));
            return false;
        }
        if (!w.error.isEmpty()) fail(w.error);
        return !w.stop;
    }

    // Writes the entry of a job on this thread. False when processing must stop.
    bool write(const Job& job, Format format) {
        if (job.refused) return tell(*job.refused);
        return tell(writer.write(source.index.entries[job.entry], *job.folder, job.name, format, c.Flat));
    }

    // Writes the jobs (in archive order) on `threadCount` threads, each with readers of its own, and tells
    // what became of each in archive order, as if they had been written one after the other: after an
    // entry that stops processing, nothing more is told. What a reader beside others cannot decode is
    // written here, in its turn.
    void writeSideBySide(const QList<Job>& jobs, Format format, int threadCount) {
        std::vector<Written> outcomes(size_t(jobs.size()));
        // The jobs are handed out in runs of neighbours, about a read-ahead's worth of the archive each,
        // so that every byte of the archive is read by one thread only.
        struct Block {
            qsizetype first = 0;
            qint64 end = 0;   // where the block's last entry ends in the archive
        };
        std::vector<Block> blocks;
        qint64 weight = kChunk;
        for (qsizetype k = 0; k < jobs.size(); ++k) {
            const StoredEntry& e = source.index.entries[jobs[k].entry];
            if (weight >= kChunk) {
                blocks.push_back({k, 0});
                weight = 0;
            }
            weight += qMax<qint64>(e.blockEnd - e.headerOffset, 1);
            blocks.back().end = qMax(blocks.back().end, e.blockEnd);
        }
        std::atomic<size_t> next{0};
        std::atomic<bool> stopped{false};
        threads::run(threadCount, [&] {
            EntryWriter mine(source, true);
            for (size_t b = next++; b < blocks.size() && !stopped; b = next++) {
                const qsizetype last = b + 1 < blocks.size() ? blocks[b + 1].first : jobs.size();
                mine.limitReadsTo(blocks[b].end);
                for (qsizetype k = blocks[b].first; k < last && !stopped; ++k) {
                    const Job& job = jobs[k];
                    if (job.refused) continue;
                    Written& w = outcomes[size_t(k)];
                    w = mine.write(source.index.entries[job.entry], *job.folder, job.name, format, c.Flat);
                    if (w.stop) stopped = true;
                }
            }
        });
        for (qsizetype k = 0; k < jobs.size(); ++k) {
            const Job& job = jobs[k];
            if (job.refused || outcomes[size_t(k)].leftForLater) {
                if (!write(job, format)) return;
            } else if (!tell(outcomes[size_t(k)])) {
                return;
            }
        }
    }

    // Where the entries of one stored folder go: its folder on disk, open for writing; none when they
    // are skipped (a link leads out of the base), or the failure to tell for each of them.
    struct Destination {
        const fs::EntryFolder* folder = nullptr;
        QString failure;
    };
    QHash<QString, Destination> destinations{};   // by the folder part of the entries' paths as stored

    // Finds (ignoring case), makes and checks the folder storedFolder of the base, once for its entries.
    Destination destination(const QString& storedFolder, const QString& base) {
        QString error;
        if (storedFolder.isEmpty()) {
            const fs::EntryFolder* folder = folders.open(base, &error);
            return {folder, error};
        }
        const QString parent = fs::resolve(base + u'/' + storedFolder);
        switch (storedFolders->make(parent, &error)) {
        case StoredFolders::Outcome::Ready: break;
        case StoredFolders::Outcome::Refused: return {};   // it would leave the base, or a link leads elsewhere
        case StoredFolders::Outcome::Failed: return {nullptr, error};
        }
        const fs::EntryFolder* folder = folders.open(parent, &error);
        return {folder, error};
    }

    // Where one selected, safe entry goes with its stored folders; nothing when it is skipped.
    std::optional<Job> place(int i, const QString& relative, const QString& base) {
        const qsizetype slash = relative.lastIndexOf(u'/');
        const QString storedFolder = slash < 0 ? QString() : relative.left(slash);
        auto to = destinations.constFind(storedFolder);
        if (to == destinations.constEnd())
            to = destinations.insert(storedFolder, destination(storedFolder, base));
        if (!to->failure.isEmpty()) return Job{i, nullptr, {}, Written{to->failure}};
        if (!to->folder) {
            c.unsafe_ << source.index.entries[i].name;
            return std::nullopt;
        }
        bool found = false;
        const QString name = to->folder->onDisk(relative.mid(slash + 1), &found);
        if (found) {
            const QFileInfo info(to->folder->path() + u'/' + name);
            if (info.isDir())
                return Job{i, nullptr, {},
                           Written{QStringLiteral("Cannot write %1: a folder of that name exists").arg(QDir::toNativeSeparators(info.filePath()))}};
            if (info.exists() && c.OverrideEvent != OR_ALWAYS) return std::nullopt;   // no override handler: keep it
        }
        return Job{i, to->folder, name};
    }
};

QList<ArchiveNotice> RarArchive::takeNotices() { return std::exchange(notices_, {}); }

bool RarArchive::Extract() {
    lastError_.clear();
    encrypted_ = false;
    unsafe_.clear();
    Run run(*this, fs::bareName(FileName));

    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        lastError_ = QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(FileName), file.errorString());
        return false;
    }
    const QByteArray head = file.read(8);
    Format format = Format::Unknown;
    if (head.startsWith(kRar5Signature)) format = Format::Rar5;
    else if (head.startsWith(kRar4Signature)) format = Format::Rar4;
    if (format == Format::Unknown) {
        lastError_ = run.source.archiveName + QStringLiteral(" is not a RAR archive");
        return false;
    }

    ArchiveIndex& index = run.source.index;
    {
        ArchiveBytes bytes(file);
        if (format == Format::Rar4) indexRar4(bytes, index);
        else indexRar5(bytes, index);
    }
    file.close();
    if (index.solid)   // the decoders must see every entry of a solid archive
        for (StoredEntry& e : index.entries) e.copied = false;
    QList<FilePick> picks;
    for (const QString& item : std::as_const(FileList)) picks.append({normalisedPath(item), false});
    if (!picks.isEmpty()) {
        for (const StoredEntry& e : std::as_const(index.entries)) {
            const QString name = normalisedPath(e.name);
            const QString full = normalisedPath(Directory + u'/' + e.name);
            for (FilePick& pick : picks)
                if (pick.key == name || pick.key == full) pick.exact = true;
        }
    }
    // Entries whose names the RAR 5 decoder refuses are left out of what it reads, so the rest still
    // comes out; they are skipped below like any other name too long for a file.
    int ordinal = 0;
    for (StoredEntry& e : index.entries) {
        if (e.unreadableName) run.source.hidden.append({e.headerOffset, e.blockEnd});
        else e.ordinal = ordinal++;
    }

    if (index.headersEncrypted) {
        run.refuseEncrypted(QStringLiteral("its files"));
        return false;
    }

    QString base;
    if (Mode == DFRAR_EXTRACT) {
        base = QDir::cleanPath(QDir(fs::resolve(Directory)).absolutePath());
        if (!fs::makeFolders(base)) {
            lastError_ = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(base));
            return false;
        }
        run.storedFolders.emplace(base);
    }
    // Flat: which entry each name of the folder comes from, decided before anything is written. The
    // folder's names are read once; every other entry of a name is passed over.
    QSet<int> winners;
    if (Mode == DFRAR_EXTRACT && Flat) {
        QSet<QString> taken;
        for (const fs::Entry& f : fs::find(base, QStringLiteral("*.*"), fs::AnyFile)) taken.insert(f.name.toCaseFolded());
        QList<QPair<QString, int>> files;
        for (int i = 0; i < index.entries.size(); ++i) {
            const StoredEntry& e = index.entries[i];
            if (e.isFolder || e.isLink || e.unreadableName || e.encrypted || !isSelected(picks, Directory, e.name)) continue;
            if (const std::optional<QString> relative = entrynames::writtenPath(e.name, entryKind(e), entrynames::Layout::WithFolders)) files.append({*relative, i});
        }
        winners = entrynames::flatWinners(files, std::move(taken));
    }

    // The entries of an archive that is not solid may be written side by side: they are planned here,
    // in archive order, and written once all are. Entries reported one by one as they are processed,
    // and encrypted or damaged ones (told as they come), keep the run to one entry after another.
    bool plan = Mode == DFRAR_EXTRACT && !index.solid && !OnFileProcessing;
    for (const StoredEntry& e : std::as_const(index.entries)) plan = plan && !e.encrypted && !e.damaged;
    QList<Job> jobs;
    QHash<QString, qsizetype> planned;   // with folders: the job writing each file, by folder and folded name
    // Writes the job now, or plans it. False when processing must stop.
    const auto take = [&](Job job) {
        if (!plan) return run.write(job, format);
        if (job.refused) {
            jobs << job;
            return !job.refused->stop;
        }
        if (!Flat) {
            // Entries of one name in one folder: the last wins where existing files are overwritten,
            // else the first, as when they are written one after the other.
            const QString key = job.folder->path() + u'/' + job.name.toCaseFolded();
            if (const auto there = planned.constFind(key); there != planned.constEnd()) {
                if (OverrideEvent != OR_ALWAYS) return true;
                job.name = jobs[*there].name;
                jobs[*there].refused = Written{};
            }
            planned.insert(key, jobs.size());
        }
        jobs << job;
        return true;
    };
    for (int i = 0; i < index.entries.size(); ++i) {
        if (StopProcessing) {
            run.fail(QStringLiteral("Processing was stopped"));
            break;
        }
        const StoredEntry& e = index.entries[i];
        RarEntryHeader hdr;
        hdr.FileName = e.name;
        hdr.UnpSize = e.unpSize;
        hdr.isFolder = e.isFolder;
        hdr.isLink = e.isLink || e.unreadableName;
        hdr.encrypted = e.encrypted;
        if (OnFileProcessing) OnFileProcessing(hdr, 0);
        if (StopProcessing) {
            run.fail(QStringLiteral("Processing was stopped"));
            break;
        }
        if (Mode != DFRAR_EXTRACT || e.isFolder || !isSelected(picks, Directory, e.name)) continue;
        const std::optional<QString> relative = entrynames::writtenPath(e.name, entryKind(e), entrynames::Layout::WithFolders);
        if (!relative) {
            unsafe_ << e.name;
            continue;
        }
        if (e.encrypted) {
            run.refuseEncrypted(QStringLiteral("its encrypted files"));
            continue;
        }
        if (e.damaged) {
            run.fail(run.source.archiveName + QStringLiteral(": ") + e.name + QStringLiteral(": the archive is damaged or incomplete"));
            break;
        }
        if (Flat) {
            if (!winners.contains(i)) continue;   // another file of that name is there, or comes first
            QString error;
            Job job{i, run.folders.open(base, &error), relative->section(u'/', -1)};
            if (!job.folder) job.refused = Written{error, true};
            if (!take(std::move(job))) break;
            continue;
        }
        if (std::optional<Job> job = run.place(i, *relative, base); job && !take(std::move(*job))) break;
    }
    if (plan) {
        // Entries one thread may decode beside others: RAR 5, those copied, and those libarchive decodes.
        archive::ExtractionLoad load;
        for (const Job& job : std::as_const(jobs)) {
            const StoredEntry& e = index.entries[job.entry];
            if (!job.refused && (format == Format::Rar5 || e.copied || e.wholeByLibarchive)) load.add(e.unpSize);
        }
        if (const int threadCount = load.threads(); threadCount > 1) {
            run.writeSideBySide(jobs, format, threadCount);
        } else {
            for (const Job& job : std::as_const(jobs))
                if (!run.write(job, format)) break;
        }
    }

    if (!index.error.isEmpty()) run.fail(run.source.archiveName + QStringLiteral(": ") + index.error);
    // Skipped entries are told, but the rest of the archive came out as it should.
    if (!unsafe_.isEmpty()) notices_.append({true, entrynames::skippedWarning(run.source.archiveName, unsafe_)});
    return run.ok;
}

QString RarArchive::streamEntry(const QString& path, const QString& stored,
                              const std::function<bool(const char*, qint64)>& sink) {
    const QString where = fs::bareName(path) + QStringLiteral(": ") + stored;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    const QByteArray head = file.read(8);
    Format format = Format::Unknown;
    if (head.startsWith(kRar5Signature)) format = Format::Rar5;
    else if (head.startsWith(kRar4Signature)) format = Format::Rar4;
    if (format == Format::Unknown) return fs::bareName(path) + QStringLiteral(" is not a RAR archive");
    ArchiveIndex index;
    {
        ArchiveBytes bytes(file);
        if (format == Format::Rar4) indexRar4(bytes, index);
        else indexRar5(bytes, index);
    }
    file.close();
    if (index.headersEncrypted) return fs::bareName(path) + QStringLiteral(" is encrypted");
    QList<QPair<qint64, qint64>> hidden;
    int ordinal = 0;
    const StoredEntry* chosen = nullptr;
    for (StoredEntry& e : index.entries) {
        if (e.unreadableName) hidden.append({e.headerOffset, e.blockEnd});
        else e.ordinal = ordinal++;
        if (!chosen && !e.isFolder && !e.unreadableName && e.name == stored) chosen = &e;
    }
    if (!chosen) return where + QStringLiteral(": no such entry");
    if (chosen->encrypted) return where + QStringLiteral(": the entry is encrypted");
    if (chosen->damaged) return where + QStringLiteral(": the archive is damaged or incomplete");
    std::unique_ptr<EntryReader> reader;
    QString error;
    if (format == Format::Rar4) {
        auto r = std::make_unique<Rar4Reader>();
        if (!r->open(path, index, false, error)) return where + QStringLiteral(": ") + error;
        reader = std::move(r);
    } else {
        auto r = std::make_unique<Rar5Reader>();
        if (!r->open(path, hidden, error)) return where + QStringLiteral(": ") + error;
        reader = std::move(r);
    }
    if (!reader->moveTo(*chosen, error)) return where + QStringLiteral(": ") + error;
    std::vector<char> buffer(size_t(64 * 1024));
    for (;;) {
        const char* data = nullptr;
        const qint64 n = reader->read(buffer.data(), qint64(buffer.size()), data, error);
        if (n < 0) return where + QStringLiteral(": ") + error;
        if (n == 0 || !sink(data, n)) return {};
    }
}

// ---------------------------------------------------------------------------------------------------
// RAR in the table of formats: each call has its own component.

namespace archive {

namespace {

QString rarError(const RarArchive& rar) {
    return rar.lastError().isEmpty() ? QStringLiteral("the archive could not be read") : rar.lastError();
}

class RarFormat final : public ArchiveFormat {
public:
    QString name() const override { return QStringLiteral("RAR"); }
    QStringList extensions() const override { return {QStringLiteral(".rar")}; }
    bool recognises(QIODevice& device) const override {
        const QByteArray head = device.read(8);
        return head.startsWith(kRar5Signature) || head.startsWith(kRar4Signature);
    }

    // Folder entries are listed with a trailing '\'. An archive whose headers are encrypted asks for the
    // password (the caller's question) and then says it cannot be read.
    Listing list(const QString& path, Reading, Context& context) const override {
        Listing listing;
        listing.format = this;
        RarArchive rar;
        rar.prepare(path, DFRAR_LIST);
        rar.OnFileProcessing = [&listing](const RarEntryHeader& hdr, int) {
            listing.entries.append({hdr.FileName, hdr.UnpSize, hdr.encrypted, hdr.isFolder, hdr.isLink});
        };
        rar.OnPassword = [&](QString& password) { password = context.ask(path); };
        if (!rar.Extract()) listing.error = rarError(rar);
        listing.notices = rar.takeNotices();
        return listing;
    }

    // With folders is the component's own layout; flat writes each file straight under its bare name,
    // the first of a name winning as if it had been extracted with folders and its files then moved up.
    Extraction extract(const QString& path, const QString& folder, Layout layout, const QStringList& only,
                       Context& context) const override {
        Extraction result;
        RarArchive rar;
        rar.prepare(path, DFRAR_EXTRACT);   // an existing file is skipped
        rar.Directory = folder;
        rar.Flat = layout == Layout::Flat;
        for (const QString& stored : only) rar.FileList << folder + fs::sep() + stored;
        rar.OnPassword = [&](QString& password) { password = context.ask(path); };
        if (!rar.Extract()) result.error = rarError(rar);
        result.notices = rar.takeNotices();
        return result;
    }

    QString stream(const QString& path, const QString& stored, const Sink& sink) const override {
        return RarArchive::streamEntry(path, stored, sink);
    }

    // As the program has always counted them, a RAR file is an entry whose name has an extension.
    QList<ListedFile> files(const QList<Entry>& entries) const override {
        return ArchiveFormat::files(withExtension(entries));
    }
    QList<ListedFile> writtenFiles(const QList<Entry>& entries) const override {
        return ArchiveFormat::writtenFiles(withExtension(entries));
    }
    // Names have always been recorded as stored.
    bool extensionsIgnoreCase() const override { return false; }

private:
    static QList<Entry> withExtension(const QList<Entry>& entries) {
        QList<Entry> out;
        out.reserve(entries.size());
        for (const Entry& entry : entries)
            if (entry.hasExtension()) out.append(entry);
        return out;
    }
};

}  // namespace

const ArchiveFormat& rarFormat() {
    static const RarFormat format;
    return format;
}

}  // namespace archive
