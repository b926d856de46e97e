#pragma once
// What one run of tarrow-cli works with: the program folder's state, the map database, the archive
// components and the terminal's stand-ins for the window's boxes, progress window and main window.

#include "cli/terminaldialogs.h"
#include "cli/terminalprogress.h"
#include "database/mapdatabase.h"
#include "archives/archive.h"
#include "archives/passwordquestions.h"
#include "archives/rararchive.h"
#include "archives/ziparchive.h"
#include "settings/settings.h"
#include "state/appstate.h"
#include "state/pagecontext.h"

namespace cli {

enum class Exit : int {
    Ok = 0,       // the command did all it was asked
    Failed = 1,   // it failed, or did only part of its work
    Usage = 2,    // wrong usage: nothing was done
};

struct Session {
    Session(const QString& programFolder, const Answers& answers, bool drawProgress);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CommandContext context() { return {state, dialogs, window, progress, archives, maps}; }

    // Gets the program folder ready as the window's start does (unless prepareFolder is false: another
    // program holds it and prepared it) and reads its configuration (when it has one: state.notConfigured
    // says). False when another program holds the folder (and was named).
    bool start(bool prepareFolder = true);
    // Rescans the saved-map folders into the map database, as the window does at its start and after
    // Save. False when the map database could not be read or written (the user is told why).
    bool updateDatabase(int* archivesRead = nullptr);

    AppState state;
    settings::Loaded loaded;   // the configuration as read
    TerminalDialogs dialogs;
    TerminalProgress progress;
    NoWindow window;
    PasswordQuestions passwords;
    ZipArchive zip;
    RarArchive rar;
    archive::Archives archives;
    MapDatabase maps;
};

}  // namespace cli
