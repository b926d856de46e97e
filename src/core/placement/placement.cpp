#include "placement/placement.h"

#include "database/mapdatabase.h"
#include "database/records.h"
#include "placement/backups.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/gamefiles.h"
#include "state/progress.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// A placement advances the bar by 4; a value above 100 becomes 97.
constexpr double kStep = 4;
constexpr double kCeiling = 97;

constexpr int kGroups = 8;

// The groups of ut_files: names of the temp files asked about, per group 1..8 (index 0..7).
using UtFiles = QList<QStringList>;

// The game's registration lists, whose names are never asked about.
bool isGameListName(const QString& name) {
    for (const char16_t* list : {u"XMaps.int", u"XPlayers.int", u"XWeapons.int"})
        if (gamefiles::sameName(name, QString::fromUtf16(list))) return true;
    return false;
}

// The plain files lying directly in the temp folder, from one listing per placement, by extension row.
// Folders, links and names that could act as a path are left out; each row's names in search order.
class TempFiles {
public:
    explicit TempFiles(const QList<fs::Entry>& entries) {
        QStringList all;
        for (const fs::Entry& e : entries)
            if (!e.isFolder && !e.isLink && fs::isPlainName(e.name)) all << e.name;
        for (const gamefiles::Row& row : gamefiles::rows()) {
            const fs::Pattern pattern(u'*' + QString::fromUtf16(row.extension));
            QStringList names;
            for (const QString& name : std::as_const(all))
                if (pattern.matches(name)) names << name;
            byRow_ << names;
        }
    }
    // row is one of gamefiles::rows().
    const QStringList& of(const gamefiles::Row& row) const { return byRow_[&row - gamefiles::rows().data()]; }

private:
    QList<QStringList> byRow_;
};

// Whether the game has a file of each name asked about, from one listing of each game sub-folder
// (found ignoring case, as the game finds it). Read before anything of the placement lands.
class GameFiles {
public:
    bool has(const QString& folder, const QString& name) {
        auto it = folders_.find(folder);
        if (it == folders_.end()) it = folders_.insert(folder, fs::folderIndex(folder));
        return it->holdsFile(name);
    }

private:
    QHash<QString, fs::FolderIndex> folders_;
};

QString groupFolder(const FolderLayout& layout, int group) {
    for (const gamefiles::Row& row : gamefiles::rows())
        if (row.group == group) return layout.*row.folder;
    return {};
}

UtFiles collectGroups(const TempFiles& temp, Progress& progress) {
    UtFiles groups(kGroups);
    for (int g = 1; g <= kGroups; ++g) {
        for (const gamefiles::Row& row : gamefiles::rows()) {
            if (row.group != g) continue;
            for (const QString& name : temp.of(row))
                if (!isGameListName(name)) groups[g - 1] << name;
        }
        progress.advance(kStep, kCeiling);
    }
    return groups;
}

// Counts the already-present files in the shared-files file (whose bytes were read before): +1 for the
// record of that file (its name compared ignoring case, as the game folder compares it), a new record at
// 2 for a file no record read has.
bool recordShared(const QString& path, const QByteArray& bytes, const QStringList& present, QString* error) {
    QList<SharedFileRecord> table = records::sharedTable(bytes);
    const qsizetype read = table.size();
    for (const QString& name : present) {
        bool found = false;
        for (qsizetype i = 0; i < read; ++i) {
            if (!gamefiles::sameName(table[i].file_name, name)) continue;
            ++table[i].share_count;
            found = true;
        }
        if (!found) table.append({name, 2});
    }
    return records::writeShared(path, table, error);
}

enum class Check { GoOn, Declined, Failed };

