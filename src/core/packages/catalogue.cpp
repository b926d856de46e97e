/*
 * Reads what a map package says of itself, from a file, from bytes, or from an archive entry
 * streamed from its start. read parses the long header, prefetches the import, export and name
 * tables, and reads them and the needed packages. It then picks a LevelSummary, the first
 * LevelInfo and up to MaxSequences material sequences, and prefetches their leading bytes in one
 * call. Property tags are parsed after any state frame, and the screenshot reference is followed
 * to a texture, either directly or through a sequence's first material; a P8 texture also needs
 * its palette. A failure in the header, tables or needs goes to error, and a later one to
 * screenshotError.
 */
#include "packages/catalogue.h"

#include "packages/properties.h"
#include "platform/compactindex.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

namespace catalogue {

namespace {

using packagereader::Export;
using packagereader::Range;

// How much of an object is read at most: its properties lie at its start.
constexpr qint64 SummaryBytes = 64 * 1024;
constexpr qint64 LevelInfoBytes = 256 * 1024;
constexpr qint64 SequenceBytes = 64 * 1024;
constexpr qint64 TextureBytes = 24 * 1024 * 1024;   // a 4096 x 4096 DXT5 with its mips
constexpr qint64 PaletteBytes = 8 * 1024;
// Only this many material sequences are fetched with the summary; a later one the screenshot names
// is read through the source on its own, which a streamed source fetches in a pass of its own.
constexpr int MaxSequences = 16;

// A source read by streaming an archive entry from its start: the header and tables come in the first
// pass (kept by a StreamCollector); each later prefetch streams again up to the farthest range it wants.
class StreamedSource : public packagereader::Source {
public:
    // size may be -1 when the listing does not give it; start then takes it from the collected
    // tables.
    StreamedSource(qint64 size, const Stream& stream) : size_(size), stream_(stream) {}

    // Must run before size, read or prefetch, since tables_ stays null until it has run; the
    // collector's return value decides how far the first pass streams.
    QString start() {
        packagereader::StreamCollector collector(size_);
        const QString error = stream_([&](const char* data, qint64 n) { return collector.take(data, n); });
        if (!error.isEmpty()) return error;
        tables_ = collector.source();
        if (size_ < 0) size_ = tables_->size();
        return {};
    }

    qint64 size() const override { return size_; }

    // The bytes from the ranges fetched, or else from the first pass as far as it kept them (a table is
    // read in pieces that may reach past its end); a range neither holds is fetched.
    bool read(qint64 offset, qint64 length, QByteArray& out, QString& error) override {
        out.clear();
        // Clamps to the bytes between offset and the end: with size 1000, offset 990 and length 64
        // it reads 10; an offset past the end reads nothing and succeeds.
        length = std::max<qint64>(0, std::min(length, size_ - offset));
        if (length == 0) return true;
        // The first pass looks in the fetched ranges, then in the first pass's tables, and fetches
        // what neither holds; the second pass looks again in the fetched ranges, which now include
        // it.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < kept_.size(); ++i)
                if (offset >= kept_[i].offset && offset + length <= kept_[i].offset + bytes_[i].size()) {
                    out = bytes_[i].mid(offset - kept_[i].offset, length);
                    return true;
                }
            if (pass == 0) {
                if (!tables_->read(offset, length, out, error)) return false;
                // An empty result from the tables is taken to mean the first pass did not keep
                // those bytes.
                if (!out.isEmpty()) return true;
                if (!prefetch({{offset, length}}, error)) return false;
            }
        }
        return true;
    }

