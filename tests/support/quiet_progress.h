#pragma once
// A progress window nobody sees, for commands run by tests and benchmarks: it keeps the progress value as
// the real window does, counts repaints, and notes each step of the action bar, the done text and
// whether the window is open or offers OK.

#include "state/progress.h"

#include <QList>
#include <QString>

class QuietProgress : public Progress {
public:
    int repaints = 0;
    QList<double> steps;       // every step the command moved the action bar by
    bool ceilingUsed = false;  // a step asked for a ceiling above 100
    QString doneText;
    bool shown = false;        // open and not torn down
    bool offeringOk = false;

    void open() override {
        shown = true;
        offeringOk = false;
    }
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
        if (ceilingAbove100 >= 0 && value_ > 100) value_ = ceilingAbove100;
    }
    void fillTo100(double s) override {
        while (s > 0 && value_ < 100) value_ += s;
    }
    void setValue(double value) override { value_ = value; }
    double value() const override { return value_; }
    void offerOk() override { offeringOk = true; }
    void tearDown() override {
        shown = false;
        offeringOk = false;
    }

private:
    double value_ = 0;
};
