#include "archives/sevenzipcounts.h"

#include "platform/fs.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace sevenzipcounts {

namespace {

// The directory's property marks.
enum : quint8 {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kEncodedHeader = 0x17,
};

quint64 little(const QByteArray& bytes, qsizetype at, int width) {
    quint64 v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// Walks the directory's bytes; every read past what was read from the file ends the walk (nothing is judged).
class Walk {
public:
    Walk(const QByteArray& bytes, qint64 size) : bytes_(bytes), size_(size) {}

    std::optional<quint8> byte() {
        if (at_ >= bytes_.size()) return std::nullopt;
        return quint8(bytes_[at_++]);
    }

    // The directory's variable-length number: the leading one bits of the first byte tell how many bytes follow.
    std::optional<quint64> number() {
        const std::optional<quint8> first = byte();
        if (!first) return std::nullopt;
        quint64 value = 0;
        quint8 mask = 0x80;
        for (int i = 0; i < 8; ++i) {
            if ((*first & mask) == 0) return value | (quint64(*first & (mask - 1)) << (8 * i));
            const std::optional<quint8> next = byte();
            if (!next) return std::nullopt;
            value |= quint64(*next) << (8 * i);
            mask >>= 1;
        }
        return value;
    }

    bool skip(quint64 n) {
        if (n > quint64(bytes_.size() - at_)) return false;
        at_ += qsizetype(n);
        return true;
    }

    // What of the whole directory (not only of what was read) follows.
    quint64 left() const { return quint64(size_ - at_); }

private:
    const QByteArray& bytes_;
    qint64 size_;
    qsizetype at_ = 0;
};

struct Judged {
    bool goOn = true;   // the walk may go on
    QString refusal;
};

QString tooMany(quint64 count, const char* what, quint64 left) {
    return QStringLiteral("the archive's directory declares %1 %2 in the %3 bytes that follow: it is damaged "
                          "(or made to exhaust memory) and is not read")
        .arg(count)
        .arg(QLatin1String(what))
        .arg(left);
}

// CRCs of n items: all defined, or a bit for each followed by those defined.
bool skipDigests(Walk& w, quint64 n) {
    const std::optional<quint8> all = w.byte();
    if (!all) return false;
    quint64 defined = n;
    if (*all == 0) {
        defined = 0;
        for (quint64 i = 0; i < (n + 7) / 8; ++i) {
            const std::optional<quint8> bits = w.byte();
            if (!bits) return false;
            for (quint8 b = *bits; b; b &= quint8(b - 1)) ++defined;
        }
    }
    return defined <= w.left() / 4 && w.skip(4 * defined);
}

// A stream description: its packed streams and then the count of its folders.
Judged streams(Walk& w) {
    std::optional<quint8> id = w.byte();
    if (id == kPackInfo) {
        if (!w.number()) return {false, {}};
        const std::optional<quint64> packed = w.number();
        if (!packed) return {false, {}};
        if (*packed > w.left()) return {false, tooMany(*packed, "packed streams", w.left())};
        for (;;) {
            const std::optional<quint8> property = w.byte();
            if (!property) return {false, {}};
            if (*property == kEnd) break;
            if (*property == kSize) {
                for (quint64 i = 0; i < *packed; ++i)
                    if (!w.number()) return {false, {}};
            } else if (*property == kCRC) {
                if (!skipDigests(w, *packed)) return {false, {}};
            } else {
                return {false, {}};
            }
        }
        id = w.byte();
    }
    if (id == kUnpackInfo) {
        if (w.byte() != kFolder) return {false, {}};
        const std::optional<quint64> folders = w.number();
        if (!folders) return {false, {}};
        // Each folder takes at least its count of coders.
        if (*folders > w.left()) return {false, tooMany(*folders, "folders", w.left())};
    }
    return {false, {}};   // the folders themselves are left to the reader
}

}  // namespace

QString refusal(const QByteArray& start, const QByteArray& directory, qint64 directorySize) {
    if (start.size() < 32 || directory.isEmpty()) return {};
    Walk w(directory, directorySize);
    const std::optional<quint8> first = w.byte();
    if (first == kEncodedHeader) return streams(w).refusal;
    if (first != kHeader) return {};
    std::optional<quint8> id = w.byte();
    if (id == kArchiveProperties) {
        for (;;) {
            const std::optional<quint8> type = w.byte();
            if (!type) return {};
            if (*type == kEnd) break;
            const std::optional<quint64> size = w.number();
            if (!size || !w.skip(*size)) return {};
        }
        id = w.byte();
    }
    // The additional and main stream descriptions each end the walk (their folders are not followed),
    // so only the first one met is judged.
    if (id == kAdditionalStreamsInfo || id == kMainStreamsInfo) return streams(w).refusal;
    if (id == kFilesInfo) {
        const std::optional<quint64> files = w.number();
        // A file takes at least a bit of some property of the list.
        if (files && *files / 8 > w.left()) return tooMany(*files, "files", w.left());
    }
    return {};
}

QString refusalOf(const QString& path) {
    QFile f(fs::resolve(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray start = f.read(32);
    if (start.size() < 32) return {};
    const quint64 offset = little(start, 12, 8);
    const quint64 size = little(start, 20, 8);
    const quint64 fileSize = quint64(f.size());
    // A directory outside the file is the reader's to report.
    if (offset > fileSize - 32 || size == 0 || size > fileSize - 32 - offset) return {};
    if (!f.seek(qint64(32 + offset))) return {};
    const QByteArray directory = f.read(qint64(std::min<quint64>(size, quint64(kMostRead))));
    return refusal(start, directory, qint64(size));
}

}  // namespace sevenzipcounts
