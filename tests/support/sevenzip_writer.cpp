/*
 * Builds 7z archives for tests in two ways. make7z streams each entry through libarchive's 7z
 * writer; it stops at the first failed step but still closes and frees the writer. sevenZipBytes
 * concatenates all file data into one stored stream and hand-encodes the directory with the
 * anonymous-namespace helpers: variable-length numbers, little-endian fields, CRC-32, and a
 * one-coder folder block. The result is the signature header, then the data, then the directory.
 * An AES coder can be marked on the data, or the directory itself can be packed behind one.
 */
#include "support/sevenzip_writer.h"

#include "archives/libarchive.h"
#include "archives/rararchive.h"

#include <QFile>
#include <QtEndian>

bool make7z(const QString& path, const QList<SevenZipEntry>& entries) {
    la_archive* a = archive_write_new();
    if (!a) return false;
    bool ok = archive_write_set_format_7zip(a) == ARCHIVE_OK &&
              archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const SevenZipEntry& e : entries) {
        // After any failure the remaining entries are skipped and ok stays false.
        if (!ok) break;
        archive_entry* entry = archive_entry_new();
        const QByteArray name = e.name.toUtf8();
        archive_entry_set_pathname_utf8(entry, name.constData());
        switch (e.kind) {
        case SevenZipEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, e.data.size());
            break;
        case SevenZipEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case SevenZipEntry::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            // For a link, data holds the target path, passed as a C string.
            archive_entry_set_symlink(entry, e.data.constData());
            break;
        }
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && e.kind == SevenZipEntry::File && !e.data.isEmpty())
            ok = archive_write_data(a, e.data.constData(), size_t(e.data.size())) == e.data.size();
        archive_entry_free(entry);
    }
    // Close runs even after a failure so the writer is finished. Its result is ANDed in, so a late
    // close error also fails.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

namespace {

// A number as the 7z directory writes it: the leading ones of the first byte say how many bytes follow.
QByteArray number(quint64 n) {
    QByteArray out;
    // Examples: 5 gives 05. 300 (0x12C) gives 81 2C, the high bit marking one extra byte. Anything
    // from 0x4000 up gives FF followed by all eight bytes, low first.
    if (n < 0x80) {
        out.append(char(n));
    } else if (n < 0x4000) {
        out.append(char(0x80 | (n >> 8))).append(char(n & 0xFF));
    } else {
        out.append(char(0xFF));
        for (int i = 0; i < 8; ++i) out.append(char((n >> (8 * i)) & 0xFF));
    }
    return out;
}

QByteArray le32(quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

QByteArray le64(quint64 v) {
    QByteArray out(8, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

quint32 crc(const QByteArray& data) {
    return rar::crc32(0, data.constData(), data.size());   // the same CRC-32 as 7z's
}

const QByteArray kCopy("\x00", 1);
const QByteArray kAes("\x06\xF1\x07\x01", 4);

// One folder of one coder over the packed stream at packPos of `size` bytes.
QByteArray oneFolder(quint64 packPos, quint64 size, const QByteArray& coder) {
    QByteArray out;
    out += char(0x06) + number(packPos) + number(1) + char(0x09) + number(size) + char(0x00);   // pack info
    out += char(0x07) + QByteArray(1, 0x0B) + number(1) + char(0x00) + number(1);              // one folder, one coder
    // The AES id is flagged with 0x20 as having properties: a property size of 1 follows, then a
    // single zero byte.
    if (coder == kAes) out += char(coder.size() | 0x20) + coder + number(1) + QByteArray(1, '\0');   // with properties
    else out += char(coder.size()) + coder;
    // The unpacked size is written equal to the packed size, because the bytes are stored
    // unchanged.
    out += char(0x0C) + number(size) + char(0x00);   // its unpacked size
    return out;
}

}  // namespace

QByteArray sevenZipBytes(const QList<SevenZipEntry>& files, SevenZipSealing sealing) {
    QByteArray data;
    for (const SevenZipEntry& f : files) data += f.data;
    // All file contents sit in one folder; the sub-stream block that follows splits it into files.
    QByteArray streams = oneFolder(0, quint64(data.size()), sealing == SevenZipSealing::EncryptedData ? kAes : kCopy);
    streams += char(0x08) + QByteArray(1, 0x0D) + number(quint64(files.size())) + char(0x09);   // sub-streams
    // Only the first n−1 sizes are written; the last file gets what remains of the folder. For
    // files of 3, 5 and 2 bytes, 3 and 5 are written, and the 10-byte folder leaves 2.
    for (qsizetype i = 0; i + 1 < files.size(); ++i) streams += number(quint64(files[i].data.size()));
    // CRC block with the all-defined flag, followed by one CRC per file in file order.
    streams += char(0x0A) + QByteArray(1, 0x01);
    for (const SevenZipEntry& f : files) streams += le32(crc(f.data));
    streams += QByteArray(2, '\0');   // end of sub-streams, end of streams
    QByteArray names(1, '\0');        // not external
    for (const SevenZipEntry& f : files) {
        // Names are written as UTF-16 little-endian, low byte first, each ended by two zero bytes.
        for (const QChar c : f.name) names += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
        names += QByteArray(2, '\0');
    }
    QByteArray header = char(0x01) + QByteArray(1, 0x04) + streams;
    // 0x11 marks the names property; its size also counts the leading external byte.
    header += char(0x05) + number(quint64(files.size())) + char(0x11) + number(quint64(names.size())) + names;
    header += QByteArray(2, '\0');   // end of files, end of header

    QByteArray body = data;
    if (sealing == SevenZipSealing::EncryptedDirectory) {
        // The directory itself is one more packed stream, behind an AES coder.
        body += header;
        // The header becomes an encoded-header marker (0x17). Its one stream starts right after
        // the file data, which is where the plain header was just appended to body.
        header = char(0x17) + oneFolder(quint64(data.size()), quint64(header.size()), kAes) + char(0x00);
    }
    // Start header: the directory's offset after the 32-byte signature header (the body length),
    // then its size and its CRC. The signature header's own CRC covers these 20 bytes.
    const QByteArray start = le64(quint64(body.size())) + le64(quint64(header.size())) + le32(crc(header));
    return QByteArray("7z\xBC\xAF\x27\x1C\x00\x04", 8) + le32(crc(start)) + start + body + header;
}