// Asks before every game file that would be replaced; gives the accepted ones in *present, to be recorded
// as shared, maps included: the file the game or another map had must stay when this map is uninstalled.
// Files this map itself already holds (installed again) are not counted a second time. A declined file
// is named in *declined.
Check overwriteCheck(const AppState& state, Dialogs& dialogs, Progress& progress, GameFiles& game,
                     const UtFiles& groups, const PlaceHooks& hooks, QStringList* present, QString* declined) {
    const QStringList& held = hooks.held;
    const QString& archive = hooks.archive;
    bool yesToAll = false;
    for (int g = 1; g <= kGroups; ++g) {
        const QString folder = groupFolder(state.layout, g);
        for (const QString& name : groups[g - 1]) {
            if (!game.has(folder, name)) continue;
            if (hooks.replaceAgreed) {
                if (!hooks.replaceAgreed(folder, name)) {
                    *declined = name;
                    return Check::Declined;
                }
            } else if (!yesToAll) {
                const Dialogs::ReplaceAnswer answer = dialogs.replaceGameFile(name, folder, archive);
                if (answer == Dialogs::ReplaceAnswer::No) {
                    *declined = name;
                    return Check::Declined;
                }
                yesToAll = answer == Dialogs::ReplaceAnswer::YesToAll;
            }
            progress.repaint();
            const bool heldByThisMap = std::any_of(held.begin(), held.end(),
                                                   [&](const QString& h) { return gamefiles::sameName(h, name); });
            if (!heldByThisMap) *present << name.left(SharedFileRecord::NameCapacity);
        }
    }
    return Check::GoOn;
}

// The lines of a text file's bytes: a line ends at LF (a CR before it is dropped); text after the last
// line end is a line of its own.
QList<QByteArray> textLines(const QByteArray& data) {
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

// A registration list (or its .old copy) that is a link is never read or written through: what it leads
// to is not the game's list. Why the list at target cannot be merged into; empty when it can.
QString linkedListRefusal(const QString& target) {
    for (const QString& path : {target, target + QStringLiteral(".old")})
        if (fs::isSymLink(path))
            return QStringLiteral("%1 is a link; it is not written through").arg(QDir::toNativeSeparators(fs::resolve(path)));
    return {};
}

// Appends the map's registration list to the System folder's namesake, after a backup to name + ".old":
// an empty line, then every line of the map's list, each ending in CR LF. A namesake the game lacks is
// created with the map's lines.
bool mergeList(const QString& temp, const QString& name, const QString& system, QString* error) {
    QByteArray addition;
    if (!fs::readFile(temp + fs::sep() + name, addition, error)) return false;
    const QString target = system + name;
    if (const QString refusal = linkedListRefusal(target); !refusal.isEmpty()) {
        if (error) *error = refusal;
        return false;
    }
    QByteArray merged;
    if (fs::fileExists(target)) {
        if (!fs::readFile(target, merged, error)) return false;
        if (!fs::copyFile(target, target + QStringLiteral(".old"), false, error)) return false;
        merged += "\r\n";
    }
    for (const QByteArray& line : textLines(addition)) merged += line + "\r\n";
    return fs::writeFileAtomic(target, merged, error);
}

// Moves one temp file into its game sub-folder, replacing a file of that name the user agreed to replace
// (renamed when the temp folder shares the game's file system, copied otherwise). A file that could not
// be placed stays in the temp folder for the caller's clean-up. A game file moved to its backup is
// replaced under the name it had on disk (landing: by backups::pathKey of the file's place).
bool copyIntoGame(fs::Placer& placer, const QString& name, const QString& folder, const QHash<QString, QString>& landing,
                  QString* error) {
    if (landing.isEmpty()) return placer.place(name, name, error);
    const QString target = folder + name;
    return placer.place(name, fs::bareName(landing.value(backups::pathKey(target), target)), error);
}

// The game sub-folders placed files go into.
QStringList placementFolders(const FolderLayout& layout) {
    QStringList folders;
    for (const gamefiles::Row& row : gamefiles::rows())
        if (!folders.contains(layout.*row.folder)) folders << layout.*row.folder;
    return folders;
}

// Copies (or merges) every file of the extension table, counting the countable files copied into
// `placed`. Stops at a failed merge (error set).
bool copyIntoGameFolders(const AppState& state, Progress& progress, const TempFiles& files,
                         const QHash<QString, QString>& landing, int& placed, QStringList& failed, QString* error) {
    const QString temp = state.tempFolder();
    std::map<QString, std::unique_ptr<fs::Placer>> placers;   // by game sub-folder, each opened once
    for (const gamefiles::Row& row : gamefiles::rows()) {
        const QString folder = state.layout.*row.folder;
        for (const QString& name : files.of(row)) {
            if (row.group == kGroups && gamefiles::isMergedList(name)) {
                if (!mergeList(temp, name, folder, error)) return false;
                continue;
            }
            std::unique_ptr<fs::Placer>& placer = placers[folder];
            if (!placer) placer = std::make_unique<fs::Placer>(temp, folder);
            QString why;
            if (copyIntoGame(*placer, name, folder, landing, &why)) {
                if (row.counted) ++placed;
            } else {
                failed << name + QStringLiteral(": ") + why;
            }
            progress.advance(kStep, kCeiling);
        }
    }
    return true;
}

// Makes the game sub-folders the map's files go into that the game lacks (a dedicated server has no
// Help folder), each named as the game names it, and has the layout name them as they now are on disk.
// False (with the reason) when one cannot be made.
bool makeMissingFolders(AppState& state, const TempFiles& temp, QString* error) {
    for (const gamefiles::Row& row : gamefiles::rows()) {
        QString& folder = state.layout.*row.folder;
        if (temp.of(row).isEmpty() || fs::folderExists(folder)) continue;
        const QString made = state.layout.gameFolder + fs::sep() + QString::fromUtf16(row.folderName);
        if (!fs::makeFolder(made)) {
            if (error) *error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(made));
            return false;
        }
        folder = fs::resolve(made + fs::sep());
    }
    return true;
}

