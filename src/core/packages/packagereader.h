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
inline constexpr qint64 MaxExportRecord = 5 + 5 + 4 + 5 + 4 + 5 + 5;
// The header with the package's GUID and its count of generations (saves of the package).
inline constexpr int LongHeaderSize = HeaderSize + 16 + 4;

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
    QByteArray guid;          // 16 bytes; empty when the file is too short to hold it
    quint32 generations = 0;
};

struct Import {
    qint32 classPackage = 0;   // index into the names
    qint32 className = 0;      // index into the names
    qint32 outer = 0;          // 0: top level; -n: inside import n-1; +n: inside export n-1
    qint32 objectName = 0;     // index into the names
};

// One object of the package's own, as its export table lists it.
struct Export {
    qint32 classRef = 0;       // 0: a class; -n: import n-1; +n: export n-1
    qint32 superRef = 0;
    qint32 outer = 0;          // 0: top level; +n: inside export n-1
    qint32 objectName = 0;     // index into the names
    quint32 flags = 0;
    qint64 serialSize = 0;     // where its data lies in the file (checked against the file's size)
    qint64 serialOffset = 0;
};
inline constexpr quint32 HasStack = 0x02000000u;   // the object's data starts with a state frame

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
    // Says which ranges the next reads will ask for, so a source that can only stream (an archive entry)
    // fetches them in one pass. False with a reason when they cannot be fetched.
    virtual bool prefetch(const QList<Range>& ranges, QString& error) {
        Q_UNUSED(ranges);
        Q_UNUSED(error);
        return true;
    }
};

// Reads the header from its first HeaderSize bytes; an empty text, or why this is not a package the
// reader takes.
QString parseHeader(const QByteArray& head, qint64 fileSize, Header& header);

// Reads the header from the first LongHeaderSize bytes (or fewer: then without GUID and generations).
QString parseLongHeader(const QByteArray& head, qint64 fileSize, Header& header);

// The whole name table (every name checked; the raw bytes, without the terminating zero).
QString readAllNames(Source& source, const Header& header, QList<QByteArray>& names);
// The import table, every name index and outer import checked.
QString readImports(Source& source, const Header& header, QList<Import>& imports);
// The export table, every name index, class and outer reference checked, and every object's data
// inside the file.
QString readExports(Source& source, const Header& header, QList<Export>& exports);

// The byte ranges of the name table, the import table and the export table, as far as they can reach in a file of this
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
// The same from tables already read.
Needs needsOf(const QList<Import>& imports, const QList<QByteArray>& names);
// The same for a file on disk.
Needs needsOfFile(const QString& path);
// A file on disk as a source, read where its bytes lie; nullptr (with the reason) when it cannot be opened.
std::unique_ptr<Source> openFile(const QString& path, QString& error);
// Bytes in memory as a source.
std::unique_ptr<Source> bytesSource(const QByteArray& bytes);
// The same for a file in memory.
Needs needsOfBytes(const QByteArray& bytes);

// Collects the bytes a package's needs are read from while the file streams past, in order, from its
// start: the header (with its GUID), then the three tables; says when it has all it wants so the stream can stop early.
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
