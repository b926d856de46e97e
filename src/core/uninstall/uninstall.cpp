#include "uninstall/uninstall.h"

#include "database/maplists.h"
#include "database/mapdatabase.h"
#include "database/records.h"
#include "placement/backups.h"
#include "placement/uninstalljournal.h"
#include "packages/needsguard.h"
#include "commands/commandscope.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/gamefiles.h"
#include "state/progress.h"

#include "plan/plan.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace uninstall {

namespace {

// The installed maps of the uninstall-list lines: for each line, the installed records whose whole
// archive name gives that line (its name less its extension), never one whose name merely holds the
// line, in table order. Made once, so a run of thousands of lines does not walk the table for each.
class InstalledByLine {
public:
    explicit InstalledByLine(const QList<MapRecord>& table) : size_(table.size()) {
        for (int i = 0; i < table.size(); ++i)
            if (table[i].installed == 1) byLine_[maplists::uninstallLine(table[i].archive_name)] << i;
    }
    // The first installed record of the line that is not taken yet (-1: none), which is taken now;
    // visited: how many records a walk from the start of the table looks at to find it (all when none).
    int take(const QString& line, qsizetype& visited) {
        auto it = byLine_.find(line);
        if (it == byLine_.end() || it->isEmpty()) {
            visited = size_;
            return -1;
        }
        const int found = it->takeFirst();
        visited = found + 1;
        return found;
    }

private:
    QHash<QString, QList<int>> byLine_;
    qsizetype size_ = 0;
};

// Lowers the share count of a file (its name compared ignoring case, as the game folder compares it);
// the count left: 1 or more when the game or another installed map still holds it, 0 when it has no
// record.
int lowerCount(QList<SharedFileRecord>& shared, const QString& fileName) {
    for (SharedFileRecord& r : shared) {
        if (!gamefiles::sameName(r.file_name, fileName)) continue;
        return --r.share_count;
    }
    return 0;
}

// The map's files that leave the game: all but those still shared. A file the record names twice (an
// archive may hold it in two folders) is one file of one map: its count goes down once. A file kept with
// one holder left is named in lastHolderLeft: the game itself, when no installed map names it.
// The counts are not trusted alone: a file that a map staying installed names (namedByOthers, by
// gamefiles::nameKey) stays whatever its count says, so a damaged or emptied shared-files file never
// takes a file from a map that still uses it.
void filesToRemove(const FolderLayout& layout, const MapRecord& map, QList<SharedFileRecord>& shared,
                   const QSet<QString>& namedByOthers, QStringList& paths, QStringList& lastHolderLeft) {
    QSet<QString> seen;
    for (int i = 0; i < map.file_count && i < map.files.size(); ++i) {
        const QString& name = map.files[i];
        const QString key = gamefiles::nameKey(name);
        if (seen.contains(key)) continue;
        seen.insert(key);
        const QString folder = gamefiles::folderFor(layout, name);
        const int left = lowerCount(shared, name);
        if (left == 1 && !folder.isEmpty()) lastHolderLeft << folder + name;
        if (left >= 1 || folder.isEmpty() || namedByOthers.contains(key)) continue;
        // A registration list was merged into the game's own list, which holds the lines of every other
        // map too: it is never deleted.
        if (gamefiles::isMergedList(name)) continue;
        // A bare name only: a recorded name with a path in it never reaches outside the game folder.
        if (fs::bareName(name) != name || name == u".." || name == u".") continue;
        paths << folder + name;
    }
}

}  // namespace

namespace {

// The game folder's sub-folders as the plan shows them, each resolved once.
class ShownFolders {
public:
    explicit ShownFolders(const QString& game) : game_(game) {}
    QString operator()(const QString& path) {
        const QString name = fs::bareName(path);
        const QString folder = path.left(path.size() - name.size());
        auto it = shown_.find(folder);
        if (it == shown_.end()) it = shown_.insert(folder, plan::relativeToGame(game_, folder));
        return *it + u'/' + name;
    }

private:
    QString game_;
    QHash<QString, QString> shown_;
};

}  // namespace

