/*
 * Reads UMOD installers: a trailer at the file's end gives a magic number, where the directory
 * starts and the file's whole length, and the directory lists each file's stored name, offset,
 * size and flags. readAll checks the trailer against the real file, reads the directory bytes
 * lying between its offset and the trailer, and parseDirectory decodes and bounds every record,
 * refusing files that reach into the directory or overlap one another. openAndList then leaves the
 * two manifest names out of the list. extract and streamEntry seek in the same open InputFile that
 * openAndList filled, to copy each file's bytes. UmodFormat hands installers to the table of
 * formats.
 */
#include "archives/umodarchive.h"

#include "platform/compactindex.h"
#include "platform/storedfolders.h"
#include "platform/entrynames.h"
#include "platform/encoding.h"
#include "platform/fs.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr qint64 kPiece = qint64(1) << 20;     // read and write buffer
constexpr qint64 kFixedFields = 3 * 4;         // offset, size, flags
// That is 14 bytes, the least any record can take, which bounds the file count parseDirectory
// accepts.
constexpr qint64 kMinRecord = 1 + 1 + kFixedFields;   // a one-byte name length and the zero byte

// Least significant byte first: bytes 01 02 00 00 give 0x0201 = 513. p must hold four readable
// bytes.
quint32 le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

QString damaged(const QString& name, const QString& why) {
    return QStringLiteral("%1 is damaged: %2").arg(name, why);
}

// A stored path as an error shows it: control characters (line breaks) become '?'.
QString shown(const QString& stored) {
    QString out = stored;
    for (QChar& c : out)
        if (entrynames::hasControlCharacter(QString(c))) c = u'?';
    return out;
}

// Ok gives an empty text; every other status becomes the reason parseDirectory hands back.
QString compactError(compactindex::Status status) {
    switch (status) {
    case compactindex::Status::Ok: break;
    case compactindex::Status::Short: return QStringLiteral("its directory is cut short");
    case compactindex::Status::TooLong: return QStringLiteral("a number in its directory is longer than 5 bytes");
    case compactindex::Status::OutOfRange: return QStringLiteral("a number in its directory is out of range");
    }
    return {};
}

