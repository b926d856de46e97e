#pragma once
// The game's compressed package form (.uz2), which clients download from a redirect server: a stream of
// blocks, each a little-endian uint32 compressed size, a uint32 uncompressed size (1 to 32,768), then
// that many bytes of one zlib stream that inflates to the block. No header; the file ends after its last
// block. Written and read with zlib; every size is checked on reading.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <functional>
#include <memory>

namespace fs {
class PartFile;
}

namespace uz2 {

// The largest block, as the game writes and reads them.
constexpr int kBlock = 32768;
// The largest compressed size taken: zlib never makes more of 32,768 bytes than 32,791 (its bound); twice
// the block leaves room for any other writer and bounds what a block costs to read.
constexpr int kMaxCompressed = 2 * kBlock;
// The zlib level a file is written at unless asked otherwise: files are compressed once and downloaded
// by every client.
constexpr int kDefaultLevel = 9;

// What the inflated bytes go to, piece by piece; false stops the reading (the sink says why).
using Sink = std::function<bool(const char* data, qint64 size)>;

// Reads a .uz2 file fed to it in pieces of any size. A block whose sizes are out of range, whose zlib
// stream is damaged, holds bytes past its end, or inflates to more or less than it says, ends the
// reading with an error; so does a file that ends inside a block (finish()).
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The next bytes of the file; each whole block is inflated into sink. False on damage (error()) or
    // when the sink refused.
    bool feed(const char* data, qint64 size, const Sink& sink);
    // The end of the file: false when it ends inside a block.
    bool finish();
    QString error() const { return error_; }
    qint64 inflated() const { return inflated_; }

private:
    bool fail(const QString& what);
    bool inflateBlock(const Sink& sink);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    QByteArray block_;        // the block being read: its 8 size bytes, then its zlib stream
    quint32 packed_ = 0;      // its compressed size, once its sizes are read
    quint32 unpacked_ = 0;
    qint64 offset_ = 0;       // where in the file the block starts
    qint64 inflated_ = 0;
    QString error_;
};

// Writes the .uz2 form of bytes given in pieces: each whole block of 32,768 bytes is compressed as it
// fills, the last (shorter) one at finish().
class Encoder {
public:
    // Out receives the file's bytes; false stops the writing (out says why).
    using Out = std::function<bool(const char* data, qint64 size)>;
    Encoder(int level, Out out);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool add(const char* data, qint64 size);
    bool finish();
    qint64 written() const { return written_; }

private:
    bool flush();

    struct Stream;
    std::unique_ptr<Stream> stream_;
    Out out_;
    QByteArray pending_;    // bytes of the block being gathered
    QByteArray packed_;     // a compressed block with its sizes
    qint64 written_ = 0;
};

// Whole files. A source is read in pieces (never whole into memory); its SHA-1 comes back in *sha1.
struct FileResult {
    bool ok = false;
    QString error;
    qint64 sourceSize = 0;   // the bytes read from the source
    qint64 outputSize = 0;   // the bytes written
    QByteArray sha1;         // of the source (compressing) or of the inflated bytes (decompressing)
};

// Compresses the file at source into part (opened by the caller, not yet named).
FileResult compressInto(const QString& source, fs::PartFile& part, int level);
// Inflates the .uz2 at source into part; a damaged source gives an error and part is left to discard.
FileResult decompressInto(const QString& source, fs::PartFile& part);
// Reads a finished part file back from its first byte and inflates it: *uz2Sha1 gets the SHA-1 of its
// bytes, the result's sha1 that of the inflated ones.
FileResult verifyPart(fs::PartFile& part, QByteArray* uz2Sha1);

// The .uz2 form of bytes in memory (tests, fuzzing) and back; decode gives false with the reason.
QByteArray encode(const QByteArray& data, int level = kDefaultLevel);
bool decode(const QByteArray& uz2, QByteArray& out, QString* error);

}  // namespace uz2
