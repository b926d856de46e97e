#pragma once
// Recorded demos: playing one in the game, and deleting demo files.
//
// A demo is played from the game's System folder: a loose demo from the demos folder is copied there, a
// demo inside a ZIP or RAR archive is extracted (through the temp folder) and moved there, and a name with
// spaces gets underscores, since the game's console takes the name as one word. A one-line script
// rundemo.txt asks the game to play it; the game is started with that script and waited for. Afterwards the
// script and every file this launch put into the System folder are removed again; a demo that already lay
// in the System folder stays (under its new name when it had spaces).

#include "commands/commandresult.h"
#include "state/pagecontext.h"

#include <QString>

struct AppState;
class Dialogs;

namespace demos {

// Plays the demo listed as name (a bare file name from the demo list). Done when the game ran and ended
// (or the application quit meanwhile); Failed when the listed file is in neither folder, the archive held
// no demo, the demo could not be put into the System folder under a usable name, the script could not be
// written or the game could not be started.
CommandResult launch(const CommandContext& ctx, const QString& name);

// Asks, then deletes the demo file listed as name from the System folder or else from the demos folder.
// Only a Done result (the file deleted) takes the line out of the list.
CommandResult remove(const AppState& state, Dialogs& dialogs, const QString& name);

// The name the game's console can take: spaces and control characters become '_'.
QString consoleName(const QString& name);

}  // namespace demos
