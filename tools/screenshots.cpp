// Grabs every page of the main window, the progress window and the inspector as PNG files, for a look at
// the program without clicking through it:
//   tarrow_screenshots <program folder> <output folder> [<font family> <points>]
// The font stands in for the desktop's (as KDE or GNOME would set it), e.g. "Cantarell" 11.
// Under a window manager, the screen-*.png files show the whole screen: where the windows open (the main
// window alone, with the inspector and after it closed, each position printed) and how the desktop frames
// them, and two of the program's boxes (a short message and one naming long paths).
#include "mainwindow/mainwindow.h"
#include "pages/installpage.h"
#include "pages/uninstallpage.h"
#include "support/unattended_dialogs.h"
#include "support/window_helpers.h"
#include "settings/settings.h"
#include "widgets/qtdialogs.h"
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

#include <cstdio>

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

void tellWhere(const char* when, const QWidget& window) {
    const QRect r = window.frameGeometry();
    std::printf("%s: %s at %d,%d %dx%d\n", when, qPrintable(window.objectName()), r.x(), r.y(), r.width(), r.height());
}

// Shows a real box with the text, grabs the screen once it is up, and closes it with Enter.
void grabBox(QWidget* owner, const QString& text, const QString& path) {
    QtDialogs boxes(owner);
    QTimer::singleShot(400, [path] {
        grabScreen(path);
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    boxes.plain(text);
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
    settle();
    grabScreen(out + "/screen-main.png");
    tellWhere("opened", form);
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
    // A command without the search phase: its action row where the search row would be.
    p->open();
    p->showActionPhase();
    p->setValue(37);
    p->setActionCaption(QStringLiteral("Installing..."));
    settle();
    p->grab().save(out + "/progress-action-only.png");
    p->tearDown();
    grabBox(&form, QStringLiteral("No files selected"), out + "/screen-box-short.png");
    grabBox(&form, settings::wrongGameFolderText(QDir::homePath() + QStringLiteral("/.local/share/fonts-noto/UT2003-dedicated")),
            out + "/screen-box-paths.png");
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
        tellWhere("with the inspector", form);
        tellWhere("the inspector", *form.inspector());
        form.inspector()->close();
        settle();
        grabScreen(out + "/screen-inspector-closed.png");
        tellWhere("after the inspector", form);
    }
    return 0;
}
