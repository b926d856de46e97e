/*
 * Reads the header, the name table, the import table and the export table of one of the game's
 * package files, checking every count, index and offset as it goes, and works out which outer
 * packages the file's imports come from. All reading goes through a Source: FileSource seeks on
 * disk, BytesSource slices memory, and KeptSource serves only what a StreamCollector kept while an
 * archive entry streamed past. Each table is parsed front to back by a Cursor that fetches growing
 * pieces, with a Record pulling one entry's fields out of the bytes at hand. needsOf reads the
 * header, then the imports, then only the names it needs, and hands them to packagesOf.
 */
#include "packages/packagereader.h"

#include "platform/compactindex.h"
#include "platform/encoding.h"
#include "platform/fs.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace packagereader {

namespace {

// What is read from disk at a time while a table is parsed: a small first piece (most tables are a few
// kilobytes), each next one four times larger, up to the largest.
constexpr qint64 FirstPiece = 4 * 1024;
// The largest piece: pieces run 4 KiB, 16 KiB, then 64 KiB each, so a table is never held in one
// large read.
constexpr qint64 PieceSize = 64 * 1024;
// The fewest bytes a record can take, used by parseHeader to bound each count by the bytes left
// after its table's offset.
constexpr qint64 MinNameRecord = 1 + 1 + 4;     // length 1, the zero byte, flags
constexpr qint64 MinImportRecord = 1 + 1 + 4 + 1;
constexpr qint64 MinExportRecord = 1 + 1 + 4 + 1 + 4 + 1;

// The extensions isPackageName accepts and packageExtensions hands out, in this order.
const char16_t* const kPackageExtensions[] = {u".ut2", u".utx", u".uax", u".umx", u".usx", u".ukx", u".u"};

// Reads four bytes as a little-endian unsigned value; the bytes go through unsigned char so a byte
// of 0x80 or more does not sign-extend.
quint32 le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}

// Reads a table front to back out of the source, a piece at a time, handing out one record's bytes at
// a time; the table may not reach past the end of what the source holds.
class Cursor {
public:
    Cursor(Source& source, qint64 offset, const QString& table) : source_(source), next_(offset), table_(table) {}

    // The bytes of the next record, at most want (<= FirstPiece) of them in one piece: fewer only where the
    // source ends. False when they cannot be read.
    bool window(qint64 want, const char*& p, qint64& avail) {
        // Only refills when fewer than want bytes remain and the source has not yet come up short;
        // past the end the caller gets whatever is left and Record reports the overrun.
        if (buf_.size() - bufPos_ < want && !atEnd_) {
            // Drops the bytes of records already handed out, so the buffer holds at most the
            // unread tail plus one piece.
            buf_.remove(0, bufPos_);
            bufPos_ = 0;
            QByteArray more;
            if (!source_.read(next_, piece_, more, error_)) return false;
            // A read shorter than asked means the source has nothing further, so later calls stop
            // reading.
            atEnd_ = more.size() < piece_;
            next_ += more.size();
            buf_ += more;
            // Growth after each read: 4096 becomes 16384, then 65536, and stays there.
            piece_ = std::min(piece_ * 4, PieceSize);
        }
        // The pointer is only good until the next window call, which may move the buffer.
        p = buf_.constData() + bufPos_;
        avail = buf_.size() - bufPos_;
        return true;
    }
    // Called by Record::done with the bytes the record used, so the next window starts at the next
    // record.
    void skip(qint64 n) { bufPos_ += n; }

    QString& error() { return error_; }
    const QString& table() const { return table_; }

private:
    Source& source_;
    qint64 next_;          // where the next piece is read from
    QString table_;
    QByteArray buf_;
    qint64 bufPos_ = 0;
    bool atEnd_ = false;
    qint64 piece_ = FirstPiece;
    QString error_;
};

