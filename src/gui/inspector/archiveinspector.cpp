#include "inspector/archiveinspector.h"

#include "commands/commandscope.h"
#include "commands/folderlock.h"
#include "database/mapdatabase.h"
#include "packages/needs.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/fs.h"
#include "widgets/mappreview.h"
#include "widgets/widgets.h"
#include "state/appstate.h"
#include "state/windowhooks.h"
#include "inspection/inspection.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The names the inspector gives itself and its controls (objectName): tests, and anything else that drives
// the window, find them by these.
namespace names {
constexpr QLatin1String window("Mview");
constexpr QLatin1String nameLabel("Panel1");
constexpr QLatin1String locationLabel("Panel2");
constexpr QLatin1String fileGrid("sg");
constexpr QLatin1String mapPreview("MapPreview");
constexpr QLatin1String needsList("NeedsList");
constexpr QLatin1String closeBar("Panel3");
constexpr QLatin1String closeButton("Button1");
}  // namespace names

constexpr int ClientWidth = 481;
constexpr int ClientHeight = 324;
constexpr int PanelHeight = 25;
constexpr int NeedsHeight = 100;
constexpr int PreviewHeight = 84;  // the maps' screenshots and texts, between the name panels and the grid   // the list of what the maps need, between the grid and the Close bar
const QColor Maroon = QColor::fromRgb(0x80, 0x00, 0x00);
const QColor Silver = QColor::fromRgb(0xC0, 0xC0, 0xC0);

QFont verdana(int pixelSize) {
    return widgets::pixelFont(QFont(QStringLiteral("Verdana")), pixelSize);
}

void paint(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

QLabel* panel(QWidget* parent, const QString& name, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(0, top, ClientWidth, PanelHeight);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);   // a long line keeps its start in view
    label->setIndent(6);
    label->setFont(verdana(11));
    label->setTextFormat(Qt::PlainText);
    paint(label, Silver);
    return label;
}

// A page of a tab widget is switched as its tab; any other control as itself.
void setControlEnabled(QWidget* control, bool enabled) {
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(up)) {
            const int index = tabs->indexOf(control);
            if (index >= 0) {
                tabs->setTabEnabled(index, enabled);
                return;
            }
            break;
        }
    }
    control->setEnabled(enabled);
}

