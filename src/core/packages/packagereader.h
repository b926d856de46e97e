#pragma once
// The game's packages (.ut2 .utx .uax .umx .usx .ukx .u) as the game reads them: a header, a table of
// names and a table of imports, the objects the package takes from other packages. The packages a file
// needs are the outermost packages its imports come from.
//
// Files come from map sites and from game servers: every count, offset and length is checked against the
// size of the file before it is used, so a cut or hostile file gives one clear error, never a crash or a
// large allocation. Only the header and the two tables are read: on disk the reader seeks to them; inside
// an archive the entry is inflated up to the end of the later table and no further.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace packagereader {

inline constexpr quint32 Tag = 0x9E2A83C1u;
inline constexpr int HeaderSize = 36;      // tag .. import offset
inline constexpr int MinVersion = 100;     // the game writes 119 and 120, its successor 128
inline constexpr int MaxVersion = 129;
inline constexpr int MaxNameBytes = 256;   // the game's names are at most 64 bytes; leave room
// The most bytes a name record or an import record can take: compact indexes of at most 5 bytes.
inline constexpr qint64 MaxNameRecord = 5 + MaxNameBytes + 4;
inline constexpr qint64 MaxImportRecord = 5 + 5 + 4 + 5;

// Is this the name of a package file (by its extension, ignoring case)?
bool isPackageName(const QString& name);
// The extensions of package files (".utx", ...), in lower case.
QList<QStringView> packageExtensions();
// Is this the name of a map (".ut2", ignoring case)?
bool isMapName(const QString& name);

struct Header {
    int version = 0;
    int licensee = 0;
    quint32 nameCount = 0, nameOffset = 0;
    quint32 exportCount = 0, exportOffset = 0;
    quint32 importCount = 0, importOffset = 0;
};

struct Import {
    qint32 classPackage = 0;   // index into the names
    qint32 className = 0;      // index into the names
    qint32 outer = 0;          // 0: top level; -n: inside import n-1; +n: inside export n-1
    qint32 objectName = 0;     // index into the names
};

// A byte range of a package file.
struct Range {
    qint64 offset = 0;
    qint64 length = 0;
    qint64 end() const { return offset + length; }
};

// The bytes of one package file, read at any offset.
class Source {
public:
    virtual ~Source() = default;
    // The size of the whole file.
    virtual qint64 size() const = 0;
    // Up to length bytes at offset: fewer only where the file (or what the source holds) ends. False
    // with a reason when the bytes cannot be read.
    virtual bool read(qint64 offset, qint64 length, QByteArray& out, QString& error) = 0;
};

// Reads the header from its first HeaderSize bytes; an empty text, or why this is not a package the
// reader takes.
QString parseHeader(const QByteArray& head, qint64 fileSize, Header& header);

// The byte ranges of the name table and the import table, as far as they can reach in a file of this
// size: what a reader that cannot seek (an archive entry being inflated) has to keep. Each is cut to
// limit bytes.
QList<Range> tableRanges(const Header& header, qint64 fileSize, qint64 limit = qint64(64) << 20);

struct Needs {
    QString error;          // why the file could not be read as a package; empty when it could
    QStringList packages;   // the packages it needs, each once (ignoring case), sorted ignoring case
    bool ok() const { return error.isEmpty(); }
};

// The packages the file behind source needs: the top-level imports of class Package, and the outermost
// import of each nested one.
Needs needsOf(Source& source);
// The same for a file on disk.
Needs needsOfFile(const QString& path);
// The same for a file in memory.
Needs needsOfBytes(const QByteArray& bytes);

// Collects the bytes a package's needs are read from while the file streams past, in order, from its
// start: the header, then the two tables; says when it has all it wants so the stream can stop early.
class StreamCollector {
public:
    // size: the file's whole size (from the archive's listing), or -1 when unknown.
    explicit StreamCollector(qint64 size) : size_(size) {}
    // Takes the next bytes; false once nothing further is wanted.
    bool take(const char* data, qint64 length);
    // The collected bytes as a source (once the stream has ended or take() said stop).
    std::unique_ptr<Source> source() const;

private:
    void plan();

    qint64 size_;
    qint64 pos_ = 0;
    QByteArray head_;
    bool planned_ = false;
    QList<Range> ranges_;
    QList<QByteArray> kept_;
};

}  // namespace packagereader
