#include "mainwindow/mainwindow.h"

#include "mainwindow/helpviewer.h"
#include "pages/cachepage.h"
#include "commands/folderlock.h"
#include "database/mapdatabase.h"
#include "database/maplists.h"
#include "database/records.h"
#include "database/update.h"
#include "pages/demopage.h"
#include "pages/uzpage.h"
#include "pages/installpage.h"
#include "archives/passwordquestions.h"
#include "platform/dialogs.h"
#include "widgets/qtdialogs.h"
#include "platform/fs.h"
#include "widgets/widgets.h"
#include "pages/configpage.h"
#include "settings/settings.h"
#include "pages/uninstallpage.h"
#include "inspector/archiveinspector.h"
#include "progress/progresswindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {
enum Page { InstallTab = 0, CacheTab, UninstallTab, UzTab, DemoTab, ConfigTab };
constexpr int kHelpContexts[] = {30, 40, 50, 60, 70, 20};
}  // namespace

// The pictures and the help live in the library's resources, which a static library must register.
static void initResources() { Q_INIT_RESOURCE(tarrow); }

MainWindow::MainWindow(Dialogs* dialogs, const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    initResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarrow v 1.5.0"));
    setWindowIcon(QIcon(QStringLiteral(":/images/tarrow.png")));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(widgets::SkyBlue));
    setPalette(pal);

    if (!dialogs) {
        ownDialogs_ = std::make_unique<QtDialogs>(this);
        dialogs = ownDialogs_.get();
    }
    dialogs_ = dialogs;
    session_ = std::make_unique<Session>(programFolder.isEmpty() ? QDir::currentPath() : programFolder);
    // Whatever changes the map database, this window or another program, the two map lists show it.
    connect(&session_->maps, &MapDatabase::changed, this, &MainWindow::refillMapLists);
    session_->maps.followOthers();

    pbars_ = new ProgressWindow(this);  // a window of this one; enables it again when dismissed
    mview_ = new ArchiveInspector(this);
    help_ = new HelpViewer(this);

    passwords_ = std::make_unique<PasswordQuestions>(*dialogs_, pbars_);
    session_->archives.setQuestions(passwords_.get());

    // The pages are laid out in pixels and grow with the desktop font; a screen too small for them (a
    // laptop at twice the scale) gets a window that fits it, title bar included, and scrolls.
    pages_ = new QWidget;
    pages_->setObjectName(QStringLiteral("Pages"));
    pages_->setFixedSize(483, 320);
    buildPages();
    widgets::fitToFont(pages_);
    // Six tabs in one row: as much room around each caption as the row allows, so that none touches its
    // tab's edge with the desktop's font.
    QTabBar* tabs = PageControl1->tabBar();
    int captions = 0;
    for (int i = 0; i < tabs->count(); ++i) captions += tabs->fontMetrics().horizontalAdvance(tabs->tabText(i));
    const int spare = PageControl1->width() - captions - 2 * tabs->count();   // a tab's frame takes a pixel or two
    const int padding = std::clamp(spare / (2 * tabs->count()), 2, 8);
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px %1px; }").arg(padding));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("PagesScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(pages_);
    widgets::fitToScreen(this, pages_->size());
    scroll_->setGeometry(rect());
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { help_->showTopic(helpContext_); });
    connect(TabSheet2, &ConfigPage::aboutRequested, help_, &HelpViewer::showAbout);
    connect(TabSheet2, &ConfigPage::saved, this, &MainWindow::configurationSaved);
    connect(TabSheet2, &ConfigPage::updateRequested, this, &MainWindow::updateDatabase);
}

MainWindow::~MainWindow() { delete pbars_; }