bool openWithDesktopOpener(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace

ArchiveInspector::ArchiveInspector(QWidget* parent)
    // A dialog of the main window, not modal: the desktop keeps it above that window and minimises it with it.
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      openWithDesktop(openWithDesktopOpener) {
    setObjectName(names::window);
    setWindowTitle(QStringLiteral("Archive Inspector"));
    setFixedSize(ClientWidth, ClientHeight + NeedsHeight);
    paint(this, Maroon);
    buildControls();
    widgets::fitToFont(this);
}

ArchiveInspector::~ArchiveInspector() { cleanup(); }

void ArchiveInspector::buildControls() {
    nameLabel = panel(this, names::nameLabel, 0);
    locationLabel = panel(this, names::locationLabel, PanelHeight);

    mapPreview = new MapPreview(this);
    mapPreview->setObjectName(names::mapPreview);
    mapPreview->setGeometry(4, 2 * PanelHeight + 2, ClientWidth - 8, PreviewHeight - 4);
    paint(mapPreview, Silver);

    fileGrid = makeGrid(names::fileGrid);
    fileGrid->setGeometry(0, 2 * PanelHeight, ClientWidth, ClientHeight - 3 * PanelHeight);
    fileGrid->viewport()->installEventFilter(this);
    fileGrid->installEventFilter(this);   // Enter on a cell opens it

    needsList = new QTreeWidget(this);
    needsList->setObjectName(names::needsList);
    needsList->setGeometry(0, ClientHeight - PanelHeight, ClientWidth, NeedsHeight);
    needsList->setFont(verdana(11));
    needsList->setRootIsDecorated(false);
    needsList->setSelectionMode(QAbstractItemView::NoSelection);
    needsList->setHeaderLabels({QStringLiteral("Map"), QStringLiteral("Needs"), QStringLiteral("Where")});
    needsList->header()->setFont(verdana(11));
    needsList->setColumnWidth(0, 140);
    needsList->setColumnWidth(1, 160);

    closeBar = new QWidget(this);
    closeBar->setObjectName(names::closeBar);
    closeBar->setGeometry(0, ClientHeight + NeedsHeight - PanelHeight, ClientWidth, PanelHeight);
    paint(closeBar, Qt::yellow);
    closeButton = new QPushButton(QStringLiteral("Close"), closeBar);
    closeButton->setObjectName(names::closeButton);
    closeButton->setGeometry((ClientWidth - 75) / 2, 1, 75, PanelHeight - 2);
    connect(closeButton, &QPushButton::clicked, this, &ArchiveInspector::Button1Click);
}

QTableWidget* ArchiveInspector::makeGrid(const QString& name) {
    // Row 0 of the grid is its caption row, kept on screen as the header; the table rows are rows 1..49.
    auto* grid = new QTableWidget(inspection::FileRows, inspection::ColumnCount, this);
    grid->setObjectName(name);
    grid->setFont(verdana(11));
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setDefaultSectionSize(std::max(15, QFontMetrics(grid->font()).height()));
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setDefaultSectionSize(115);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setFont(verdana(11));
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->setShowGrid(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    for (int column = 0; column < inspection::ColumnCount; ++column)
        grid->setHorizontalHeaderItem(column, new QTableWidgetItem());
    return grid;
}

void ArchiveInspector::setContext(const PageContext& ctx, const QList<QWidget*>& mainControls) {
    ctx_.emplace(ctx);
    mainControls_.clear();
    for (QWidget* control : mainControls) mainControls_.append(control);
}

QString ArchiveInspector::cellText(const QTableWidget* grid, int column, int row) {
    if (column < 0 || column >= grid->columnCount() || row < 0 || row > grid->rowCount()) return {};
    const QTableWidgetItem* item = row == 0 ? grid->horizontalHeaderItem(column) : grid->item(row - 1, column);
    return item ? item->text() : QString();
}

void ArchiveInspector::clearFileRows(QTableWidget* grid) {
    for (int row = 0; row < grid->rowCount(); ++row)
        for (int column = 0; column < grid->columnCount(); ++column) delete grid->takeItem(row, column);
}

void ArchiveInspector::LBMouseDown(Qt::MouseButton button, const QStringList& selectedLines) {
    if (!ctx_) return;
    if ((button != Qt::RightButton && !opened_) || selectedLines.isEmpty()) return;

    const QString archiveName = selectedLines.first();

    // The database is read before anything changes, so a failure leaves the inspector as it was.
    QString folder;
    QString error;
    if (!ctx_->maps.folderOf(archiveName, folder, &error)) {
        ctx_->dialogs.error(error);
        return;
    }
    const QList<archive::ListedFile> files =
        inspection::listArchive(ctx_->archives, ctx_->dialogs, folder, archiveName);
    grid_ = inspection::arrange(files);
    const inspection::Grid& grid = grid_;

    clearFileRows(fileGrid);
    for (int column = 0; column < inspection::ColumnCount; ++column)
        for (qsizetype i = 0; i < grid.shown[column].size(); ++i)
            fileGrid->setItem(int(i), column, new QTableWidgetItem(grid.shown[column].at(i)));
    opened_ = true;
    nameLabel->setText(inspection::nameLine(archiveName, grid.total));
    locationLabel->setText(inspection::locationLine(folder));
    locationLabel->setToolTip(folder);
    archivePath_ = folder + archiveName;
    fillNeeds();
    showMaps(archiveName);

    showBesideMainWindow();
}

// It opens beside the main window, covering none of it; where the user moves it, it stays.
void ArchiveInspector::showBesideMainWindow() {
    if (!isVisible()) fitScreenHeight();
    if (!isVisible() && parentWidget()) widgets::placeBeside(this, parentWidget());
    show();
    raise();
    activateWindow();
    FormActivate();   // the window system may report the activation later, or not at all
}

// The archive's maps above the grid, which gives them its top rows; with none to show, the grid has them.
void ArchiveInspector::showMaps(const QString& archiveName) {
    if (!catalogue_) catalogue_ = std::make_shared<MapCatalogue>(ctx_->state.programFolder);
    const QList<MapCard> cards = catalogue_->forArchive(ctx_->state, ctx_->maps, archiveName);
    const int gridBottom = fileGrid->geometry().bottom();
    mapPreview->setCards(cards);
    const int top = cards.isEmpty() ? locationLabel->geometry().bottom() + 1 : mapPreview->geometry().bottom() + 3;
    fileGrid->setGeometry(0, top, fileGrid->width(), gridBottom - top + 1);
}

// One row for each package a map of the archive needs; those found nowhere stand out, and a map that
// cannot be read says why.
void ArchiveInspector::fillNeeds() {
    needsList->clear();
    QList<MapRecord> table;
    if (!ctx_->maps.load(table, nullptr)) return;
    const QList<needs::MapNeeds> maps = needs::ofArchiveInCollection(ctx_->state, table, ctx_->archives, archivePath_);
    for (const needs::MapNeeds& m : maps) {
        if (!m.error.isEmpty()) {
            auto* row = new QTreeWidgetItem(needsList, {m.map, QStringLiteral("cannot be read"), m.error});
            row->setToolTip(2, m.error);
            continue;
        }
        for (const needs::Need& n : m.needs) {
            const bool missing = n.where == needs::Missing;
            auto* row = new QTreeWidgetItem(needsList, {m.map, n.package, missing ? QStringLiteral("MISSING") : n.where});
            if (!missing) continue;
            QFont bold = row->font(0);
            bold.setBold(true);
            for (int column = 0; column < 3; ++column) {
                row->setForeground(column, QColor(Qt::red));
                row->setFont(column, bold);
            }
        }
    }
}

bool ArchiveInspector::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && isVisible()) FormActivate();
    return QWidget::event(event);
}