    bool prefetch(const QList<Range>& wanted, QString& error) override {
        QList<Range> ranges;
        for (Range r : wanted) {
            // Ranges are clamped as in read, and any range one kept range already holds whole is
            // dropped; if none are left, no stream is started.
            r.length = std::max<qint64>(0, std::min(r.length, size_ - r.offset));
            if (r.length > 0 && !covered(r)) ranges << r;
        }
        if (ranges.isEmpty()) return true;
        qint64 farthest = 0;
        // The stream runs from the entry's start until pos reaches the farthest end, so one pass
        // fills every range: for ranges [100,200) and [5000,5100) it stops once 5100 bytes have
        // come.
        for (const Range& r : ranges) farthest = std::max(farthest, r.end());
        QList<QByteArray> got(ranges.size());
        qint64 pos = 0;
        error = stream_([&](const char* data, qint64 n) {
            const qint64 start = pos;
            pos += n;
            for (int i = 0; i < ranges.size(); ++i) {
                // Each chunk [start, pos) is cut against every range: a chunk covering 4096..8192
                // and a range 5000..5100 appends the chunk's bytes 904 to 1004.
                const qint64 from = std::max(ranges[i].offset, start);
                const qint64 to = std::min(ranges[i].end(), pos);
                if (from < to) got[i].append(data + (from - start), qsizetype(to - from));
            }
            return pos < farthest;
        });
        if (!error.isEmpty()) return false;
        for (int i = 0; i < ranges.size(); ++i) {
            // A range that came short means the entry ended before the range's end.
            if (got[i].size() < ranges[i].length) {
                error = QStringLiteral("the entry ends before its package does");
                return false;
            }
            // Kept ranges are only appended, never merged, so a later read must fit inside one of
            // them to be served from them.
            kept_ << ranges[i];
            bytes_ << got[i];
        }
        return true;
    }

private:
    bool covered(const Range& r) const {
        for (int i = 0; i < kept_.size(); ++i)
            if (r.offset >= kept_[i].offset && r.end() <= kept_[i].offset + bytes_[i].size()) return true;
        return false;
    }

    qint64 size_;
    Stream stream_;
    std::unique_ptr<packagereader::Source> tables_;
    // kept_ and bytes_ run in parallel: bytes_[i] holds the bytes of kept_[i].
    QList<Range> kept_;
    QList<QByteArray> bytes_;
};

// The package's tables, read once.
struct Package {
    // A reference to the source read passes through; Package does not own it.
    packagereader::Source& source;
    packagereader::Header header;
    QList<QByteArray> names;
    QList<packagereader::Import> imports;
    QList<Export> exports;

