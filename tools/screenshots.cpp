// Grabs every page of the main window, the progress window and the inspector as PNG files, for a look at
// the program without clicking through it:
//   tarrow_screenshots <program folder> <output folder> [<font family> <points>]
// The font stands in for the desktop's (as KDE or GNOME would set it), e.g. "Cantarell" 11.
// Under a window manager, screen-progress.png and screen-inspector.png show the whole screen: where the
// windows open and how the desktop frames them.
#include "mainwindow/mainwindow.h"
#include "pages/installpage.h"
#include "pages/uninstallpage.h"
#include "support/unattended_dialogs.h"
#include "support/window_helpers.h"
#include "inspector/archiveinspector.h"
#include "widgets/mappreview.h"
#include "progress/progresswindow.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QEventLoop>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace {
// Lets the window system show, place and frame the windows.
void settle() {
    QEventLoop wait;
    QTimer::singleShot(400, &wait, &QEventLoop::quit);
    wait.exec();
}

void grabScreen(const QString& path) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(path);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3 && argc != 5) return 2;
    if (argc == 5) QApplication::setFont(QFont(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]).toInt()));
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    UnattendedDialogs dialogs(UnattendedDialogs::Answer::Agree, false);
    MainWindow form(&dialogs, QString::fromLocal8Bit(argv[1]));
    form.startUp();
    form.show();
    QTabWidget* pageTabs = control<QTabWidget>(form, "PageControl1");
    for (int i = 0; i < pageTabs->count(); ++i) {
        pageTabs->setCurrentIndex(i);
        QApplication::processEvents();
        form.grab().save(QStringLiteral("%1/page%2.png").arg(out).arg(i));
    }
    // The uninstall page with its first map selected.
    QListWidget* installedMaps = control<QListWidget>(form.uninstallPage, "LBun");
    if (installedMaps->count() > 0) {
        pageTabs->setCurrentWidget(form.uninstallPage);
        installedMaps->setCurrentRow(0);
        settle();
        form.grab().save(out + "/uninstall-selected.png");
        installedMaps->clearSelection();
    }
    pageTabs->setCurrentIndex(0);
    ProgressWindow* p = form.progressWindow();
    p->open();
    p->showSearchPhase();
    p->showActionPhase();
    p->setValue(37);
    p->setSearchPosition(62);
    p->setActionCaption(QStringLiteral("Installing..."));
    settle();
    p->grab().save(out + "/progress.png");
    grabScreen(out + "/screen-progress.png");
    p->tearDown();
    QListWidget* availableMaps = control<QListWidget>(form.installPage, "LB");
    // The first archive whose map shows a screenshot, as the install page and the inspector show it.
    int chosen = 0;
    for (int i = 0; i < availableMaps->count(); ++i) {
        availableMaps->setCurrentRow(i);
        if (!form.installPage->mapPreview->cards().isEmpty()) {
            chosen = i;
            break;
        }
    }
    availableMaps->clearSelection();
    if (availableMaps->count() > 0) {
        availableMaps->setCurrentRow(chosen);
        settle();
        form.grab().save(out + "/page0-selected.png");
        form.installPage->LBMouseDown(Qt::RightButton);
        settle();
        form.inspector()->grab().save(out + "/inspector.png");
        grabScreen(out + "/screen-inspector.png");
    }
    return 0;
}