// On a screen lower than the inspector (a laptop at twice the scale) the grid gives up rows, so that the
// title bar, the list of what the maps need and Close stay on screen; the grid scrolls.
void ArchiveInspector::fitScreenHeight() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen) return;
    const QMargins frame = parentWidget() ? QMargins(0, parentWidget()->geometry().top() - parentWidget()->frameGeometry().top(), 0,
                                                     parentWidget()->frameGeometry().bottom() - parentWidget()->geometry().bottom())
                                          : QMargins();
    const int room = screen->availableGeometry().height() - frame.top() - frame.bottom();
    const int excess = height() - room;
    if (excess <= 0 || fileGrid->height() - excess < 3 * fileGrid->verticalHeader()->defaultSectionSize()) return;
    fileGrid->resize(fileGrid->width(), fileGrid->height() - excess);
    needsList->move(needsList->x(), needsList->y() - excess);
    closeBar->move(closeBar->x(), closeBar->y() - excess);
    setFixedHeight(room);
}

void ArchiveInspector::FormActivate() {
    for (int column = 0; column < inspection::ColumnCount; ++column)
        fileGrid->horizontalHeaderItem(column)->setText(inspection::caption(column));
    setMainControlsEnabled(false);
}

void ArchiveInspector::Button1Click() { close(); }

void ArchiveInspector::closeEvent(QCloseEvent* event) {
    setMainControlsEnabled(true);
    opened_ = false;
    cleanup();
    event->accept();
}

void ArchiveInspector::setMainControlsEnabled(bool enabled) {
    for (const QPointer<QWidget>& control : std::as_const(mainControls_))
        if (control) setControlEnabled(control, enabled);
}

// Esc closes the inspector; Enter presses a focused button.
void ArchiveInspector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (!widgets::pressFocusedButton(this, event)) QWidget::keyPressEvent(event);
}

