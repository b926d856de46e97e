#include "database/update.h"

#include "database/records.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/fs.h"
#include "platform/rar.h"
#include "platform/zip.h"
#include "state/gamefiles.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dbupdate {

namespace {

using gamefiles::extensionOf;

constexpr int MaxJoinedPath = 150;   // folder + archive name, as the existence test sees it
constexpr int MaxListedInBox = 20;   // archive lines in the warning box before "... and N more"

// One scanned saved-map folder: its entries as the search returned them, and the names of its plain
// files (case-folded, as the file system compares them) for the existence test of the rewrite.
struct ScannedFolder {
    QString folder;        // as in the saved-map folder list, ending in the separator
    QString onDisk;        // the same folder resolved to its spelling on disk
    QList<fs::Entry> entries;
    QSet<QString> files;
};

// What the update could not put into the database, for the one box at its end.
struct Shortfall {
    QStringList unreachable;  // archives whose folder or name is too long to be found again from a record
    QStringList cutShort;     // archives recorded with only their first 60 files
    QList<int> cutShortCounts;  // how many map files each of those holds
    QStringList badNames;     // "archive (file, ...)": map files whose names the database cannot hold
    QStringList unreadable;   // "archive: why": archives that could not be read, not recorded
};

// Read-mes, pictures and help files of an archive do not count as map files.
bool isSkippedExtension(const QString& ext5) {
    return ext5 == u".jpg" || ext5 == u".txt" || ext5 == u".gif" || ext5 == u".hlp";
}

bool isArchiveName(const QString& name) {
    const QString ext = extensionOf(name).toLower();
    return ext == u".zip" || ext == u".rar";
}

QList<ScannedFolder> scanFolders(const QStringList& folders) {
    QList<ScannedFolder> out;
    out.reserve(folders.size());
    for (const QString& folder : folders) {
        ScannedFolder scanned;
        scanned.folder = folder;
        scanned.onDisk = fs::resolve(folder);
        scanned.entries = fs::find(folder, QStringLiteral("*.*"), fs::AnyFile);
        for (const fs::Entry& e : scanned.entries)
            if (!e.isFolder) scanned.files.insert(e.name.toCaseFolded());
        out << scanned;
    }
    return out;
}

// Does a file named folder + archive_name (the joined path cut to 150 characters) exist? Folders the
// update has just listed answer from their listing; any other path asks the file system.
bool archiveExists(const MapRecord& r, const QHash<QString, const ScannedFolder*>& byFolder) {
    const QString joined = r.folder + r.archive_name;
    if (joined.size() <= MaxJoinedPath) {
        const auto it = byFolder.constFind(r.folder);
        if (it != byFolder.constEnd()) return (*it)->files.contains(r.archive_name.toCaseFolded());
    }
    return fs::fileExists(cp1252::cut(joined, MaxJoinedPath));
}

// Records the rewrite keeps: those whose archive is still where it was recorded, maps from the cache,
// and every installed map (the database is the only memory of what was put into the game).
bool keeps(const MapRecord& r, const QHash<QString, const ScannedFolder*>& byFolder) {
    return r.installed == 1 || r.folder == u"cache" || archiveExists(r, byFolder);
}

// The text as the record files give it back: cut to the capacity, in Windows-1252.
QString asStored(const QString& text, int capacity) {
    return cp1252::decode(cp1252::encode(cp1252::cut(text, capacity)));
}

// Stores the counted map files of an archive, at most 60; returns how many there were in all. Names the
// record cannot give back as they are (too long, or characters Windows-1252 lacks) go to *badNames:
// uninstalling would not find those files again.
int storeFiles(MapRecord& r, const QStringList& fileNames, bool lowerCaseExtension, QStringList* badNames) {
    int counted = 0;
    for (const QString& file : fileNames) {
        QString ext = extensionOf(file);
        if (lowerCaseExtension) ext = ext.toLower();
        if (isSkippedExtension(ext.left(5))) continue;
        ++counted;
        if (r.files.size() >= MapRecord::MaxFiles) continue;
        r.files << cp1252::cut(file, MapRecord::NameCapacity);
        if (asStored(file, MapRecord::NameCapacity) != file) *badNames << file;
    }
    r.file_count = static_cast<qint32>(r.files.size());
    return counted;
}

// The file names among the stored names of a ZIP archive (entries naming only a folder are not listed
// by the component).
QStringList bareFileNames(const QStringList& stored) {
    QStringList names;
    names.reserve(stored.size());
    for (const QString& entry : stored) {
        const QString bare = fs::bareName(entry);
        if (bare.isEmpty() || bare == u"." || bare == u"..") continue;   // never a file of its own
        names << bare;
    }
    return names;
}

// What a ZIP archive's record holds of its files, worked out from its stored names.
struct ZipFiles {
    MapRecord record;   // files and file_count only
    int counted = 0;
    QStringList badNames;
};

ZipFiles zipFiles(const QStringList& stored) {
    ZipFiles z;
    z.counted = storeFiles(z.record, bareFileNames(stored), true, &z.badNames);
    return z;
}

// Some ZIP archives read side by side (as many at once as the machine has cores), their files worked
// out on the way. Archives that cannot be read are left out.
using Listings = QHash<QString, ZipFiles>;
Listings listZipArchives(const QStringList& paths) {
    std::vector<std::optional<ZipFiles>> found(size_t(paths.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++)
            if (const std::optional<QStringList> stored = TZipMaster::listEntries(paths[i]))
                found[size_t(i)] = zipFiles(*stored);
    };
    constexpr qsizetype kArchivesPerThread = 8;   // below that a thread costs more than it saves
    const int threads = int(std::clamp<qsizetype>(paths.size() / kArchivesPerThread, 1, QThread::idealThreadCount()));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;   // no more threads: the others do the rest
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    Listings out;
    out.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (found[size_t(i)]) out.insert(paths[i], std::move(*found[size_t(i)]));
    return out;
}

// The new ZIP archives, read a batch ahead of their use (the order they are asked for), so thousands of
// them never sit in memory at once.
class ZipListings {
public:
    explicit ZipListings(const QStringList& paths) : paths_(paths) {}

