#include "pages/demopage.h"

#include "gametools/demos.h"
#include "platform/dialogs.h"
#include "widgets/widgets.h"
#include "state/appstate.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

DemoPage::DemoPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TabSheet6"));
    DemoList = widgets::listBox(this, QStringLiteral("DemoList"), false, true);
    DemoList->setGeometry(0, 0, 195, 290);
    Panel5 = widgets::textPanel(this, QStringLiteral("Panel5"), QStringLiteral("Memo5"),
                                {QStringLiteral("Select the demo you want to watch "),
                                 QStringLiteral("and click the 'Launch'-button."), QString(),
                                 QStringLiteral("You can only select one demo at the "), QStringLiteral("time."),
                                 QString(), QStringLiteral("Before you can watch a second demo, "),
                                 QStringLiteral("you must close UT2003.")},
                                &Memo5);
    Panel5->setGeometry(203, 4, 272, 150);
    // While the game plays the demo the window is disabled: this note says why, in colours that do not
    // grey out with it.
    WaitNote = widgets::label(this, QStringLiteral("WaitNote"),
                              QStringLiteral("Playing the demo in UT2003.\nWaiting for the game to end ..."));
    WaitNote->setStyleSheet(QStringLiteral("QLabel { background: #ffffa0; color: black; border: 1px solid #808040; }"));
    WaitNote->setAlignment(Qt::AlignCenter);
    WaitNote->setGeometry(205, 166, 265, 60);
    WaitNote->hide();
    bDemoLaunch = widgets::button(this, QStringLiteral("bDemoLaunch"), QStringLiteral("Launch"));
    bDeleteDemo = widgets::button(this, QStringLiteral("bDeleteDemo"), QStringLiteral("Delete"));
    Avsluta5 = widgets::button(this, QStringLiteral("Avsluta5"), QStringLiteral("&Quit"));
    bDemoLaunch->setGeometry(205, 250, 80, 30);
    bDeleteDemo->setGeometry(296, 250, 80, 30);
    Avsluta5->setGeometry(387, 250, 80, 30);
    connect(bDemoLaunch, &QPushButton::clicked, this, &DemoPage::bDemoLaunchClick);
    connect(bDeleteDemo, &QPushButton::clicked, this, &DemoPage::bDeleteDemoClick);
    connect(Avsluta5, &QPushButton::clicked, this, &DemoPage::quitRequested);
}

void DemoPage::showDemos(const QStringList& lines) { widgets::setLines(DemoList, lines); }

QString DemoPage::takeSelection() {
    return widgets::selectedLines(DemoList).value(0);
}

void DemoPage::bDemoLaunchClick() {
    const QString name = takeSelection();
    if (name.isEmpty()) {
        ctx_.dialogs.information(QStringLiteral("You must select a file first or did you want me to read your mind?"));
        return;
    }
    WaitNote->show();
    demos::launch(ctx_, name);
    WaitNote->hide();
}

void DemoPage::bDeleteDemoClick() {
    const QString name = takeSelection();
    if (name.isEmpty()) {
        ctx_.dialogs.information(QStringLiteral("Select a file to delete?"));
        return;
    }
    QListWidgetItem* line = DemoList->selectedItems().value(0);
    const CommandResult deleted = demos::remove(ctx_.state, ctx_.dialogs, name);
    if (deleted.done() && line) delete DemoList->takeItem(DemoList->row(line));
}