    // An index outside the name table gives an empty name.
    QByteArray nameOf(qint32 index) const { return names.value(index); }
    // The class name of an object reference's object.
    QByteArray className(qint32 ref) const {
        // A negative reference names an import: -1 is import 0. Export references give an empty
        // name here.
        if (ref < 0) return nameOf(imports.value(-ref - 1).objectName);
        return {};
    }
    // The class of export i (0-based): its class reference's object name ("Class" for a class itself).
    QByteArray exportClass(qsizetype i) const {
        const qint32 c = exports[i].classRef;
        if (c == 0) return QByteArrayLiteral("Class");
        if (c < 0) return nameOf(imports.value(-c - 1).objectName);
        // A positive reference c names export c - 1.
        return nameOf(exports.value(c - 1).objectName);
    }
    Range rangeOf(qsizetype i, qint64 cap) const {
        // The object's size is capped: a serial size of 300000 read with LevelInfoBytes (262144)
        // reads 262144 bytes.
        return {exports[i].serialOffset, std::min(exports[i].serialSize, cap)};
    }
};

// Class and object names are matched without regard to case.
bool is(const QByteArray& name, const char* wanted) { return qstricmp(name.constData(), wanted) == 0; }

// The tags of export i, from the first cap bytes of its data; *data gets those bytes and *used where the
// tags end in them.
QString tagsOf(Package& p, qsizetype i, qint64 cap, QList<properties::Tag>& tags, QByteArray* data = nullptr,
               qint64* used = nullptr) {
    QByteArray bytes;
    QString error;
    const Range r = p.rangeOf(i, cap);
    if (!p.source.read(r.offset, r.length, bytes, error)) return error;
    qint64 at = 0;
    if (p.exports[i].flags & packagereader::HasStack) {   // a state frame: node, state node, probe mask, latent action, offset
        qint32 node = 0, state = 0, offset = 0;
        int n = 0;
        const auto compact = [&](qint32& v) {
            if (compactindex::decode(bytes.constData() + at, bytes.size() - at, v, &n) != compactindex::Status::Ok) return false;
            at += n;
            return true;
        };
        if (!compact(node) || !compact(state)) return QStringLiteral("the object's state runs past its end");
        // The probe mask and latent action are skipped as fixed 8 and 4 bytes; the code offset is
        // there only when node is nonzero.
        at += 8 + 4;
        if (at > bytes.size() || (node != 0 && !compact(offset))) return QStringLiteral("the object's state runs past its end");
    }
    qint64 end = 0;
    // The tags are parsed from after the frame; end counts from there, so used adds the frame's
    // length back.
    error = properties::read(bytes.constData() + at, bytes.size() - at, p.names, tags, &end);
    if (used) *used = at + end;
    if (data) *data = bytes;
    return error;
}

QString stringOf(const QList<properties::Tag>& tags, const char* name) {
    QString text;
    // A missing tag, or one that is not a string, gives "".
    if (const properties::Tag* t = properties::find(tags, name)) properties::strValue(*t, text);
    return text.trimmed();
}

int intOf(const QList<properties::Tag>& tags, const char* name) {
    qint32 v = 0;
    // A missing tag, or one that is not an integer, gives 0.
    if (const properties::Tag* t = properties::find(tags, name)) properties::intValue(*t, v);
    return v;
}

// The first material of a material sequence's SequenceItems: a count, then each item's own tags.
QString firstMaterial(const properties::Tag& items, const QList<QByteArray>& names, qint32& ref) {
    const char* data = items.value.constData();
    const qint64 size = items.value.size();
    qint32 count = 0;
    int n = 0;
    // The array's value starts with a compact count, then each item's tag list follows directly; a
    // negative count is refused.
    if (compactindex::decode(data, size, count, &n) != compactindex::Status::Ok || count < 0)
        return QStringLiteral("the screenshot's sequence runs past its end");
    qint64 at = n;
    // The loop also stops when the bytes run out before the count does; ref gets the first item
    // with a nonzero Material reference.
    for (qint32 i = 0; i < count && at < size; ++i) {
        QList<properties::Tag> item;
        qint64 used = 0;
        if (QString e = properties::read(data + at, size - at, names, item, &used); !e.isEmpty()) return e;
        at += used;
        if (const properties::Tag* m = properties::find(item, "Material"); m && properties::objectValue(*m, ref) && ref != 0)
            return {};
    }
    return QStringLiteral("the screenshot's sequence holds no material");
}

// The texture a Screenshot reference leads to: itself, or a material sequence's first material.
QString screenshotTexture(Package& p, qint32 ref, qsizetype& texture) {
    // Two rounds at most: the reference may name a Texture, or a MaterialSequence whose first
    // material must then be a Texture; a sequence that leads to another sequence is refused.
    // Exports are numbered from 1, and imports (negative) lie elsewhere.
    for (int depth = 0; depth < 2; ++depth) {
        if (ref < 0) return QStringLiteral("the screenshot lies in another package");
        if (ref == 0 || ref > p.exports.size()) return QStringLiteral("the screenshot refers to nothing");
        const qsizetype i = ref - 1;
        const QByteArray cls = p.exportClass(i);
        if (is(cls, "Texture")) {
            texture = i;
            return {};
        }
        if (!is(cls, "MaterialSequence") || depth > 0)
            return QStringLiteral("the screenshot is a %1, not a picture").arg(QString::fromLatin1(cls));
        QList<properties::Tag> tags;
        if (QString e = tagsOf(p, i, SequenceBytes, tags); !e.isEmpty()) return e;
        const properties::Tag* items = properties::find(tags, "SequenceItems");
        if (!items || items->type != properties::Array) return QStringLiteral("the screenshot's sequence is empty");
        if (QString e = firstMaterial(*items, p.names, ref); !e.isEmpty()) return e;
    }
    return QStringLiteral("the screenshot refers to nothing");
}

QString readScreenshot(Package& p, qint32 ref, texture::Mip& mip) {
    qsizetype t = -1;
    if (QString e = screenshotTexture(p, ref, t); !e.isEmpty()) return e;
    QString error;
    // The texture is fetched whole up to TextureBytes first, so a streamed source gets it in one
    // pass rather than through read.
    if (!p.source.prefetch({p.rangeOf(t, TextureBytes)}, error)) return error;
    QList<properties::Tag> tags;
    QByteArray data;
    qint64 used = 0;
    if (QString e = tagsOf(p, t, TextureBytes, tags, &data, &used); !e.isEmpty()) return e;
    // A texture without a Format tag is taken as P8 and so needs a palette.
    int format = texture::P8;
    if (const properties::Tag* f = properties::find(tags, "Format")) properties::byteValue(*f, format);
    // used tells where the tags end in data, where the mip data begins.
    if (QString e = texture::readFirstMip(data.constData(), data.size(), used, p.exports[t].serialOffset, format, mip);
        !e.isEmpty())
        return e;
    if (format != texture::P8) return {};
    qint32 palette = 0;
    const properties::Tag* pt = properties::find(tags, "Palette");
    // The palette must be a local export of class Palette; on any palette failure the mip is
    // cleared, so no P8 picture is handed out without its colours.
    if (!pt || !properties::objectValue(*pt, palette) || palette <= 0 || palette > p.exports.size() ||
        !is(p.exportClass(palette - 1), "Palette")) {
        mip = {};
        return QStringLiteral("the screenshot has no palette");
    }
    QList<properties::Tag> paletteTags;
    QByteArray paletteData;
    if (!p.source.prefetch({p.rangeOf(palette - 1, PaletteBytes)}, error)) {
        mip = {};
        return error;
    }
    if (QString e = tagsOf(p, palette - 1, PaletteBytes, paletteTags, &paletteData, &used); !e.isEmpty()) {
        mip = {};
        return e;
    }
    if (QString e = texture::readPalette(paletteData.constData(), paletteData.size(), used, mip.palette); !e.isEmpty()) {
        mip = {};
        return e;
    }
    return {};
}

// "4-6", "4 - 6", "8": the players of a summary written before the two numbers.
void parsePlayers(const QString& text, int& min, int& max) {
    // One to three digits, then an optional dash and second number: "4 - 6" gives 4 and 6, "8"
    // gives 8 and 8, and text that does not start with a number leaves min and max as they were.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,3})\\s*(?:-\\s*(\\d{1,3}))?"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return;
    min = m.captured(1).toInt();
    max = m.captured(2).isEmpty() ? min : m.captured(2).toInt();
}

}  // namespace