// The files of the directory bytes, every one of them (the manifest included), or why they cannot be
// used. filesEnd: where the directory starts, so where the files' bytes must end.
QString parseDirectory(const QByteArray& bytes, qint64 filesEnd, QList<UmodArchive::Entry>& out) {
    const char* const p = bytes.constData();
    const qint64 end = bytes.size();
    qint64 pos = 0;
    qint32 count = 0;
    int used = 0;
    // The file count comes first as a compact index; used tells how many bytes it took, so pos can
    // step past it.
    if (const auto status = compactindex::decode(p, end, count, &used); status != compactindex::Status::Ok)
        return compactError(status);
    pos += used;
    // Checked before reserve allocates by it: 100 bytes after the count hold at most 100 / 14 = 7
    // records, so a count of 8 is refused.
    if (count < 0 || count > (end - pos) / kMinRecord)
        return QStringLiteral("its directory counts %1 files, more than it can hold").arg(count);
    out.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        qint32 length = 0;
        if (const auto status = compactindex::decode(p + pos, end - pos, length, &used); status != compactindex::Status::Ok)
            return compactError(status);
        pos += used;
        // The length includes the closing zero byte, so 1 is an empty name.
        if (length < 1 || length > UmodArchive::MaxNameBytes)
            return QStringLiteral("file %1 of its directory has a name of %2 bytes (1 to %3 expected)")
                .arg(i + 1)
                .arg(length)
                .arg(UmodArchive::MaxNameBytes);
        // The name and the three 32-bit fields must all fit in what remains before any of them is
        // read.
        if (end - pos < length + kFixedFields) return QStringLiteral("its directory is cut short");
        const char* name = p + pos;
        // The declared length counts the zero byte, so that byte must come last.
        if (name[length - 1] != '\0')
            return QStringLiteral("the name of file %1 of its directory does not end in a zero byte").arg(i + 1);
        UmodArchive::Entry e;
        // strnlen stops at the first zero byte, so an earlier zero cuts the name there.
        e.stored = cp1252::decode(name, int(strnlen(name, size_t(length - 1))));
        // Names are kept with '\' separators; extract and streamEntry match requested names
        // against this form exactly.
        e.stored.replace(u'/', u'\\');
        pos += length;
        e.offset = le32(p + pos);
        e.size = le32(p + pos + 4);
        e.flags = le32(p + pos + 8);
        pos += kFixedFields;
        // Every file must end at or before the directory's start: offset 100 and size 50 with the
        // directory at 140 is refused.
        if (e.offset + e.size > filesEnd)
            return QStringLiteral("the bytes of %1 lie past the end of its files").arg(shown(e.stored));
        out.append(e);
    }
    // No two files share bytes.
    std::vector<qsizetype> order(size_t(out.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Indices ordered by offset; stable_sort keeps directory order among equal offsets. Example: A
    // at 0 with size 10, then B at 5, gives reached 10 after A, and B's 5 is below it, so A and B
    // are named as overlapping.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return out[a].offset < out[b].offset; });
    qint64 reached = 0;
    // The index of the file that set reached, named in the overlap error.
    qsizetype last = -1;
    for (const qsizetype k : order) {
        const UmodArchive::Entry& e = out[k];
        // Empty files take no bytes, so they may sit at any offset, even inside another file.
        if (e.size == 0) continue;
        if (e.offset < reached)
            return QStringLiteral("the bytes of %1 and %2 overlap").arg(shown(out[last].stored), shown(e.stored));
        reached = e.offset + e.size;
        last = k;
    }
    return {};
}

// The directory of the open installer, every file of it; empty (with the error set) when it cannot be used.
QList<UmodArchive::Entry> readAll(fs::InputFile& in, const QString& name, QString& error) {
    const qint64 size = in.size();
    QByteArray trailer(UmodArchive::TrailerSize, '\0');
    // A file smaller than the trailer cannot hold the magic number, so it is told as no installer
    // rather than as damaged.
    if (size < UmodArchive::TrailerSize) {
        error = QStringLiteral("%1 is not a UMOD installer, or it is incomplete").arg(name);
        return {};
    }
    if (!in.seek(size - UmodArchive::TrailerSize, &error) ||
        in.read(trailer.data(), UmodArchive::TrailerSize, &error) != UmodArchive::TrailerSize) {
        if (error.isEmpty()) error = QStringLiteral("%1 could not be read").arg(name);
        return {};
    }
    const char* t = trailer.constData();
    if (le32(t) != UmodArchive::Magic) {
        error = QStringLiteral("%1 is not a UMOD installer, or it is incomplete").arg(name);
        return {};
    }
    // Trailer layout after the magic number: the directory's offset, then the file's whole length,
    // each 32-bit little-endian.
    const qint64 directory = le32(t + 4);
    const qint64 stated = le32(t + 8);
    // A file cut short or with bytes added no longer matches its stated length and is refused
    // before its directory is read.
    if (stated != size) {
        error = damaged(name, QStringLiteral("it should be %1 bytes long but is %2").arg(stated).arg(size));
        return {};
    }
    // The directory runs from its offset up to where the trailer starts.
    const qint64 directoryEnd = size - UmodArchive::TrailerSize;
    // An offset past the trailer's start would give the directory a negative length.
    if (directory > directoryEnd) {
        error = damaged(name, QStringLiteral("its directory would start past the end of the file"));
        return {};
    }
    // Bounds the allocation below by MaxDirectoryBytes, whatever the trailer claims.
    if (directoryEnd - directory > UmodArchive::MaxDirectoryBytes) {
        error = damaged(name, QStringLiteral("its directory is %1 bytes long, more than an installer's can be")
                                  .arg(directoryEnd - directory));
        return {};
    }
    QByteArray bytes(qsizetype(directoryEnd - directory), '\0');
    if (!in.seek(directory, &error) || in.read(bytes.data(), bytes.size(), &error) != bytes.size()) {
        if (error.isEmpty()) error = QStringLiteral("%1 could not be read").arg(name);
        return {};
    }
    QList<UmodArchive::Entry> entries;
    // The directory's offset doubles as filesEnd: every file's bytes must lie before it.
    if (const QString why = parseDirectory(bytes, directory, entries); !why.isEmpty()) {
        error = damaged(name, why);
        return {};
    }
    return entries;
}

// Opens path in the caller's in, which later seeks read from. Manifest files are checked with the
// rest but left out of the list; on any failure the entries are empty and dir.error says why.
UmodArchive::Directory openAndList(fs::InputFile& in, const QString& path) {
    UmodArchive::Directory dir;
    if (!in.open(path, &dir.error)) return dir;
    const QList<UmodArchive::Entry> all = readAll(in, fs::bareName(path), dir.error);
    for (const UmodArchive::Entry& e : all)
        if (!UmodArchive::isManifest(e.stored)) dir.entries.append(e);
    return dir;
}

// Copies the bytes of e into the file being written; why not, or "".
QString copyBytes(fs::InputFile& in, const UmodArchive::Entry& e, fs::PartFile& out, const QString& name,
                  std::vector<char>& buffer) {
    // Copies at most one buffer at a time from e.offset until e.size bytes are done: 2.5 MiB with
    // a 1 MiB buffer is read as 1, 1 and 0.5 MiB.
    QString error;
    if (!in.seek(e.offset, &error)) return error;
    for (qint64 left = e.size; left > 0;) {
        const qint64 n = in.read(buffer.data(), std::min(left, qint64(buffer.size())), &error);
        if (n < 0) return error;
        // A read of nothing before e.size bytes came means the file ends early.
        if (n == 0) return damaged(name, QStringLiteral("the bytes of %1 are cut short").arg(shown(e.stored)));
        if (!out.write(buffer.data(), n, &error)) return error;
        left -= n;
    }
    return {};
}

}  // namespace

