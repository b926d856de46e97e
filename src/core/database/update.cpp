#include "database/update.h"

#include "commands/commandscope.h"
#include "database/mapdatabase.h"
#include "database/records.h"
#include "archives/archive.h"
#include "platform/encoding.h"
#include "platform/fs.h"
#include "state/gamefiles.h"
#include "state/pagecontext.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <optional>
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
    QStringList skipped;      // "archive: why": archives that could not be read before and have not changed
};

// The archives that could not be read, each with its size and time as it was then, so that later updates
// do not read it again (a hostile archive can cost every command seconds and memory) until it changes: a
// copy that was still being written when it was read is read again once it is whole.
// The file is text: a first line that tells it, then one line an archive, its fields (path, size, time
// in ms, why) separated by tabs and percent-encoded.
class Unreadable {
public:
    struct Known {
        qint64 size = -1;
        qint64 modified = -1;
        QString why;
        bool operator==(const Known&) const = default;
    };

    explicit Unreadable(const AppState& state) : path_(state.programFolder + fs::sep() + QStringLiteral("unreadable.dat")) {
        // Only a memory: one that cannot be read is as none, and is written afresh.
        QByteArray bytes;
        if (!fs::ownFileExists(path_) || !fs::readOwnFile(path_, kMostBytes, bytes)) return;
        if (!bytes.startsWith(kHeader)) return;
        for (const QByteArray& line : bytes.mid(kHeader.size()).split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() != 4) continue;
            bool sized = false, timed = false;
            const Known k{f[1].toLongLong(&sized), f[2].toLongLong(&timed), QUrl::fromPercentEncoding(f[3])};
            if (sized && timed) known_.insert(QUrl::fromPercentEncoding(f[0]), k);
        }
        read_ = known_;
    }

    // Why the archive could not be read when it was as it is now; empty when it was not, or has changed.
    QString whyNotRead(const QString& archive) {
        const auto it = read_.constFind(archive);
        if (it == read_.constEnd()) return {};
        const Known now = stamp(archive);
        if (now.size != it->size || now.modified != it->modified) {
            known_.remove(archive);
            return {};
        }
        kept_.insert(archive);
        return it->why;
    }

    void remember(const QString& archive, const QString& why) {
        Known k = stamp(archive);
        k.why = why;
        if (k.size >= 0) known_.insert(archive, k);
        kept_.insert(archive);
    }

    // Keeps what this update met: an archive not met (gone, or recorded now) is forgotten.
    void save() {
        for (auto it = known_.begin(); it != known_.end();) it = kept_.contains(it.key()) ? std::next(it) : known_.erase(it);
        if (known_ == read_) return;
        if (known_.isEmpty()) {
            if (fs::ownFileExists(path_)) fs::deleteOwnFile(path_);
            return;
        }
        QByteArray out = kHeader;
        for (auto it = known_.cbegin(); it != known_.cend(); ++it)
            out += QUrl::toPercentEncoding(it.key()) + '\t' + QByteArray::number(it->size) + '\t' +
                   QByteArray::number(it->modified) + '\t' + QUrl::toPercentEncoding(it->why) + '\n';
        fs::writeOwnFileAtomic(path_, out);   // without it, the next update reads those archives again
    }

private:
    static constexpr qint64 kMostBytes = 4 * 1024 * 1024;
    inline static const QByteArray kHeader = QByteArrayLiteral("tarrow unreadable 1\n");

    static Known stamp(const QString& archive) {
        const QFileInfo fi(archive);
        if (!fi.exists()) return {};
        return {fi.size(), fi.lastModified().toMSecsSinceEpoch(), {}};
    }
    QString path_;
    QHash<QString, Known> known_, read_;
    QSet<QString> kept_;
};

