/*
 * Lists the demo files the window gives it through showDemos, plays the selected one in the game
 * through demos::launch and deletes it through demos::remove. Only the first selected line counts,
 * and an empty selection stops both actions with a message. Launch shows the wait note for as long
 * as demos::launch runs. Delete takes the demo's line out of the list only when the command
 * reports it done, so the list follows the disk without being refilled.
 */
#include "pages/demopage.h"

#include "gametools/demos.h"
#include "platform/dialogs.h"
#include "widgets/widgets.h"
#include "state/appstate.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {
// The names the window gives the page and its controls (objectName): tests, and anything else that drives
// the window, find them by these.
namespace names {
constexpr QLatin1String page("TabSheet6");
constexpr QLatin1String demoList("DemoList");
constexpr QLatin1String notePanel("Panel5");
constexpr QLatin1String note("Memo5");
constexpr QLatin1String waitNote("WaitNote");
constexpr QLatin1String launchButton("bDemoLaunch");
constexpr QLatin1String deleteButton("bDeleteDemo");
constexpr QLatin1String quitButton("Avsluta5");
}  // namespace names
}  // namespace

DemoPage::DemoPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(names::page);
    demoList = widgets::listBox(this, names::demoList, false, true);
    demoList->setGeometry(0, 0, 195, 290);
    notePanel = widgets::textPanel(this, names::notePanel, names::note,
                                   {QStringLiteral("Select the demo you want to watch "),
                                    QStringLiteral("and click the 'Launch'-button."), QString(),
                                    QStringLiteral("You can only select one demo at the "), QStringLiteral("time."),
                                    QString(), QStringLiteral("Before you can watch a second demo, "),
                                    QStringLiteral("you must close UT2003.")},
                                   &note);
    notePanel->setGeometry(203, 4, 272, 150);
    // While the game plays the demo the window is disabled: this note says why, in colours that do not
    // grey out with it.
    waitNote = widgets::label(this, names::waitNote,
                              QStringLiteral("Playing the demo in UT2003.\nWaiting for the game to end ..."));
    waitNote->setStyleSheet(QStringLiteral("QLabel { background: #ffffa0; color: black; border: 1px solid #808040; }"));
    waitNote->setAlignment(Qt::AlignCenter);
    waitNote->setGeometry(205, 166, 265, 60);
    waitNote->hide();
    launchButton = widgets::button(this, names::launchButton, QStringLiteral("Launch"));
    deleteButton = widgets::button(this, names::deleteButton, QStringLiteral("Delete"));
    quitButton = widgets::button(this, names::quitButton, QStringLiteral("&Quit"));
    launchButton->setGeometry(205, 250, 80, 30);
    deleteButton->setGeometry(296, 250, 80, 30);
    quitButton->setGeometry(387, 250, 80, 30);
    connect(launchButton, &QPushButton::clicked, this, &DemoPage::bDemoLaunchClick);
    connect(deleteButton, &QPushButton::clicked, this, &DemoPage::bDeleteDemoClick);
    connect(quitButton, &QPushButton::clicked, this, &DemoPage::quitRequested);
}

// The lines replace the whole list, so the window refills it in full whenever the demo folder
// changes.
void DemoPage::showDemos(const QStringList& lines) { widgets::setLines(demoList, lines); }

QString DemoPage::takeSelection() {
    // Returns the text of the first selected line, or an empty string when nothing is selected.
    return widgets::selectedLines(demoList).value(0);
}

void DemoPage::bDemoLaunchClick() {
    const QString name = takeSelection();
    if (name.isEmpty()) {
        ctx_.dialogs.information(QStringLiteral("You must select a file first or did you want me to read your mind?"));
        return;
    }
    // The note is shown before demos::launch and hidden as soon as it returns, so it is visible
    // only while the launch call runs.
    waitNote->show();
    demos::launch(ctx_, name);
    waitNote->hide();
}

void DemoPage::bDeleteDemoClick() {
    const QString name = takeSelection();
    if (name.isEmpty()) {
        ctx_.dialogs.information(QStringLiteral("Select a file to delete?"));
        return;
    }
    // The item is taken before the delete so its row can be found afterwards. It is null only if
    // nothing is selected, and the null check guards that.
    QListWidgetItem* line = demoList->selectedItems().value(0);
    const CommandResult deleted = demos::remove(ctx_.state, ctx_.dialogs, name);
    // takeItem detaches the line and hands ownership to the caller, hence the delete. When the
    // command is not done the list stays unchanged.
    if (deleted.done() && line) delete demoList->takeItem(demoList->row(line));
}