UninstallPlan planUninstall(const AppState& state, QList<MapRecord>& maps, QList<SharedFileRecord>& shared,
                   QList<backups::Entry>& index, const QStringList& selectedLines, const std::function<void(double)>& advance) {
    UninstallPlan out;
    uninstalljournal::Journal& journal = out.journal;
    ShownFolders shown(state.layout.gameFolder);
    QStringList lastHolderLeft;
    QSet<QString> uninstalledNames;
    QHash<QString, qsizetype> stepOf;   // archive name -> its step
    const QList<SharedFileRecord> sharedRead = shared;
    journal.mapsRead = maps.size();
    // The files the maps that stay installed name: none of them goes, whatever the counts say.
    QSet<int> leaving;
    {
        InstalledByLine picked(maps);
        for (const QString& line : selectedLines) {
            qsizetype visited = 0;
            if (const int found = picked.take(line, visited); found >= 0) leaving.insert(found);
        }
    }
    QSet<QString> namedByOthers;
    for (int i = 0; i < maps.size(); ++i)
        if (maps[i].installed == 1 && !leaving.contains(i))
            for (int f = 0; f < maps[i].file_count && f < maps[i].files.size(); ++f)
                namedByOthers.insert(gamefiles::nameKey(maps[i].files[f]));
    InstalledByLine installed(maps);
    for (const QString& line : selectedLines) {
        // The bar moves once a map: 4 for the map, 0.3 for each record looked at to find it, 1 for each
        // file it recorded.
        advance(4);
        qsizetype visited = 0;
        const int found = installed.take(line, visited);
        if (found < 0) {
            out.skipped << line;
            advance(0.3 * double(visited));
            continue;
        }
        MapRecord& map = maps[found];
        plan::Step step;
        step.name = line;
        const qsizetype removedBefore = journal.remove.size();
        filesToRemove(state.layout, map, shared, namedByOthers, journal.remove, lastHolderLeft);
        QSet<QString> removed;
        for (qsizetype i = removedBefore; i < journal.remove.size(); ++i) {
            step.actions.append({plan::Act::Remove, shown(journal.remove[i]), {}});
            removed.insert(gamefiles::nameKey(fs::bareName(journal.remove[i])));
        }
        QSet<QString> seen;
        for (const QString& name : std::as_const(map.files)) {
            const QString folder = gamefiles::folderFor(state.layout, name);
            if (folder.isEmpty() || removed.contains(gamefiles::nameKey(name)) || seen.contains(gamefiles::nameKey(name)))
                continue;
            seen.insert(gamefiles::nameKey(name));
            step.actions.append({plan::Act::Keep, shown(folder + name),
                                 gamefiles::isMergedList(name) ? QStringLiteral("a merged list stays")
                                                               : QStringLiteral("the game or another installed map holds it")});
        }
        advance(0.3 * double(visited) + std::min<qsizetype>(map.file_count, map.files.size()));
        map.installed = 0;
        journal.uninstalled.append({found, map.archive_name});
        uninstalledNames.insert(map.archive_name);
        stepOf.insert(map.archive_name, out.plan.steps.size());
        out.plan.steps << step;
        ++out.mapsUninstalled;
    }
    journal.mapsDropped = std::count_if(maps.cbegin(), maps.cend(), [&](const MapRecord& r) {
        return uninstalljournal::dropsWith(r, uninstalledNames);
    });
    for (qsizetype i = 0; i < shared.size(); ++i)
        if (shared[i].share_count != sharedRead[i].share_count) journal.shared << shared[i];

    // The files of the backups index the last of their holders leaves: a backup goes back in its place,
    // a file the maps created (a help file, a list) goes.
    for (qsizetype i = index.size() - 1; i >= 0; --i) {
        backups::Entry& e = index[i];
        QString leaving;
        for (const QString& h : std::as_const(e.holders))
            if (uninstalledNames.contains(h)) leaving = h;
        const qsizetype before = e.holders.size();
        e.holders.removeIf([&](const QString& h) { return uninstalledNames.contains(h); });
        if (e.holders.size() == before) continue;
        journal.indexChanged = true;
        if (!e.holders.isEmpty()) continue;
        plan::Step& step = out.plan.steps[stepOf.value(leaving)];
        // What the map's own record said of the file is superseded by what the index says of it.
        const QString path = shown(e.path);
        step.actions.removeIf([&](const plan::Action& a) { return a.act == plan::Act::Keep && gamefiles::sameName(a.path, path); });
        if (e.backup.isEmpty()) {
            journal.remove << e.path;
            step.actions.append({plan::Act::Remove, path, QStringLiteral("no map holds it any more")});
        } else {
            journal.restore.append({backups::backupPath(state, e), e.path});
            step.actions.append({plan::Act::Restore, path, QStringLiteral("the game's own file comes back")});
        }
        index.removeAt(i);
    }
    if (journal.indexChanged) journal.index = backups::encode(index);
    // A file kept for its last holder that no installed map names is the game's own, replaced by a map
    // that an earlier version installed without a backup: it keeps the map's bytes.
    QSet<QString> stillNamed;
    for (const MapRecord& r : std::as_const(maps))
        if (r.installed == 1)
            for (const QString& f : r.files) stillNamed.insert(gamefiles::nameKey(f));
    const auto countLeft = [&shared](const QString& name) {
        for (const SharedFileRecord& r : std::as_const(shared))
            if (gamefiles::sameName(r.file_name, name)) return r.share_count;
        return 0;
    };
    for (const QString& path : std::as_const(lastHolderLeft))
        if (countLeft(fs::bareName(path)) == 1 && !stillNamed.contains(gamefiles::nameKey(fs::bareName(path))) &&
            backups::find(index, path) < 0 &&
            !std::any_of(journal.restore.cbegin(), journal.restore.cend(), [&](const auto& r) { return backups::pathKey(r.second) == backups::pathKey(path); }))
            out.notRestored << fs::bareName(path);
    return out;
}

