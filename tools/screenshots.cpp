// Grabs every page of the main window, the progress window and the inspector as PNG files, for a look at
// the program without clicking through it:  tarrow_screenshots <program folder> <output folder>
#include "app/mainwindow.h"
#include "install/installpage.h"
#include "support/unattended_dialogs.h"
#include "windows/mview.h"
#include "windows/pbars.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTabWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    UnattendedDialogs dialogs(UnattendedDialogs::Answer::Agree, false);
    TForm1 form(&dialogs, QString::fromLocal8Bit(argv[1]));
    form.startUp();
    form.show();
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        form.PageControl1->setCurrentIndex(i);
        QApplication::processEvents();
        form.grab().save(QStringLiteral("%1/page%2.png").arg(out).arg(i));
    }
    form.PageControl1->setCurrentIndex(0);
    TPbars* p = form.Pbars();
    p->open();
    p->showSearchPhase();
    p->showActionPhase();
    p->setValue(37);
    p->setSearchPosition(62);
    p->setActionCaption(QStringLiteral("Installing..."));
    QApplication::processEvents();
    p->grab().save(out + "/progress.png");
    p->tearDown();
    if (form.TabSheet1->LB->count() > 0) {
        form.TabSheet1->LB->item(0)->setSelected(true);
        form.TabSheet1->LBMouseDown(Qt::RightButton);
        QApplication::processEvents();
        form.Mview()->grab().save(out + "/inspector.png");
    }
    return 0;
}
