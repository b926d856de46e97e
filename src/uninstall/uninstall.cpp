#include "uninstall/uninstall.h"

#include "database/maplists.h"
#include "database/mapdatabase.h"
#include "database/records.h"
#include "packages/needsguard.h"
#include "commands/commandscope.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/gamefiles.h"
#include "state/progress.h"

#include <QSet>

namespace uninstall {

namespace {

// The installed map of an uninstall-list line: the first installed record whose whole archive name
// gives that line (its name less its extension), never one whose name merely holds the line.
int findInstalled(const QList<MapRecord>& table, const QString& line, Progress& progress) {
    for (int i = 0; i < table.size(); ++i) {
        progress.advance(0.3);
        if (table[i].installed == 1 && maplists::uninstallLine(table[i].archive_name) == line) return i;
    }
    return -1;
}

// Lowers the share count of a file (its name compared ignoring case, as the game folder compares it);
// true when the game or another installed map still holds it.
bool stillShared(QList<SharedFileRecord>& shared, const QString& fileName) {
    for (SharedFileRecord& r : shared) {
        if (!gamefiles::sameName(r.file_name, fileName)) continue;
        --r.share_count;
        return r.share_count >= 1;
    }
    return false;
}

// Deletes the map's files from the game, except those still shared; returns how many were deleted. A
// file the record names twice (an archive may hold it in two folders) is one file of one map: its count
// goes down once.
int removeFiles(const FolderLayout& layout, const MapRecord& map, QList<SharedFileRecord>& shared,
                Progress& progress) {
    int removed = 0;
    QSet<QString> seen;
    for (int i = 0; i < map.file_count && i < map.files.size(); ++i) {
        progress.advance(1);
        const QString& name = map.files[i];
        const QString key = gamefiles::nameKey(name);
        if (seen.contains(key)) continue;
        seen.insert(key);
        const QString folder = gamefiles::folderFor(layout, name);
        if (stillShared(shared, name) || folder.isEmpty()) continue;
        // A registration list was merged into the game's own list, which holds the lines of every other
        // map too: it is never deleted.
        if (gamefiles::isMergedList(name)) continue;
        // A bare name only: a recorded name with a path in it never reaches outside the game folder.
        if (fs::bareName(name) != name || name == u".." || name == u".") continue;
        if (fs::deleteFile(folder + name)) ++removed;
    }
    return removed;
}

}  // namespace

Outcome run(AppState& state, MapDatabase& database, Progress& progress, const QStringList& selectedLines) {
    Outcome out;
    QList<MapRecord> maps;
    if (!database.load(maps, &out.error)) return out.ok = false, out;
    progress.advance(4);
    QList<SharedFileRecord> shared;
    if (!records::readShared(state.sharedFilesPath(), shared, &out.error)) return out.ok = false, out;
    progress.advance(4);

    state.fileCounter = 0;
    QSet<QString> uninstalledNames;
    for (const QString& line : selectedLines) {
        progress.advance(4);
        const int index = findInstalled(maps, line, progress);
        if (index < 0) {
            out.skipped << line;
            continue;
        }
        MapRecord& map = maps[index];
        state.fileCounter += removeFiles(state.layout, map, shared, progress);
        map.installed = 0;
        uninstalledNames.insert(map.archive_name);
        ++out.mapsUninstalled;
    }

    QList<MapRecord> kept;
    for (const MapRecord& r : std::as_const(maps))
        if (!(r.archive_deleted != 0 && uninstalledNames.contains(r.archive_name))) kept << r;
    if (!database.save(kept, &out.error)) return out.ok = false, out;

    QList<SharedFileRecord> stillHeld;
    for (const SharedFileRecord& r : std::as_const(shared))
        if (r.share_count > 1) stillHeld << r;
    if (!records::writeShared(state.sharedFilesPath(), stillHeld, &out.error)) return out.ok = false, out;

    progress.setDoneText(QString::number(state.fileCounter) + QStringLiteral(" file(s) Uninstalled"));
    return out;
}

Outcome uninstallMaps(const CommandContext& ctx, const QStringList& selectedLines) {
    if (selectedLines.isEmpty()) {
        ctx.dialogs.plain(QStringLiteral("Select maps to uninstall"));
        return {};
    }
    // Asked before anything starts: a map another installed map needs stays unless the user says so.
    const QStringList kept = needsguard::keepNeededMaps(ctx, selectedLines);
    QStringList lines;
    for (const QString& line : selectedLines)
        if (!kept.contains(line)) lines << line;
    if (lines.isEmpty()) {
        Outcome none;
        none.kept = kept;
        return none;
    }
    Progress& progress = ctx.progress;
    progress.setValue(0);
    CommandScope scope(ctx.window, progress, ctx.dialogs);
    if (!scope.lockProgramFolder(ctx.state)) {
        Outcome refused;
        refused.ok = false;
        refused.folderHeld = true;
        return refused;
    }
    scope.openProgress();
    progress.showActionPhase();
    progress.setActionCaption(QStringLiteral("Uninstalling ..."));
    progress.repaint();
    Outcome outcome = run(ctx.state, ctx.maps, progress, lines);
    outcome.kept = kept;
    if (!outcome.ok) {
        scope.fail(outcome.error);
    } else {
        progress.fillTo100(1);
        scope.finish();
    }
    return outcome;
}

}  // namespace uninstall
