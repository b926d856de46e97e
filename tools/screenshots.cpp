// Grabs every page of the main window, the progress window and the inspector as PNG files, for a look at
// the program without clicking through it:  tarrow_screenshots <program folder> <output folder>
#include "app/mainwindow.h"
#include "install/installpage.h"
#include "platform/dialogs.h"
#include "windows/mview.h"
#include "windows/pbars.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTabWidget>

namespace {
// Boxes are answered at once; a screenshot run never waits for a person.
class SilentDialogs : public Dialogs {
public:
    int message(Kind, const QString&, const QString&, int buttons) override {
        return (buttons & Yes) ? Yes : (buttons & Ok) ? Ok : No;
    }
    QString input(const QString&, const QString&, const QString&, bool* accepted) override {
        if (accepted) *accepted = false;
        return {};
    }
    QString browseFolder(const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    SilentDialogs dialogs;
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
