#pragma once
// A progress window nobody sees, for commands run by tests and benchmarks: it keeps the progress value as
// the real window does and counts repaints.

#include "state/progress.h"

class QuietProgress : public Progress {
public:
    int repaints = 0;
    void open() override {}
    void showSearchPhase() override {}
    void hideSearchLabel() override {}
    void showActionPhase() override {}
    void setActionCaption(const QString&) override {}
    void setDoneText(const QString&) override {}
    void setSearchPosition(double) override {}
    void setActionPosition(double) override {}
    void repaint() override { ++repaints; }
    void advance(double s, double ceilingAbove100) override {
        value_ += s;
        if (ceilingAbove100 >= 0 && value_ > 100) value_ = ceilingAbove100;
    }
    void fillTo100(double s) override {
        while (s > 0 && value_ < 100) value_ += s;
    }
    void setValue(double value) override { value_ = value; }
    double value() const override { return value_; }
    void offerOk() override {}
    void tearDown() override {}

private:
    double value_ = 0;
};
