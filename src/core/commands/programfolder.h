#pragma once
// Getting the program folder (where tarrow.ini, the map database, the shared-files file and mi_temp
// live) ready before the first command: what an earlier run left half done is finished here, by the
// window and the command-line program alike.

#include <QStringList>

class Dialogs;
class MapDatabase;
struct AppState;

namespace programfolder {

// The names of the program's own files in the program folder: the records, the settings, the journals.
// A journal added to the folder is named here too, so the leftovers of its rewrites are cleared.
QStringList ownFileNames();

// Removes part files a killed extraction left in mi_temp (a mi_temp that is a link or no folder is
// reported and left alone) and the temporary files a killed rewrite of our own files left, converts the
// previous release's database and settings once, creates empty record files where there are none, and
// finishes what a killed install (its placement) or a killed uninstall left half done. What fails is shown
// as an error box; the program goes on. While another program holds the folder (it prepared the folder
// itself) nothing is done: the box says which program holds it,
// and the result is false.
bool prepare(const AppState& state, MapDatabase& maps, Dialogs& dialogs);

}  // namespace programfolder