// The warning that names the files that could not be copied (the first ten of them).
QString failedCopiesText(const QStringList& failed) {
    if (failed.isEmpty()) return {};
    constexpr int kShown = 10;
    QString text = QStringLiteral("These files could not be copied into the game folders:\n");
    text += failed.mid(0, kShown).join(u'\n');
    if (failed.size() > kShown) text += QStringLiteral("\n... and %1 more").arg(failed.size() - kShown);
    return text;
}

// The shared-files file as it was before a placement: its bytes, or nothing when it did not exist.
struct SharedBefore {
    bool existed = false;
    QByteArray bytes;
};

bool restoreShared(const QString& path, const SharedBefore& before, QString* error) {
    if (before.existed) return fs::writeOwnFileAtomic(path, before.bytes, error);
    return !fs::ownFileExists(path) || fs::deleteOwnFile(path, error);
}

// The game files a placement creates: every file of the extension table not in the game yet (merged
// registration lists excepted).
QStringList newGameFiles(const AppState& state, const TempFiles& temp, GameFiles& game) {
    QStringList out;
    for (const gamefiles::Row& row : gamefiles::rows()) {
        const QString folder = state.layout.*row.folder;
        for (const QString& name : temp.of(row))
            if (!(row.group == kGroups && gamefiles::isMergedList(name)) && !game.has(folder, name))
                out << folder + name;
    }
    return out;
}

// While a map is being placed, and until the map database records it, the undo file beside our files
// holds the map's archive name, the game files the placement creates and the shared-files file's
// earlier bytes. A command killed in between is undone at the next start (see
// finishInterruptedPlacement): no file stays in the game that no record knows, and no count stays
// raised for a map that is not recorded.
QString undoPath(const AppState& state) { return state.programFolder + fs::sep() + QStringLiteral("sharedfiles.undo"); }

struct Undo {
    QString archive;
    QStringList created;
    SharedBefore shared;
    MapDatabase::RecordChange change;   // the record written in place, when it is
    // When the placement changes the backups index: each game file it keeps a backup of (with the
    // backup's path), and the index as it was.
    bool keeping = false;
    QList<QPair<QString, QString>> taken;
    SharedBefore index;
};

