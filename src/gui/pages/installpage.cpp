/*
 * Builds the install page's controls at fixed positions, wires their signals and routes the list's
 * input through one event filter. Any selection change calls showSelectedMap, which asks the
 * page's MapCatalogue for the cards of the chosen archive and swaps the decoration for the
 * preview. Install and Delete pass the selected lines to the install module and clear the
 * selection only when something was done. Drops onto the list go to dropimport, and mouse presses,
 * right clicks and the Menu and Shift+F10 keys become inspectRequested; for the left button this
 * waits until the list has handled the release, so the selection is final.
 */
#include "pages/installpage.h"

#include "install/install.h"
#include "install/dropimport.h"
#include "archives/archive.h"
#include "widgets/mappreview.h"
#include "widgets/widgets.h"
#include "state/appstate.h"
#include "state/windowhooks.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

namespace {
// The names the window gives the page and its controls (objectName): tests, and anything else that drives
// the window, find them by these.
namespace names {
constexpr QLatin1String page("TabSheet1");
constexpr QLatin1String availableMaps("LB");
constexpr QLatin1String gametypeFilter("Filter1");
constexpr QLatin1String installButton("bInstallSavedMaps");
constexpr QLatin1String deleteButton("bDeleteSavedMap");
constexpr QLatin1String deleteAfterInstall("DelZip");
constexpr QLatin1String quitButton("bAvsluta");
constexpr QLatin1String pictureFrame("Bevel1");
constexpr QLatin1String picture("Image1");
constexpr QLatin1String sorryLabel("Label6");
constexpr QLatin1String cantFindLabel("Label3");
constexpr QLatin1String savedMapsLabel("Label8");
constexpr QLatin1String configureMeLabel("Label5");
constexpr QLatin1String mapPreview("MapPreview");
}  // namespace names

// Each "not found" label gets the same bold, blue, 16-pixel font and a 186 by 22 box at x 8, so
// only its top differs; the callers stack them at 40, 64, 88 and 130.
QLabel* notFoundLabel(QWidget* parent, const QString& name, const QString& caption, int top) {
    QLabel* l = widgets::label(parent, name, caption);
    QFont f = widgets::pixelFont(l->font(), 16);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: blue;"));
    l->setGeometry(8, top, 186, 22);
    return l;
}
}  // namespace