    // The files of the archive at path, when it was listed and could be read.
    std::optional<ZipFiles> take(const QString& path) {
        if (!batch_.contains(path) && next_ < paths_.size()) {
            constexpr qsizetype kBatch = 256;
            const QStringList paths = paths_.mid(next_, kBatch);
            next_ += paths.size();
            batch_ = QSet<QString>(paths.cbegin(), paths.cend());
            listed_ = listZipArchives(paths);
        }
        if (!batch_.contains(path)) return std::nullopt;
        const auto it = listed_.find(path);
        if (it == listed_.end()) return std::nullopt;
        ZipFiles files = std::move(*it);
        listed_.erase(it);
        return files;
    }

private:
    QStringList paths_;
    qsizetype next_ = 0;
    QSet<QString> batch_;
    Listings listed_;
};

// The files of a ZIP archive; none (with the reason) when it cannot be read: the update tells it in its
// own box.
std::optional<ZipFiles> zipFiles(TZipMaster& zip, const QString& path, ZipListings& listed, QString* why) {
    if (std::optional<ZipFiles> files = listed.take(path)) return files;
    if (!zip.readQuietly(path)) {
        *why = zip.ErrMessage();
        return std::nullopt;
    }
    return zipFiles(zip.entryNames());
}

// The file names a RAR archive brings: the per-entry handler collects the names that have an
// extension into the scratch list while the extracting flag is clear.
// An archive read only in part (still being copied, or its drive gone) would be recorded with a file list
// that stays short for good: false (with the reason) for any fault.
bool rarFileNames(AppState& state, TDFUnRar& rar, const QString& path, QStringList& names, QString* why) {
    state.scratch.clear();
    rar.prepare(path, DFRAR_LIST);
    state.extracting = false;
    state.archiveEntryCounter = 0;
    const bool read = rar.Extract();
    names = state.scratch;
    state.scratch.clear();
    if (!read) *why = rar.lastError();
    return read;
}

// The record for an archive found in a saved-map folder, with the map files it brings. False (with the
// reason) when the archive cannot be read: it is not recorded.
bool recordFor(AppState& state, TZipMaster& zip, TDFUnRar& rar, const ScannedFolder& scanned, const QString& name,
               ZipListings& listed, MapRecord& r, int* counted, QStringList* badNames, QString* why) {
    r = MapRecord();
    r.archive_name = cp1252::cut(name, MapRecord::NameCapacity);
    r.folder = cp1252::cut(scanned.folder, MapRecord::FolderCapacity);
    const QString path = scanned.onDisk + name;
    if (extensionOf(name).toLower() == u".zip") {
        const std::optional<ZipFiles> z = zipFiles(zip, path, listed, why);
        if (!z) return false;
        r.files = z->record.files;
        r.file_count = z->record.file_count;
        *counted = z->counted;
        *badNames += z->badNames;
        return true;
    }
    QStringList names;
    if (!rarFileNames(state, rar, path, names, why)) return false;
    *counted = storeFiles(r, names, false, badNames);
    return true;
}

// Reads an archive into a record, noting what could not be recorded. False when it could not be read.
bool readArchive(AppState& state, TZipMaster& zip, TDFUnRar& rar, const ScannedFolder& s, const QString& name,
                 ZipListings& listed, MapRecord& r, Shortfall& shortfall, Result& result) {
    int counted = 0;
    QStringList badNames;
    QString why;
    ++result.archivesOpened;
    if (!recordFor(state, zip, rar, s, name, listed, r, &counted, &badNames, &why)) {
        shortfall.unreadable << s.folder + name + QStringLiteral(": ") + why;
        return false;
    }
    if (!badNames.isEmpty()) shortfall.badNames << s.folder + name + QStringLiteral(" (") + badNames.join(QStringLiteral(", ")) + u')';
    if (counted > MapRecord::MaxFiles) {
        shortfall.cutShort << s.folder + name;
        shortfall.cutShortCounts << counted;
    }
    return true;
}

// A text as the record file gives it back: cut to the field's capacity, characters that Windows-1252
// cannot hold turned into '?'.
// Adds a record for every archive of the folder whose name the database did not hold, while there is
// room; notes what could not be recorded.
void addNewArchives(AppState& state, TZipMaster& zip, TDFUnRar& rar, const ScannedFolder& s,
                    const QSet<QString>& knownNames, const QHash<QString, const ScannedFolder*>& byFolder,
                    ZipListings& listed, QList<MapRecord>& table, Shortfall& shortfall, Result& result) {
    for (const fs::Entry& e : s.entries) {
        if (e.isFolder || !isArchiveName(e.name) || knownNames.contains(e.name)) continue;
        // A record that would not lead back to its archive would be dropped again by this very rewrite.
        MapRecord probe;
        probe.archive_name = asStored(e.name, MapRecord::NameCapacity);
        probe.folder = asStored(s.folder, MapRecord::FolderCapacity);
        if (!archiveExists(probe, byFolder)) {
            shortfall.unreachable << s.folder + e.name;
            continue;
        }
        MapRecord r;
        if (readArchive(state, zip, rar, s, e.name, listed, r, shortfall, result)) table << r;
    }
}

// A record with no files whose map is not installed may stem from an archive read while it was still
// being copied: its archive, when still in a scanned folder, is read again. The record takes the files
// now found, or goes when the archive still cannot be read. Returns whether the table changed.
bool rereadEmptyRecords(AppState& state, TZipMaster& zip, TDFUnRar& rar, const QList<ScannedFolder>& scanned,
                        QList<MapRecord>& table, Shortfall& shortfall, Result& result) {
    bool changed = false;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const MapRecord& old = table[i];
        if (old.file_count != 0 || old.installed == 1 || old.folder == u"cache") continue;
        const auto s = std::find_if(scanned.cbegin(), scanned.cend(), [&old](const ScannedFolder& f) {
            return f.folder == old.folder && f.files.contains(old.archive_name.toCaseFolded());
        });
        if (s == scanned.cend()) continue;
        const auto entry = std::find_if(s->entries.cbegin(), s->entries.cend(), [&old](const fs::Entry& e) {
            return !e.isFolder && e.name.compare(old.archive_name, Qt::CaseInsensitive) == 0;
        });
        MapRecord fresh;
        ZipListings none({});
        if (!readArchive(state, zip, rar, *s, entry->name, none, fresh, shortfall, result)) {
            table.removeAt(i--);
            changed = true;
            continue;
        }
        if (fresh.file_count == 0) continue;
        table[i].files = fresh.files;
        table[i].file_count = fresh.file_count;
        changed = true;
    }
    return changed;
}

