/*
 * Streams the .uz2 block form both ways with zlib. Decoder gathers fed bytes into block_ until one
 * block's 8 size bytes and compressed bytes are all there, inflates it with one reused z_stream
 * into a fixed buffer, hands the result to the sink and starts the next block; the first error is
 * kept and every later call fails. Encoder gathers input into pending_, deflates each full
 * 32,768-byte block, and the shorter last one at finish, into packed_ behind its sizes and passes
 * that to out. The file helpers wire these to an input file and a part file, hashing with SHA-1 on
 * the way; encode and decode do the same in memory.
 */
#include "packages/uz2.h"

#include "platform/fs.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace uz2 {

namespace {

// The two little-endian uint32 sizes at the start of each block.
constexpr int kHeader = 8;

// Assembled byte by byte, so the result does not depend on host byte order or alignment.
quint32 le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

void putLe32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

// ---- reading ----

struct Decoder::Stream {
    z_stream z{};
    bool ready = false;
    char out[kBlock + 1];   // one byte more than a block may hold: a block inflating to more shows
    // If zlib cannot start, ready stays false and every block then fails in inflateBlock.
    Stream() { ready = inflateInit(&z) == Z_OK; }
    ~Stream() {
        if (ready) inflateEnd(&z);
    }
};

// Reserved for a usual block; a block up to kMaxCompressed may still grow it.
Decoder::Decoder() : stream_(std::make_unique<Stream>()) { block_.reserve(kHeader + kBlock + 64); }
Decoder::~Decoder() = default;

bool Decoder::fail(const QString& what) {
    // Only the first error is kept; offset_ is the start of the block being read, not the byte
    // where the damage lies.
    if (error_.isEmpty()) error_ = QStringLiteral("damaged .uz2 file: %1 (in the block at byte %2)").arg(what).arg(offset_);
    return false;
}

bool Decoder::feed(const char* data, qint64 size, const Sink& sink) {
    // Once an error is set, the decoder accepts nothing more.
    if (!error_.isEmpty()) return false;
    while (size > 0) {
        // The 8 size bytes are gathered first and may arrive split across calls, for example 3
        // bytes and then 5.
        if (block_.size() < kHeader) {
            const qint64 take = std::min<qint64>(kHeader - block_.size(), size);
            block_.append(data, take);
            data += take;
            size -= take;
            if (block_.size() < kHeader) return true;
            packed_ = le32(block_.constData());
            unpacked_ = le32(block_.constData() + 4);
            // Both sizes are checked before any compressed byte is stored, so block_ never grows
            // beyond kHeader + kMaxCompressed.
            if (unpacked_ == 0 || unpacked_ > quint32(kBlock))
                return fail(QStringLiteral("a block of %1 bytes (1 to %2 are possible)").arg(unpacked_).arg(kBlock));
            if (packed_ == 0 || packed_ > quint32(kMaxCompressed))
                return fail(QStringLiteral("%1 compressed bytes for a block (1 to %2 are possible)").arg(packed_).arg(kMaxCompressed));
        }
        // What of the current block is still missing, its sizes counted.
        const qint64 want = kHeader + qint64(packed_) - block_.size();
        const qint64 take = std::min(want, size);
        block_.append(data, take);
        data += take;
        size -= take;
        // The input ran out inside the block; block_ keeps what came and the next feed continues
        // it.
        if (take < want) return true;
        if (!inflateBlock(sink)) return false;
        // The next block starts after this one's 8 size bytes and compressed bytes.
        offset_ += block_.size();
        block_.resize(0);
    }
    return true;
}

bool Decoder::inflateBlock(const Sink& sink) {
    if (!stream_->ready) return fail(QStringLiteral("zlib could not be started"));
    z_stream& z = stream_->z;
    // Each block is its own zlib stream, so the state is reset for every block.
    if (inflateReset(&z) != Z_OK) return fail(QStringLiteral("zlib could not be started"));
    z.next_in = reinterpret_cast<Bytef*>(block_.data() + kHeader);
    z.avail_in = packed_;
    z.next_out = reinterpret_cast<Bytef*>(stream_->out);
    z.avail_out = sizeof(stream_->out);
    // The buffer is one byte larger than the largest block, so a block that inflates past its
    // stated size is caught as made > unpacked_.
    const int rc = inflate(&z, Z_FINISH);
    const qint64 made = qint64(sizeof(stream_->out)) - z.avail_out;
    // Checked in this order: a broken stream, then too many bytes, an early end, too few bytes,
    // and last bytes left after the stream. Example: a block saying 100 whose stream ends after 90
    // reports "inflates to 90 bytes, not the 100".
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR)
        return fail(QStringLiteral("its zlib stream is broken"));
    if (made > qint64(unpacked_))
        return fail(QStringLiteral("it inflates to more than the %1 bytes it says").arg(unpacked_));
    if (rc != Z_STREAM_END)
        return fail(QStringLiteral("its zlib stream ends early (%1 of %2 bytes)").arg(made).arg(unpacked_));
    if (made < qint64(unpacked_))
        return fail(QStringLiteral("it inflates to %1 bytes, not the %2 it says").arg(made).arg(unpacked_));
    if (z.avail_in != 0) return fail(QStringLiteral("%1 bytes follow its zlib stream").arg(z.avail_in));
    inflated_ += made;
    // If the sink refuses, feed returns false with error_ still empty, so the caller can tell a
    // refusal from damage.
    return sink(stream_->out, made);
}