InstallPage::InstallPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(names::page);
    // The labels lie under the list and show only while it is hidden.
    sorryLabel = notFoundLabel(this, names::sorryLabel, QStringLiteral("Sorry"), 40);
    cantFindLabel = notFoundLabel(this, names::cantFindLabel, QStringLiteral("I can't find"), 64);
    savedMapsLabel = notFoundLabel(this, names::savedMapsLabel, QStringLiteral("your saved maps"), 88);
    configureMeLabel = notFoundLabel(this, names::configureMeLabel, QStringLiteral("Please configure me"), 130);
    // Stays hidden until setConfigured(false) shows it.
    configureMeLabel->setVisible(false);

    availableMaps = widgets::listBox(this, names::availableMaps, true, true);
    // The 195 by 290 box covers all four labels, which were created earlier and so lie beneath the
    // list; hideMapList uncovers them.
    availableMaps->setGeometry(0, 0, 195, 290);

    gametypeFilter = new QComboBox(this);
    gametypeFilter->setObjectName(names::gametypeFilter);
    gametypeFilter->setGeometry(205, 4, 140, 24);

    pictureFrame = new QFrame(this);
    pictureFrame->setObjectName(names::pictureFrame);
    pictureFrame->setFrameShape(QFrame::Box);
    pictureFrame->setFrameShadow(QFrame::Raised);
    pictureFrame->setGeometry(355, 4, 112, 112);
    picture = new QLabel(pictureFrame);
    picture->setObjectName(names::picture);
    picture->setGeometry(4, 4, 104, 104);
    picture->setScaledContents(true);
    // The 104-pixel label inside the 112-pixel frame leaves a 4-pixel border, and the image is
    // scaled to fill it.
    picture->setPixmap(QPixmap(QStringLiteral(":/images/install.png")));

    // Under the filter and over the decoration's corner, down to the check box.
    mapPreview = new MapPreview(this);
    mapPreview->setObjectName(names::mapPreview);
    mapPreview->setGeometry(205, 34, 262, 176);
    // showSelectedMap asks this for the cards of the selected archive; it is built once from the
    // program folder.
    catalogue_ = std::make_shared<MapCatalogue>(ctx_.state.programFolder);

    deleteAfterInstall = new QCheckBox(QStringLiteral("Delete archive after installation"), this);
    deleteAfterInstall->setObjectName(names::deleteAfterInstall);
    deleteAfterInstall->setToolTip(QStringLiteral("Tick this box if you want to delete the zip-files when the maps are installed"));
    deleteAfterInstall->setGeometry(205, 215, 265, 22);

    installButton = widgets::button(this, names::installButton, QStringLiteral("&Install"),
                                   QStringLiteral("Install selected file(s)"));
    deleteButton = widgets::button(this, names::deleteButton, QStringLiteral("Delete"),
                                  QStringLiteral("Delete selected files from folder"));
    quitButton = widgets::button(this, names::quitButton, QStringLiteral("&Quit"));
    // The three 80-pixel buttons start 91 pixels apart, at 205, 296 and 387, so the last one ends
    // at 467, level with the right edges of the preview and the picture frame.
    installButton->setGeometry(205, 250, 80, 30);
    deleteButton->setGeometry(296, 250, 80, 30);
    quitButton->setGeometry(387, 250, 80, 30);

    connect(installButton, &QPushButton::clicked, this, &InstallPage::bInstallSavedMapsClick);
    connect(quitButton, &QPushButton::clicked, this, &InstallPage::quitRequested);
    connect(gametypeFilter, &QComboBox::currentIndexChanged, this, &InstallPage::filterChanged);
    connect(deleteButton, &QPushButton::clicked, this, &InstallPage::bDeleteSavedMapClick);
    // Mouse and drag events arrive at the viewport, key events at the list itself, so the filter
    // watches both and eventFilter tells them apart by the watched object.
    availableMaps->viewport()->installEventFilter(this);
    availableMaps->installEventFilter(this);   // the keys that inspect
    // Drops are accepted on both the list and its viewport, but eventFilter takes every drag and
    // drop event, so the list never inserts anything itself.
    availableMaps->setAcceptDrops(true);
    availableMaps->viewport()->setAcceptDrops(true);
    availableMaps->setDragDropMode(QAbstractItemView::DropOnly);
    // Both signals are needed: the current item can move without the selection changing, and the
    // selection can change while the current item stays put.
    connect(availableMaps, &QListWidget::itemSelectionChanged, this, &InstallPage::showSelectedMap);
    connect(availableMaps, &QListWidget::currentItemChanged, this, &InstallPage::showSelectedMap);
}

InstallPage::~InstallPage() = default;

// The current line when it is selected, else the first selected one; none: the decoration.
void InstallPage::showSelectedMap() {
    const QListWidgetItem* current = availableMaps->currentItem();
    const QList<QListWidgetItem*> selected = availableMaps->selectedItems();
    // Example: with A and C selected and B current but not selected, the preview shows the first
    // entry of selectedItems; if B is current and selected, it shows B.
    const QListWidgetItem* line = current && current->isSelected() ? current : selected.value(0);
    const QList<MapCard> cards = line ? catalogue_->forArchive(ctx_.state, ctx_.maps, line->text()) : QList<MapCard>();
    mapPreview->setCards(cards);
    // The decoration comes back when no line is selected or when forArchive returns no cards.
    pictureFrame->setVisible(cards.isEmpty());
}

void InstallPage::showMaps(const QStringList& lines) {
    widgets::setLines(availableMaps, lines);
    // Refreshed after every refill, so the preview never goes on showing an archive that is no
    // longer listed.
    showSelectedMap();
}

void InstallPage::setFilters(const QList<QPair<QString, QString>>& entries) {
    widgets::fillFilter(gametypeFilter, entries);
}

QString InstallPage::filterMask() const { return widgets::filterMask(gametypeFilter); }

void InstallPage::setConfigured(bool configured) {
    installButton->setEnabled(configured);
    configureMeLabel->setVisible(!configured);
    // Only the configured case touches the list: it uncovers it again after hideMapList; when
    // unconfigured, the list's visibility is left to hideMapList.
    if (configured) availableMaps->setVisible(true);
}

void InstallPage::hideMapList() { availableMaps->setVisible(false); }

// The list and the check box are not in this set, so the inspector leaves them usable.
QList<QWidget*> InstallPage::lockedByInspector() const { return {installButton, quitButton, deleteButton}; }