// Read-mes, pictures and help files of an archive do not count as map files.
bool isSkippedExtension(const QString& ext5) {
    return ext5 == u".jpg" || ext5 == u".txt" || ext5 == u".gif" || ext5 == u".hlp";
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
// uninstalling would not find those files again. A file the archive holds in two folders is one game
// file: it is stored once.
int storeFiles(MapRecord& r, const QStringList& fileNames, bool lowerCaseExtension, QStringList* badNames) {
    int counted = 0;
    QSet<QString> stored;
    for (const QString& file : fileNames) {
        QString ext = extensionOf(file);
        if (lowerCaseExtension) ext = ext.toLower();
        if (isSkippedExtension(ext.left(5))) continue;
        const QString key = gamefiles::nameKey(file);
        if (stored.contains(key)) continue;
        stored.insert(key);
        ++counted;
        if (r.files.size() >= MapRecord::MaxFiles) continue;
        r.files << cp1252::cut(file, MapRecord::NameCapacity);
        if (asStored(file, MapRecord::NameCapacity) != file) *badNames << file;
    }
    r.file_count = static_cast<qint32>(r.files.size());
    return counted;
}

// What an archive's record holds of its files, worked out from its listing.
struct ArchiveFiles {
    MapRecord record;   // files and file_count only
    int counted = 0;
    QStringList badNames;
    QString error;      // why the archive could not be read whole: it is not recorded
    QList<archive::Notice> notices;   // what reading it has to tell the user
};

ArchiveFiles archiveFiles(const archive::Listing& listing) {
    if (!listing.ok()) return {{}, 0, {}, listing.error, listing.notices};
    QStringList names;
    for (const archive::ListedFile& file : listing.writtenFiles()) names << file.name;
    ArchiveFiles f;
    // Each format says whether its names are matched by their lower-cased extension (RAR: as stored).
    f.counted = storeFiles(f.record, names, listing.format && listing.format->extensionsIgnoreCase(), &f.badNames);
    f.notices = listing.notices;
    return f;
}

// The new archives, read a batch ahead of their use (in the order they are asked for), side by side where
// the archive interface can, so thousands of them never sit in memory at once. Their files are worked out
// in the thread that lists them. What reading an archive has to tell the user is told as it is read.
class ListedAhead {
public:
    // told: where the texts of what was told go.
    ListedAhead(archive::Archives& archives, Dialogs& dialogs, const QStringList& paths, QStringList& told)
        : archives_(archives), dialogs_(dialogs), paths_(paths), told_(told) {}

    // The files of the archive at path (or why it could not be read): listed ahead, or read here,
    // quietly, when it was not (the update tells about every archive it could not read in its own box).
    ArchiveFiles files(const QString& path) {
        if (std::optional<ArchiveFiles> ahead = take(path)) return std::move(*ahead);
        const archive::Listing listing = archives_.list(path, archive::Reading::Quiet);
        tell(listing.notices);
        return archiveFiles(listing);
    }

private:
    void tell(const QList<archive::Notice>& notices) {
        archive::tell(dialogs_, notices);
        for (const archive::Notice& notice : notices) told_ << notice.text;
    }

    std::optional<ArchiveFiles> take(const QString& path) {
        if (!batch_.contains(path) && next_ < paths_.size()) {
            constexpr qsizetype kBatch = 256;
            const QStringList paths = paths_.mid(next_, kBatch);
            next_ += paths.size();
            batch_ = QSet<QString>(paths.cbegin(), paths.cend());
            std::vector<std::optional<ArchiveFiles>> found(size_t(paths.size()));
            archives_.listEach(paths, [&found](qsizetype i, const archive::Listing& listing) {
                found[size_t(i)] = archiveFiles(listing);
            });
            listed_.clear();
            for (qsizetype i = 0; i < paths.size(); ++i) {
                if (!found[size_t(i)]) continue;
                tell(found[size_t(i)]->notices);
                listed_.insert(paths[i], std::move(*found[size_t(i)]));
            }
        }
        if (!batch_.contains(path)) return std::nullopt;
        const auto it = listed_.find(path);
        if (it == listed_.end()) return std::nullopt;
        ArchiveFiles files = std::move(*it);
        listed_.erase(it);
        return files;
    }

    archive::Archives& archives_;
    Dialogs& dialogs_;
    QStringList paths_;
    QStringList& told_;
    qsizetype next_ = 0;
    QSet<QString> batch_;
    QHash<QString, ArchiveFiles> listed_;
};

// The record for an archive found in a saved-map folder, with the map files it brings. False (with the
// reason) when the archive cannot be read: an archive read only in part (still being copied, or its drive
// gone) would be recorded with a file list that stays short for good, so it is not recorded.
bool recordFor(const ScannedFolder& scanned, const QString& name, ListedAhead& listed,
               MapRecord& r, int* counted, QStringList* badNames, QString* why) {
    r = MapRecord();
    r.archive_name = cp1252::cut(name, MapRecord::NameCapacity);
    r.folder = cp1252::cut(scanned.folder, MapRecord::FolderCapacity);
    const QString path = scanned.onDisk + name;
    const ArchiveFiles files = listed.files(path);
    if (!files.error.isEmpty()) {
        *why = files.error;
        return false;
    }
    r.files = files.record.files;
    r.file_count = files.record.file_count;
    *counted = files.counted;
    *badNames += files.badNames;
    return true;
}

// Reads an archive into a record, noting what could not be recorded. False when it could not be read.
bool readArchive(const ScannedFolder& s, const QString& name, ListedAhead& listed,
                 MapRecord& r, Shortfall& shortfall, Result& result, Unreadable* unreadable = nullptr) {
    int counted = 0;
    QStringList badNames;
    QString why;
    ++result.archivesOpened;
    if (!recordFor(s, name, listed, r, &counted, &badNames, &why)) {
        shortfall.unreadable << s.folder + name + QStringLiteral(": ") + why;
        if (unreadable) unreadable->remember(s.onDisk + name, why);
        return false;
    }
    if (!badNames.isEmpty()) shortfall.badNames << s.folder + name + QStringLiteral(" (") + badNames.join(QStringLiteral(", ")) + u')';
    if (counted > MapRecord::MaxFiles) {
        shortfall.cutShort << s.folder + name;
        shortfall.cutShortCounts << counted;
    }
    return true;
}

// Adds a record for every archive of the folder whose name the database did not hold; notes what could
// not be recorded.
void addNewArchives(const ScannedFolder& s, const QSet<QString>& knownNames,
                    const QHash<QString, const ScannedFolder*>& byFolder, ListedAhead& listed, QList<MapRecord>& table,
                    Shortfall& shortfall, Result& result, Unreadable& unreadable, const QSet<QString>& notRead) {
    for (const fs::Entry& e : s.entries) {
        if (e.isFolder || !archive::isArchiveName(e.name) || knownNames.contains(e.name)) continue;
        if (notRead.contains(s.onDisk + e.name)) continue;
        // A record that would not lead back to its archive would be dropped again by this very rewrite.
        MapRecord probe;
        probe.archive_name = asStored(e.name, MapRecord::NameCapacity);
        probe.folder = asStored(s.folder, MapRecord::FolderCapacity);
        if (!archiveExists(probe, byFolder)) {
            shortfall.unreachable << s.folder + e.name;
            continue;
        }
        MapRecord r;
        if (readArchive(s, e.name, listed, r, shortfall, result, &unreadable)) table << r;
    }
}

// A record with no files whose map is not installed may stem from an archive read while it was still
// being copied: its archive, when still in a scanned folder, is read again. The record takes the files
// now found, or goes when the archive still cannot be read. Returns whether the table changed.
bool rereadEmptyRecords(archive::Archives& archives, Dialogs& dialogs, const QList<ScannedFolder>& scanned,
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
        ListedAhead none(archives, dialogs, {}, result.warnings);
        if (!readArchive(*s, entry->name, none, fresh, shortfall, result)) {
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
        parts << QStringLiteral("These archives could not be read and were not recorded; they are not read again "
                                "until they change:\n") + shownList(s.unreadable);
    if (!s.skipped.isEmpty())
        parts << QStringLiteral("These archives could not be read before and have not changed since; they were "
                                "not read again:\n") + shownList(s.skipped);
    if (!s.badNames.isEmpty())
        parts << QStringLiteral("These archives hold files whose names are too long for the map database or have "
                                "characters it cannot store. They install, but uninstalling will leave them in "
                                "the game:\n") + shownList(s.badNames);
    return parts.join(QStringLiteral("\n\n"));
}

// The note beside the map database that its records of installed maps were checked against their archives.
QString checkedNote(const AppState& state) { return state.programFolder + fs::sep() + QStringLiteral("mapfiles.checked"); }

// Earlier versions recorded entries that installing skips (links, paths leading out of the folder), whose
// names an uninstall would delete from the game. The first update of this version takes such names out of
// the records of installed maps, once for the collection (the note then says it was done), so no uninstall
// pays for reading archives. Returns whether a record changed.
bool dropUnplacedFiles(archive::Archives& archives, QList<MapRecord>& table) {
    bool changed = false;
    const QHash<qsizetype, QSet<QString>> placed = placedFiles(archives, table);
    for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
        MapRecord& r = table[it.key()];
        const qsizetype before = r.files.size();
        r.files.removeIf([&it](const QString& name) { return !it->contains(gamefiles::nameKey(name)); });
        if (r.files.size() == before) continue;
        r.file_count = qint32(r.files.size());
        changed = true;
    }
    return changed;
}

Result rescan(AppState& state, archive::Archives& archives, MapDatabase& maps, Dialogs& dialogs, QString* warning) {
    Result result;

    // A database that exists but cannot be read is never overwritten.
    QList<MapRecord> table;
    const bool databaseExisted = maps.exists();
    if (databaseExisted && !maps.load(table, &result.error)) {
        result.ended = CommandResult::Ended::Failed;
        return result;
    }
    QSet<QString> knownNames;
    if (databaseExisted)
        for (const MapRecord& r : table) knownNames.insert(r.archive_name);
    const bool checkedBefore = fs::fileExists(checkedNote(state));
    const bool corrected = databaseExisted && !checkedBefore && dropUnplacedFiles(archives, table);

    const QList<ScannedFolder> scanned = scanFolders(state.layout.savedMapFolders);
    QHash<QString, const ScannedFolder*> byFolder;
    for (const ScannedFolder& s : scanned) byFolder.insert(s.folder, &s);

    QList<MapRecord> kept;
    kept.reserve(table.size());
    for (const MapRecord& r : std::as_const(table))
        if (keeps(r, byFolder)) kept << r;

    Unreadable unreadable(state);
    Shortfall shortfall;
    QStringList newArchives;
    QSet<QString> notRead;   // unreadable before and unchanged since
    for (const ScannedFolder& s : scanned)
        for (const fs::Entry& e : s.entries) {
            if (e.isFolder || knownNames.contains(e.name) || !archive::isArchiveName(e.name)) continue;
            const QString path = s.onDisk + e.name;
            if (const QString why = unreadable.whyNotRead(path); !why.isEmpty()) {
                notRead.insert(path);
                shortfall.skipped << s.folder + e.name + QStringLiteral(": ") + why;
                continue;
            }
            newArchives << path;
        }
    ListedAhead listed(archives, dialogs, newArchives, result.warnings);
    const bool reread = rereadEmptyRecords(archives, dialogs, scanned, kept, shortfall, result);
    const qsizetype stillThere = kept.size();
    for (const ScannedFolder& s : scanned)
        addNewArchives(s, knownNames, byFolder, listed, kept, shortfall, result, unreadable, notRead);
    unreadable.save();

    // An unchanged collection leaves the file alone: the rewrite would give its records back as they are.
    const bool unchanged =
        databaseExisted && !reread && !corrected && stillThere == table.size() && kept.size() == stillThere;
    if (!unchanged && !maps.save(kept, &result.error)) {
        result.ended = CommandResult::Ended::Failed;
        return result;
    }
    // Without the note the next update checks again: a failed write of it costs time, never a file.
    if (!checkedBefore) fs::writeFileAtomic(checkedNote(state), QByteArrayLiteral("The records of installed maps name only files their archives place.\r\n"));
    result.notRecorded = shortfall.unreachable + shortfall.cutShort + shortfall.badNames + shortfall.unreadable + shortfall.skipped;
    if (!result.notRecorded.isEmpty()) *warning = shortfallText(shortfall);
    return result;
}

}  // namespace