// The fields of one record in the bytes at hand.
class Record {
public:
    Record(Cursor& cursor, const char* p, qint64 avail) : c_(cursor), p_(p), avail_(avail) {}

    // n bytes; false (with the error set) when the table runs past the end.
    bool bytes(qint64 n, const char*& out) {
        // avail_ is what window could give; because window always fills to want bytes unless the
        // source ended, running short here means the table passes the end of what the source
        // holds.
        if (n > avail_ - used_) return fail(QStringLiteral("the %1 runs past the end of the file").arg(c_.table()));
        out = p_ + used_;
        used_ += n;
        return true;
    }

    bool int32(qint32& value) {
        const char* p = nullptr;
        if (!bytes(4, p)) return false;
        value = qint32(le32(p));
        return true;
    }

    // A compact index (see platform/compactindex.h).
    bool compact(qint32& value) {
        int used = 0;
        // Decodes from the bytes not yet used; on Ok the cursor within the record moves by as many
        // bytes as the index took.
        switch (compactindex::decode(p_ + used_, avail_ - used_, value, &used)) {
        case compactindex::Status::Ok: used_ += used; return true;
        case compactindex::Status::Short: return fail(QStringLiteral("the %1 runs past the end of the file").arg(c_.table()));
        case compactindex::Status::TooLong: return fail(QStringLiteral("a number in the %1 is longer than 5 bytes").arg(c_.table()));
        case compactindex::Status::OutOfRange: return fail(QStringLiteral("a number in the %1 is out of range").arg(c_.table()));
        }
        // Reached only for a status none of the cases above name.
        return false;
    }

    // Moves the cursor past the record.
    void done() { c_.skip(used_); }
    bool fail(const QString& error) {
        // Only the first error is kept, so the message a caller gets names the earliest problem.
        if (c_.error().isEmpty()) c_.error() = error;
        return false;
    }

private:
    Cursor& c_;
    const char* p_;
    qint64 avail_;
    qint64 used_ = 0;
};

// The source of a file on disk, open while it is read: each piece is read where it lies.
class FileSource : public Source {
public:
    bool open(const QString& path, QString& error) {
        if (!file_.open(path, &error)) return false;
        size_ = file_.size();
        return true;
    }
    qint64 size() const override { return size_; }
    bool read(qint64 offset, qint64 length, QByteArray& out, QString& error) override {
        out.clear();
        // Asks for no more than lies between offset and the end of the file; an offset at or past
        // the end gives empty bytes and success.
        const qint64 n = std::min(length, size_ - offset);
        if (n <= 0) return true;
        if (!file_.seek(offset, &error)) return false;
        out.resize(qsizetype(n));
        const qint64 got = file_.read(out.data(), n, &error);
        if (got < 0) return false;
        // A read that returns fewer bytes than asked shrinks the result instead of failing.
        out.resize(qsizetype(got));
        return true;
    }

private:
    fs::InputFile file_;
    qint64 size_ = 0;
};

