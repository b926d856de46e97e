#pragma once
// Stand-ins for the progress window and the main window, for commands run without any widget: they note
// what the command asked of them.

#include "state/progress.h"
#include "state/windowhooks.h"

#include <QList>
#include <QString>

// Notes every step the command moves the action bar by, and how the window was opened and left.
class RecordingProgress : public Progress {
public:
    QList<double> steps;
    QString doneText;
    bool ceilingUsed = false;
    double value_ = 0;
    int repaints = 0;
    bool shown = false;      // open and not torn down
    bool offeringOk = false;

    void open() override { shown = true; offeringOk = false; }
    void showSearchPhase() override {}
    void hideSearchLabel() override {}
    void showActionPhase() override {}
    void setActionCaption(const QString&) override {}
    void setDoneText(const QString& text) override { doneText = text; }
    void setSearchPosition(double) override {}
    void setActionPosition(double) override {}
    void repaint() override { ++repaints; }
    void advance(double s, double ceilingAbove100) override {
        steps << s;
        ceilingUsed = ceilingUsed || ceilingAbove100 >= 0;
        value_ += s;
    }
    void fillTo100(double) override {}
    void setValue(double value) override { value_ = value; }
    double value() const override { return value_; }
    void offerOk() override { offeringOk = true; }
    void tearDown() override { shown = false; offeringOk = false; }
};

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