// An undo file with a record change starts with this line, then the record's index, its old bytes and
// its new bytes; the rest is as without one. No archive name starts with a NUL.
const QByteArray kChangeMark("\0record ", 8);
// Then, when the placement changes the backups index, this line with the number of backups, a line for
// each game file and one for its backup, and a line with the index's earlier length (-1: none) followed
// by its bytes.
const QByteArray kKeepMark("\0keep ", 6);

QByteArray encodeUndo(const Undo& u) {
    QByteArray data;
    if (u.change.possible())
        data = kChangeMark + QByteArray::number(u.change.index) + '\n' + u.change.before + u.change.after;
    if (u.keeping) {
        data += kKeepMark + QByteArray::number(u.taken.size()) + '\n';
        for (const auto& [original, backup] : u.taken) data += original.toUtf8() + '\n' + backup.toUtf8() + '\n';
        data += QByteArray::number(u.index.existed ? u.index.bytes.size() : -1) + '\n' + u.index.bytes;
    }
    data += u.archive.toUtf8() + '\n' + (u.shared.existed ? "1" : "0") + '\n';
    data += QByteArray::number(u.created.size()) + '\n';
    for (const QString& path : u.created) data += path.toUtf8() + '\n';
    return data + u.shared.bytes;
}

bool decodeUndo(const QByteArray& data, Undo& u) {
    qsizetype at = 0;
    const auto line = [&data, &at](QByteArray& out) {
        const qsizetype end = data.indexOf('\n', at);
        if (end < 0) return false;
        out = data.mid(at, end - at);
        at = end + 1;
        return true;
    };
    if (data.startsWith(kChangeMark)) {
        at = kChangeMark.size();
        QByteArray index;
        if (!line(index)) return false;
        bool ok = false;
        u.change.index = index.toLongLong(&ok);
        if (!ok || u.change.index < 0 || data.size() - at < 2 * MapRecord::Size) return false;
        u.change.before = data.mid(at, MapRecord::Size);
        u.change.after = data.mid(at + MapRecord::Size, MapRecord::Size);
        at += 2 * MapRecord::Size;
    }
    if (data.mid(at).startsWith(kKeepMark)) {
        at += kKeepMark.size();
        QByteArray count, length;
        if (!line(count)) return false;
        bool ok = false;
        const int n = count.toInt(&ok);
        if (!ok || n < 0) return false;
        for (int i = 0; i < n; ++i) {
            QByteArray original, backup;
            if (!line(original) || !line(backup)) return false;
            u.taken.append({QString::fromUtf8(original), QString::fromUtf8(backup)});
        }
        if (!line(length)) return false;
        const qsizetype size = length.toLongLong(&ok);
        if (!ok || size < -1 || data.size() - at < size) return false;
        u.keeping = true;
        u.index.existed = size >= 0;
        if (size > 0) u.index.bytes = data.mid(at, size);
        at += std::max<qsizetype>(size, 0);
    }
    QByteArray archive, existed, count;
    if (!line(archive) || !line(existed) || !line(count)) return false;
    bool ok = false;
    const int n = count.toInt(&ok);
    if (!ok || n < 0) return false;
    u.archive = QString::fromUtf8(archive);
    u.shared.existed = existed == "1";
    for (int i = 0; i < n; ++i) {
        QByteArray path;
        if (!line(path)) return false;
        u.created << QString::fromUtf8(path);
    }
    u.shared.bytes = data.mid(at);
    return true;
}

