#pragma once
// The "View demos" page: recorded demos, played in the game or deleted.

#include "state/pagecontext.h"

#include <QWidget>

class QFrame;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class DemoPage : public QWidget {
    Q_OBJECT
public:
    DemoPage(PageContext ctx, QWidget* parent = nullptr);

    QListWidget* DemoList;
    QPushButton* bDemoLaunch;
    QPushButton* bDeleteDemo;
    QPushButton* Avsluta5;
    QFrame* Panel5;
    QPlainTextEdit* Memo5;

private:
    PageContext ctx_;
};
