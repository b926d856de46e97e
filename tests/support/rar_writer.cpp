/*
 * Writes RAR 4 and RAR 5 archives whose entries are stored uncompressed, building each header in
 * memory and sealing it with a checksum from rar::crc32. rar4Bytes and rar5Bytes emit a signature,
 * a main header, one file header plus raw data per entry, and an end block; makeRar4 and makeRar5
 * only write those bytes to disk. rarCopiesOf walks the headers of an existing archive to find one
 * entry. It then emits a new archive with that entry's header fields and packed data repeated
 * under each new name, resealed by rar4Block or rar5Header so the checksums fit the new names.
 */
#include "support/rar_writer.h"

#include "archives/rararchive.h"

#include <QFile>
#include <QtEndian>

namespace {

// Little-endian, so 0x1234 appends 34 12.
void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void put32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// Seven bits per byte, low bits first, with 0x80 on every byte but the last. 300 gives AC 02, and
// 0 gives one zero byte because the do-while always writes once.
void putVint(QByteArray& b, quint64 v) {
    do {
        uchar byte = v & 0x7F;
        v >>= 7;
        if (v) byte |= 0x80;
        b.append(char(byte));
    } while (v);
}

// from skips a leading part of the buffer; the CRC starts from 0.
quint32 crcOf(const QByteArray& b, int from = 0) {
    return rar::crc32(0, b.constData() + from, b.size() - from);
}

// A RAR 4 block: the CRC (low 16 bits of the CRC-32 of everything from the type byte) goes first.
QByteArray rar4Block(uchar type, quint16 flags, const QByteArray& body) {
    // The size field counts the whole block: 2 CRC bytes, the type, 2 flag bytes and 2 size bytes
    // make 7, plus the body. A 13-byte body gives 20.
    QByteArray h;
    h.append(char(type));
    put16(h, flags);
    put16(h, quint16(7 + body.size()));
    h += body;
    QByteArray block;
    put16(block, quint16(crcOf(h) & 0xFFFF));
    return block + h;
}

bool isAscii(const QByteArray& b) {
    for (char c : b)
        if (uchar(c) >= 0x80) return false;
    return true;
}

// A RAR 5 header: CRC-32 of the size field and the header data, then both.
QByteArray rar5Header(const QByteArray& data) {
    // The size vint counts only data, yet the CRC covers the vint as well.
    QByteArray sized;
    putVint(sized, quint64(data.size()));
    sized += data;
    QByteArray block;
    put32(block, crcOf(sized));
    return block + sized;
}

// The end-of-archive header that closes a RAR5 archive.
QByteArray rar5End() {
    // Type 5 with no header flags and no end flags, so the whole header is 4 CRC bytes, 1 size
    // byte and 3 data bytes.
    QByteArray end;
    putVint(end, 5);
    putVint(end, 0);
    putVint(end, 0);
    return rar5Header(end);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when every byte was written and flushed.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace

QByteArray rar4Bytes(const QList<RarEntry>& entries) {
    // Signature, then a main header whose 6-byte body is all zeros.
    QByteArray out("Rar!\x1A\x07\x00", 7);
    QByteArray main;
    put16(main, 0);   // reserved
    put32(main, 0);
    out += rar4Block(0x73, 0, main);
    for (const RarEntry& e : entries) {
        const QByteArray data = e.isFolder ? QByteArray() : e.data;
        QByteArray name = e.storedName.toLatin1();
        // With 0x8000 set, the four bytes after the size field give the length of the data that
        // follows the block (here the packed size); rar4Copies reads them the same way.
        quint16 flags = 0x8000;
        // Only ASCII names stay single-byte. A name such as "é" is written as UTF-8 and flagged
        // 0x0200.
        if (!isAscii(name) || e.storedName != QString::fromLatin1(name)) {
            name = e.storedName.toUtf8();   // Unicode flag without a zero byte: the name is UTF-8
            flags |= 0x0200;
        }
        if (e.isFolder) flags |= 0x00E0;
        if (e.encryptedFlag) flags |= 0x0004;
        // Only the unpacked size and the CRC input are cut, not the data written. With 10 bytes of
        // data and 4, the header says 10 packed, 4 unpacked, with the CRC of the first 4.
        const QByteArray unpacked = e.rar4UnpackedSize >= 0 ? data.left(e.rar4UnpackedSize) : data;
        quint32 crc = crcOf(unpacked);
        // Flipping the low bit always makes the CRC differ from the true one.
        if (e.badDataCrc) crc ^= 0x1;
        QByteArray body;
        put32(body, quint32(data.size()));       // packed size
        put32(body, quint32(unpacked.size()));   // unpacked size
        body.append(char(2));                // host OS: Windows
        put32(body, crc);
        put32(body, (23u << 25) | (1u << 21) | (1u << 16));   // 2003-01-01 00:00
        body.append(char(29));               // version needed
        body.append(char(0x30));             // method: stored
        // The body has 25 bytes before its name size, so in the block the name size sits at offset
        // 26 and the name at 32, the offsets rar4Copies reads.
        put16(body, quint16(name.size()));
        put32(body, e.isFolder ? 0x10 : 0x20);
        body += name;
        out += rar4Block(0x74, flags, body);
        out += data;
    }
    out += rar4Block(0x7B, 0x4000, QByteArray());
    return out;
}

QByteArray rar5Bytes(const QList<RarEntry>& entries) {
    QByteArray out("Rar!\x1A\x07\x01\x00", 8);
    QByteArray main;
    putVint(main, 1);   // main header
    putVint(main, 0);   // header flags
    putVint(main, 0);   // archive flags
    out += rar5Header(main);
    for (const RarEntry& e : entries) {
        const QByteArray data = e.isFolder ? QByteArray() : e.data;
        QByteArray extra;
        // The record uses fixed salt and IV patterns, and the data stays as given. Its size vint
        // goes before it in the extra area.
        if (e.encryptedFlag) {
            QByteArray record;
            putVint(record, 0x01);        // file encryption record
            putVint(record, 0);           // AES-256
            putVint(record, 0);           // no password check value
            record.append(char(15));      // KDF count
            record += QByteArray(16, '\x5A');   // salt
            record += QByteArray(16, '\xA5');   // IV
            putVint(extra, quint64(record.size()));
            extra += record;
        }
        const QByteArray name = e.storedName.toUtf8();
        QByteArray h;
        putVint(h, 2);   // file header
        // 0x02 is set even for folders, so every file header has a data size field (0 for a
        // folder). 0x01 is set only when an extra area follows.
        putVint(h, 0x02 | (extra.isEmpty() ? 0 : 0x01));   // data area (also for folders), extra area
        if (!extra.isEmpty()) putVint(h, quint64(extra.size()));
        putVint(h, quint64(data.size()));
        // 0x02 is never set, so no modification time is written; rar5Copies skips those 4 bytes
        // only when the flag is there.
        putVint(h, e.isFolder ? 0x01 : 0x04);   // folder, or CRC present
        putVint(h, quint64(data.size()));
        putVint(h, e.isFolder ? 0x10 : 0x20);   // attributes
        if (!e.isFolder) {
            quint32 crc = crcOf(data);
            if (e.badDataCrc) crc ^= 0x1;
            put32(h, crc);
        }
        putVint(h, 0);   // compression: version 0, stored
        putVint(h, 0);   // host OS: Windows
        putVint(h, quint64(name.size()));
        h += name;
        // The extra area goes last, after the name, which is where rar5Copies cuts it from.
        h += extra;
        out += rar5Header(h);
        out += data;
    }
    out += rar5End();
    return out;
}

bool makeRar4(const QString& path, const QList<RarEntry>& entries) { return writeFile(path, rar4Bytes(entries)); }

bool makeRar5(const QString& path, const QList<RarEntry>& entries) { return writeFile(path, rar5Bytes(entries)); }

namespace {

// Reads a vint as putVint writes it and moves at past it. It stops at the end of b or after 64
// bits and returns what it gathered.
quint64 readVint(const QByteArray& b, qsizetype& at) {
    quint64 v = 0;
    for (int shift = 0; at < b.size() && shift < 64; shift += 7) {
        const uchar c = uchar(b[at++]);
        v |= quint64(c & 0x7F) << shift;
        if (!(c & 0x80)) break;
    }
    return v;
}

// Walks blocks from offset 7. The header size is at +5, and when 0x8000 is set a 32-bit data
// length is at +7, so the next block begins size + add bytes on.
QByteArray rar4Copies(const QByteArray& sample, const QString& entry, const QStringList& names) {
    QByteArray prefix;   // signature and main header, as the sample has them
    QByteArray fixed;    // the entry's file header fields before its name
    QByteArray tail;     // what follows the name in its header (salt, times)
    QByteArray packed;
    quint16 flags = 0;
    qsizetype pos = 7;
    while (pos + 7 <= sample.size()) {
        const uchar type = uchar(sample[pos + 2]);
        const quint16 f = qFromLittleEndian<quint16>(sample.constData() + pos + 3);
        const quint16 size = qFromLittleEndian<quint16>(sample.constData() + pos + 5);
        const qint64 add = (f & 0x8000) ? qFromLittleEndian<quint32>(sample.constData() + pos + 7) : 0;
        if (type == 0x73) prefix = sample.left(pos + size);
        // Headers with 0x0100 set are skipped. Backslashes become slashes before comparing, so
        // "Maps\A.ut2" matches "Maps/A.ut2".
        if (type == 0x74 && !(f & 0x0100)) {
            const quint16 nameSize = qFromLittleEndian<quint16>(sample.constData() + pos + 26);
            QByteArray rawName = sample.mid(pos + 32, nameSize);
            if (rawName.contains('\0')) rawName.truncate(rawName.indexOf('\0'));   // the Unicode form follows
            if (QString::fromLatin1(rawName).replace(u'\\', u'/') == entry) {
                flags = f & ~0x0200;   // the copies' names are plain
                // fixed holds the 25 bytes from block offset 7 to 32, packed size through
                // attributes. tail is whatever follows the name up to the header size, and packed
                // is exactly add bytes.
                fixed = sample.mid(pos + 7, 32 - 7);
                tail = sample.mid(pos + 32 + nameSize, size - 32 - nameSize);
                packed = sample.mid(pos + size, add);
            }
        }
        // A size below 7 ends the walk, because a smaller value cannot hold a header.
        if (type == 0x7B || size < 7) break;
        pos += size + add;
    }
    // Empty when there is no main header, no matching entry, or the entry has no data.
    if (prefix.isEmpty() || packed.isEmpty()) return {};
    QByteArray out = prefix;
    for (const QString& n : names) {
        const QByteArray name = n.toLatin1();
        QByteArray body = fixed;
        // Only the name size inside fixed changes; block offset 26 is index 19 of fixed. rar4Block
        // computes the CRC afresh.
        body[26 - 7] = char(name.size() & 0xFF);
        body[27 - 7] = char(name.size() >> 8);
        out += rar4Block(0x74, flags, body + name + tail);
        out += packed;
    }
    out += rar4Block(0x7B, 0x4000, QByteArray());
    return out;
}

QByteArray rar5Copies(const QByteArray& sample, const QString& entry, const QStringList& names) {
    QByteArray prefix;
    QByteArray before;   // the file header's fields after the type and flags, up to the name length
    QByteArray extra;
    QByteArray packed;
    quint64 headFlags = 0;
    qsizetype pos = 8;
    while (pos + 5 < sample.size()) {
        // Each header starts with a 4-byte CRC, so the size vint is at pos + 4. end is the
        // header's end, and the data area follows it.
        qsizetype at = pos + 4;
        const quint64 size = readVint(sample, at);
        const qsizetype end = at + qsizetype(size);
        const quint64 type = readVint(sample, at);
        const quint64 hf = readVint(sample, at);
        const quint64 extraSize = (hf & 0x01) ? readVint(sample, at) : 0;
        const quint64 dataSize = (hf & 0x02) ? readVint(sample, at) : 0;
        if (type == 1) prefix = sample.left(end);
        if (type == 2) {
            const qsizetype fieldsAt = at;
            const quint64 fileFlags = readVint(sample, at);
            readVint(sample, at);   // unpacked size
            readVint(sample, at);   // attributes
            // Skips the 4-byte time when 0x02 is set and the 4-byte CRC when 0x04 is set. before
            // keeps both unchanged, and the CRC stays valid because every copy carries the same
            // packed data.
            if (fileFlags & 0x02) at += 4;
            if (fileFlags & 0x04) at += 4;
            readVint(sample, at);   // compression
            readVint(sample, at);   // host OS
            const qsizetype fieldsEnd = at;
            const quint64 nameLen = readVint(sample, at);
            if (QString::fromUtf8(sample.mid(at, qsizetype(nameLen))) == entry) {
                headFlags = hf;
                before = sample.mid(fieldsAt, fieldsEnd - fieldsAt);
                // The extra area is the last extraSize bytes before end, the layout rar5Bytes also
                // writes.
                extra = sample.mid(end - qsizetype(extraSize), qsizetype(extraSize));
                packed = sample.mid(end, qsizetype(dataSize));
            }
        }
        if (type == 5) break;
        // The next header starts after this one's data area. A header without 0x02 has none.
        pos = end + qsizetype(dataSize);
    }
    if (prefix.isEmpty() || packed.isEmpty()) return {};
    QByteArray out = prefix;
    for (const QString& n : names) {
        const QByteArray name = n.toUtf8();
        QByteArray h;
        putVint(h, 2);
        putVint(h, headFlags);
        // The header flags are copied, so an extra size appears only when the sample had one.
        if (headFlags & 0x01) putVint(h, quint64(extra.size()));
        putVint(h, quint64(packed.size()));
        h += before;
        putVint(h, quint64(name.size()));
        h += name;
        h += extra;
        out += rar5Header(h);
        out += packed;
    }
    out += rar5End();
    return out;
}

}  // namespace

QByteArray rarCopiesOf(const QByteArray& sample, const QString& entry, const QStringList& names) {
    // Picks the layout by signature, RAR 5 first; any other start gives an empty array.
    if (sample.startsWith(QByteArray("Rar!\x1A\x07\x01\x00", 8))) return rar5Copies(sample, entry, names);
    if (sample.startsWith(QByteArray("Rar!\x1A\x07\x00", 7))) return rar4Copies(sample, entry, names);
    return {};
}
