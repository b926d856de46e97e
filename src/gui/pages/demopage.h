#pragma once
// The "View demos" page: recorded demos, played in the game or deleted.

#include "state/pagecontext.h"

#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class DemoPage : public QWidget {
    Q_OBJECT
public:
    DemoPage(PageContext ctx, QWidget* parent = nullptr);

    // The page's controls. Their names in the window (objectName) are listed in one table in demopage.cpp.
    QListWidget* demoList;
    QPushButton* launchButton;
    QPushButton* deleteButton;
    QPushButton* quitButton;
    QFrame* notePanel;
    QPlainTextEdit* note;
    QLabel* waitNote;   // shown while the game plays a demo

    // The demos found in the System and demos folders.
    void showDemos(const QStringList& lines);

signals:
    void quitRequested();

public slots:
    void bDemoLaunchClick();
    void bDeleteDemoClick();

private:
    // The demo list's selected line; empty when nothing is selected.
    QString takeSelection();

    PageContext ctx_;
};
