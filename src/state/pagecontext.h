#pragma once
// What the main window hands each page: the application-wide state and the shared services.

struct AppState;
class Dialogs;
class Progress;
class TZipMaster;
class TDFUnRar;
class WindowHooks;

struct PageContext {
    AppState& state;
    Dialogs& dialogs;
    WindowHooks& window;
    Progress& progress;
    TZipMaster& zip;
    TDFUnRar& rar;
};