// Takes a placement back: the files it created go, the game files it replaced get their backups back,
// the backups index and the shared counts return to what they were. False (with the reason) when that
// could not be done whole: the undo file must then stay.
bool undoPlacement(const AppState& state, const Undo& u, QString* error) {
    for (const QString& path : u.created)
        if (fs::fileExists(path)) fs::deleteFile(path);
    for (const auto& [original, backup] : u.taken)
        if (fs::fileExists(backup) && !fs::placeFile(backup, original, error)) return false;
    if (u.keeping && !restoreShared(backups::indexPath(state), u.index, error)) return false;
    return restoreShared(state.sharedFilesPath(), u.shared, error);
}

// The game files of this placement the backups index accounts for (see backups.h), and what it keeps of
// them: a help file, a registration list merged into and its .old copy, and a game file the user agreed
// to replace that no installed map brought (the game's own). A file already in the index gets this map
// as one more holder; a new one gets a backup when the game has it, or is one the placement creates.
// Costs nothing when the map brings none of them. *index is the index as it will be.
bool planKeeping(const AppState& state, const PlaceHooks& hooks, const TempFiles& temp, GameFiles& game, Undo& undo,
                 QList<backups::Entry>& index, QStringList& copied, QString* error) {
    QStringList targets;    // accounted for in any case
    QStringList replaced;   // counted files the map replaces: accounted for when they are the game's own
    for (const gamefiles::Row& row : gamefiles::rows()) {
        const QString folder = state.layout.*row.folder;
        for (const QString& name : temp.of(row)) {
            const QString target = folder + name;
            if (!row.counted) {
                targets << target;
            } else if (row.group == kGroups && gamefiles::isMergedList(name)) {
                // Refused before anything is kept or written, so there is nothing to take back.
                if (const QString refusal = linkedListRefusal(target); !refusal.isEmpty()) {
                    if (error) *error = refusal;
                    return false;
                }
                targets << target;
                if (game.has(folder, name)) {
                    copied << target;   // the merge still reads it: its backup is a copy
                    targets << target + QStringLiteral(".old");
                }
            } else if (game.has(folder, name)) {
                replaced << target;
            }
        }
    }
    if (targets.isEmpty() && replaced.isEmpty()) return true;
    if (!backups::read(state, index, error)) return false;
    QSet<QString> mapFiles;   // files installed maps brought, read only when needed
    bool mapFilesRead = false;
    for (const QString& target : std::as_const(replaced)) {
        const QString name = fs::bareName(target);
        if (backups::find(index, target) < 0) {
            if (std::any_of(hooks.held.begin(), hooks.held.end(), [&](const QString& h) { return gamefiles::sameName(h, name); }))
                continue;
            if (!mapFilesRead) {
                QList<MapRecord> table;
                if (!records::readMaps(state.mapDatabasePath(), table, error)) return false;
                for (const MapRecord& r : std::as_const(table))
                    if (r.installed == 1)
                        for (const QString& f : r.files) mapFiles.insert(gamefiles::nameKey(f));
                mapFilesRead = true;
            }
            if (mapFiles.contains(gamefiles::nameKey(name))) continue;   // another map's: its count keeps it
        }
        targets << target;
    }
    if (targets.isEmpty()) return true;
    undo.keeping = true;
    undo.index.existed = fs::ownFileExists(backups::indexPath(state));
    if (undo.index.existed && !fs::readOwnFile(backups::indexPath(state), undo.index.bytes, error)) return false;
    QStringList names;
    for (const QString& target : std::as_const(targets)) {
        const qsizetype i = backups::find(index, target);
        if (i >= 0) {
            if (!index[i].holders.contains(hooks.archive)) index[i].holders << hooks.archive;
            continue;
        }
        backups::Entry entry{target, {}, {hooks.archive}};
        if (fs::fileExists(target)) {
            entry.path = fs::resolve(target);   // given back under the name it has on disk
            entry.backup = backups::freeName(state, fs::bareName(entry.path), names);
            names << entry.backup;
            undo.taken.append({entry.path, backups::backupPath(state, entry)});
        } else if (!undo.created.contains(target)) {
            undo.created << target;
        }
        index << entry;
    }
    return true;
}

