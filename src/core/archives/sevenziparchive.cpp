#include "archives/sevenziparchive.h"

#include "archives/archiveformat.h"
#include "archives/libarchive.h"
#include "archives/sevenzipcounts.h"
#include "platform/storedfolders.h"
#include "platform/entrynames.h"
#include "platform/fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>

#include <cstring>
#include <optional>
#include <vector>

namespace archive {

namespace {

constexpr size_t kBlock = size_t(1) << 20;   // read and write buffer
const QByteArray kSignature("7z\xBC\xAF\x27\x1C", 6);

// One pass over an archive's entries, in archive order, through libarchive's 7z reader alone (with every
// format enabled, a 7z holding something else could be read as that).
class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (a_) archive_read_free(a_);
    }

    bool open(const QString& path) {
        // A directory whose counts cannot be true would make the reader allocate by them.
        if (const QString refusal = sevenzipcounts::refusalOf(path); !refusal.isEmpty()) return failed(refusal);
        a_ = archive_read_new();
        if (!a_) return failed(QStringLiteral("out of memory"));
        archive_read_support_format_7zip(a_);
#ifdef Q_OS_WIN
        const int rc = archive_read_open_filename_w(a_, reinterpret_cast<const wchar_t*>(path.utf16()), kBlock);
#else
        const int rc = archive_read_open_filename(a_, QFile::encodeName(path).constData(), kBlock);
#endif
        return rc == ARCHIVE_OK || failed(libraryError());
    }

    // The next entry; false at the end (error() empty) or when the archive cannot be read further.
    bool next(Entry& e) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(a_, &entry);
        if (rc == ARCHIVE_EOF) return false;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return failed(libraryError());
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
        e = {};
        e.stored = raw ? QString::fromUtf8(raw) : QString();
        e.stored.replace(u'/', u'\\');
        const auto type = archive_entry_filetype(entry);
        e.folder = type == AE_IFDIR;
        if (e.folder && !e.stored.endsWith(u'\\')) e.stored += u'\\';
        // A link, a device, or a name the reader cannot decode is never written.
        e.link = !utf8 || (!e.folder && type != AE_IFREG) || archive_entry_hardlink(entry) ||
                 archive_entry_symlink(entry);
        e.size = archive_entry_size_is_set(entry) ? qint64(archive_entry_size(entry)) : -1;
        e.encrypted = archive_entry_is_encrypted(entry);
        return true;
    }

    // The next bytes of the current entry: > 0 read, 0 at its end, -1 when it cannot be read (error()).
    qint64 read(char* buffer, size_t size) {
        const la_ssize_t n = archive_read_data(a_, buffer, size);
        if (n >= 0) return qint64(n);
        failed(libraryError());
        return -1;
    }

    QString error() const { return error_; }
    // The last failure came from encryption the reader cannot undo (of the directory or of an entry).
    bool encryption() const { return encryption_; }

private:
    bool failed(const QString& text) {
        error_ = text;
        // libarchive says so in its text only: "... is encrypted, but currently not supported".
        encryption_ = text.contains(QStringLiteral("encrypted"), Qt::CaseInsensitive);
        return false;
    }
    QString libraryError() const {
        const char* text = a_ ? archive_error_string(a_) : nullptr;
        return text ? QString::fromUtf8(text) : QStringLiteral("the archive could not be read");
    }

    la_archive* a_ = nullptr;
    QString error_;
    bool encryption_ = false;
};

QString normalisedPick(QString s) {
    s.replace(u'\\', u'/');
    return QDir::cleanPath(s).toCaseFolded();
}

// One extraction: where it writes and what it has to tell.
struct Run {
    QString archiveName;
    QString base;             // the extraction folder, absolute and clean
    Extraction result;
    QStringList skipped;
    bool encrypted = false;
    std::vector<char> buffer = std::vector<char>(kBlock);
    std::optional<StoredFolders> storedFolders{};   // with folders: the entries' stored folders, made inside the base
    fs::EntryFolders folders{};   // the folders written into, found to lie inside the base

    void fail(const QString& text) {
        if (result.error.isEmpty()) result.error = text;
    }

    // The file a with-folders entry is written to, made ready (its folders made, inside the base); none
    // when it is not written (an existing file stays; a folder reached through a link is skipped).
    std::optional<QString> folderTarget(const QString& stored, const QString& relative) {
        const QString target = fs::resolve(base + u'/' + relative);
        QString error;
        switch (storedFolders->make(QFileInfo(target).path(), &error)) {
        case StoredFolders::Outcome::Ready: break;
        case StoredFolders::Outcome::Refused: skipped << stored; return std::nullopt;
        case StoredFolders::Outcome::Failed: fail(error); return std::nullopt;
        }
        const QFileInfo info(target);
        if (info.isDir()) {
            fail(QStringLiteral("Cannot write %1: a folder of that name exists").arg(QDir::toNativeSeparators(target)));
            return std::nullopt;
        }
        if (info.exists() || info.isSymLink()) return std::nullopt;   // never over what is there
        return target;
    }

    // Writes the current entry to target through a part file that takes the target's name only when the
    // whole entry was read. False when the archive cannot be read further.
    bool write(Reader& reader, const Entry& e, const QString& target) {
        const QFileInfo where(target);
        QString error;
        const fs::EntryFolder* folder = folders.open(where.path(), &error);
        fs::PartFile part;
        if (!folder || !part.open(*folder, where.fileName(), &error)) {
            fail(error);
            return true;
        }
        qint64 total = 0;
        for (;;) {
            const qint64 n = reader.read(buffer.data(), buffer.size());
            if (n < 0) {
                if (reader.encryption()) encrypted = true;
                else fail(archiveName + QStringLiteral(": ") + e.stored + QStringLiteral(": ") + reader.error());
                return false;
            }
            if (n == 0) break;
            total += n;
            if (!part.write(buffer.data(), n, &error)) {
                fail(error);
                return false;
            }
        }
        if (e.size >= 0 && total != e.size) {
            fail(archiveName + QStringLiteral(": ") + e.stored + QStringLiteral(": the archive is damaged or incomplete"));
            return false;
        }
        bool taken = false;   // a file of that name appeared meanwhile: it stays
        if (!part.commitNoReplace(&taken, &error) && !taken) fail(error);
        return true;
    }
};