MapInfo read(packagereader::Source& source) {
    MapInfo info;
    Package p{source, {}, {}, {}, {}};
    QByteArray head;
    // The long header lies at offset 0; the tables are fetched in one prefetch after it is parsed.
    if (!source.read(0, packagereader::LongHeaderSize, head, info.error)) return info;
    info.error = packagereader::parseLongHeader(head, source.size(), p.header);
    if (!info.ok()) return info;
    info.version = p.header.version;
    info.licensee = p.header.licensee;
    info.guid = p.header.guid;
    info.generations = p.header.generations;
    if (!source.prefetch(packagereader::tableRanges(p.header, source.size()), info.error)) return info;
    // The comma expression stores the error and returns the info with the header fields already
    // filled.
    if (QString e = packagereader::readImports(source, p.header, p.imports); !e.isEmpty()) return info.error = e, info;
    if (QString e = packagereader::readExports(source, p.header, p.exports); !e.isEmpty()) return info.error = e, info;
    if (QString e = packagereader::readAllNames(source, p.header, p.names); !e.isEmpty()) return info.error = e, info;
    const packagereader::Needs needs = packagereader::needsOf(p.imports, p.names);
    if (!needs.ok()) return info.error = needs.error, info;
    info.needs = needs.packages;

    // The summary, the level's info and the material sequences, fetched in one pass.
    qsizetype summary = -1, level = -1;
    QList<Range> wanted;
    int sequences = 0;
    for (qsizetype i = 0; i < p.exports.size(); ++i) {
        const QByteArray cls = p.exportClass(i);
        // The first LevelSummary-class export is taken unless a later one is itself named
        // LevelSummary: exports X then LevelSummary, both of that class, pick the second.
        if (is(cls, "LevelSummary") && (summary < 0 || is(p.nameOf(p.exports[i].objectName), "LevelSummary"))) summary = i;
        else if (is(cls, "LevelInfo") && level < 0) level = i;
        else if (is(cls, "MaterialSequence") && sequences < MaxSequences) {
            ++sequences;
            wanted << p.rangeOf(i, SequenceBytes);
        }
    }
    if (summary >= 0) wanted << p.rangeOf(summary, SummaryBytes);
    if (level >= 0) wanted << p.rangeOf(level, LevelInfoBytes);
    // A package with none of these objects has no summary, and no screenshot error.
    if (wanted.isEmpty()) return info;
    QString error;
    // A failed fetch here leaves the header and needs valid; only the catalogue part is lost, with
    // its reason in screenshotError.
    if (!source.prefetch(wanted, error)) {
        info.screenshotError = error;
        return info;
    }
    if (level >= 0) {
        QList<properties::Tag> tags;
        // A LevelInfo whose tags cannot be read just leaves defaultGameType empty.
        if (tagsOf(p, level, LevelInfoBytes, tags).isEmpty()) info.defaultGameType = stringOf(tags, "DefaultGameType");
    }
    if (summary < 0) return info;
    QList<properties::Tag> tags;
    if (QString e = tagsOf(p, summary, SummaryBytes, tags); !e.isEmpty()) {
        info.screenshotError = e;
        return info;
    }
    info.hasSummary = true;
    info.title = stringOf(tags, "Title");
    info.author = stringOf(tags, "Author");
    info.description = stringOf(tags, "Description");
    info.decoText = stringOf(tags, "DecoTextName");
    info.playersMin = intOf(tags, "IdealPlayerCountMin");
    info.playersMax = intOf(tags, "IdealPlayerCountMax");
    // The text form is read only when both counts are 0, that is absent or zero.
    if (info.playersMin == 0 && info.playersMax == 0) parsePlayers(stringOf(tags, "IdealPlayerCount"), info.playersMin, info.playersMax);
    qint32 shot = 0;
    const properties::Tag* st = properties::find(tags, "Screenshot");
    // A missing or zero Screenshot leaves the screenshot null and screenshotError empty.
    if (st && properties::objectValue(*st, shot) && shot != 0) info.screenshotError = readScreenshot(p, shot, info.screenshot);
    return info;
}

MapInfo readFile(const QString& path) {
    MapInfo failed;
    const std::unique_ptr<packagereader::Source> source = packagereader::openFile(path, failed.error);
    // When the file cannot be opened, the result carries only openFile's error.
    return source ? read(*source) : failed;
}

MapInfo readBytes(const QByteArray& bytes) { return read(*packagereader::bytesSource(bytes)); }

MapInfo readStreamed(qint64 size, const Stream& stream) {
    StreamedSource source(size, stream);
    MapInfo failed;
    // An error of the first pass is returned before any parsing, with nothing else filled.
    failed.error = source.start();
    if (!failed.ok()) return failed;
    return read(source);
}

}  // namespace catalogue