bool Decoder::finish() {
    if (!error_.isEmpty()) return false;
    // No partial block means the file ended on a block boundary; an empty file is accepted with
    // nothing inflated.
    if (block_.isEmpty()) return true;
    return fail(QStringLiteral("the file ends inside a block (%1 of its %2 bytes are there)")
                    .arg(block_.size())
                    .arg(block_.size() < kHeader ? QStringLiteral("8 size") : QString::number(kHeader + qint64(packed_))));
}

// ---- writing ----

struct Encoder::Stream {
    z_stream z{};
    bool ready = false;
    explicit Stream(int level) { ready = deflateInit(&z, level) == Z_OK; }
    ~Stream() {
        if (ready) deflateEnd(&z);
    }
};

Encoder::Encoder(int level, Out out)
    : stream_(std::make_unique<Stream>(std::clamp(level, 1, 9))), out_(std::move(out)) {
    pending_.reserve(kBlock);
    // Sized once for zlib's bound of a full block, so every deflate of a block up to kBlock
    // completes in one call.
    packed_.resize(kHeader + qsizetype(compressBound(kBlock)));
}

Encoder::~Encoder() = default;

bool Encoder::flush() {
    // Nothing gathered writes nothing, so empty input gives an empty .uz2 file.
    if (pending_.isEmpty()) return true;
    if (!stream_->ready) return false;
    z_stream& z = stream_->z;
    if (deflateReset(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(pending_.data());
    z.avail_in = uInt(pending_.size());
    z.next_out = reinterpret_cast<Bytef*>(packed_.data() + kHeader);
    z.avail_out = uInt(packed_.size() - kHeader);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;   // the buffer holds zlib's bound: never short
    const quint32 size = quint32(packed_.size() - kHeader) - z.avail_out;
    putLe32(packed_.data(), size);
    putLe32(packed_.data() + 4, quint32(pending_.size()));
    pending_.resize(0);
    written_ += kHeader + size;
    return out_(packed_.constData(), kHeader + size);
}

bool Encoder::add(const char* data, qint64 size) {
    while (size > 0) {
        // Fills the current block only up to kBlock and flushes it exactly when full, so no block
        // exceeds what Decoder accepts.
        const qint64 take = std::min<qint64>(kBlock - pending_.size(), size);
        pending_.append(data, take);
        data += take;
        size -= take;
        if (pending_.size() == kBlock && !flush()) return false;
    }
    return true;
}

bool Encoder::finish() { return flush(); }

// ---- whole files ----

FileResult compressInto(const QString& source, fs::PartFile& part, int level) {
    FileResult r;
    fs::InputFile in;
    if (!in.open(source, &r.error)) return r;
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    QString writeError;
    // A failed write leaves its reason in writeError, which tells the caller's error apart from a
    // zlib failure.
    Encoder encoder(level, [&](const char* data, qint64 n) { return part.write(data, n, &writeError); });
    // Reads 8 blocks (262,144 bytes) at a time.
    QByteArray buffer(kBlock * 8, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size(), &r.error);
        // A negative count is a read error already written to r.error by read.
        if (n < 0) return r;
        if (n == 0) break;
        r.sourceSize += n;
        sha1.addData(QByteArrayView(buffer.constData(), n));
        if (!encoder.add(buffer.constData(), n)) {
            r.error = writeError.isEmpty() ? QStringLiteral("zlib could not compress %1").arg(source) : writeError;
            return r;
        }
    }
    if (!encoder.finish()) {
        r.error = writeError.isEmpty() ? QStringLiteral("zlib could not compress %1").arg(source) : writeError;
        return r;
    }
    r.outputSize = encoder.written();
    r.sha1 = sha1.result();
    r.ok = true;
    return r;
}

FileResult decompressInto(const QString& source, fs::PartFile& part) {
    FileResult r;
    fs::InputFile in;
    if (!in.open(source, &r.error)) return r;
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    QString writeError;
    Decoder decoder;
    // The inflated bytes are hashed before they are written, so sha1 covers exactly what reaches
    // the part file.
    const Sink sink = [&](const char* data, qint64 n) {
        sha1.addData(QByteArrayView(data, n));
        return part.write(data, n, &writeError);
    };
    QByteArray buffer(kBlock * 8, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size(), &r.error);
        if (n < 0) return r;
        if (n == 0) break;
        r.sourceSize += n;
        if (!decoder.feed(buffer.constData(), n, sink)) {
            // A non-empty writeError means the part file refused the bytes; otherwise the damage
            // is in the source.
            r.error = writeError.isEmpty() ? source + QStringLiteral(": ") + decoder.error() : writeError;
            return r;
        }
    }
    if (!decoder.finish()) {
        r.error = source + QStringLiteral(": ") + decoder.error();
        return r;
    }
    r.outputSize = decoder.inflated();
    r.sha1 = sha1.result();
    r.ok = true;
    return r;
}