// Keeps the backups the plan asks for and makes them durable, before any replacing file lands. Each
// game file moved away is named in *landing, for its replacement to take its name.
bool takeBackups(const AppState& state, const Undo& undo, const QStringList& copied, QHash<QString, QString>& landing,
                 QString* error) {
    if (undo.taken.isEmpty()) return true;
    QStringList folders{state.programFolder};
    for (const auto& [original, backup] : undo.taken) {
        const bool keepOriginal = std::any_of(copied.begin(), copied.end(), [&, &original = original](const QString& c) {
            return backups::pathKey(c) == backups::pathKey(original);
        });
        if (!backups::take(original, backup, keepOriginal, error)) return false;
        landing.insert(backups::pathKey(original), original);
        folders << original.left(original.size() - fs::bareName(original).size());
    }
    return fs::syncFileSystems(folders, error);
}

void dropUndo(const AppState& state) { fs::deleteOwnFile(undoPath(state)); }

}  // namespace

bool placementInterrupted(const AppState& state) { return placementUndoState(state) != programfolder::FileState::Missing; }

QString placementUndoPath(const AppState& state) { return undoPath(state); }

programfolder::FileState placementUndoState(const AppState& state, QString* why) {
    const programfolder::FileState named = programfolder::nameState(undoPath(state), why);
    if (named != programfolder::FileState::Sound) return named;
    QByteArray data;
    Undo u;
    if (fs::readOwnFile(undoPath(state), data, why) && decodeUndo(data, u)) return named;
    if (why && data.size() >= 0)
        *why = QStringLiteral("%1 is damaged (%2): the installation it belongs to cannot be taken back")
                   .arg(QDir::toNativeSeparators(fs::resolve(undoPath(state))),
                        data.isEmpty() ? QStringLiteral("empty") : QStringLiteral("not a whole undo file"));
    return programfolder::FileState::Damaged;
}

bool finishInterruptedPlacement(const AppState& state, MapDatabase& database, QString* error) {
    const QString path = undoPath(state);
    // A damaged undo file is neither followed nor deleted: a repair keeps it aside.
    if (QString why; placementUndoState(state, &why) != programfolder::FileState::Sound) {
        if (why.isEmpty()) return true;
        if (error) *error = why + QStringLiteral(".\n") + programfolder::repairAdvice();
        return false;
    }
    QByteArray data;
    if (!fs::readOwnFile(path, data, error)) return false;
    Undo u;
    if (decodeUndo(data, u)) {
        bool recorded = false;
        switch (database.recordState(u.change)) {
        case MapDatabase::RecordState::New: recorded = true; break;
        case MapDatabase::RecordState::Old: break;
        case MapDatabase::RecordState::Torn:
            // Half a record must never be read: its old bytes go back before anything else.
            if (!database.undoChange(u.change, error)) return false;
            break;
        case MapDatabase::RecordState::Other: {   // written as a whole table, or the file changed since
            QList<MapRecord> maps;
            if (!database.load(maps, error)) return false;
            recorded = std::any_of(maps.cbegin(), maps.cend(), [&u](const MapRecord& r) {
                return r.installed == 1 && r.archive_name == u.archive;
            });
        }
        }
        if (!recorded && !undoPlacement(state, u, error)) return false;
    }
    return fs::deleteOwnFile(path, error);
}

