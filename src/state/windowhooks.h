#pragma once
// What a page or a command may ask of the main window without reaching into it.

#include "state/appstate.h"

class WindowHooks {
public:
    virtual ~WindowHooks() = default;
    virtual void refillMapLists() = 0;             // both map lists from the map database
    virtual void setMainEnabled(bool enabled) = 0; // the main window (not the progress window)
    virtual void repaintMain() = 0;                // paint events only
    virtual void enterState(WindowState state) = 0;
    virtual void showPage(int index) = 0;          // 0 "Install maps" ... 5 "Config"
    // The settings load: reads the settings file, derives the folders and shows them (edits, filters,
    // demo list). On failure the window enters the "load failed" state. Returns whether it succeeded.
    virtual bool loadSettings() = 0;
    // Rescans the saved-map folders into the map database, then refills both map lists.
    virtual void updateDatabase() = 0;
};