// Reads the part file back from its first byte, hashing the compressed bytes and the inflated ones
// separately; the sink only hashes, so nothing is written.
FileResult verifyPart(fs::PartFile& part, QByteArray* uz2Sha1) {
    FileResult r;
    QCryptographicHash packed(QCryptographicHash::Sha1);
    QCryptographicHash inflated(QCryptographicHash::Sha1);
    Decoder decoder;
    const Sink sink = [&](const char* data, qint64 n) {
        inflated.addData(QByteArrayView(data, n));
        return true;
    };
    QByteArray buffer(kBlock * 8, Qt::Uninitialized);
    for (;;) {
        // r.sourceSize doubles as the read position, moving on by each piece read.
        const qint64 n = part.readAt(r.sourceSize, buffer.data(), buffer.size(), &r.error);
        if (n < 0) return r;
        if (n == 0) break;
        r.sourceSize += n;
        packed.addData(QByteArrayView(buffer.constData(), n));
        if (!decoder.feed(buffer.constData(), n, sink)) {
            r.error = part.target() + QStringLiteral(": ") + decoder.error();
            return r;
        }
    }
    if (!decoder.finish()) {
        r.error = part.target() + QStringLiteral(": ") + decoder.error();
        return r;
    }
    r.outputSize = decoder.inflated();
    r.sha1 = inflated.result();
    if (uz2Sha1) *uz2Sha1 = packed.result();
    r.ok = true;
    return r;
}

// The out callback only appends and never refuses; the results of add and finish are not checked.
QByteArray encode(const QByteArray& data, int level) {
    QByteArray out;
    Encoder encoder(level, [&](const char* p, qint64 n) {
        out.append(p, n);
        return true;
    });
    encoder.add(data.constData(), data.size());
    encoder.finish();
    return out;
}

bool decode(const QByteArray& uz2, QByteArray& out, QString* error) {
    out.clear();
    Decoder decoder;
    const bool ok = decoder.feed(uz2.constData(), uz2.size(), [&](const char* p, qint64 n) {
        out.append(p, n);
        return true;
    }) && decoder.finish();
    if (!ok) {
        // On failure out is emptied, so partly inflated bytes are never handed back.
        out.clear();
        if (error) *error = decoder.error();
    }
    return ok;
}

}  // namespace uz2
