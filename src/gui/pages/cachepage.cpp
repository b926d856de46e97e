#include "pages/cachepage.h"

#include "cache/cacheactions.h"
#include "cache/cacheindex.h"
#include "commands/folderlock.h"
#include "archives/archive.h"
#include "platform/dialogs.h"
#include "widgets/widgets.h"
#include "state/appstate.h"
#include "state/windowhooks.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

CachePage::CachePage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TabSheet3"));
    LB2 = widgets::listBox(this, QStringLiteral("LB2"), false, true);
    LB2->setGeometry(0, 0, 195, 290);

    Panel2 = widgets::textPanel(this, QStringLiteral("Panel2"), QStringLiteral("Memo2"),
                                {QStringLiteral("This will install or delete files from your "),
                                 QStringLiteral("cache-folder."),
                                 QStringLiteral("Select the file with your mousepointer "),
                                 QStringLiteral("and click one of the buttons."),
                                 QStringLiteral("The files will be removed from your "),
                                 QStringLiteral("cache whatever option you choose."),
                                 QStringLiteral("If you choose to save a zip-file, it will be "),
                                 QStringLiteral("stored in main-folder for saved maps")},
                                &Memo2);
    Panel2->setGeometry(203, 2, 272, 134);
    Label13 = widgets::label(Panel2, QStringLiteral("Label13"), QString());
    Label13->setGeometry(4, 110, 200, 14);

    CheckBox1 = new QCheckBox(QStringLiteral("Show Maps only"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(205, 139, 200, 20);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(205, 159, 265, 87);
    auto* box = new QVBoxLayout(GroupBox1);
    box->setContentsMargins(6, 2, 6, 2);
    box->setSpacing(0);
    const auto radio = [this, box](const QString& name, const QString& caption) {
        auto* rb = new QRadioButton(caption, GroupBox1);
        rb->setObjectName(name);
        box->addWidget(rb);
        return rb;
    };
    rbInstO = radio(QStringLiteral("rbInstO"), QStringLiteral("Install only"));
    rbInst2Zip = radio(QStringLiteral("rbInst2Zip"), QStringLiteral("Install and save to zip"));
    rbS2zipO = radio(QStringLiteral("rbS2zipO"), QStringLiteral("Save to Zip only"));
    rbDelete = radio(QStringLiteral("rbDelete"), QStringLiteral("Delete only"));
    rbInstO->setChecked(true);

    bInstallCachedFiles = widgets::button(this, QStringLiteral("bInstallCachedFiles"), QStringLiteral("Go"));
    bDeleteCachedFile = widgets::button(this, QStringLiteral("bDeleteCachedFile"), QStringLiteral("Clear all"));
    bAvsluta2 = widgets::button(this, QStringLiteral("bAvsluta2"), QStringLiteral("&Quit"));
    bInstallCachedFiles->setGeometry(205, 250, 80, 30);
    bDeleteCachedFile->setGeometry(296, 250, 80, 30);
    bAvsluta2->setGeometry(387, 250, 80, 30);

    connect(CheckBox1, &QCheckBox::toggled, this, &CachePage::CheckBox1Click);
    connect(bInstallCachedFiles, &QPushButton::clicked, this, &CachePage::bInstallCachedFilesClick);
    connect(bDeleteCachedFile, &QPushButton::clicked, this, &CachePage::bDeleteCachedFileClick);
    connect(bAvsluta2, &QPushButton::clicked, this, &CachePage::quitRequested);
}

// Coming back to the window (un-minimising) is no showing of the page.
void CachePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) TabSheet3Show();
}

// The help context of the page is set by the main window when the page comes to the front.
void CachePage::TabSheet3Show() { listCache(); }

void CachePage::CheckBox1Click() { listCache(); }

void CachePage::listCache() {
    LB2->clear();
    gameNames_.clear();
    cacheindex::Listing listing;
    {
        // The pruned index is written back only while no other program is at work in the folder: one
        // taking files out of the cache might see its lines come back.
        const FolderLock free = FolderLock::take(ctx_.state.programFolder, 0);
        listing = cacheindex::list(ctx_.state.layout.cache, CheckBox1->isChecked(), free.held());
    }
    widgets::setLines(LB2, listing.shown);
    gameNames_ = listing.all;
    if (!listing.ok) {
        ctx_.dialogs.plain(QStringLiteral("I can't find the cache.ini"));
        emit cacheMissing();
    }
}

void CachePage::bInstallCachedFilesClick() {
    cacheactions::GoRequest request;
    const QStringList selection = widgets::selectedLines(LB2);
    request.selected = selection.value(0);
    request.action = rbInst2Zip->isChecked()  ? cacheactions::Action::InstallAndZip
                     : rbS2zipO->isChecked()  ? cacheactions::Action::ZipOnly
                     : rbDelete->isChecked()  ? cacheactions::Action::DeleteOnly
                                              : cacheactions::Action::InstallOnly;
    request.gameNames = gameNames_;
    cacheactions::go(ctx_, request, [this] { listCache(); });
}

void CachePage::bDeleteCachedFileClick() {
    cacheactions::clearAll(ctx_, [this] { listCache(); });
}