// verb: "read" or "extracted".
QString encryptedText(const QString& archiveName, const QString& verb) {
    return archiveName + QStringLiteral(" is encrypted; encrypted 7z archives cannot be ") + verb;
}

class SevenZipFormat final : public ArchiveFormat {
public:
    QString name() const override { return QStringLiteral("7z"); }
    QStringList extensions() const override { return {QStringLiteral(".7z")}; }
    bool recognises(QIODevice& device) const override { return device.read(kSignature.size()) == kSignature; }

    Listing list(const QString& path, Reading reading, Context&) const override {
        Listing listing;
        listing.format = this;
        const QString archiveName = fs::bareName(path);
        Reader reader;
        if (reader.open(path)) {
            Entry e;
            while (reader.next(e)) listing.entries.append(e);
        }
        if (reader.error().isEmpty()) return listing;
        // Quiet: the caller tells the error in its own box.
        if (reader.encryption()) {
            listing.error = encryptedText(archiveName, QStringLiteral("read"));
            if (reading == Reading::Told)
                listing.notices.append({false, archiveName + QStringLiteral(" is password-protected. Encrypted 7z "
                                                                            "archives cannot be read.")});
        } else {
            listing.error = archiveName + QStringLiteral(": ") + reader.error();
            if (reading == Reading::Told)
                listing.notices.append({false, QStringLiteral("Cannot read the 7z archive %1:\n%2")
                                                   .arg(QDir::toNativeSeparators(path), reader.error())});
        }
        return listing;
    }
    bool listsSideBySide() const override { return true; }

    Extraction extract(const QString& path, const QString& folder, Layout layout, const QStringList& only,
                       Context&) const override {
        Run run;
        run.archiveName = fs::bareName(path);
        run.base = QDir::cleanPath(QDir(fs::resolve(folder)).absolutePath());
        if (!fs::makeFolders(run.base)) {
            run.fail(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(run.base)));
            return run.result;
        }
        run.storedFolders.emplace(run.base);
        QSet<QString> picks;
        for (const QString& stored : only) picks.insert(normalisedPick(stored));
        // Flat: the names already in the folder, and those written; the first entry of a name wins.
        QSet<QString> taken;
        if (layout == Layout::Flat)
            for (const fs::Entry& f : fs::find(run.base, QStringLiteral("*.*"), fs::AnyFile))
                taken.insert(f.name.toCaseFolded());

        Reader reader;
        bool readable = reader.open(path);
        Entry e;
        while (readable && reader.next(e)) {
            if (e.folder || (!picks.isEmpty() && !picks.contains(normalisedPick(e.stored)))) continue;
            const std::optional<QString> relative = entrynames::writtenPath(
                e.stored, e.link ? entrynames::Kind::Link : entrynames::Kind::File, entrynames::Layout::WithFolders);
            if (!relative) {
                run.skipped << e.stored;
                continue;
            }
            if (e.encrypted) {
                run.encrypted = true;
                continue;
            }
            std::optional<QString> target;
            if (layout == Layout::Flat) {
                const QString bare = relative->section(u'/', -1);
                if (taken.contains(bare.toCaseFolded())) continue;
                taken.insert(bare.toCaseFolded());
                target = run.base + u'/' + bare;
            } else {
                target = run.folderTarget(e.stored, *relative);
            }
            if (target) readable = run.write(reader, e, *target);
        }
        if (!reader.error().isEmpty()) {
            if (reader.encryption()) run.encrypted = true;
            else run.fail(run.archiveName + QStringLiteral(": ") + reader.error());
        }
        if (run.encrypted) {
            run.fail(encryptedText(run.archiveName, QStringLiteral("extracted")));
            run.result.notices.append({false, run.archiveName + QStringLiteral(" is password-protected. Encrypted 7z "
                                                                                "archives cannot be extracted, so its "
                                                                                "encrypted files could not be "
                                                                                "extracted.")});
        }
        // Skipped entries are told, but the rest of the archive came out as it should.
        if (!run.skipped.isEmpty())
            run.result.notices.append({true, entrynames::skippedWarning(run.archiveName, run.skipped)});
        return run.result;
    }

    QString stream(const QString& path, const QString& stored, const Sink& sink) const override {
        const QString where = fs::bareName(path) + QStringLiteral(": ") + stored;
        Reader reader;
        if (!reader.open(path)) return where + QStringLiteral(": ") + reader.error();
        Entry e;
        while (reader.next(e)) {
            if (e.folder || e.stored != stored) continue;
            if (e.encrypted) return where + QStringLiteral(": the entry is encrypted");
            if (e.link) return where + QStringLiteral(": the entry is no file");
            std::vector<char> buffer(size_t(64 * 1024));
            for (;;) {
                const qint64 n = reader.read(buffer.data(), buffer.size());
                if (n < 0) return where + QStringLiteral(": ") + reader.error();
                if (n == 0 || !sink(buffer.data(), n)) return {};
            }
        }
        if (!reader.error().isEmpty()) return where + QStringLiteral(": ") + reader.error();
        return where + QStringLiteral(": no such entry");
    }
};

}  // namespace

const ArchiveFormat& sevenZipFormat() {
    static const SevenZipFormat format;
    return format;
}

}  // namespace archive
