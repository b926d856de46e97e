#include "install/placement.h"

#include "database/mapdatabase.h"
#include "database/records.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/gamefiles.h"
#include "state/progress.h"

#include <QList>

#include <algorithm>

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

QString patternOf(const gamefiles::Row& row) { return u'*' + QString::fromUtf16(row.extension); }

// The plain files lying directly in the temp folder that match pattern, in search order. Folders, links
// and names that could act as a path are left out.
QStringList tempFiles(const QString& temp, const QString& pattern) {
    QStringList names;
    for (const fs::Entry& e : fs::find(temp, pattern, fs::AnyFile)) {
        if (e.isFolder || !fs::isPlainName(e.name)) continue;
        if (e.isLink) continue;
        names << e.name;
    }
    return names;
}

QString groupFolder(const FolderLayout& layout, int group) {
    for (const gamefiles::Row& row : gamefiles::rows())
        if (row.group == group) return layout.*row.folder;
    return {};
}

UtFiles collectGroups(const AppState& state, Progress& progress) {
    UtFiles groups(kGroups);
    for (int g = 1; g <= kGroups; ++g) {
        for (const gamefiles::Row& row : gamefiles::rows()) {
            if (row.group != g) continue;
            for (const QString& name : tempFiles(state.tempFolder(), patternOf(row)))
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
Check overwriteCheck(const AppState& state, Dialogs& dialogs, Progress& progress, const UtFiles& groups,
                     const QStringList& held, QStringList* present, QString* declined) {
    bool yesToAll = false;
    for (int g = 1; g <= kGroups; ++g) {
        const QString folder = groupFolder(state.layout, g);
        for (const QString& name : groups[g - 1]) {
            if (!fs::fileExists(folder + name)) continue;
            if (!yesToAll) {
                const int answer = dialogs.message(Dialogs::Kind::Warning, QStringLiteral("Warning"),
                                                   name + QStringLiteral(" already exists. Proceed anyway?"),
                                                   Dialogs::Yes | Dialogs::No | Dialogs::YesToAll);
                if (answer != Dialogs::Yes && answer != Dialogs::YesToAll) {
                    *declined = name;
                    return Check::Declined;
                }
                yesToAll = answer == Dialogs::YesToAll;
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

// Appends the map's registration list to the System folder's namesake, after a backup to name + ".old":
// an empty line, then every line of the map's list, each ending in CR LF. A namesake the game lacks is
// created with the map's lines.
bool mergeList(const QString& temp, const QString& name, const QString& system, QString* error) {
    QByteArray addition;
    if (!fs::readFile(temp + fs::sep() + name, addition, error)) return false;
    const QString target = system + name;
    QByteArray merged;
    if (fs::fileExists(target)) {
        if (!fs::readFile(target, merged, error)) return false;
        if (!fs::copyFile(target, target + QStringLiteral(".old"), false, error)) return false;
        merged += "\r\n";
    }
    for (const QByteArray& line : textLines(addition)) merged += line + "\r\n";
    return fs::writeFileAtomic(target, merged, error);
}

// Moves one temp file into its game sub-folder, replacing a file of that name (renamed when the temp
// folder shares the game's file system, copied otherwise). A file that could not be placed stays in the
// temp folder for the caller's clean-up.
bool copyIntoGame(const QString& temp, const QString& name, const QString& folder, QString* error) {
    return fs::placeFile(temp + fs::sep() + name, folder + name, error);
}

// The game sub-folders placed files go into.
QStringList placementFolders(const FolderLayout& layout) {
    QStringList folders;
    for (const gamefiles::Row& row : gamefiles::rows())
        if (!folders.contains(layout.*row.folder)) folders << layout.*row.folder;
    return folders;
}

// Copies (or merges) every file of the extension table. Stops at a failed merge (error set).
bool copyIntoGameFolders(AppState& state, Progress& progress, QStringList& failed, QString* error) {
    const QString temp = state.tempFolder();
    for (const gamefiles::Row& row : gamefiles::rows()) {
        const QString folder = state.layout.*row.folder;
        for (const QString& name : tempFiles(temp, patternOf(row))) {
            if (row.group == kGroups && gamefiles::isMergedList(name)) {
                if (!mergeList(temp, name, folder, error)) return false;
                continue;
            }
            QString why;
            if (copyIntoGame(temp, name, folder, &why)) {
                if (row.counted) ++state.fileCounter;
            } else {
                failed << name + QStringLiteral(": ") + why;
            }
            progress.advance(kStep, kCeiling);
        }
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
    if (before.existed) return fs::writeFileAtomic(path, before.bytes, error);
    return !fs::fileExists(path) || fs::deleteFile(path, error);
}

// The game files a placement creates: every file of the extension table not in the game yet (merged
// registration lists excepted).
QStringList newGameFiles(const AppState& state) {
    QStringList out;
    for (const gamefiles::Row& row : gamefiles::rows()) {
        const QString folder = state.layout.*row.folder;
        for (const QString& name : tempFiles(state.tempFolder(), patternOf(row)))
            if (!(row.group == kGroups && gamefiles::isMergedList(name)) && !fs::fileExists(folder + name))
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
};

// An undo file with a record change starts with this line, then the record's index, its old bytes and
// its new bytes; the rest is as without one. No archive name starts with a NUL.
const QByteArray kChangeMark("\0record ", 8);

QByteArray encodeUndo(const Undo& u) {
    QByteArray data;
    if (u.change.possible())
        data = kChangeMark + QByteArray::number(u.change.index) + '\n' + u.change.before + u.change.after;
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

// Takes a placement back: the files it created go, the shared counts return to what they were. False
// (with the reason) when the counts could not be given back: the undo file must then stay.
bool undoPlacement(const AppState& state, const Undo& u, QString* error) {
    for (const QString& path : u.created)
        if (fs::fileExists(path)) fs::deleteFile(path);
    return restoreShared(state.sharedFilesPath(), u.shared, error);
}

void dropUndo(const AppState& state) { fs::deleteFile(undoPath(state)); }

}  // namespace

bool placementInterrupted(const AppState& state) { return fs::fileExists(undoPath(state)); }

bool finishInterruptedPlacement(const AppState& state, MapDatabase& database, QString* error) {
    const QString path = undoPath(state);
    if (!fs::fileExists(path)) return true;
    QByteArray data;
    if (!fs::readFile(path, data, error)) return false;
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
    return fs::deleteFile(path, error);
}

PlaceResult placeExtractedFiles(AppState& state, Dialogs& dialogs, Progress& progress, const PlaceHooks& hooks) {
    PlaceResult result;
    progress.advance(kStep, kCeiling);
    const UtFiles groups = collectGroups(state, progress);
    Undo undo;
    undo.archive = hooks.archive;
    undo.shared.existed = fs::fileExists(state.sharedFilesPath());
    if (undo.shared.existed && !fs::readFile(state.sharedFilesPath(), undo.shared.bytes, &result.error)) return result;
    QStringList present;
    if (overwriteCheck(state, dialogs, progress, groups, hooks.held, &present, &result.declinedFile) ==
        Check::Declined) {
        result.declined = true;
        return result;
    }
    const bool recording = static_cast<bool>(hooks.recordPlaced);
    if (recording) {
        undo.change = hooks.change;
        undo.created = newGameFiles(state);
        if (!fs::writeFileAtomic(undoPath(state), encodeUndo(undo), &result.error)) return result;
    }
    if (!present.isEmpty() && !recordShared(state.sharedFilesPath(), undo.shared.bytes, present, &result.error)) {
        if (recording) dropUndo(state);
        return result;
    }
    const qint32 before = state.fileCounter;
    const bool merged = copyIntoGameFolders(state, progress, result.failedCopies, &result.error);
    result.warning = failedCopiesText(result.failedCopies);
    result.placed = state.fileCounter > before;
    // An archive is in the game whole or not at all: when one of its files could not be copied (a full
    // game disk) or a list not merged, what it placed is taken back and the archive is not installed.
    if (recording && result.placed && (!merged || !result.failedCopies.isEmpty())) {
        if (result.error.isEmpty()) result.error = result.warning;
        result.error += QStringLiteral("\n\nNothing of it was installed.");
        result.warning.clear();
        result.placed = false;
    }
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
        state.fileCounter = before;
    } else if (recording) {
        QString why;
        const PlaceHooks::Recorded recorded = hooks.recordPlaced(&why);
        if (recorded != PlaceHooks::Recorded::Yes) {
            // The map database cannot say the map is in the game: it is taken out again. A record that
            // may be half written keeps the undo file, which the next start (or install) finishes.
            if (result.error.isEmpty()) result.error = why;
            takeBack();
            state.fileCounter = before;
            result.placed = false;
            undoDone = undoDone && recorded == PlaceHooks::Recorded::No;
        }
    }
    if (recording && undoDone) dropUndo(state);
    return result;
}