void InstallPage::bInstallSavedMapsClick() {
    const install::InstallOutcome outcome =
        install::installSavedMaps(ctx_, widgets::selectedLines(availableMaps), deleteAfterInstall->isChecked());
    // Nothing happened: the selection stays for another try.
    if (outcome.ended == CommandResult::Ended::NothingToDo || outcome.ended == CommandResult::Ended::FolderHeld)
        return;
    // Any other end clears the selection and unticks the box, so the next install starts with
    // deletion off.
    availableMaps->clearSelection();
    deleteAfterInstall->setChecked(false);
}

void InstallPage::bDeleteSavedMapClick() {
    const install::DeleteOutcome outcome =
        install::deleteSavedMaps(ctx_, widgets::selectedLines(availableMaps));
    // deleteSavedMaps decides whether the selection goes; the check box is not touched here.
    if (outcome.clearSelection) availableMaps->clearSelection();
}

namespace {
QStringList droppedArchives(const QMimeData* mime) {
    QStringList out;
    // A null mime object, or one without URLs, gives an empty list; non-local URLs are dropped
    // without notice.
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}
}  // namespace

bool InstallPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == availableMaps->viewport() && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QStringList paths = droppedArchives(drag->mimeData());
        // One archive among the paths is enough: a drop of a text file and an archive is accepted,
        // and both paths reach LBDragDrop.
        const bool any = std::any_of(paths.cbegin(), paths.cend(), archive::isArchiveName);
        if (any) drag->acceptProposedAction();
        else drag->ignore();
        // Returning true keeps the list's own drag handling out, for accepted and refused drags
        // alike.
        return true;
    }
    if (watched == availableMaps->viewport() && type == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = droppedArchives(drop->mimeData());
        // The drop is accepted without checking again; importArchives receives every local path,
        // archive or not.
        drop->acceptProposedAction();
        LBDragDrop(paths);
        return true;
    }
    if (watched == availableMaps && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        // Every other key goes on to the list unchanged.
        if (!menuKey && !shiftF10) return QWidget::eventFilter(watched, event);
        inspectLine(availableMaps->currentItem());
        // Consumed, so the list does not act on the Menu key or Shift+F10 as well.
        return true;
    }
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    // From here on, only presses, double clicks and releases on the viewport are handled.
    if (watched != availableMaps->viewport() || (!press && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButton button = mouse->button();
    if (button == Qt::RightButton) {
        if (press) inspectLine(availableMaps->itemAt(mouse->position().toPoint()));
        // A right press is consumed, so the list does not change the selection itself; inspectLine
        // decides it. Over empty space itemAt gives null and nothing happens. The release goes on
        // to the list.
        return press;
    }
    if (button != Qt::LeftButton) {   // other buttons leave the selection as it is
        // The press is consumed and reported with the selection as it was; the release goes on.
        if (press) LBMouseDown(button);
        return press;
    }
    // A left click's selection is final when the list has handled the release.
    if (press) {
        leftPressed_ = true;
        // The press, or a double click, reaches the list so it can start its selection; only the
        // release is held.
        return false;
    }
    // A release without a press seen here, such as one that began outside the viewport, goes on
    // untouched.
    if (!leftPressed_) return false;
    leftPressed_ = false;
    // The filter is taken off while the release is sent on, so the list finishes the selection
    // without this filter seeing the event again; returning true then stops a second delivery.
    availableMaps->viewport()->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    availableMaps->viewport()->installEventFilter(this);
    LBMouseDown(button);
    return true;
}

void InstallPage::LBDragDrop(const QStringList& paths) {
    const dropimport::Outcome outcome = dropimport::importArchives(ctx_.state, ctx_.maps, paths, ctx_.dialogs);
    // Nothing is emitted when no archive was copied, so an import that copied nothing triggers no
    // rescan.
    if (!outcome.copied.isEmpty()) emit archivesAdded();
}

void InstallPage::LBMouseDown(Qt::MouseButton button) {
    // The lines are read at the moment of the signal, after the list has applied any selection
    // change.
    emit inspectRequested(button, widgets::selectedLines(availableMaps));
}

void InstallPage::inspectLine(QListWidgetItem* line) {
    // Null comes from a right click on empty space.
    if (!line) return;
    availableMaps->setCurrentItem(line, line->isSelected() ? QItemSelectionModel::NoUpdate
                                                           : QItemSelectionModel::ClearAndSelect);
    QStringList lines = widgets::selectedLines(availableMaps);
    lines.removeOne(line->text());
    lines.prepend(line->text());
    // Example: with B and D selected, inspecting D sends D then B; inspecting C, which is not
    // selected, selects C alone and sends just C. removeOne takes out only the first line with the
    // same text.
    emit inspectRequested(Qt::RightButton, lines);
}
