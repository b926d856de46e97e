#pragma once
// What a command works with, and what the main window hands each page: the application-wide state and
// the shared services. Commands take it whole (or the few parts they need), so a test runs a command
// with stand-ins for the window, the progress window and the archives.

struct AppState;
class Dialogs;
class MapDatabase;
class Progress;
class WindowHooks;

namespace archive {
class Archives;
}

struct CommandContext {
    AppState& state;
    Dialogs& dialogs;
    WindowHooks& window;
    Progress& progress;
    archive::Archives& archives;   // the ZIP and RAR components behind the one archive interface
    MapDatabase& maps;             // the one owner of the map database
};

// A page runs its commands in the context the window gives it.
using PageContext = CommandContext;
