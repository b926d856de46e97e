#include "install/install.h"

#include "commands/commandscope.h"
#include "database/mapdatabase.h"
#include "placement/placement.h"
#include "commands/tempfolder.h"
#include "cache/cacheactions.h"
#include "cache/cacheindex.h"
#include "install/installplan.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "archives/archive.h"
#include "state/gamefiles.h"
#include "state/progress.h"
#include "placement/uninstalljournal.h"

#include <optional>

namespace install {

namespace {

// The install command's bar starts at 4; a value above 100 becomes 98.
constexpr double kStartValue = 4;
constexpr double kCeiling = 98;
constexpr double kFillStep = 3;

// One run of the install command.
struct InstallRun {
    AppState& state;
    Dialogs& dialogs;
    Progress& progress;
    archive::Archives& archives;
    MapDatabase& maps;
    CommandScope* scope = nullptr;   // from the start of the work on
    bool deleteArchives = false;
    QList<MapRecord> table;
    QList<qsizetype> toDelete;   // records whose archives go once the installation is recorded
    InstallOutcome outcome;
    InstallPlan plan;   // what the install does, every question asked before anything changed
    std::optional<RecordIndex> records;          // the table's records by archive name
    QHash<QString, QString> declined;            // archive -> the game file the user kept
    QSet<QString> refused;                       // archives whose maps would not load, kept out
};

enum class Step { Next, ExtractFailed, Failed };
enum class End { ExtractFailed, Failed };

void advance(InstallRun& run, double s) { run.progress.advance(s, kCeiling); }

// What the user is told when an archive could not be extracted. Nothing of it is placed, so the game
// never holds a file of a map the database does not record as installed.
QString extractionFailure(const QString& archive, const QString& why) {
    return QStringLiteral("Couldn't extract %1:\n%2\n\nNothing of it was installed.").arg(archive, why);
}

// The record of a map once its files are placed: installed, its archive present, and naming only files
// that came out of its archive (those lying in the temp folder now). An entry extraction skipped (a
// link, a path leading out of the folder) placed nothing, and a record of an older version that names it
// would have an uninstall delete the game's own file of that name.
// temp: the temp folder's entries.
MapRecord installedRecord(MapRecord record, const QList<fs::Entry>& temp) {
    record.installed = 1;
    record.archive_deleted = 0;
    QSet<QString> extracted;
    for (const fs::Entry& e : temp)
        if (!e.isFolder && !e.isLink) extracted.insert(gamefiles::nameKey(e.name));
    record.files.removeIf([&extracted](const QString& name) { return !extracted.contains(gamefiles::nameKey(name)); });
    record.file_count = qint32(record.files.size());
    return record;
}

// The map database says a map is installed as soon as its files are placed, archive by archive: a
// command killed half-way keeps the maps placed before, and the placement in hand is taken back at the
// next start. Only the map's own record is written, in place (change), unless the file does not allow it;
// then the whole table is.
PlaceHooks::Recorded recordInstalled(InstallRun& run, qsizetype index, const MapRecord& after,
                                     const MapDatabase::RecordChange& change, QString* error) {
    using Recorded = PlaceHooks::Recorded;
    MapRecord& record = run.table[index];
    if (record == after) return Recorded::Yes;
    if (change.possible()) {
        bool restored = true;
        if (run.maps.saveRecord(change, error, &restored)) {
            record = after;
            return Recorded::Yes;
        }
        // The old bytes could not be put back in place: the whole table, as it was, in place of the file.
        return restored || run.maps.save(run.table) ? Recorded::No : Recorded::Unsure;
    }
    const MapRecord before = record;
    record = after;
    if (run.maps.save(run.table, error)) return Recorded::Yes;
    record = before;
    return Recorded::No;
}

// Removes everything from the temp folder, advancing the bar before and after each entry.
bool cleanTemp(InstallRun& run, QString* error) {
    return tempfolder::empty(run.state.tempFolder(), error, [&run] { advance(run, 4); });
}

Step installArchive(InstallRun& run, const QString& line, QString* error) {
    const qsizetype index = run.records->find(line);
    if (index < 0) return Step::Next;   // the lists no longer match the database: nothing to install
    // Kept out by the plan: the user kept a game file it would replace, or its maps will not load.
    if (run.refused.contains(line)) return Step::Next;
    if (const auto kept = run.declined.constFind(line); kept != run.declined.cend()) {
        run.outcome.declined.append({run.table[index].archive_name, *kept});
        return Step::Next;
    }
    const QString path = run.table[index].folder + line;

    run.progress.setActionCaption(QStringLiteral("Extracting..."));
    // Why the extraction failed (damaged, cut short, not an archive, encrypted, an entry refused, a file
    // that could not be written); empty when every entry came out.
    const archive::Extraction extracted = run.archives.extract(path, run.state.tempFolder(), archive::Layout::Flat);
    archive::tell(run.dialogs, extracted.notices, [&run] { run.progress.repaint(); });
    const QString& why = extracted.error;
    // What the archive said of an extraction that failed is part of the failure, told with it.
    if (why.isEmpty())
        for (const archive::Notice& notice : extracted.notices) run.outcome.warnings << notice.text;
    run.progress.setActionCaption(QStringLiteral("Installing..."));
    if (!why.isEmpty()) {
        *error = extractionFailure(line, why);
        return Step::ExtractFailed;
    }

    advance(run, 3);   // the files lie flat in the temp folder
    advance(run, 3);
    // One listing of the temp folder serves the check of the packages, the record and the placement.
    const QList<fs::Entry> temp = fs::find(run.state.tempFolder(), QStringLiteral("*.*"), fs::AnyFile);

    const MapRecord before = run.table[index];
    PlaceHooks hooks;
    const QSet<QString> agreed = run.plan.replaceAgreed.value(line);
    hooks.replaceAgreed = [&agreed](const QString& folder, const QString& name) {
        return agreed.contains(replaceKey(folder, name));
    };
    if (before.installed == 1) hooks.held = before.files;   // installed again: its own files are no shares
    hooks.archive = before.archive_name;
    hooks.tempEntries = temp;
    const MapRecord after = installedRecord(before, temp);
    if (!(after == before)) hooks.change = run.maps.planChange(run.table, index, after);
    hooks.recordPlaced = [&run, index, &after, &hooks](QString* why) {
        return recordInstalled(run, index, after, hooks.change, why);
    };
    const PlaceResult placed = placeExtractedFiles(run.state, run.dialogs, run.progress, hooks);
    if (!placed.warning.isEmpty()) run.scope->warn(placed.warning);
    run.outcome.files += placed.filesPlaced;
    if (placed.declined) run.outcome.declined.append({before.archive_name, placed.declinedFile});
    if (placed.placed) {
        run.outcome.installed << before.archive_name;
        // Its archive goes only once the map database records the installation (see recordWhatWasDone).
        if (placed.error.isEmpty() && run.deleteArchives) run.toDelete << index;
    }
    if (!placed.error.isEmpty()) {
        *error = placed.error;
        return Step::Failed;
    }

    advance(run, 4);
    return cleanTemp(run, error) ? Step::Next : Step::Failed;
}

// Deletes the archives of the placed maps, as the user asked. An archive that cannot be deleted stays
// recorded as present, and the user is told. Returns whether any archive was deleted.
bool deleteArchives(InstallRun& run) {
    bool any = false;
    for (const qsizetype index : std::as_const(run.toDelete)) {
        MapRecord& record = run.table[index];
        if (fs::deleteFile(record.folder + record.archive_name)) {
            record.archive_deleted = 1;
            run.outcome.deleted << record.archive_name;
            any = true;
            continue;
        }
        run.scope->warn(QStringLiteral("Couldn't delete file ") + record.archive_name);
    }
    run.toDelete.clear();
    return any;
}

// Deletes the archives asked for, now that the map database records their maps (it is written after
// each archive), and writes which went. Returns false (with the reason) on a failed write.
bool recordWhatWasDone(InstallRun& run, QString* error) {
    if (!deleteArchives(run)) return true;
    return run.maps.save(run.table, error);
}

// The end of a failed run: what was placed stays recorded (and its archives go, when asked); the scope
// then closes the progress window, empties the temp folder, enables the main window and tells the user.
void endFailedRun(InstallRun& run, End how, QString text) {
    QString cleanError;
    if (!tempfolder::empty(run.state.tempFolder(), &cleanError)) text += u'\n' + cleanError;
    QString writeError;
    const bool kept = recordWhatWasDone(run, &writeError);   // the lists follow the database by themselves
    if (how == End::ExtractFailed) {
        // Told as a warning: the maps placed before it are installed.
        run.scope->warnOfFailure(text);
        run.outcome.ended = CommandResult::Ended::Failed;
        run.outcome.extractionFailed = true;
        run.outcome.error = text;
        if (!kept) run.scope->fail(writeError);
    } else {
        if (!kept) text += u'\n' + writeError;
        run.scope->fail(text);
    }
}

// The archives a command ended before: named after what stopped it.
QString notTriedText(const QStringList& notTried) {
    constexpr int kShown = 20;
    QStringList shown = notTried.mid(0, kShown);
    if (notTried.size() > kShown) shown << QStringLiteral("... and %1 more").arg(notTried.size() - kShown);
    return QStringLiteral("\n\nThese archives were not tried:\n") + shown.join(u'\n');
}

// After a failed archive, going on: the temp folder must be empty before the next one is extracted, or
// the failed archive's files would be placed with it. False (the run ends) when it cannot be emptied.
bool goOnAfter(InstallRun& run, QString* error) {
    QString why;
    if (tempfolder::empty(run.state.tempFolder(), &why)) return true;
    *error += u'\n' + why;
    return false;
}

// Opens the progress window over the disabled main window and reads the map database.
bool startRun(InstallRun& run, QString* error) {
    run.scope->openProgress();
    run.progress.showActionPhase();
    run.progress.repaint();
    run.progress.setValue(kStartValue);
    // A placement (or an uninstall) an earlier command of this session could not settle is finished
    // before a new one starts.
    if (!finishInterruptedPlacement(run.state, run.maps, error) ||
        !finishInterruptedUninstall(run.state, run.maps, error) || !run.maps.load(run.table, error))
        return false;
    // Whatever an earlier command left in the temp folder must not be placed with these maps.
    return run.scope->prepareTemp(run.state.tempFolder(), error);
}

void finishRun(InstallRun& run) {
    run.progress.setDoneText(QString::number(run.outcome.files) + QStringLiteral(" File(s) Installed"));
    QString error;
    if (!recordWhatWasDone(run, &error)) {
        endFailedRun(run, End::Failed, error);
        return;
    }
    run.progress.fillTo100(kFillStep);
    run.scope->finish();
}

}  // namespace

InstallOutcome installSavedMaps(const CommandContext& ctx, const QStringList& selection, bool deleteArchives,
                                AfterFailure afterFailure) {
    Dialogs& dialogs = ctx.dialogs;
    InstallRun run{ctx.state, dialogs, ctx.progress, ctx.archives, ctx.maps, nullptr, false, {}, {}, {}, {}, {}, {}, {}};
    if (selection.isEmpty()) {
        dialogs.warning(QStringLiteral("Try to this right. Pick at least one file to install first"));
        run.outcome.ended = CommandResult::Ended::NothingToDo;
        return run.outcome;
    }
    if (deleteArchives) {
        deleteArchives = dialogs.confirmDelete(Dialogs::Deletion::ArchivesOnceInstalled);
        if (!deleteArchives)   // the archives stay
            run.outcome.warnings << questions::confirmDelete(Dialogs::Deletion::ArchivesOnceInstalled);
    }
    run.deleteArchives = deleteArchives;

    // The lists are refilled once, when the command is over, however many maps it recorded on its way.
    const MapDatabase::Batch oneRefill(ctx.maps);
    CommandScope scope(ctx.window, ctx.progress, dialogs, &run.outcome);
    run.scope = &scope;
    if (!scope.lockProgramFolder(ctx.state)) return run.outcome;
    QString error;
    if (!startRun(run, &error)) {
        endFailedRun(run, End::Failed, error);
        return run.outcome;
    }
    // Every question is asked now, before the first file changes.
    run.plan = planInstall(ctx, run.table, selection);
    run.records.emplace(run.table);
    for (const auto& [archive, file] : std::as_const(run.plan.declined)) run.declined.insert(archive, file);
    run.refused = QSet<QString>(run.plan.needsRefused.cbegin(), run.plan.needsRefused.cend());
    run.outcome.needsRefused = run.plan.needsRefused;
    run.outcome.needsWarned = run.plan.needsWarned;
    run.outcome.warnings += run.plan.warnings;
    for (qsizetype i = 0; i < selection.size(); ++i) {
        error.clear();
        const Step step = installArchive(run, selection[i], &error);
        if (step == Step::Next) continue;
        run.outcome.failed.append({selection[i], error});
        if (afterFailure == AfterFailure::KeepGoing && goOnAfter(run, &error)) {
            run.scope->warnOfFailure(error);
            continue;
        }
        run.outcome.notTried = selection.mid(i + 1);
        if (!run.outcome.notTried.isEmpty()) error += notTriedText(run.outcome.notTried);
        endFailedRun(run, step == Step::ExtractFailed ? End::ExtractFailed : End::Failed, error);
        return run.outcome;
    }
    finishRun(run);
    run.outcome.warnings += run.plan.notTaken;
    // The packages taken from the cache are installed by the cache's own command, each with the cached
    // files it needs in turn; the done text then counts every file placed.
    const QString cache = ctx.state.layout.cache;
    bool tookAny = false;
    for (const QString& name : std::as_const(run.plan.fromCache)) {
        const cacheindex::Listing listing = cacheindex::list(cache, false);
        if (!listing.ok || !listing.all.contains(name)) continue;   // taken along with an earlier one
        const CommandResult taken = cacheactions::go(ctx, {name, cacheactions::Action::InstallOnly, listing.all}, [] {});
        tookAny = true;
        run.outcome.files += taken.files;
        run.outcome.warnings += taken.warnings;
        if (taken.ended == CommandResult::Ended::Failed || taken.ended == CommandResult::Ended::FolderHeld)
            run.outcome.warnings << taken.error;
    }
    if (tookAny && run.outcome.done())
        run.progress.setDoneText(QString::number(run.outcome.files) + QStringLiteral(" File(s) Installed"));
    return run.outcome;
}

DeleteOutcome deleteSavedMaps(const CommandContext& ctx, const QStringList& selection) {
    Dialogs& dialogs = ctx.dialogs;
    DeleteOutcome outcome;
    if (selection.isEmpty()) {
        dialogs.plain(QStringLiteral("No files selected"));
        outcome.ended = CommandResult::Ended::NothingToDo;
        return outcome;
    }
    if (selection.size() > MaxArchivesPerDelete) {
        dialogs.plain(QStringLiteral("Delete max 20 files at time"));
        outcome.clearSelection = true;
        outcome.ended = CommandResult::Ended::NothingToDo;
        return outcome;
    }
    if (!dialogs.confirmDelete(Dialogs::Deletion::SavedArchives)) {
        outcome.ended = CommandResult::Ended::Cancelled;
        return outcome;
    }

    CommandScope scope(ctx.window, dialogs, &outcome);
    if (!scope.lockProgramFolder(ctx.state)) return outcome;
    QList<MapRecord> table;
    QString error;
    if (!ctx.maps.load(table, &error)) {
        scope.fail(error);
        return outcome;
    }
    QList<bool> gone(table.size(), false);
    for (const QString& line : selection) {
        const qsizetype index = MapDatabase::find(table, line);
        if (index >= 0 && fs::deleteFile(table[index].folder + line)) {
            gone[index] = true;
            outcome.deleted << line;
        } else {
            scope.warn(QStringLiteral("Couldn't delete file ") + line);
        }
    }
    QList<MapRecord> kept;
    for (qsizetype i = 0; i < table.size(); ++i)
        if (!gone[i]) kept << table[i];
    if (!ctx.maps.save(kept, &error)) scope.fail(error);
    outcome.files = int(outcome.deleted.size());
    scope.done(QString::number(outcome.files) + QStringLiteral(" file(s) succesfully deleted"));
    return outcome;
}

}  // namespace install
