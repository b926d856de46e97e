#pragma once
// What a command may ask of the main window while it runs: to be disabled and enabled again, and to
// repaint. Everything else a page wants of the window it asks through its signals.

class WindowHooks {
public:
    virtual ~WindowHooks() = default;
    virtual void setMainEnabled(bool enabled) = 0; // the main window (not the progress window)
    virtual void repaintMain() = 0;                // paint events only
};
