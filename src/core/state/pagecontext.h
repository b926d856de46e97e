#pragma once
// What a command works with, and what the main window hands each page: the session (the program
// folder's state, the map database, the archives) and what the command is handed besides (the boxes, the
// main window, the progress window). Session::context() makes it; a test may hand a command stand-ins
// for the window, the progress window and the archives.

struct AppState;
class Dialogs;
class MapDatabase;
class Progress;
class Session;
class WindowHooks;

namespace archive {
class Archives;
}

struct CommandContext {
    Session& session;
    Dialogs& dialogs;
    WindowHooks& window;
    Progress& progress;
    // The session's parts as the commands use them.
    AppState& state;
    archive::Archives& archives;   // the ZIP and RAR components behind the one archive interface
    MapDatabase& maps;             // the one owner of the map database
};

// A page runs its commands in the context the window gives it.
using PageContext = CommandContext;
