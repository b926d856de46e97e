#pragma once
// One run of the program over its program folder, the window's and the command line's alike: the
// folder's state and layout (the settings as loaded), the map database, the archive components behind the
// one archive interface. Made once at start; every command works in it, handed the rest (the boxes, the
// main window, the progress window) through context().

#include "archives/archive.h"
#include "archives/ziparchive.h"
#include "commands/commandresult.h"
#include "database/mapdatabase.h"
#include "settings/settings.h"
#include "state/appstate.h"
#include "state/pagecontext.h"

#include <QString>

class Dialogs;
class Progress;
class WindowHooks;

class Session {
public:
    explicit Session(const QString& programFolder);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Gets the program folder ready before the first command: removes part files a killed extraction left
    // in mi_temp, and everything in it once no journal is left to finish (a mi_temp that is a link or no
    // folder is reported and left alone) and the temporary files
    // a killed rewrite of our own files left, converts the previous release's database and settings once,
    // creates empty record files where there are none, and finishes what a killed install (its placement)
    // or a killed uninstall left half done. What fails is shown as an error box; the program goes on.
    // While another program holds the folder (it prepared the folder itself) nothing is done: the box says
    // which program holds it, and the result says FolderHeld. The errors shown are the result's warnings.
    CommandResult prepare(Dialogs& dialogs);

    // Reads the settings file into `loaded` and derives the folder layout. The program counts as
    // configured from here on when it could, and as not configured when it could not (whatever was read
    // stays in `loaded`). False (with the reason) on a failed load.
    // Once loaded, the temporary files a killed merge or copy left in the game's folders are removed
    // (while no other program holds the folder and no journal is left to finish).
    bool loadSettings(QString* error = nullptr);
    // Why the last load failed, as the user is shown it.
    QString settingsError;

    // What a command is handed: this session, and the boxes, main window and progress window to use.
    CommandContext context(Dialogs& dialogs, WindowHooks& window, Progress& progress);

    AppState state;
    settings::Loaded loaded;   // the configuration as last read
    ZipArchive zip;
    archive::Archives archives{zip};
    MapDatabase maps;          // the one owner of the map database

private:
    void clearGameLeftovers();
};