class BytesSource : public Source {
public:
    explicit BytesSource(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 size() const override { return bytes_.size(); }
    bool read(qint64 offset, qint64 length, QByteArray& out, QString&) override {
        // An offset past the end gives empty bytes; mid already shortens a length that runs past
        // the end.
        out = offset < bytes_.size() ? bytes_.mid(offset, length) : QByteArray();
        return true;
    }

private:
    QByteArray bytes_;
};

// What a StreamCollector kept: the header and the table ranges; reads elsewhere find nothing.
class KeptSource : public Source {
public:
    KeptSource(qint64 size, QByteArray head, QList<Range> ranges, QList<QByteArray> kept)
        : size_(size), head_(std::move(head)), ranges_(std::move(ranges)), kept_(std::move(kept)) {}
    qint64 size() const override { return size_; }
    // The kept bytes from offset on, as far as they run without a gap (the ranges may overlap).
    bool read(qint64 offset, qint64 length, QByteArray& out, QString&) override {
        out.clear();
        // The header comes first; what it cannot supply is then looked for in the kept table
        // ranges.
        if (offset < head_.size()) out = head_.mid(offset, length);
        while (out.size() < length) {
            const qint64 at = offset + out.size();
            int best = -1;
            // Of the kept ranges holding the byte at `at`, takes the one whose kept bytes reach
            // furthest, so overlapping ranges are crossed in as few steps as possible.
            for (int i = 0; i < ranges_.size(); ++i) {
                const qint64 end = ranges_[i].offset + kept_[i].size();
                if (at >= ranges_[i].offset && at < end &&
                    (best < 0 || end > ranges_[best].offset + kept_[best].size()))
                    best = i;
            }
            // No kept range holds this byte: the read stops here, shorter than asked, as a source
            // that ends would.
            if (best < 0) break;
            out += kept_[best].mid(at - ranges_[best].offset, length - out.size());
        }
        return true;
    }

private:
    qint64 size_;
    QByteArray head_;
    QList<Range> ranges_;
    QList<QByteArray> kept_;
};

// The name table up to the last name wanted, every name on the way checked; the raw bytes (without the
// terminating zero) are kept of the names wanted only (indexes in ascending order; kept[i] for wanted[i]).
QString readNames(Source& source, const Header& h, const std::vector<qint32>& wanted, QList<QByteArray>& kept) {
    Cursor c(source, h.nameOffset, QStringLiteral("name table"));
    // Every wanted slot starts empty, so a name that is never reached stays empty.
    kept.fill(QByteArray(), qsizetype(wanted.size()));
    size_t next = 0;
    // Reading stops after the highest wanted index, since wanted is ascending; nothing wanted
    // reads nothing, and an index at or past nameCount is cut back to the table's end.
    const quint32 end = wanted.empty() ? 0 : std::min(h.nameCount, quint32(wanted.back()) + 1);
    for (quint32 i = 0; i < end; ++i) {
        const char* window = nullptr;
        qint64 avail = 0;
        if (!c.window(MaxNameRecord, window, avail)) return c.error();
        Record r(c, window, avail);
        qint32 length = 0;
        if (!r.compact(length)) return c.error();
        // A name record is a compact length counting the terminating zero, those bytes, and a
        // four-byte flags value; a length of 0, a negative one, or one over MaxNameBytes is
        // refused.
        if (length <= 0 || length > MaxNameBytes)
            return QStringLiteral("name %1 has the length %2 (1 to %3 bytes expected)").arg(i).arg(length).arg(MaxNameBytes);
        const char* p = nullptr;
        qint32 flags = 0;
        if (!r.bytes(length, p) || !r.int32(flags)) return c.error();
        // Walks wanted alongside the table: because wanted is ascending, a single check of its
        // next entry is enough per name.
        if (next < wanted.size() && wanted[next] == qint32(i))
            kept[qsizetype(next++)] = QByteArray(p, qsizetype(strnlen(p, size_t(length))));
        r.done();
    }
    return {};
}

// Compares with qstricmp, which ignores ASCII case.
bool sameAscii(const QByteArray& a, const char* b) { return qstricmp(a.constData(), b) == 0; }

// Each import's outermost package, by the names of the imports' classes and objects.
template <typename NameAt>
QString packagesOf(const QList<Import>& imports, const NameAt& nameAt, QStringList& packages) {
    // Each import's outermost import, followed up through the imports it lies in (each chain walked
    // once); a chain that comes back to an import on it goes round in a circle.
    constexpr qint32 Unknown = -1, Visiting = -2, NoTop = -3;
    // Per import: Unknown until walked, Visiting while on the chain now being followed, then the
    // index of its outermost import, or NoTop when the chain ends inside one of the file's
    // exports.
    std::vector<qint32> topOf(size_t(imports.size()), Unknown);
    std::vector<bool> isTop(size_t(imports.size()), false);
    std::vector<qint32> chain;
    for (qsizetype i = 0; i < imports.size(); ++i) {
        const Import& im = imports[i];
        // Top-level imports count only when their class is Package; nested imports are always
        // followed up to their outermost import.
        if (im.outer == 0 && !sameAscii(nameAt(im.className), "Package")) continue;
        chain.clear();
        qint32 at = qint32(i);
        qint32 top = NoTop;
        for (;;) {
            // An import already resolved, to a top or to NoTop, ends the walk with its answer, so
            // no chain is walked twice.
            if (topOf[size_t(at)] >= 0 || topOf[size_t(at)] == NoTop) {
                top = topOf[size_t(at)];
                break;
            }
            // Meeting an import marked Visiting means the walk came back to one already on this
            // chain.
            if (topOf[size_t(at)] == Visiting)
                return QStringLiteral("import %1 lies inside itself (its imports go round in a circle)").arg(at);
            topOf[size_t(at)] = Visiting;
            chain.push_back(at);
            const qint32 outer = imports[at].outer;
            if (outer == 0) {
                top = at;
                break;
            }
            // A positive outer places the import inside an export, so the chain has no outermost
            // import and top stays NoTop.
            if (outer > 0) break;   // inside one of the file's own objects
            // A negative outer -n means import n-1: outer -3 moves the walk to import 2.
            at = qint32(-qint64(outer) - 1);
        }
        // Every import on the chain shares the answer, so later walks reaching any of them stop
        // there.
        for (const qint32 c : chain) topOf[size_t(c)] = top;
        if (top >= 0) isTop[size_t(top)] = true;
    }

    // Each package once, as the first import naming it spells it.
    QHash<QString, QString> byKey;
    for (size_t top = 0; top < isTop.size(); ++top) {
        if (!isTop[top]) continue;
        const QString name = cp1252::decode(nameAt(imports[qsizetype(top)].objectName));
        // Keys are case-folded so that "Engine" and "ENGINE" count once; the first spelling met,
        // in import order, is the one kept, and empty names are left out.
        if (!name.isEmpty() && !byKey.contains(name.toCaseFolded())) byKey.insert(name.toCaseFolded(), name);
    }
    packages = byKey.values();
    // Orders ignoring case, and breaks a tie by the exact text so the order never depends on the
    // hash's order.
    std::sort(packages.begin(), packages.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return {};
}

}  // namespace

QString readImports(Source& source, const Header& h, QList<Import>& imports) {
    Cursor c(source, h.importOffset, QStringLiteral("import table"));
    imports.reserve(qsizetype(h.importCount));
    // A name index is good when it lies within 0 to nameCount-1.
    const auto nameIndexOk = [&](qint32 index) { return index >= 0 && quint32(index) < h.nameCount; };
    for (quint32 i = 0; i < h.importCount; ++i) {
        const char* window = nullptr;
        qint64 avail = 0;
        if (!c.window(MaxImportRecord, window, avail)) return c.error();
        Record r(c, window, avail);
        Import im;
        // An import record holds, in order, the class package and class name as compact indexes,
        // the outer as a plain four-byte value, and the object name as a compact index.
        if (!r.compact(im.classPackage) || !r.compact(im.className) || !r.int32(im.outer) || !r.compact(im.objectName))
            return c.error();
        r.done();
        for (const qint32 index : {im.classPackage, im.className, im.objectName})
            if (!nameIndexOk(index))
                return QStringLiteral("import %1 names name %2, but there are %3 names").arg(i).arg(index).arg(h.nameCount);
        // Only a negative outer is checked here: -n must name an import below importCount, for
        // instance -5 is refused when there are only four imports.
        if (im.outer < 0 && quint32(-qint64(im.outer) - 1) >= h.importCount)
            return QStringLiteral("import %1 lies inside import %2, which does not exist").arg(i).arg(-qint64(im.outer) - 1);
        imports.append(im);
    }
    return {};
}

QString readAllNames(Source& source, const Header& h, QList<QByteArray>& names) {
    // Every index from 0 to nameCount-1 in order, so readNames keeps every name.
    std::vector<qint32> all(h.nameCount);
    for (quint32 i = 0; i < h.nameCount; ++i) all[i] = qint32(i);
    return readNames(source, h, all, names);
}

QString readExports(Source& source, const Header& h, QList<Export>& exports) {
    Cursor c(source, h.exportOffset, QStringLiteral("export table"));
    exports.reserve(qsizetype(h.exportCount));
    const qint64 fileSize = source.size();
    const auto refOk = [&](qint32 ref) {
        // 0 is always allowed; -n must be below importCount as n-1, and +n must be below
        // exportCount as n-1.
        return ref == 0 || (ref < 0 ? quint32(-qint64(ref) - 1) < h.importCount : quint32(ref - 1) < h.exportCount);
    };
    for (quint32 i = 0; i < h.exportCount; ++i) {
        const char* window = nullptr;
        qint64 avail = 0;
        if (!c.window(MaxExportRecord, window, avail)) return c.error();
        Record r(c, window, avail);
        Export ex;
        qint32 flags = 0, size = 0, offset = 0;
        if (!r.compact(ex.classRef) || !r.compact(ex.superRef) || !r.int32(ex.outer) || !r.compact(ex.objectName) ||
            !r.int32(flags) || !r.compact(size))
            return c.error();
        // The data's offset is only in the record when its size is positive; otherwise
        // serialOffset is left at 0.
        if (size > 0 && !r.compact(offset)) return c.error();
        r.done();
        ex.flags = quint32(flags);
        ex.serialSize = size;
        ex.serialOffset = size > 0 ? offset : 0;
        if (ex.objectName < 0 || quint32(ex.objectName) >= h.nameCount)
            return QStringLiteral("export %1 names name %2, but there are %3 names").arg(i).arg(ex.objectName).arg(h.nameCount);
        // Outer may be 0 for the top level or +n for export n-1, so it can reach exportCount
        // itself but never above it.
        if (!refOk(ex.classRef) || !refOk(ex.superRef) || ex.outer < 0 || quint32(ex.outer) > h.exportCount)
            return QStringLiteral("export %1 refers to an object that does not exist").arg(i);
        // The data has to fit within the file: a size of 100 at offset 950 is refused in a file of
        // 1000 bytes.
        if (size < 0 || offset < 0 || ex.serialOffset + ex.serialSize > fileSize)
            return QStringLiteral("the data of export %1 (%2 bytes at %3) lies outside the file of %4 bytes")
                .arg(i).arg(size).arg(offset).arg(fileSize);
        exports.append(ex);
    }
    return {};
}

bool isPackageName(const QString& name) {
    for (const char16_t* ext : kPackageExtensions)
        if (name.endsWith(QStringView(ext), Qt::CaseInsensitive) && name.size() > QStringView(ext).size()) return true;
    return false;
}

QList<QStringView> packageExtensions() {
    QList<QStringView> out;
    for (const char16_t* ext : kPackageExtensions) out << QStringView(ext);
    return out;
}

// As isPackageName, limited to ".ut2": the name has to hold more than the four-character
// extension.
bool isMapName(const QString& name) { return name.endsWith(u".ut2", Qt::CaseInsensitive) && name.size() > 4; }

QString parseHeader(const QByteArray& head, qint64 fileSize, Header& h) {
    // The first four bytes must be the tag before anything else is believed.
    if (head.size() < 4 || le32(head.constData()) != Tag) return QStringLiteral("it is not a package of the game");
    if (head.size() < HeaderSize) return QStringLiteral("the package header runs past the end of the file");
    const char* p = head.constData();
    // Version and licensee are 16-bit values at bytes 4 and 6; bytes 8 to 11 are not read.
    h.version = le16(p + 4);
    h.licensee = le16(p + 6);
    if (h.version < MinVersion || h.version > MaxVersion)
        return QStringLiteral("its package version %1 is not one the game writes").arg(h.version);
    // Then three count and offset pairs, names first, then exports, then imports, each a 32-bit
    // value.
    h.nameCount = le32(p + 12);
    h.nameOffset = le32(p + 16);
    h.exportCount = le32(p + 20);
    h.exportOffset = le32(p + 24);
    h.importCount = le32(p + 28);
    h.importOffset = le32(p + 32);
    const auto check = [&](const char* table, quint32 count, quint32 offset, qint64 minRecord) -> QString {
        // A table with no entries is accepted whatever its offset says.
        if (count == 0) return {};
        if (offset < quint32(HeaderSize) || qint64(offset) >= fileSize)
            return QStringLiteral("the %1 starts at %2, outside the file of %3 bytes").arg(QLatin1String(table)).arg(offset).arg(fileSize);
        // Bounds the count by the bytes left, so no later reserve can grow large: a name table at
        // offset 100 in a file of 1000 bytes holds at most 900 / 6 = 150 names.
        if (qint64(count) > (fileSize - qint64(offset)) / minRecord)
            return QStringLiteral("the %1 claims %2 entries, more than the rest of the file can hold")
                .arg(QLatin1String(table)).arg(count);
        return {};
    };
    if (QString e = check("name table", h.nameCount, h.nameOffset, MinNameRecord); !e.isEmpty()) return e;
    if (QString e = check("import table", h.importCount, h.importOffset, MinImportRecord); !e.isEmpty()) return e;
    if (QString e = check("export table", h.exportCount, h.exportOffset, MinExportRecord); !e.isEmpty()) return e;
    return {};
}

QString parseLongHeader(const QByteArray& head, qint64 fileSize, Header& h) {
    QString error = parseHeader(head, fileSize, h);
    // A head shorter than LongHeaderSize is not an error; guid is then left empty and generations
    // at 0.
    if (!error.isEmpty() || head.size() < LongHeaderSize) return error;
    h.guid = head.mid(HeaderSize, 16);
    h.generations = le32(head.constData() + HeaderSize + 16);
    return {};
}

QList<Range> tableRanges(const Header& h, qint64 fileSize, qint64 limit) {
    QList<Range> ranges;
    const auto add = [&](quint32 count, quint32 offset, qint64 maxRecord) {
        if (count == 0) return;
        // As much as count records of the largest size could take, but no more than lies between
        // the offset and the file's end, or limit bytes when the size is unknown: 10 names at
        // offset 100 in a file of 1000 bytes give min(2650, 900) = 900.
        qint64 length = std::min(qint64(count) * maxRecord, fileSize < 0 ? limit : fileSize - qint64(offset));
        // An offset past the end gives a negative length, made 0 here; each length is also cut to
        // limit.
        ranges.append({qint64(offset), std::max<qint64>(0, std::min(length, limit))});
    };
    add(h.nameCount, h.nameOffset, MaxNameRecord);
    add(h.importCount, h.importOffset, MaxImportRecord);
    add(h.exportCount, h.exportOffset, MaxExportRecord);
    return ranges;
}

Needs needsOf(Source& source) {
    Needs result;
    const qint64 size = source.size();
    QByteArray head;
    if (!source.read(0, HeaderSize, head, result.error)) return result;
    Header h;
    result.error = parseHeader(head, size, h);
    if (!result.ok()) return result;

    QList<Import> imports;
    result.error = readImports(source, h, imports);
    if (!result.ok()) return result;
    // Only the class and object names of the top-level imports are ever looked at.
    std::vector<qint32> wanted;
    for (const Import& im : std::as_const(imports))
        if (im.outer == 0) wanted.insert(wanted.end(), {im.className, im.objectName});
    // readNames needs wanted ascending and stops at its last entry, and nameAt searches it, hence
    // the sort and the removal of repeats.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    QList<QByteArray> kept;
    result.error = readNames(source, h, wanted, kept);
    if (!result.ok()) return result;
    // Finds an index by binary search in wanted; an index that was not wanted gives empty bytes.
    const auto nameAt = [&](qint32 index) {
        const auto it = std::lower_bound(wanted.begin(), wanted.end(), index);
        return it != wanted.end() && *it == index ? kept[it - wanted.begin()] : QByteArray();
    };

    result.error = packagesOf(imports, nameAt, result.packages);
    return result;
}

Needs needsOf(const QList<Import>& imports, const QList<QByteArray>& names) {
    Needs result;
    // QList::value gives empty bytes for an index outside the list, which is what an unreadable
    // name gets here too.
    result.error = packagesOf(imports, [&](qint32 index) { return names.value(index); }, result.packages);
    return result;
}

Needs needsOfFile(const QString& path) {
    FileSource source;
    Needs failed;
    if (!source.open(path, failed.error)) return failed;
    return needsOf(source);
}

std::unique_ptr<Source> openFile(const QString& path, QString& error) {
    auto source = std::make_unique<FileSource>();
    if (!source->open(path, error)) return nullptr;
    return source;
}

std::unique_ptr<Source> bytesSource(const QByteArray& bytes) { return std::make_unique<BytesSource>(bytes); }

Needs needsOfBytes(const QByteArray& bytes) {
    BytesSource source(bytes);
    return needsOf(source);
}

void StreamCollector::plan() {
    planned_ = true;
    Header h;
    // A header that will not parse leaves ranges_ empty, so take says nothing more is wanted; with
    // the size unknown, the largest qint64 stands for the size so the checks against it pass.
    if (!parseHeader(head_, size_ < 0 ? std::numeric_limits<qint64>::max() : size_, h).isEmpty()) return;
    ranges_ = tableRanges(h, size_);
    // A table may start inside the header's bytes already taken: those bytes are its first.
    for (const Range& r : std::as_const(ranges_))
        kept_.append(r.offset < head_.size() ? head_.mid(r.offset, std::min(r.end(), qint64(head_.size())) - r.offset)
                                             : QByteArray());
}

bool StreamCollector::take(const char* data, qint64 length) {
    qint64 used = 0;
    if (!planned_) {
        // The first bytes fill head_ up to LongHeaderSize; only then is the header parsed and the
        // ranges planned.
        const qint64 n = std::min<qint64>(length, LongHeaderSize - head_.size());
        head_.append(data, qsizetype(n));
        used = n;
        if (head_.size() == LongHeaderSize) plan();
    }
    // Bytes that went into head_ are left out here; plan copied the ones any range needs.
    const qint64 start = pos_ + used;   // file offset of data[used]
    pos_ += length;
    if (!planned_) return true;
    bool wantMore = false;
    for (int i = 0; i < ranges_.size(); ++i) {
        const Range& r = ranges_[i];
        const qint64 from = std::max(r.offset, start);
        const qint64 to = std::min(r.end(), pos_);
        // pos_ has already moved past this call's bytes, so data begins at file offset pos_ -
        // length, and from lies from - (pos_ - length) bytes into data.
        if (from < to) kept_[i].append(data + (from - pos_ + length), qsizetype(to - from));
        // Stays true while any range still ends past what has been seen; all done, or nothing
        // planned, returns false.
        if (r.end() > pos_) wantMore = true;
    }
    return wantMore;
}

std::unique_ptr<Source> StreamCollector::source() const {
    // With the size unknown, the bytes seen so far stand for the file's size.
    const qint64 size = size_ >= 0 ? size_ : pos_;
    return std::make_unique<KeptSource>(size, head_, ranges_, kept_);
}

}  // namespace packagereader