bool planOnly(const AppState& state, MapDatabase& database, const QStringList& selectedLines, UninstallPlan& out,
              QString* error) {
    QList<MapRecord> maps;
    QList<SharedFileRecord> shared;
    QList<backups::Entry> index;
    if (!database.load(maps, error) || !records::readShared(state.sharedFilesPath(), shared, error) ||
        !backups::read(state, index, error))
        return false;
    out = planUninstall(state, maps, shared, index, selectedLines, [](double) {});
    return true;
}

Outcome run(AppState& state, MapDatabase& database, Progress& progress, const QStringList& selectedLines) {
    Outcome out;
    const auto failed = [&out] { return out.ended = CommandResult::Ended::Failed, out; };
    // An uninstall an earlier command of this session could not finish is finished first.
    if (!finishInterruptedUninstall(state, database, &out.error)) return failed();
    QList<MapRecord> maps;
    if (!database.load(maps, &out.error)) return failed();
    progress.advance(4);
    QList<SharedFileRecord> shared;
    if (!records::readShared(state.sharedFilesPath(), shared, &out.error)) return failed();
    progress.advance(4);
    QList<backups::Entry> index;
    if (!backups::read(state, index, &out.error)) return failed();

    const UninstallPlan planned = planUninstall(state, maps, shared, index, selectedLines, [&progress](double s) { progress.advance(s); });
    out.mapsUninstalled = planned.mapsUninstalled;
    out.skipped = planned.skipped;
    out.notRestored = planned.notRestored;
    // The journal is on disk for good before the first file goes.
    if (!uninstalljournal::write(state, planned.journal, &out.error)) return failed();
    uninstalljournal::Done done;
    const bool finished = uninstalljournal::carryOut(state, database, planned.journal, done, &out.error, &maps, &shared);
    out.files = done.removed;
    out.restored = done.restored;
    if (!finished) {
        out.error += QStringLiteral("\nThe uninstall is finished the next time Tarrow starts.");
        return failed();
    }
    QString text = QString::number(out.files) + QStringLiteral(" file(s) Uninstalled");
    if (out.restored > 0) text += QStringLiteral(", %1 file(s) restored").arg(out.restored);
    progress.setDoneText(text);
    return out;
}

Outcome uninstallMaps(const CommandContext& ctx, const QStringList& selectedLines) {
    if (selectedLines.isEmpty()) {
        ctx.dialogs.plain(QStringLiteral("Select maps to uninstall"));
        Outcome none;
        none.ended = CommandResult::Ended::NothingToDo;
        return none;
    }
    // Asked before anything starts: a map another installed map needs stays unless the user says so.
    const QStringList kept = needsguard::keepNeededMaps(ctx, selectedLines);
    QStringList lines;
    for (const QString& line : selectedLines)
        if (!kept.contains(line)) lines << line;
    if (lines.isEmpty()) {
        Outcome none;
        none.ended = CommandResult::Ended::Cancelled;
        none.kept = kept;
        return none;
    }
    Progress& progress = ctx.progress;
    progress.setValue(0);
    Outcome outcome;
    CommandScope scope(ctx.window, progress, ctx.dialogs, &outcome);
    if (!scope.lockProgramFolder(ctx.state)) return outcome;
    scope.openProgress();
    progress.showActionPhase();
    progress.setActionCaption(QStringLiteral("Uninstalling ..."));
    progress.repaint();
    outcome = run(ctx.state, ctx.maps, progress, lines);
    outcome.kept = kept;
    const bool failed = outcome.ended == CommandResult::Ended::Failed;
    if (!failed && !outcome.notRestored.isEmpty())
        scope.warn(QStringLiteral("These game files were replaced by maps installed without a backup and could not "
                                  "be given back:\n") + outcome.notRestored.join(u'\n'));
    if (failed) {
        scope.fail(outcome.error);
    } else {
        progress.fillTo100(1);
        scope.finish();
    }
    return outcome;
}

}  // namespace uninstall