void MainWindow::buildPages() {
    const PageContext ctx = session_->context(*dialogs_, *this, *pbars_);
    PageControl1 = new QTabWidget(pages_);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 483, 320);
    PageControl1->tabBar()->setFont(widgets::pixelFont(PageControl1->font(), 13));
    PageControl1->tabBar()->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    TabSheet1 = new InstallPage(ctx);
    TabSheet3 = new CachePage(ctx);
    TabSheet4 = new UninstallPage(ctx);
    TabSheet5 = new UzPage(ctx);
    TabSheet6 = new DemoPage(ctx);
    TabSheet2 = new ConfigPage(ctx);
    PageControl1->addTab(TabSheet1, QStringLiteral("Install maps"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Cached files"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Uninstall maps"));
    PageControl1->addTab(TabSheet5, QStringLiteral(".uz Files"));
    PageControl1->addTab(TabSheet6, QStringLiteral("View demos"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Config"));
    connect(PageControl1, &QTabWidget::currentChanged, this, &MainWindow::PageControl1Change);
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget* page = PageControl1->widget(i);
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(widgets::SkyBlue));
        page->setPalette(pal);
    }

    connect(TabSheet1, &InstallPage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(TabSheet3, &CachePage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(TabSheet4, &UninstallPage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(TabSheet5, &UzPage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(TabSheet6, &DemoPage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(TabSheet1, &InstallPage::filterChanged, this, &MainWindow::FilterChange);
    connect(TabSheet4, &UninstallPage::filterChanged, this, &MainWindow::FilterChange);
    connect(TabSheet1, &InstallPage::archivesAdded, this, &MainWindow::updateDatabase);
    connect(TabSheet3, &CachePage::cacheMissing, this, [this] { showPage(InstallTab); });
    connect(TabSheet4, &UninstallPage::listsStale, this, &MainWindow::refillMapLists);

    // The archive inspector: filled from the install list; it locks three controls of the install page and
    // the other pages while it is open.
    QList<QWidget*> locked = TabSheet1->lockedByInspector();
    locked << TabSheet2 << TabSheet3 << TabSheet4 << TabSheet5 << TabSheet6;
    mview_->setContext(ctx, locked);
    connect(TabSheet1, &InstallPage::inspectRequested, mview_, &ArchiveInspector::LBMouseDown);
}

void MainWindow::startUp() {
    // While another program holds the folder the window starts all the same: the lists show the maps as
    // the database records them now, and follow it as that program writes it.
    const bool prepared = session_->prepare(*dialogs_).ended != CommandResult::Ended::FolderHeld;
    if (fs::fileExists(state().settingsPath())) {
        enterState(WindowState::Configured);
        loadSettings();   // a failed load leaves the window in its "load failed" state
        if (prepared) updateDatabase();
        return;
    }
    dialogs_->information(
        QStringLiteral("Since this is the first time you run Tarrow\nyou will be taken to the configuration."));
    enterState(WindowState::FirstRun);
}

bool MainWindow::loadSettings() {
    const bool ok = session_->loadSettings();
    const settings::Loaded& loaded = session_->loaded;
    if (!ok) {
        if (loaded.foldersRead) TabSheet2->showLookInSubdirs(loaded.lookInSubdirs);   // read before the failure
        enterState(WindowState::LoadFailed);
        dialogs_->error(QStringLiteral("Missing configuration.\nFile or directory may have been deleted"));
        return false;
    }
    TabSheet2->showLookInSubdirs(loaded.lookInSubdirs);
    fillFilters(loaded.filterString);
    TabSheet2->showSettings(loaded);
    TabSheet6->showDemos(loaded.demoList);
    return true;
}

void MainWindow::fillFilters(const QString& filterString) {
    const auto entries = settings::filterEntries(filterString);
    TabSheet1->setFilters(entries);
    TabSheet4->setFilters(entries);
    refillMapLists();
}

void MainWindow::FilterChange() { refillMapLists(); }

void MainWindow::refillMapLists() {
    TabSheet4->showMaps({});
    TabSheet1->showMaps({});
    QList<MapRecord> table;
    QString error;
    if (!session_->maps.load(table, &error, records::MapFields::WithoutFiles)) {
        dialogs_->plain(QStringLiteral("Map database missing or corrupt\nRun config and Update database"));
        showPage(ConfigTab);
        return;
    }
    const maplists::Lists lists = maplists::build(table, TabSheet1->filterMask(), TabSheet4->filterMask(),
                                                  TabSheet2->lookInSubdirs(), state().layout.savedMaps);
    TabSheet1->showMaps(lists.install);
    TabSheet4->showMaps(lists.uninstall);
}

void MainWindow::updateDatabase() {
    dbupdate::Result result;
    {
        const QSignalBlocker once(&session_->maps);   // the lists are refilled once, at the end
        result = dbupdate::run(session_->context(*dialogs_, *this, *pbars_));
    }
    if (result.ended == CommandResult::Ended::Failed) {
        dialogs_->error(result.error);   // the lists keep what they showed
        return;
    }
    refillMapLists();   // after a refused update: what the database holds now
}

void MainWindow::configurationSaved() {
    enterState(WindowState::Saved);
    loadSettings();
    updateDatabase();
    dialogs_->message(Dialogs::Kind::NoIcon, QStringLiteral("Tarrow"), QStringLiteral("\\o/ Configuration succesfully saved"),
                      Dialogs::Ok);
    showPage(InstallTab);
}

bool MainWindow::inspectorOpened() const { return mview_->opened(); }

void MainWindow::setMainEnabled(bool enabled) { setEnabled(enabled); }

void MainWindow::repaintMain() { repaint(); }

void MainWindow::setOtherPagesEnabled(bool enabled) {
    for (int i = InstallTab; i < ConfigTab; ++i) PageControl1->setTabEnabled(i, enabled);
}

void MainWindow::enterState(WindowState s) {
    switch (s) {
    case WindowState::FirstRun:
        TabSheet1->setConfigured(false);
        TabSheet1->hideMapList();
        TabSheet2->offerUpdate(false);
        showPage(ConfigTab);
        break;
    case WindowState::Configured:
        TabSheet2->offerUpdate(true);
        showPage(InstallTab);
        break;
    case WindowState::LoadFailed:
        TabSheet1->setConfigured(false);
        showPage(ConfigTab);
        break;
    case WindowState::Saved:
        TabSheet1->setConfigured(true);
        TabSheet2->offerUpdate(true);
        setOtherPagesEnabled(true);
        break;
    }
}

void MainWindow::showPage(int index) { PageControl1->setCurrentIndex(index); }

void MainWindow::PageControl1Change(int index) {
    if (index >= 0 && index < 6) helpContext_ = kHelpContexts[index];
}

void MainWindow::removeEmptyTempFolder() {
    // Another program at work in the folder may be about to unpack into the temp folder: it is left
    // to that one, which empties it when it is done.
    const FolderLock free = FolderLock::take(state().programFolder, 0);
    if (!free.held()) return;
    mview_->cleanup();   // the copies handed to the desktop's opener
    fs::removeFolder(state().tempFolder());
}

void MainWindow::bAvslutaClick() {
    removeEmptyTempFolder();
    quitRequested_ = true;
    hide();
    QCoreApplication::exit(0);
}

// Enter on a focused button presses it, on every page.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (!widgets::pressFocusedButton(this, event)) QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (quitRequested_) {
        event->accept();
        return;
    }
    // Quitting loses nothing (everything is written when it changes): Enter confirms, as it always has.
    if (dialogs_->message(Dialogs::Kind::Confirmation, QStringLiteral("Confirm"), QStringLiteral("You wanna quit Tarrow?"),
                          Dialogs::Ok | Dialogs::Cancel | Dialogs::byDefault(Dialogs::Ok)) != Dialogs::Ok) {
        event->ignore();
        return;
    }
    removeEmptyTempFolder();
    quitRequested_ = true;
    event->accept();
}

