#pragma once
// Placing one map's files from the temp folder into the game's sub-folders.

#include "state/appstate.h"

#include <QString>

class Dialogs;
class Progress;

struct PlaceResult {
    bool placed = false;   // the user declined no overwrite and at least one file was counted
    QString error;         // the text of a file error that stopped the placement (empty when none)
};

// The map's files lie directly in state.layout.temp; the progress window is open with its action bar.
// Copies them by extension into the game sub-folders (asking before a game file is replaced), merges the
// game's registration lists, records shared files and advances the file counter and the progress value.
PlaceResult placeExtractedFiles(AppState& state, Dialogs& dialogs, Progress& progress);
