/*
 * Lays out the demo page at fixed pixel positions: a list on the left, an instruction panel on the
 * right and three buttons under it. The constructor connects none of the buttons.
 */
#include "gametools/demopage.h"

#include "platform/widgets.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>

DemoPage::DemoPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TabSheet6"));
    DemoList = widgets::listBox(this, QStringLiteral("DemoList"), false, true);
    DemoList->setGeometry(0, 0, 195, 290);
    // The panel hands back its text control through the last argument, into Memo5; the empty
    // strings become blank lines between the paragraphs.
    Panel5 = widgets::textPanel(this, QStringLiteral("Panel5"), QStringLiteral("Memo5"),
                                {QStringLiteral("Select the demo you want to watch "),
                                 QStringLiteral("and click the 'Launch'-button."), QString(),
                                 QStringLiteral("You can only select one demo at the "), QStringLiteral("time."),
                                 QString(), QStringLiteral("Before you can watch a second demo, "),
                                 QStringLiteral("you must close UT2003.")},
                                &Memo5);
    Panel5->setGeometry(205, 4, 265, 150);
    bDemoLaunch = widgets::button(this, QStringLiteral("bDemoLaunch"), QStringLiteral("Launch"));
    bDeleteDemo = widgets::button(this, QStringLiteral("bDeleteDemo"), QStringLiteral("Delete"));
    Avsluta5 = widgets::button(this, QStringLiteral("Avsluta5"), QStringLiteral("&Quit"));
    // The three buttons share one row at y 250, each 80 wide and starting 91 apart (205, 296,
    // 387), which leaves 11-pixel gaps.
    bDemoLaunch->setGeometry(205, 250, 80, 30);
    bDeleteDemo->setGeometry(296, 250, 80, 30);
    Avsluta5->setGeometry(387, 250, 80, 30);
}
