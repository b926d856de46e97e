#pragma once
// What the main window hands each page: the application-wide state and the shared services.

struct AppState;
class Dialogs;
class Progress;
class WindowHooks;

namespace archive {
class Archives;
}

struct PageContext {
    AppState& state;
    Dialogs& dialogs;
    WindowHooks& window;
    Progress& progress;
    archive::Archives& archives;   // the ZIP and RAR components behind the one archive interface
};