// Either separator and any letter case match, so system/manifest.INI counts.
bool UmodArchive::isManifest(const QString& stored) {
    QString path = stored;
    path.replace(u'/', u'\\');
    return path.compare(QStringLiteral("System\\Manifest.ini"), Qt::CaseInsensitive) == 0 ||
           path.compare(QStringLiteral("System\\Manifest.int"), Qt::CaseInsensitive) == 0;
}

UmodArchive::Directory UmodArchive::list(const QString& path) {
    fs::InputFile in;
    return openAndList(in, path);
}

archive::Extraction UmodArchive::extract(const QString& path, const QString& folder, archive::Layout layout,
                                         const QStringList& only) {
    archive::Extraction result;
    const QString name = fs::bareName(path);
    fs::InputFile in;
    // The whole directory is opened and checked before any folder is made, so a damaged installer
    // writes nothing.
    const Directory dir = openAndList(in, path);
    if (!dir.ok()) {
        result.error = dir.error;
        return result;
    }
    const QString base = QDir::cleanPath(QDir(fs::resolve(folder)).absolutePath());
    if (!fs::makeFolders(base)) {
        result.error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(base));
        return result;
    }

    // Where each chosen file goes below the folder (with its folders); those never written are told.
    const QSet<QString> chosen(only.cbegin(), only.cend());
    QList<QPair<QString, int>> files;
    QStringList skipped;
    for (int i = 0; i < dir.entries.size(); ++i) {
        const Entry& e = dir.entries[i];
        // An empty only chooses every file; otherwise a name must match a stored name exactly,
        // separators and case included.
        if (!chosen.isEmpty() && !chosen.contains(e.stored)) continue;
        // Files with no written path are told as skipped rather than failing the extraction.
        if (const auto relative = entrynames::writtenPath(e.stored, entrynames::Kind::File, entrynames::Layout::WithFolders))
            files.append({*relative, i});
        else
            skipped << e.stored;
    }
    QSet<int> winners;
    if (layout == archive::Layout::Flat) {
        // The folder's existing names, case-folded, are taken before any file is placed, so a file
        // already there keeps its name.
        QSet<QString> taken;
        for (const fs::Entry& f : fs::find(base, QStringLiteral("*.*"), fs::AnyFile)) taken.insert(f.name.toCaseFolded());
        winners = entrynames::flatWinners(files, std::move(taken));
    }

    std::vector<char> buffer(static_cast<size_t>(kPiece));
    StoredFolders storedFolders(base);   // with folders: the files' stored folders, made inside the base
    fs::EntryFolders folders;   // the folders files are written into
    for (const auto& [relative, i] : std::as_const(files)) {
        const Entry& e = dir.entries[i];
        QString target;
        if (layout == archive::Layout::Flat) {
            if (!winners.contains(i)) continue;   // another file of that name is there, or comes first
            // Flat keeps only the last segment of the relative path.
            target = base + u'/' + relative.section(u'/', -1);
        } else {
            target = fs::resolve(base + u'/' + relative);
            const StoredFolders::Outcome outcome = storedFolders.make(QFileInfo(target).path(), &result.error);
            // make has already put its reason in result.error, so the loop only stops.
            if (outcome == StoredFolders::Outcome::Failed) break;
            if (outcome == StoredFolders::Outcome::Refused) {
                skipped << e.stored;
                continue;
            }
        }
        const QFileInfo where(target);
        QString error;
        const fs::EntryFolder* folder = folders.open(where.path(), &error);
        fs::PartFile part;
        // A folder or part file that cannot be opened ends the extraction; files written before it
        // stay.
        if (!folder || !part.open(*folder, where.fileName(), &error)) {
            result.error = error;
            break;
        }
        error = copyBytes(in, e, part, name, buffer);
        if (error.isEmpty()) {
            // Named once, never over an entry of that name: one that is there already stays.
            bool taken = false;
            // A commit that fails only because a file of that name appeared meanwhile is no error:
            // the error is cleared and the loop goes on.
            if (!part.commitNoReplace(&taken, &error) && taken) error.clear();
        }
        // Any other copy or commit failure ends the extraction with that error.
        if (!error.isEmpty()) {
            result.error = error;
            break;
        }
    }
    // Skipped files are told even when the loop stopped at a failure.
    if (!skipped.isEmpty()) result.notices.append({true, entrynames::skippedWarning(name, skipped)});
    return result;
}

