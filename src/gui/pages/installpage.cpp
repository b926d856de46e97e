#include "pages/installpage.h"

#include "install/install.h"
#include "install/dropimport.h"
#include "archives/archive.h"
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
    setObjectName(QStringLiteral("TabSheet1"));
    // The labels lie under the list and show only while it is hidden.
    Label6 = notFoundLabel(this, QStringLiteral("Label6"), QStringLiteral("Sorry"), 40);
    Label3 = notFoundLabel(this, QStringLiteral("Label3"), QStringLiteral("I can't find"), 64);
    Label8 = notFoundLabel(this, QStringLiteral("Label8"), QStringLiteral("your saved maps"), 88);
    Label5 = notFoundLabel(this, QStringLiteral("Label5"), QStringLiteral("Please configure me"), 130);
    Label5->setVisible(false);

    LB = widgets::listBox(this, QStringLiteral("LB"), true, true);
    LB->setGeometry(0, 0, 195, 290);

    Filter1 = new QComboBox(this);
    Filter1->setObjectName(QStringLiteral("Filter1"));
    Filter1->setGeometry(205, 4, 140, 24);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Raised);
    Bevel1->setGeometry(355, 4, 112, 112);
    Image1 = new QLabel(Bevel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, 104, 104);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/install.png")));

    DelZip = new QCheckBox(QStringLiteral("Delete archive after installation"), this);
    DelZip->setObjectName(QStringLiteral("DelZip"));
    DelZip->setToolTip(QStringLiteral("Tick this box if you want to delete the zip-files when the maps are installed"));
    DelZip->setGeometry(205, 215, 265, 22);

    bInstallSavedMaps = widgets::button(this, QStringLiteral("bInstallSavedMaps"), QStringLiteral("&Install"),
                                        QStringLiteral("Install selected file(s)"));
    bDeleteSavedMap = widgets::button(this, QStringLiteral("bDeleteSavedMap"), QStringLiteral("Delete"),
                                      QStringLiteral("Delete selected files from folder"));
    bAvsluta = widgets::button(this, QStringLiteral("bAvsluta"), QStringLiteral("&Quit"));
    bInstallSavedMaps->setGeometry(205, 250, 80, 30);
    bDeleteSavedMap->setGeometry(296, 250, 80, 30);
    bAvsluta->setGeometry(387, 250, 80, 30);

    connect(bInstallSavedMaps, &QPushButton::clicked, this, &InstallPage::bInstallSavedMapsClick);
    connect(bAvsluta, &QPushButton::clicked, this, &InstallPage::quitRequested);
    connect(Filter1, &QComboBox::currentIndexChanged, this, &InstallPage::filterChanged);
    connect(bDeleteSavedMap, &QPushButton::clicked, this, &InstallPage::bDeleteSavedMapClick);
    LB->viewport()->installEventFilter(this);
    LB->installEventFilter(this);   // the keys that inspect
    LB->setAcceptDrops(true);
    LB->viewport()->setAcceptDrops(true);
    LB->setDragDropMode(QAbstractItemView::DropOnly);
}

void InstallPage::showMaps(const QStringList& lines) { widgets::setLines(LB, lines); }

void InstallPage::setFilters(const QList<QPair<QString, QString>>& entries) { widgets::fillFilter(Filter1, entries); }

QString InstallPage::filterMask() const { return widgets::filterMask(Filter1); }

void InstallPage::setConfigured(bool configured) {
    bInstallSavedMaps->setEnabled(configured);
    Label5->setVisible(!configured);
    if (configured) LB->setVisible(true);
}

void InstallPage::hideMapList() { LB->setVisible(false); }

QList<QWidget*> InstallPage::lockedByInspector() const { return {bInstallSavedMaps, bAvsluta, bDeleteSavedMap}; }

void InstallPage::bInstallSavedMapsClick() {
    const install::InstallOutcome outcome =
        install::installSavedMaps(ctx_, widgets::selectedLines(LB), DelZip->isChecked());
    // Nothing happened: the selection stays for another try.
    if (outcome.ended == CommandResult::Ended::NothingToDo || outcome.ended == CommandResult::Ended::FolderHeld)
        return;
    LB->clearSelection();
    DelZip->setChecked(false);
}

void InstallPage::bDeleteSavedMapClick() {
    const install::DeleteOutcome outcome =
        install::deleteSavedMaps(ctx_, widgets::selectedLines(LB));
    if (outcome.clearSelection) LB->clearSelection();
}

namespace {
QStringList droppedArchives(const QMimeData* mime) {
    QStringList out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}
}  // namespace

bool InstallPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == LB->viewport() && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QStringList paths = droppedArchives(drag->mimeData());
        const bool any = std::any_of(paths.cbegin(), paths.cend(), archive::isArchiveName);
        if (any) drag->acceptProposedAction();
        else drag->ignore();
        return true;
    }
    if (watched == LB->viewport() && type == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = droppedArchives(drop->mimeData());
        drop->acceptProposedAction();
        LBDragDrop(paths);
        return true;
    }
    if (watched == LB && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (!menuKey && !shiftF10) return QWidget::eventFilter(watched, event);
        inspectLine(LB->currentItem());
        return true;
    }
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (watched != LB->viewport() || (!press && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButton button = mouse->button();
    if (button == Qt::RightButton) {
        if (press) inspectLine(LB->itemAt(mouse->position().toPoint()));
        return press;
    }
    if (button != Qt::LeftButton) {   // other buttons leave the selection as it is
        if (press) LBMouseDown(button);
        return press;
    }
    // A left click's selection is final when the list has handled the release.
    if (press) {
        leftPressed_ = true;
        return false;
    }
    if (!leftPressed_) return false;
    leftPressed_ = false;
    LB->viewport()->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    LB->viewport()->installEventFilter(this);
    LBMouseDown(button);
    return true;
}

void InstallPage::LBDragDrop(const QStringList& paths) {
    const dropimport::Outcome outcome = dropimport::importArchives(ctx_.state, ctx_.maps, paths, ctx_.dialogs);
    if (!outcome.copied.isEmpty()) emit archivesAdded();
}

void InstallPage::LBMouseDown(Qt::MouseButton button) { emit inspectRequested(button, widgets::selectedLines(LB)); }

void InstallPage::inspectLine(QListWidgetItem* line) {
    if (!line) return;
    LB->setCurrentItem(line, line->isSelected() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    QStringList lines = widgets::selectedLines(LB);
    lines.removeOne(line->text());
    lines.prepend(line->text());
    emit inspectRequested(Qt::RightButton, lines);
}
