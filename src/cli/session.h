#pragma once
// One run of tarrow-cli: the session over the program folder, with the terminal's stand-ins for the
// window's boxes, progress window and main window.

#include "cli/terminaldialogs.h"
#include "cli/terminalprogress.h"
#include "archives/passwordquestions.h"
#include "database/update.h"
#include "session/session.h"
#include "state/pagecontext.h"

namespace cli {

enum class Exit : int {
    Ok = 0,       // the command did all it was asked
    Failed = 1,   // it failed, or did only part of its work
    Usage = 2,    // wrong usage: nothing was done
};

// The program's session, with the terminal's stand-ins for what a command is handed.
struct Session : ::Session {
    Session(const QString& programFolder, const Answers& answers, bool drawProgress);
    ~Session();

    CommandContext context() { return ::Session::context(dialogs, window, progress); }

    // Gets the program folder ready as the window's start does (unless prepareFolder is false: another
    // program holds it and prepared it) and reads its configuration (when it has one: state.notConfigured
    // says). False when another program holds the folder (and was named).
    bool start(bool prepareFolder = true);
    // The start told of no error (a damaged or missing file of ours, a journal it could not finish): a
    // command that did all it was asked still fails when it did not.
    bool startedCleanly = true;
    // Rescans the saved-map folders into the map database, as the window does at its start and after
    // Save. When the map database could not be read or written the user is told why.
    dbupdate::Result updateDatabase();

    TerminalDialogs dialogs;
    TerminalProgress progress;
    NoWindow window;
    PasswordQuestions passwords;
};

}  // namespace cli
