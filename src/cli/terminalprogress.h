#pragma once
// The progress window on a terminal: one bar on standard error, drawn only when standard error is a
// terminal, and redrawn only when what it shows changes. It keeps the progress value as the window does.

#include "state/progress.h"
#include "state/windowhooks.h"

#include <QString>

namespace cli {

class TerminalProgress : public Progress {
public:
    explicit TerminalProgress(bool draw) : draw_(draw) {}

    void open() override;
    void showSearchPhase() override {}
    void hideSearchLabel() override {}
    void showActionPhase() override {}
    void setActionCaption(const QString& caption) override;
    void setDoneText(const QString& text) override { doneText_ = text; }
    void setSearchPosition(double value) override { show(value); }
    void setActionPosition(double value) override { show(value); }
    void repaint() override {}
    void offerOk() override;
    void tearDown() override;

    // The command ended well (the window would offer OK), and what the bar said at its end.
    bool offeredOk() const { return offeredOk_; }
    QString doneText() const { return doneText_; }
    // Erases the bar from the terminal line (before other output).
    void clear();

private:
    void show(double value);

    bool draw_;
    bool drawn_ = false;
    bool offeredOk_ = false;
    int shownPercent_ = -1;
    QString caption_;
    QString doneText_;
};

// The main window of a terminal program: nothing to disable or repaint.
class NoWindow : public WindowHooks {
public:
    void setMainEnabled(bool) override {}
    void repaintMain() override {}
};

}  // namespace cli