QString shownList(const QStringList& paths) {
    QStringList shown = paths.mid(0, MaxListedInBox);
    if (paths.size() > MaxListedInBox) shown << QStringLiteral("... and %1 more").arg(paths.size() - MaxListedInBox);
    return shown.join(u'\n');
}

QString shortfallText(const Shortfall& s) {
    QStringList parts;
    if (!s.unreachable.isEmpty())
        parts << QStringLiteral("These archives were not recorded: their folder or name is too long for the map "
                                "database or holds characters it cannot store:\n") + shownList(s.unreachable);
    if (!s.cutShort.isEmpty()) {
        QStringList lines;
        for (int i = 0; i < s.cutShort.size(); ++i)
            lines << QStringLiteral("%1 (%2 files)").arg(s.cutShort[i]).arg(s.cutShortCounts[i]);
        parts << QStringLiteral("These archives hold more than %1 map files. Only the first %1 were recorded, "
                                "so uninstalling them will leave the other files in the game:\n")
                         .arg(MapRecord::MaxFiles) + shownList(lines);
    }
    if (!s.unreadable.isEmpty())
        parts << QStringLiteral("These archives could not be read and were not recorded; the next update reads "
                                "them again:\n") + shownList(s.unreadable);
    if (!s.badNames.isEmpty())
        parts << QStringLiteral("These archives hold files whose names are too long for the map database or have "
                                "characters it cannot store. They install, but uninstalling will leave them in "
                                "the game:\n") + shownList(s.badNames);
    return parts.join(QStringLiteral("\n\n"));
}

}  // namespace

