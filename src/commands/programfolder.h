#pragma once
// Getting the program folder (where tarrow.ini, the map database, the shared-files file and mi_temp
// live) ready before the first command: what an earlier run left half done is finished here, by the
// window and the command-line program alike.

class Dialogs;
class MapDatabase;
struct AppState;

namespace programfolder {

// Removes part files a killed extraction left in mi_temp, converts the previous release's database and
// settings once, creates empty record files where there are none, and finishes what a killed install
// (its placement) or a killed uninstall left half done. What fails is shown as an error box; the program
// goes on. While another program holds the folder (it prepared the folder itself) nothing is done: the box says which program holds it,
// and the result is false.
bool prepare(const AppState& state, MapDatabase& maps, Dialogs& dialogs);

}  // namespace programfolder