PlaceResult placeExtractedFiles(AppState& state, Dialogs& dialogs, Progress& progress, const PlaceHooks& hooks) {
    PlaceResult result;
    progress.advance(kStep, kCeiling);
    const TempFiles temp(hooks.tempEntries ? *hooks.tempEntries
                                           : fs::find(state.tempFolder(), QStringLiteral("*.*"), fs::AnyFile));
    GameFiles game;
    const UtFiles groups = collectGroups(temp, progress);
    Undo undo;
    undo.archive = hooks.archive;
    undo.shared.existed = fs::ownFileExists(state.sharedFilesPath());
    if (undo.shared.existed && !fs::readOwnFile(state.sharedFilesPath(), undo.shared.bytes, &result.error)) return result;
    QStringList present;
    if (overwriteCheck(state, dialogs, progress, game, groups, hooks, &present, &result.declinedFile) ==
        Check::Declined) {
        result.declined = true;
        return result;
    }
    if (!makeMissingFolders(state, temp, &result.error)) return result;
    const bool recording = static_cast<bool>(hooks.recordPlaced);
    QList<backups::Entry> index;
    QStringList copied;   // game files whose backup is a copy
    if (recording) {
        undo.change = hooks.change;
        undo.created = newGameFiles(state, temp, game);
        if (!planKeeping(state, hooks, temp, game, undo, index, copied, &result.error)) return result;
    }
    // The game folders' listings are let go before anything lands, so the name index updates its own
    // copy in place instead of copying a large folder's names.
    game = GameFiles();
    if (recording && !fs::writeOwnFileAtomic(undoPath(state), encodeUndo(undo), &result.error)) return result;
    if (!present.isEmpty() && !recordShared(state.sharedFilesPath(), undo.shared.bytes, present, &result.error)) {
        if (recording) dropUndo(state);
        return result;
    }
    // The backups are taken (and durable) before any replacing file lands; when they cannot be, nothing
    // is copied and the placement is taken back.
    QHash<QString, QString> landing;
    const bool ready = !recording || takeBackups(state, undo, copied, landing, &result.error);
    const bool merged = ready && copyIntoGameFolders(state, progress, temp, landing, result.filesPlaced,
                                                       result.failedCopies, &result.error);
    result.warning = failedCopiesText(result.failedCopies);
    result.placed = result.filesPlaced > 0;
    // An archive is in the game whole or not at all: when one of its files could not be copied (a full
    // game disk) or a list not merged, what it placed is taken back and the archive is not installed.
    if (recording && result.placed && (!merged || !result.failedCopies.isEmpty())) {
        if (result.error.isEmpty()) result.error = result.warning;
        result.error += QStringLiteral("\n\nNothing of it was installed.");
        result.warning.clear();
        result.placed = false;
    }
    // The backups index names this map's holdings before the map database records it.
    if (result.placed && undo.keeping && !fs::writeOwnFileAtomic(backups::indexPath(state), backups::encode(index), &result.error))
        result.placed = false;
    // The map database may say installed only of files that survive a crash, and only while the undo
    // file that takes them back survives too: one sync for all of them (one per file system).
    QString syncError;
    QStringList durable = placementFolders(state.layout);
    if (recording) durable << state.programFolder;
    if (result.placed && !fs::syncFileSystems(durable, &syncError) && result.error.isEmpty())
        result.error = syncError;
    bool undoDone = true;
    // What was placed is taken out again, and the counts given back. When they cannot be (the program
    // folder is full), the undo file stays for the next start and the user is told.
    const auto takeBack = [&] {
        QString why;
        const bool back = recording ? undoPlacement(state, undo, &why)
                                    : present.isEmpty() || restoreShared(state.sharedFilesPath(), undo.shared, &why);
        if (!back) {
            result.error += (result.error.isEmpty() ? QString() : QStringLiteral("\n")) + why;
            undoDone = false;
        }
    };
    if (!result.placed) {
        takeBack();
        result.filesPlaced = 0;
    } else if (recording) {
        QString why;
        const PlaceHooks::Recorded recorded = hooks.recordPlaced(&why);
        if (recorded != PlaceHooks::Recorded::Yes) {
            // The map database cannot say the map is in the game: it is taken out again. A record that
            // may be half written keeps the undo file, which the next start (or install) finishes.
            if (result.error.isEmpty()) result.error = why;
            takeBack();
            result.filesPlaced = 0;
            result.placed = false;
            undoDone = undoDone && recorded == PlaceHooks::Recorded::No;
        }
    }
    if (recording && undoDone) dropUndo(state);
    return result;
}
