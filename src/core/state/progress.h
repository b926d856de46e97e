#pragma once
// What the long commands do with the progress window. The window (ProgressWindow) implements it; the commands
// only see this interface, so they can be run and tested without widgets.

#include <QString>

class Progress {
public:
    virtual ~Progress() = default;
    virtual void open() = 0;                  // show, non-modal; both bars start empty, no done text yet
    virtual void showSearchPhase() = 0;       // Label1 + PCyl2 visible
    virtual void hideSearchLabel() = 0;       // Label1 hidden
    virtual void showActionPhase() = 0;       // Label2 + PCyl1 visible
    virtual void setActionCaption(const QString& caption) = 0;   // then repaint
    virtual void setDoneText(const QString& text) = 0;           // PCyl1's TextDone
    virtual void setSearchPosition(double value) = 0;            // PCyl2, rounded half to even
    virtual void setActionPosition(double value) = 0;            // PCyl1, rounded half to even
    virtual void repaint() = 0;               // draw now (paint events only, never user input)
    // The progress value, kept the same way for every progress window.
    // Adds s to the progress value; when ceilingAbove100 >= 0 a value above 100 becomes it; then sets the
    // action bar from the value.
    virtual void advance(double s, double ceilingAbove100 = -1);
    virtual void fillTo100(double s);         // while the value is below 100: add s, set the bar
    virtual void setValue(double value);      // the progress value itself, and the bar from it
    virtual double value() const { return value_; }
    virtual void offerOk() = 0;               // OK visible; the command returns, the window stays up
    // Failure path: hide the labels and bars, caption back to "Installing ...", close the window and
    // enable the main window.
    virtual void tearDown() = 0;

private:
    double value_ = 0;
};