// Finds the entry by exact stored name among the listed files, so a manifest is never found, then
// feeds its bytes to sink in 64 KiB pieces; a sink returning false ends the stream without an
// error.
QString UmodArchive::streamEntry(const QString& path, const QString& stored,
                                 const std::function<bool(const char*, qint64)>& sink) {
    fs::InputFile in;
    const Directory dir = openAndList(in, path);
    if (!dir.ok()) return dir.error;
    const auto it = std::find_if(dir.entries.cbegin(), dir.entries.cend(), [&](const Entry& e) { return e.stored == stored; });
    if (it == dir.entries.cend()) return fs::bareName(path) + QStringLiteral(": ") + shown(stored) + QStringLiteral(": no such entry");
    QString error;
    if (!in.seek(it->offset, &error)) return error;
    std::vector<char> buffer(size_t(64 * 1024));
    for (qint64 left = it->size; left > 0;) {
        const qint64 n = in.read(buffer.data(), std::min(left, qint64(buffer.size())), &error);
        if (n < 0) return error;
        if (n == 0) return damaged(fs::bareName(path), QStringLiteral("the bytes of %1 are cut short").arg(shown(stored)));
        if (!sink(buffer.data(), n)) return {};
        left -= n;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Installers in the table of formats.

namespace archive {

namespace {

// Each call opens the installer afresh through UmodArchive, so calls share no state.
class UmodFormat final : public ArchiveFormat {
public:
    QString name() const override { return QStringLiteral("UMOD"); }
    QStringList extensions() const override { return {QStringLiteral(".ut2mod"), QStringLiteral(".umod")}; }
    // The magic number at the start of the trailer, 20 bytes before the end.
    bool recognises(QIODevice& device) const override {
        const qint64 size = device.size();
        if (size < UmodArchive::TrailerSize || !device.seek(size - UmodArchive::TrailerSize)) return false;
        const QByteArray magic = device.read(4);
        // A short read of the magic number counts as no match.
        return magic.size() == 4 && le32(magic.constData()) == UmodArchive::Magic;
    }

    Listing list(const QString& path, Reading reading, Context&) const override {
        Listing listing;
        listing.format = this;
        const UmodArchive::Directory dir = UmodArchive::list(path);
        listing.entries.reserve(dir.entries.size());
        // Each file is listed with its stored name and size, all three flags false.
        for (const UmodArchive::Entry& e : dir.entries) listing.entries.append({e.stored, e.size, false, false, false});
        listing.error = dir.error;
        // The error is set on every failure; the notice is added only when the caller asks for it
        // to be told.
        if (!dir.ok() && reading == Reading::Told)
            listing.notices.append({false, QStringLiteral("Cannot read the UMOD installer %1:\n%2")
                                               .arg(QDir::toNativeSeparators(path), dir.error)});
        return listing;
    }
    bool listsSideBySide() const override { return true; }

    Extraction extract(const QString& path, const QString& folder, Layout layout, const QStringList& only,
                       Context&) const override {
        return UmodArchive::extract(path, folder, layout, only);
    }

    QString stream(const QString& path, const QString& stored, const Sink& sink) const override {
        return UmodArchive::streamEntry(path, stored, sink);
    }
};

}  // namespace

// One instance, made on the first call; the language makes that first construction happen once
// even across threads.
const ArchiveFormat& umodFormat() {
    static const UmodFormat format;
    return format;
}

}  // namespace archive
