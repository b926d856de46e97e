#pragma once
// Uninstalling maps: the files each map brought leave the game, unless another installed map still
// holds them.

#include "commands/commandresult.h"
#include "database/records.h"
#include "placement/backups.h"
#include "placement/uninstalljournal.h"
#include "plan/plan.h"
#include "state/appstate.h"
#include "state/pagecontext.h"

#include <QString>
#include <QStringList>

#include <functional>

class MapDatabase;
class Progress;

namespace uninstall {

// Failed with the text of the file error that ended the run. files: the game files deleted.
struct Outcome : CommandResult {
    int mapsUninstalled = 0;
    QStringList skipped;      // selected lines with no installed record
    int restored = 0;         // game files given back from their backups
    QStringList notRestored;  // game files replaced without a backup (an earlier version) that keep a map's bytes
    QStringList kept;         // selected lines kept installed: another installed map needs what they brought
};

// What uninstalling the selected lines does: one step per map (the files it removes, keeps and gives
// back), and the journal the run writes before the first file goes.
struct UninstallPlan {
    ::plan::Plan plan;
    uninstalljournal::Journal journal;
    int mapsUninstalled = 0;
    QStringList skipped;       // selected lines with no installed record
    QStringList notRestored;   // game files replaced without a backup that keep a map's bytes
};

// Plans the uninstall of the selected lines over the record files and the backups index as read, which
// it changes as the uninstall will (the caller writes them through the journal). advance moves the bar.
UninstallPlan planUninstall(const AppState& state, QList<MapRecord>& maps, QList<SharedFileRecord>& shared,
                   QList<backups::Entry>& index, const QStringList& selectedLines,
                   const std::function<void(double)>& advance);
// The plan of uninstalling the selected lines now, changing nothing. False (with the reason) when our
// files could not be read.
bool planOnly(const AppState& state, MapDatabase& database, const QStringList& selectedLines, UninstallPlan& out,
              QString* error);

// Uninstalls the maps of the selected uninstall-list lines (in list order). The progress window must be
// open with its action bar; the outcome counts the files really deleted from the game.
//
// What will be deleted and what changes in both record files are journaled (and made durable) before
// the first file goes; the journal is dropped once the map database and the shared-files file are written
// and everything is on disk. A run killed or failed in between is finished from the journal by
// finishInterruptedUninstall() (placement/uninstalljournal.h).
Outcome run(AppState& state, MapDatabase& maps, Progress& progress, const QStringList& selectedLines);

// The Uninstall command: says so when nothing is selected; otherwise runs the uninstall in the command
// scope behind the progress window, which offers OK when it ended well and tells the error when not.
Outcome uninstallMaps(const CommandContext& ctx, const QStringList& selectedLines);

}  // namespace uninstall
