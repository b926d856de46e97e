#pragma once
// A stand-in for the main window, for commands run without any widget: it notes what the command asked
// of it. (The progress window's stand-in is QuietProgress.)

#include "state/windowhooks.h"

// The main window as a command sees it: enabled or not, and how often the map lists were refilled.
class FakeWindow : public WindowHooks {
public:
    bool enabled = true;
    int refills = 0;

    void refillMapLists() override { ++refills; }
    void setMainEnabled(bool on) override { enabled = on; }
    void repaintMain() override {}
    void enterState(WindowState) override {}
    void showPage(int) override {}
    bool loadSettings() override { return true; }
    void updateDatabase() override {}
};
