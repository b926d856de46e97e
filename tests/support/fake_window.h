#pragma once
// A stand-in for the main window, for commands run without any widget: it notes what the command asked
// of it. (The progress window's stand-in is QuietProgress.)

#include "state/windowhooks.h"

// The main window as a command sees it: enabled or not.
class FakeWindow : public WindowHooks {
public:
    bool enabled = true;

    void setMainEnabled(bool on) override { enabled = on; }
    void repaintMain() override {}
};