Result run(AppState& state, TZipMaster& zip, TDFUnRar& rar, Dialogs& dialogs) {
    Result result;
    const QString databasePath = state.mapDatabasePath();

    // A database that exists but cannot be read is never overwritten.
    QList<MapRecord> table;
    const bool databaseExisted = fs::fileExists(databasePath);
    if (databaseExisted && !records::readMaps(databasePath, table, &result.error)) {
        result.ok = false;
        return result;
    }
    QSet<QString> knownNames;
    if (databaseExisted)
        for (const MapRecord& r : table) knownNames.insert(r.archive_name);

    const QList<ScannedFolder> scanned = scanFolders(state.layout.savedMapFolders);
    QHash<QString, const ScannedFolder*> byFolder;
    for (const ScannedFolder& s : scanned) byFolder.insert(s.folder, &s);

    QList<MapRecord> kept;
    kept.reserve(table.size());
    for (const MapRecord& r : std::as_const(table))
        if (keeps(r, byFolder)) kept << r;

    QStringList newZips;
    for (const ScannedFolder& s : scanned)
        for (const fs::Entry& e : s.entries)
            if (!e.isFolder && !knownNames.contains(e.name) && extensionOf(e.name).toLower() == u".zip")
                newZips << s.onDisk + e.name;
    ZipListings listed(newZips);
    Shortfall shortfall;
    const bool reread = rereadEmptyRecords(state, zip, rar, scanned, kept, shortfall, result);
    const qsizetype stillThere = kept.size();
    for (const ScannedFolder& s : scanned)
        addNewArchives(state, zip, rar, s, knownNames, byFolder, listed, kept, shortfall, result);

    // An unchanged collection leaves the file alone: the rewrite would give its records back as they are.
    const bool unchanged = databaseExisted && !reread && stillThere == table.size() && kept.size() == stillThere;
    if (!unchanged && !records::writeMaps(databasePath, kept, &result.error)) {
        result.ok = false;
        return result;
    }
    result.notRecorded = shortfall.unreachable + shortfall.cutShort + shortfall.badNames + shortfall.unreadable;
    if (!result.notRecorded.isEmpty()) dialogs.warning(shortfallText(shortfall));
    return result;
}

}  // namespace dbupdate
