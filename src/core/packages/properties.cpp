/*
 * Parses the tagged property list at the start of an object's data and gives typed access to its
 * values. A private Reader walks the bytes with a cursor, and every step refuses to move past
 * size, so read() turns any overrun into its "runs past the end" message instead of reading beyond
 * the buffer. read() appends one Tag per property until it meets the name "None", then reports how
 * many bytes the list took. find() and the typed getters then work on the collected list, and
 * strValue shares readString, which is also public, for the length-prefixed string form.
 */
#include "packages/properties.h"

#include "platform/compactindex.h"
#include "platform/encoding.h"

#include <QtEndian>

namespace properties {

namespace {

// A cursor over a bounded buffer: each read checks the bytes left before moving at_, and a failed
// read leaves at_ where it was.
class Reader {
public:
    Reader(const char* data, qint64 size) : p_(data), size_(size) {}
    bool compact(qint32& value) {
        int n = 0;
        // n is how many bytes the compact index took; when at_ equals size_ the decoder is given
        // zero bytes to read from.
        if (compactindex::decode(p_ + at_, size_ - at_, value, &n) != compactindex::Status::Ok) return false;
        at_ += n;
        return true;
    }
    bool byte(int& value) {
        if (at_ >= size_) return false;
        value = static_cast<unsigned char>(p_[at_++]);
        return true;
    }
    bool bytes(qint64 n, const char*& out) {
        // Compared as n > size_ - at_ rather than at_ + n > size_, so a huge n read from the data
        // cannot overflow the sum.
        if (n < 0 || n > size_ - at_) return false;
        out = p_ + at_;
        at_ += n;
        return true;
    }
    qint64 at() const { return at_; }

private:
    const char* p_;
    qint64 size_;
    qint64 at_ = 0;
};

}  // namespace

QString read(const char* data, qint64 size, const QList<QByteArray>& names, QList<Tag>& tags, qint64* used) {
    Reader r(data, size);
    const QString past = QStringLiteral("a property runs past the end of its object");
    for (;;) {
        qint32 nameIndex = 0;
        // A list with no "None" at its end also shows up here, as a read past the end.
        if (!r.compact(nameIndex)) return past;
        if (nameIndex < 0 || nameIndex >= names.size())
            return QStringLiteral("a property names name %1, but there are %2 names").arg(nameIndex).arg(names.size());
        // The terminator is matched ignoring case; its index has already been read, so the bytes
        // it took are counted in *used.
        if (qstricmp(names[nameIndex].constData(), "None") == 0) break;
        Tag tag;
        tag.name = names[nameIndex];
        int info = 0;
        if (!r.byte(info)) return past;
        // The info byte: low four bits the type, bits 4 to 6 the size kind, the top bit the array
        // flag (or a Bool's value). Example: 0x52 gives type 2 (Int), size kind 5, no array flag.
        tag.type = info & 0x0F;
        const int sizeKind = (info >> 4) & 0x07;
        const bool arrayFlag = info & 0x80;
        if (tag.type == 0) return QStringLiteral("the property %1 has no type").arg(QString::fromLatin1(tag.name));
        if (tag.type == Struct) {
            qint32 structName = 0;
            if (!r.compact(structName)) return past;
            if (structName < 0 || structName >= names.size())
                return QStringLiteral("a property names name %1, but there are %2 names").arg(structName).arg(names.size());
            tag.structName = names[structName];
        }
        qint64 valueSize = 0;
        // Size kinds 0 to 4 are fixed sizes (kind 2 means 4 bytes); kinds 5, 6 and 7 read the size
        // from a following 1, 2 or 4-byte little-endian field.
        static constexpr int Fixed[] = {1, 2, 4, 12, 16};
        if (sizeKind < 5) {
            valueSize = Fixed[sizeKind];
        } else {
            const char* p = nullptr;
            const int width = sizeKind == 5 ? 1 : sizeKind == 6 ? 2 : 4;
            if (!r.bytes(width, p)) return past;
            // The 4-byte size is read unsigned, so it can be up to 4 GiB; bytes() below still
            // checks it against what remains.
            valueSize = width == 1 ? qint64(static_cast<unsigned char>(*p))
                      : width == 2 ? qint64(qFromLittleEndian<quint16>(p))
                                   : qint64(qFromLittleEndian<quint32>(p));
        }
        // A Bool's value is the array flag bit itself and it has no value bytes, so any size the
        // size kind gave is dropped.
        if (tag.type == Bool) {
            tag.boolValue = arrayFlag;
            valueSize = 0;
        } else if (arrayFlag) {
            int b = 0;
            if (!r.byte(b)) return past;
            // The array index is variable length: below 0x80 it is one byte; 10xxxxxx adds one
            // byte (14 bits), 11xxxxxx adds three (30 bits). Example: 0x81 0x05 gives (1 << 8) | 5
            // = 261.
            if (b < 0x80) {
                tag.arrayIndex = b;
            } else {
                const int more = (b & 0xC0) == 0x80 ? 1 : 3;
                qint32 index = b & (more == 1 ? 0x7F : 0x3F);
                for (int i = 0; i < more; ++i) {
                    int next = 0;
                    if (!r.byte(next)) return past;
                    index = (index << 8) | next;
                }
                tag.arrayIndex = index;
            }
        }
        const char* value = nullptr;
        if (!r.bytes(valueSize, value)) return past;
        // The value bytes are copied, so a Tag stays valid after data is freed.
        tag.value = QByteArray(value, qsizetype(valueSize));
        tags.append(tag);
    }
    if (used) *used = r.at();
    return {};
}

// Linear search; the array index must match exactly, so index 0 is the default element only.
const Tag* find(const QList<Tag>& tags, const char* name, qint32 arrayIndex) {
    for (const Tag& t : tags)
        if (t.arrayIndex == arrayIndex && qstricmp(t.name.constData(), name) == 0) return &t;
    return nullptr;
}

bool intValue(const Tag& tag, qint32& value) {
    // Only an Int of exactly 4 value bytes is accepted.
    if (tag.type != Int || tag.value.size() != 4) return false;
    value = qFromLittleEndian<qint32>(tag.value.constData());
    return true;
}

bool byteValue(const Tag& tag, int& value) {
    if (tag.type != Byte || tag.value.size() != 1) return false;
    value = static_cast<unsigned char>(tag.value[0]);
    return true;
}

bool objectValue(const Tag& tag, qint32& ref) {
    if (tag.type != Object) return false;
    int n = 0;
    // The compact index must fill the value exactly: extra bytes after it make this false.
    return compactindex::decode(tag.value.constData(), tag.value.size(), ref, &n) == compactindex::Status::Ok &&
           n == tag.value.size();
}

// The sign of the length picks the encoding: positive means that many Windows-1252 bytes, negative
// means -length little-endian UTF-16 units. Example: -3 takes 6 bytes. A length of 0 gives an
// empty string.
bool readString(const char* data, qint64 end, qint64* at, QString& text) {
    qint32 length = 0;
    int n = 0;
    if (*at >= end || compactindex::decode(data + *at, end - *at, length, &n) != compactindex::Status::Ok) return false;
    qint64 pos = *at + n;
    if (length >= 0) {
        if (length > end - pos) return false;
        QByteArray bytes(data + pos, length);
        if (bytes.endsWith('\0')) bytes.chop(1);
        text = cp1252::decode(bytes);
        pos += length;
    } else {
        // Negated in 64 bits, so the most negative qint32 cannot overflow.
        const qint64 chars = -qint64(length);
        // Divided rather than multiplied by 2, so a huge count cannot overflow; an odd last byte
        // is never used.
        if (chars > (end - pos) / 2) return false;
        text.resize(qsizetype(chars));
        for (qint64 i = 0; i < chars; ++i) text[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(data + pos + 2 * i));
        if (text.endsWith(QChar(0))) text.chop(1);
        pos += 2 * chars;
    }
    *at = pos;
    return true;
}

bool strValue(const Tag& tag, QString& text) {
    // The value bytes hold the string with its own length prefix; any bytes after the string are
    // not checked.
    if (tag.type != Str && tag.type != String) return false;
    qint64 at = 0;
    return readString(tag.value.constData(), tag.value.size(), &at, text);
}

}  // namespace properties