QHash<qsizetype, QSet<QString>> placedFiles(archive::Archives& archives, const QList<MapRecord>& table) {
    QStringList paths;
    QList<qsizetype> of;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const MapRecord& r = table[i];
        if (r.installed != 1 || r.folder == u"cache" || r.archive_deleted != 0) continue;
        const QString path = r.folder + r.archive_name;
        if (!fs::fileExists(path)) continue;
        paths << fs::resolve(path);
        of << i;
    }
    std::vector<std::optional<QSet<QString>>> found(size_t(paths.size()));
    archives.listEach(paths, [&found](qsizetype i, const archive::Listing& listing) {
        if (!listing.ok()) return;
        QSet<QString> keys;
        for (const archive::ListedFile& f : listing.writtenFiles()) keys.insert(gamefiles::nameKey(f.name));
        found[size_t(i)] = std::move(keys);
    });
    QHash<qsizetype, QSet<QString>> placed;
    for (qsizetype k = 0; k < paths.size(); ++k)
        if (found[size_t(k)]) placed.insert(of[k], std::move(*found[size_t(k)]));
    return placed;
}

Result run(const CommandContext& ctx, const std::function<QString()>& alsoThen) {
    Result result;
    CommandScope scope(ctx.window, ctx.dialogs, &result);
    if (!scope.lockProgramFolder(ctx.state)) return result;
    QString warning;
    result = rescan(ctx.state, ctx.archives, ctx.maps, ctx.dialogs, &warning);
    if (!warning.isEmpty()) scope.warn(warning);
    if (alsoThen && result.ended != CommandResult::Ended::Failed)
        if (const QString also = alsoThen(); !also.isEmpty()) scope.warn(also);
    return result;
}

}  // namespace dbupdate
