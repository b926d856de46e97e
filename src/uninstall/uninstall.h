#pragma once
// Uninstalling maps: the files each map brought leave the game, unless another installed map still
// holds them.

#include "state/appstate.h"
#include "state/pagecontext.h"

#include <QString>
#include <QStringList>

class MapDatabase;
class Progress;

namespace uninstall {

struct Outcome {
    bool ok = true;
    QString error;            // the text of the file error that ended the run
    bool folderHeld = false;  // another program holds the program folder: nothing was changed
    int mapsUninstalled = 0;
    QStringList skipped;      // selected lines with no installed record
    QStringList kept;         // selected lines kept installed: another installed map needs what they brought
};

// Uninstalls the maps of the selected uninstall-list lines (in list order). The progress window must be
// open with its action bar; the file counter counts the files really deleted from the game.
//
// The map database is written before the shared-files file: should the second write fail, a shared
// file is only counted once too often (kept a little longer), while the reverse order could lower a
// count twice on a retry and take a file away from a map that still uses it.
Outcome run(AppState& state, MapDatabase& maps, Progress& progress, const QStringList& selectedLines);

// The Uninstall command: says so when nothing is selected; otherwise runs the uninstall in the command
// scope behind the progress window, which offers OK when it ended well and tells the error when not.
Outcome uninstallMaps(const CommandContext& ctx, const QStringList& selectedLines);

}  // namespace uninstall
