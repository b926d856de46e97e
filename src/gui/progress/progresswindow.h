#pragma once
// The progress window: two captioned cylinder bars and an OK button, shown over the main window while a
// long map command works. The command drives it through Progress and never returns to the event loop
// meanwhile, so the window paints itself when asked (repaint) instead of waiting for the system.

#include "state/progress.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class CylinderBar;

// The nearest whole number, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4); NaN gives 0 and
// values beyond the int range stop at its ends.
int roundHalfEven(double value);

class ProgressWindow : public QWidget, public Progress {
    Q_OBJECT

public:
    // The window belongs to the main window: the desktop keeps it above that window (after every box too)
    // and minimises it with it. It stays usable while the main window is disabled.
    explicit ProgressWindow(QWidget* mainWindow = nullptr);

    // The window enabled again when the user presses OK or a command tears the window down.
    void setMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }

    void open() override;
    void showSearchPhase() override;
    void hideSearchLabel() override;
    void showActionPhase() override;
    void setActionCaption(const QString& caption) override;
    void setDoneText(const QString& text) override;
    void setSearchPosition(double value) override;
    void setActionPosition(double value) override;
    using QWidget::repaint;
    void repaint() override;
    void offerOk() override;
    void tearDown() override;

    // The window's controls. Their names (objectName) are listed in one table in progresswindow.cpp.
    QFrame* frame = nullptr;
    QLabel* searchCaption = nullptr;
    CylinderBar* searchBar = nullptr;
    QLabel* actionCaption = nullptr;
    CylinderBar* actionBar = nullptr;
    QPushButton* okButton = nullptr;

public slots:
    void FormActivate();
    void BitBtn1Click();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void hideWorkControls();
    void setActionCaptionText(const QString& caption);
    void enableMainWindow();
    void centreOverMainWindow();
    void waitUntilOnScreen();
    // Without the search phase its row takes no room: the action row and OK move up into it and the
    // window is that much lower. The search phase, OK and the tear-down give the full layout back.
    void setCompact(bool compact);

    QPointer<QWidget> mainWindow_;
    int searchBand_ = 0;     // the height of the search row: from the search caption to the action caption
    bool compact_ = false;
    // The wait for the window to appear on screen is done at most once per open().
    bool waitedForScreen_ = false;
};
