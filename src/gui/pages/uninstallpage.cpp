#include "pages/uninstallpage.h"

#include "widgets/widgets.h"
#include "uninstall/uninstall.h"

#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>

UninstallPage::UninstallPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TabSheet4"));
    LBun = widgets::listBox(this, QStringLiteral("LBun"), true, true);
    LBun->setGeometry(0, 0, 195, 290);
    Filter2 = new QComboBox(this);
    Filter2->setObjectName(QStringLiteral("Filter2"));
    Filter2->setGeometry(205, 4, 140, 24);
    Panel1 = widgets::textPanel(this, QStringLiteral("Panel1"), QStringLiteral("Memo1"),
                                {QStringLiteral("This option will not delete any .zip-files "),
                                 QStringLiteral("from your harddrive."), QString(),
                                 QStringLiteral("This will only remove the files from your "),
                                 QStringLiteral("UT2003 folders.")},
                                &Memo1);
    Panel1->setGeometry(203, 40, 272, 100);
    bUninstallMaps = widgets::button(this, QStringLiteral("bUninstallMaps"), QStringLiteral("Uninstall"));
    bAvsluta3 = widgets::button(this, QStringLiteral("bAvsluta3"), QStringLiteral("&Quit"));
    bUninstallMaps->setGeometry(296, 250, 80, 30);
    bAvsluta3->setGeometry(387, 250, 80, 30);
    connect(bUninstallMaps, &QPushButton::clicked, this, &UninstallPage::bUninstallMapsClick);
    connect(bAvsluta3, &QPushButton::clicked, this, &UninstallPage::quitRequested);
    connect(Filter2, &QComboBox::currentIndexChanged, this, &UninstallPage::filterChanged);
}

void UninstallPage::showMaps(const QStringList& lines) { widgets::setLines(LBun, lines); }

void UninstallPage::setFilters(const QList<QPair<QString, QString>>& entries) { widgets::fillFilter(Filter2, entries); }

QString UninstallPage::filterMask() const { return widgets::filterMask(Filter2); }

void UninstallPage::bUninstallMapsClick() {
    const uninstall::Outcome outcome = uninstall::uninstallMaps(ctx_, widgets::selectedLines(LBun));
    // The lists follow the map database by themselves; after a failure they are refilled once the user
    // has been told, whatever was written.
    if (outcome.ended == CommandResult::Ended::Failed || outcome.ended == CommandResult::Ended::FolderHeld)
        emit listsStale();
}
