/*
 * Builds the uninstall page: the installed-map list, the gametype filter, a fixed note, the map
 * preview and the Uninstall and Quit buttons, all at fixed positions. Any selection change looks
 * up the cards for the chosen installed line through the page's own MapCatalogue. Uninstall passes
 * the selected lines to the uninstall module and emits listsStale only when the run failed or the
 * folder was held.
 */
#include "pages/uninstallpage.h"

#include "widgets/mappreview.h"
#include "widgets/widgets.h"
#include "uninstall/uninstall.h"

#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>

namespace {
// The names the window gives the page and its controls (objectName): tests, and anything else that drives
// the window, find them by these.
namespace names {
constexpr QLatin1String page("TabSheet4");
constexpr QLatin1String uninstallList("LBun");
constexpr QLatin1String gametypeFilter("Filter2");
constexpr QLatin1String notePanel("Panel1");
constexpr QLatin1String note("Memo1");
constexpr QLatin1String uninstallButton("bUninstallMaps");
constexpr QLatin1String quitButton("bAvsluta3");
constexpr QLatin1String mapPreview("MapPreview");
}  // namespace names
}  // namespace

UninstallPage::UninstallPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(names::page);
    uninstallList = widgets::listBox(this, names::uninstallList, true, true);
    // The same 195 by 290 box as the install page's list, so both pages line up.
    uninstallList->setGeometry(0, 0, 195, 290);
    gametypeFilter = new QComboBox(this);
    gametypeFilter->setObjectName(names::gametypeFilter);
    gametypeFilter->setGeometry(205, 4, 140, 24);
    // textPanel hands back the memo through its last argument; the empty string is a blank line
    // between the two sentences.
    notePanel = widgets::textPanel(this, names::notePanel, names::note,
                                   {QStringLiteral("This option will not delete any .zip-files "),
                                    QStringLiteral("from your harddrive."), QString(),
                                    QStringLiteral("This will only remove the files from your "),
                                    QStringLiteral("UT2003 folders.")},
                                   &note);
    notePanel->setGeometry(203, 40, 272, 100);
    mapPreview = new MapPreview(this);
    mapPreview->setObjectName(names::mapPreview);
    // The preview is as wide as the note panel and fills the space between the panel's bottom at
    // 140 and the buttons at 250.
    mapPreview->setGeometry(203, 146, 272, 98);
    // Each page builds its own catalogue from the program folder; this one answers
    // forInstalledLine for this page's list.
    catalogue_ = std::make_shared<MapCatalogue>(ctx_.state.programFolder);
    uninstallButton = widgets::button(this, names::uninstallButton, QStringLiteral("Uninstall"));
    quitButton = widgets::button(this, names::quitButton, QStringLiteral("&Quit"));
    // Uninstall takes the middle slot at 296; nothing sits in the first slot at 205.
    uninstallButton->setGeometry(296, 250, 80, 30);
    quitButton->setGeometry(387, 250, 80, 30);
    connect(uninstallButton, &QPushButton::clicked, this, &UninstallPage::bUninstallMapsClick);
    connect(quitButton, &QPushButton::clicked, this, &UninstallPage::quitRequested);
    connect(gametypeFilter, &QComboBox::currentIndexChanged, this, &UninstallPage::filterChanged);
    // Both signals are connected for the same reason as on the install page: current item and
    // selection can change independently.
    connect(uninstallList, &QListWidget::itemSelectionChanged, this, &UninstallPage::showSelectedMap);
    connect(uninstallList, &QListWidget::currentItemChanged, this, &UninstallPage::showSelectedMap);
}

UninstallPage::~UninstallPage() = default;

void UninstallPage::showMaps(const QStringList& lines) {
    widgets::setLines(uninstallList, lines);
    showSelectedMap();
}

// The current line when it is selected, else the first selected one.
void UninstallPage::showSelectedMap() {
    const QListWidgetItem* current = uninstallList->currentItem();
    const QList<QListWidgetItem*> selected = uninstallList->selectedItems();
    const QListWidgetItem* line = current && current->isSelected() ? current : selected.value(0);
    // Unlike the install page, there is no decoration to fall back to; with nothing selected, the
    // preview just gets an empty list of cards.
    mapPreview->setCards(line ? catalogue_->forInstalledLine(ctx_.state, ctx_.maps, line->text()) : QList<MapCard>());
}

void UninstallPage::setFilters(const QList<QPair<QString, QString>>& entries) {
    widgets::fillFilter(gametypeFilter, entries);
}

QString UninstallPage::filterMask() const { return widgets::filterMask(gametypeFilter); }

void UninstallPage::bUninstallMapsClick() {
    const uninstall::Outcome outcome = uninstall::uninstallMaps(ctx_, widgets::selectedLines(uninstallList));
    // The lists follow the map database by themselves; after a failure they are refilled once the user
    // has been told, whatever was written.
    if (outcome.ended == CommandResult::Ended::Failed || outcome.ended == CommandResult::Ended::FolderHeld)
        emit listsStale();
}