bool ArchiveInspector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fileGrid && event->type() == QEvent::KeyPress &&
        widgets::isEnterKey(static_cast<QKeyEvent*>(event))) {
        const QModelIndex current = fileGrid->currentIndex();
        if (current.isValid()) sgDoubleClick(current.column(), current.row() + 1);
        return true;
    }
    if (watched == fileGrid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex index = fileGrid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid()) sgDoubleClick(index.column(), index.row() + 1);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString ArchiveInspector::storedName(int column, int row) const {
    if (column < 0 || column >= inspection::ColumnCount || row < 1) return {};
    return grid_.stored[column].value(row - 1);
}

QString ArchiveInspector::tempFolder() const { return ctx_->state.tempFolder(); }

void ArchiveInspector::sgDoubleClick(int column, int row) {
    if (!ctx_ || column == inspection::OtherFiles || row < 1) return;
    const QString shown = cellText(fileGrid, column, row);
    if (shown.isEmpty()) return;

    setEnabled(false);
    {
        CommandScope scope(ctx_->window, ctx_->dialogs);   // the main window is given back last
        if (scope.lockProgramFolder(ctx_->state)) {
            const QString file = inspection::extractOne(ctx_->archives, ctx_->dialogs, archivePath_,
                                                        storedName(column, row), shown, tempFolder());
            // The player reads the file as long as they like: the folder is not held meanwhile.
            scope.unlockProgramFolder();
            if (!file.isEmpty()) showFile(file, column);
        }
    }
    setEnabled(true);
    fileGrid->setFocus();
}

void ArchiveInspector::showFile(const QString& path, int column) {
    if (showInViewer(path, column)) {
        removeShown(path);
        return;
    }
    // The desktop's opener returns before the player has read the file: keep it until the inspector closes.
    if (openWithDesktop && openWithDesktop(path)) pending_.append(path);
    else removeShown(path);
}

// Another program that took the folder while the file was shown may have put a file of that name into
// the temp folder by now: the copy is then left to it, as it empties the temp folder when it is done.
void ArchiveInspector::removeShown(const QString& path) {
    const FolderLock free = FolderLock::take(ctx_->state.programFolder, 0);
    if (free.held()) fs::deleteFile(path);
}

// Shows a text or a readable picture in a modal viewer and returns when the user closes it; false when
// the file is neither.
bool ArchiveInspector::showInViewer(const QString& path, int column) {
    QWidget* content = nullptr;
    // The viewer belongs to the inspector, which is disabled meanwhile: the viewer itself is not.
    QDialog viewer(this, Qt::Dialog);
    viewer.setEnabled(true);
    viewer.setObjectName(QStringLiteral("Viewer"));
    viewer.setWindowTitle(fs::bareName(path));
    viewer.setModal(true);
    if (column == inspection::Text) {
        QByteArray bytes;
        if (!fs::readFile(path, bytes)) return false;
        auto* text = new QPlainTextEdit(&viewer);
        text->setObjectName(QStringLiteral("ViewerText"));
        text->setReadOnly(true);
        text->setPlainText(cp1252::decode(bytes));
        content = text;
    } else if (column == inspection::Picture) {
        QImageReader reader(fs::resolve(path));
        const QImage image = reader.read();
        if (image.isNull()) return false;
        auto* picture = new QLabel(&viewer);
        picture->setObjectName(QStringLiteral("ViewerPicture"));
        picture->setPixmap(QPixmap::fromImage(image));
        auto* scroll = new QScrollArea(&viewer);
        scroll->setWidget(picture);
        scroll->setAlignment(Qt::AlignCenter);
        content = scroll;
    } else {
        return false;
    }
    auto* layout = new QVBoxLayout(&viewer);
    layout->addWidget(content);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &viewer);
    connect(buttons, &QDialogButtonBox::rejected, &viewer, &QDialog::reject);
    layout->addWidget(buttons);
    viewer.resize(560, 420);
    viewer.exec();   // ends early when the application quits
    return true;
}

void ArchiveInspector::cleanup() {
    for (const QString& path : std::as_const(pending_)) fs::deleteFile(path);
    pending_.clear();
}
