#pragma once
// The progress window on a terminal: one bar on standard error, drawn only when standard error is a
// terminal, and redrawn only when what it shows changes. It keeps the progress value as the window does.

#include "state/progress.h"
#include "state/windowhooks.h"

#include <QString>
#include <QStringList>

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
    // The archives a command installs, in order: the bar then shows the command's way through them
    // ("3/9 DM-Foo.zip", the bar filling over all of them, each archive's part as it is extracted and
    // placed) instead of the window's single bar. Empty: the window's bar.
    void setBatch(const QStringList& archives);
    // A command working through files on its own (not through the progress window): the bar fills
    // with done of total, naming the file ("12/300 DM-Foo.ut2.uz2").
    void showCount(int done, int total, const QString& name);
    // What the bar says now (for a look at it without a terminal).
    QString text() const { return text_; }

private:
    // Draws the bar at value (full: at 100 %, the command done).
    void show(double value, bool full = false);
    int batchPercent() const;

    bool draw_;
    bool drawn_ = false;
    bool offeredOk_ = false;
    bool ended_ = false;     // offered OK or torn down: nothing more is drawn until the next open
    int shownPercent_ = -1;
    QString caption_;
    QString doneText_;
    QString text_;
    QStringList batch_;
    qsizetype index_ = -1;   // the archive of the batch being worked on
    bool placing_ = false;   // it is extracted and being placed
};

// The main window of a terminal program: nothing to disable or repaint.
class NoWindow : public WindowHooks {
public:
    void setMainEnabled(bool) override {}
    void repaintMain() override {}
};

}  // namespace cli
