#pragma once
// Placing one map's files from the temp folder into the game's sub-folders.

#include "state/appstate.h"

#include <QString>
#include <QStringList>

class Dialogs;
class Progress;

struct PlaceResult {
    // The user declined no overwrite and at least one countable file was copied. Also set when a file
    // error stopped the placement after files had been copied: they are in the game then.
    bool placed = false;
    bool declined = false;     // the user answered No at an overwrite question: nothing was done
    QString error;             // the text of a file error that stopped the placement (empty when none)
    QStringList failedCopies;  // "name: reason" of files that could not be copied (they stay in the temp folder)
};

// The map's files lie directly in state.layout.temp; the progress window is open with its action bar.
// Copies them by extension into the game sub-folders (asking before a game file is replaced), merges the
// game's registration lists, records shared files and advances the file counter and the progress value.
// Files that cannot be copied are not counted and are reported in one warning box.
PlaceResult placeExtractedFiles(AppState& state, Dialogs& dialogs, Progress& progress);

// The game's registration lists (.int files whose names hold "xmaps", "xplayers" or "xweapons") are merged
// into the System folder's file of the same name instead of replacing it.
bool isMergedList(const QString& name);
