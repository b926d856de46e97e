#pragma once
// Placing one map's files from the temp folder into the game's sub-folders.

#include "commands/programfolder.h"
#include "database/mapdatabase.h"
#include "platform/fs.h"
#include "state/appstate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Dialogs;
class Progress;

struct PlaceResult {
    // The user declined no overwrite and at least one countable file was copied. Without hooks (files
    // from the cache) also set when a file error stopped the placement after files had been copied: they
    // are in the game then. With hooks (an archive) the map is placed whole or not at all.
    bool placed = false;
    int filesPlaced = 0;       // countable files copied into the game (0 when the placement was taken back)
    bool declined = false;     // the user answered No at an overwrite question: nothing was done
    QString declinedFile;      // the game file the user chose to keep
    QString error;             // the text of a file error that stopped the placement (empty when none)
    QStringList failedCopies;  // "name: reason" of files that could not be copied (they stay in the temp folder)
    QString warning;           // the failed copies as the user is told them (empty when none)
};

// What an installation adds to placing a map's files.
struct PlaceHooks {
    // Files this map already holds in the game (it is being installed again): finding them there does
    // not make them shared with another map.
    QStringList held;
    // The archive whose map is placed (its record's name), for finishInterruptedPlacement().
    QString archive;
    // The change of the map's record that recordPlaced() writes in place, when it writes one: the undo
    // file keeps it, so that the next start can tell whether it reached the disk whole.
    MapDatabase::RecordChange change;
    // Called once files are placed: the map database records the map as installed here. Until it has,
    // an undo file lets the next start take the placement back (see finishInterruptedPlacement). Not
    // recorded (with the reason): the placement is taken back at once, and reported as the error; when
    // the database may hold half the change (Unsure), the undo file also stays for the next start.
    enum class Recorded { Yes, No, Unsure };
    std::function<Recorded(QString* error)> recordPlaced;
    // The files the user agreed to replace, asked before the command changed anything (folder as the
    // layout names it, the file's name). Given, nothing is asked here: a game file not agreed to (one
    // that appeared since) keeps the map out, as answering No does.
    std::function<bool(const QString& folder, const QString& name)> replaceAgreed;
    // The temp folder's entries (fs::find "*.*", every kind), when the caller listed it after the
    // extraction already: the placement then does not list it again.
    std::optional<QList<fs::Entry>> tempEntries;
};

// The map's files lie directly in state.tempFolder(); the progress window is open with its action bar.
// Copies them by extension into the game sub-folders (asking before a game file is replaced), merges the
// game's registration lists, records shared files, counts the files it placed and advances the progress
// value.
// Without hooks, files that cannot be copied are not counted and are described in one warning for the
// command to tell the user at its end. With hooks, a file that cannot be copied (or a list not merged)
// takes the whole placement back and is the error. When nothing could be placed, the shared-files file
// gets its earlier bytes back; when even that fails, the undo file stays for the next start.
PlaceResult placeExtractedFiles(AppState& state, Dialogs& dialogs, Progress& progress, const PlaceHooks& hooks = {});

// A command killed while a map was placed, before the map database recorded it, leaves an undo file:
// the files the placement created go and the shared counts return to what they were, so installing the
// map again ends as if never interrupted. A map the database records stays. Run at start-up. False (with
// the reason) when it could not.
// A record changed in place that a kill (or a power loss) cut short is given its old bytes back first.
bool finishInterruptedPlacement(const AppState& state, MapDatabase& maps, QString* error);
// Is there such an undo file (whole or damaged), not yet taken care of?
bool placementInterrupted(const AppState& state);
// The undo file: Missing, Sound (a placement to take back) or Damaged (a link, a folder, or not a whole
// undo file: nothing is taken back on its strength; a repair keeps it aside).
programfolder::FileState placementUndoState(const AppState& state, QString* why = nullptr);
QString placementUndoPath(const AppState& state);
