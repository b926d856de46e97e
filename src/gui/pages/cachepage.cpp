/*
 * Lists the game's download cache through cacheindex::list and passes the chosen file and action
 * to cacheactions. listCache is the one refresh path, and it rebuilds the list box and gameNames_
 * together. It runs when the page is shown by the program (not on un-minimising), when "Show Maps
 * only" is toggled, and as the callback given to cacheactions::go and cacheactions::clearAll. Go
 * builds a GoRequest from the first selected line, the checked radio button and the full name
 * list. Quit is forwarded unchanged as quitRequested. A failed listing shows a message and then
 * emits cacheMissing.
 */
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

namespace {
// The names the window gives the page and its controls (objectName): tests, and anything else that drives
// the window, find them by these.
namespace names {
constexpr QLatin1String page("TabSheet3");
constexpr QLatin1String cachedFiles("LB2");
constexpr QLatin1String notePanel("Panel2");
constexpr QLatin1String note("Memo2");
constexpr QLatin1String noteFooter("Label13");
constexpr QLatin1String mapsOnly("CheckBox1");
constexpr QLatin1String actionBox("GroupBox1");
constexpr QLatin1String installOnly("rbInstO");
constexpr QLatin1String installAndZip("rbInst2Zip");
constexpr QLatin1String zipOnly("rbS2zipO");
constexpr QLatin1String deleteOnly("rbDelete");
constexpr QLatin1String goButton("bInstallCachedFiles");
constexpr QLatin1String clearAllButton("bDeleteCachedFile");
constexpr QLatin1String quitButton("bAvsluta2");
}  // namespace names
}  // namespace

// The controls are placed at fixed pixel positions and kept as public members, so the main window
// and anything else driving the page can reach them directly.
CachePage::CachePage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(names::page);
    cachedFiles = widgets::listBox(this, names::cachedFiles, false, true);
    cachedFiles->setGeometry(0, 0, 195, 290);

    // textPanel builds the framed note from these fragments and hands the text control back
    // through the last argument, which fills the note member.
    notePanel = widgets::textPanel(this, names::notePanel, names::note,
                                   {QStringLiteral("This will install or delete files from your "),
                                    QStringLiteral("cache-folder."),
                                    QStringLiteral("Select the file with your mousepointer "),
                                    QStringLiteral("and click one of the buttons."),
                                    QStringLiteral("The files will be removed from your "),
                                    QStringLiteral("cache whatever option you choose."),
                                    QStringLiteral("If you choose to save a zip-file, it will be "),
                                    QStringLiteral("stored in main-folder for saved maps")},
                                   &note);
    notePanel->setGeometry(203, 2, 272, 134);
    // The footer starts empty and sits inside the panel at y 110, below the note's text, within
    // the panel's 134-pixel height.
    noteFooter = widgets::label(notePanel, names::noteFooter, QString());
    noteFooter->setGeometry(4, 110, 200, 14);

    mapsOnly = new QCheckBox(QStringLiteral("Show Maps only"), this);
    mapsOnly->setObjectName(names::mapsOnly);
    mapsOnly->setGeometry(205, 139, 200, 20);

    actionBox = new QGroupBox(this);
    actionBox->setObjectName(names::actionBox);
    actionBox->setGeometry(205, 159, 265, 87);
    auto* box = new QVBoxLayout(actionBox);
    box->setContentsMargins(6, 2, 6, 2);
    box->setSpacing(0);
    // Every radio button gets actionBox as its parent, and Qt makes sibling radio buttons mutually
    // exclusive, so the four form one group in which only one can be checked.
    const auto radio = [this, box](const QString& name, const QString& caption) {
        auto* rb = new QRadioButton(caption, actionBox);
        rb->setObjectName(name);
        box->addWidget(rb);
        return rb;
    };
    installOnly = radio(names::installOnly, QStringLiteral("Install only"));
    installAndZip = radio(names::installAndZip, QStringLiteral("Install and save to zip"));
    zipOnly = radio(names::zipOnly, QStringLiteral("Save to Zip only"));
    deleteOnly = radio(names::deleteOnly, QStringLiteral("Delete only"));
    // Install only is checked from the start, which matches the InstallOnly fallback in
    // bInstallCachedFilesClick when none of the other three is checked.
    installOnly->setChecked(true);

    goButton = widgets::button(this, names::goButton, QStringLiteral("Go"));
    clearAllButton = widgets::button(this, names::clearAllButton, QStringLiteral("Clear all"));
    quitButton = widgets::button(this, names::quitButton, QStringLiteral("&Quit"));
    goButton->setGeometry(205, 250, 80, 30);
    clearAllButton->setGeometry(296, 250, 80, 30);
    quitButton->setGeometry(387, 250, 80, 30);

    // toggled fires on both checking and unchecking, so the list is rebuilt either way; the slot
    // ignores the bool and listCache reads the box itself.
    connect(mapsOnly, &QCheckBox::toggled, this, &CachePage::CheckBox1Click);
    connect(goButton, &QPushButton::clicked, this, &CachePage::bInstallCachedFilesClick);
    connect(clearAllButton, &QPushButton::clicked, this, &CachePage::bDeleteCachedFileClick);
    // Quit has no handler in the page: the click goes straight out as quitRequested.
    connect(quitButton, &QPushButton::clicked, this, &CachePage::quitRequested);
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
    cachedFiles->clear();
    gameNames_.clear();
    cacheindex::Listing listing;
    {
        // The pruned index is written back only while no other program is at work in the folder: one
        // taking files out of the cache might see its lines come back.
        const FolderLock free = FolderLock::take(ctx_.state.programFolder, 0);
        listing = cacheindex::list(ctx_.state.layout.cache, mapsOnly->isChecked(), free.held());
    }
    widgets::setLines(cachedFiles, listing.shown);
    // gameNames_ takes every cached file's game name (listing.all), not only the lines shown:
    // "Show Maps only" filters what is displayed, not this list.
    gameNames_ = listing.all;
    if (!listing.ok) {
        ctx_.dialogs.plain(QStringLiteral("I can't find the cache.ini"));
        emit cacheMissing();
    }
}

void CachePage::bInstallCachedFilesClick() {
    cacheactions::GoRequest request;
    const QStringList selection = widgets::selectedLines(cachedFiles);
    // Only the first selected line is used. With nothing selected, value(0) gives an empty string.
    request.selected = selection.value(0);
    // The checks are tested in order, and InstallOnly is the result when none of the other three
    // buttons is checked.
    request.action = installAndZip->isChecked() ? cacheactions::Action::InstallAndZip
                     : zipOnly->isChecked()     ? cacheactions::Action::ZipOnly
                     : deleteOnly->isChecked()  ? cacheactions::Action::DeleteOnly
                                                : cacheactions::Action::InstallOnly;
    request.gameNames = gameNames_;
    // listCache is passed as the callback so that the list and gameNames_ can be rebuilt after the
    // action.
    cacheactions::go(ctx_, request, [this] { listCache(); });
}

void CachePage::bDeleteCachedFileClick() {
    cacheactions::clearAll(ctx_, [this] { listCache(); });
}
