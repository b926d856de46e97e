#include "mainwindow/mainwindow.h"

#include "mainwindow/helpviewer.h"
#include "pages/cachepage.h"
#include "commands/folderlock.h"
#include "database/mapdatabase.h"
#include "database/maplists.h"
#include "database/records.h"
#include "database/update.h"
#include "packages/packageindex.h"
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
#include <QEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <utility>

namespace {
// The names the main window gives itself and the controls around its pages (objectName): tests, and anything
// else that drives the window, find them by these.
namespace names {
constexpr QLatin1String window("Form1");
constexpr QLatin1String pages("Pages");
constexpr QLatin1String pagesScroll("PagesScroll");
constexpr QLatin1String pageTabs("PageControl1");
}  // namespace names

enum Page { InstallTab = 0, CacheTab, UninstallTab, UzTab, DemoTab, ConfigTab };
constexpr int kHelpContexts[] = {30, 40, 50, 60, 70, 20};
}  // namespace

// The pictures and the help live in the library's resources, which a static library must register.
static void initResources() { Q_INIT_RESOURCE(tarrow); }

MainWindow::MainWindow(Dialogs* dialogs, const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    initResources();
    setObjectName(names::window);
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

    progress_ = new ProgressWindow(this);  // a window of this one; enables it again when dismissed
    inspector_ = new ArchiveInspector(this);
    help_ = new HelpViewer(this);

    passwords_ = std::make_unique<PasswordQuestions>(*dialogs_, progress_);
    session_->archives.setQuestions(passwords_.get());

    // The pages are laid out in pixels and grow with the desktop font; a screen too small for them (a
    // laptop at twice the scale) gets a window that fits it, title bar included, and scrolls.
    pages_ = new QWidget;
    pages_->setObjectName(names::pages);
    pages_->setFixedSize(483, 320);
    buildPages();
    widgets::fitToFont(pages_);
    // Six tabs in one row: as much room around each caption as the row allows, so that none touches its
    // tab's edge with the desktop's font.
    QTabBar* tabs = pageTabs_->tabBar();
    int captions = 0;
    for (int i = 0; i < tabs->count(); ++i) captions += tabs->fontMetrics().horizontalAdvance(tabs->tabText(i));
    const int spare = pageTabs_->width() - captions - 2 * tabs->count();   // a tab's frame takes a pixel or two
    const int padding = std::clamp(spare / (2 * tabs->count()), 2, 8);
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px %1px; }").arg(padding));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(names::pagesScroll);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(pages_);
    widgets::fitToScreen(this, pages_->size());
    scroll_->setGeometry(rect());
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { help_->showTopic(helpContext_); });
    connect(configPage, &ConfigPage::aboutRequested, help_, &HelpViewer::showAbout);
    connect(configPage, &ConfigPage::saved, this, &MainWindow::configurationSaved);
    connect(configPage, &ConfigPage::updateRequested, this, &MainWindow::updateDatabase);
}

MainWindow::~MainWindow() { delete progress_; }

void MainWindow::buildPages() {
    const PageContext ctx = session_->context(*dialogs_, *this, *progress_);
    pageTabs_ = new QTabWidget(pages_);
    pageTabs_->setObjectName(names::pageTabs);
    pageTabs_->setGeometry(0, 0, 483, 320);
    pageTabs_->tabBar()->setFont(widgets::pixelFont(pageTabs_->font(), 13));
    pageTabs_->tabBar()->setUsesScrollButtons(false);
    pageTabs_->tabBar()->setElideMode(Qt::ElideNone);
    installPage = new InstallPage(ctx);
    cachePage = new CachePage(ctx);
    uninstallPage = new UninstallPage(ctx);
    uzPage = new UzPage(ctx);
    demoPage = new DemoPage(ctx);
    configPage = new ConfigPage(ctx);
    pageTabs_->addTab(installPage, QStringLiteral("Install maps"));
    pageTabs_->addTab(cachePage, QStringLiteral("Cached files"));
    pageTabs_->addTab(uninstallPage, QStringLiteral("Uninstall maps"));
    pageTabs_->addTab(uzPage, QStringLiteral(".uz Files"));
    pageTabs_->addTab(demoPage, QStringLiteral("View demos"));
    pageTabs_->addTab(configPage, QStringLiteral("Config"));
    connect(pageTabs_, &QTabWidget::currentChanged, this, &MainWindow::PageControl1Change);
    for (int i = 0; i < pageTabs_->count(); ++i) {
        QWidget* page = pageTabs_->widget(i);
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(widgets::SkyBlue));
        page->setPalette(pal);
    }

    connect(installPage, &InstallPage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(cachePage, &CachePage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(uninstallPage, &UninstallPage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(uzPage, &UzPage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(demoPage, &DemoPage::quitRequested, this, &MainWindow::bAvslutaClick);
    connect(installPage, &InstallPage::filterChanged, this, &MainWindow::FilterChange);
    connect(uninstallPage, &UninstallPage::filterChanged, this, &MainWindow::FilterChange);
    connect(installPage, &InstallPage::archivesAdded, this, &MainWindow::updateDatabase);
    connect(cachePage, &CachePage::cacheMissing, this, [this] { showPage(InstallTab); });
    connect(uninstallPage, &UninstallPage::listsStale, this, &MainWindow::refillMapLists);

    // The archive inspector: filled from the install list; it locks three controls of the install page and
    // the other pages while it is open.
    QList<QWidget*> locked = installPage->lockedByInspector();
    locked << configPage << cachePage << uninstallPage << uzPage << demoPage;
    inspector_->setContext(ctx, locked);
    connect(installPage, &InstallPage::inspectRequested, inspector_, &ArchiveInspector::LBMouseDown);
}

void MainWindow::startUp() {
    // While another program holds the folder the window starts all the same: the lists show the maps as
    // the database records them now, and follow it as that program writes it.
    const bool prepared = session_->prepare(*dialogs_).ended != CommandResult::Ended::FolderHeld;
    if (fs::fileExists(state().settingsPath())) {
        enterState(WindowState::Configured);
        loadSettings();   // a failed load leaves the window in its "load failed" state
        if (prepared) updateDatabase();
        focusFirstControl();
        return;
    }
    dialogs_->information(
        QStringLiteral("Since this is the first time you run Tarrow\nyou will be taken to the configuration."));
    enterState(WindowState::FirstRun);
    focusFirstControl();
}

void MainWindow::focusFirstControl() {
    QWidget* page = pageTabs_->currentWidget();
    if (!page) return;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

bool MainWindow::loadSettings() {
    const bool ok = session_->loadSettings();
    const settings::Loaded& loaded = session_->loaded;
    if (!ok) {
        if (loaded.foldersRead) configPage->showLookInSubdirs(loaded.lookInSubdirs);   // read before the failure
        enterState(WindowState::LoadFailed);
        dialogs_->error(session_->settingsError);
        return false;
    }
    configPage->showLookInSubdirs(loaded.lookInSubdirs);
    fillFilters(loaded.filterString);
    configPage->showSettings(loaded);
    demoPage->showDemos(loaded.demoList);
    return true;
}

void MainWindow::fillFilters(const QString& filterString) {
    const auto entries = settings::filterEntries(filterString);
    installPage->setFilters(entries);
    uninstallPage->setFilters(entries);
    refillMapLists();
}

void MainWindow::FilterChange() { refillMapLists(); }

void MainWindow::refillMapLists() {
    uninstallPage->showMaps({});
    installPage->showMaps({});
    QList<MapRecord> table;
    QString error;
    if (!session_->maps.load(table, &error, records::MapFields::WithoutFiles)) {
        dialogs_->plain(QStringLiteral("Map database missing or corrupt\nRun config and Update database"));
        showPage(ConfigTab);
        return;
    }
    const maplists::Lists lists = maplists::build(table, installPage->filterMask(), uninstallPage->filterMask(),
                                                  configPage->lookInSubdirs(), state().layout.savedMaps);
    installPage->showMaps(lists.install);
    uninstallPage->showMaps(lists.uninstall);
}

void MainWindow::updateDatabase() {
    dbupdate::Result result;
    {
        const QSignalBlocker once(&session_->maps);   // the lists are refilled once, at the end
        result = packageindex::updateDatabase(session_->context(*dialogs_, *this, *progress_));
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
    dialogs_->message(Dialogs::Kind::NoIcon, QStringLiteral("Tarrow"), QStringLiteral("\\o/ Configuration succesfully saved"));
    showPage(InstallTab);
}

bool MainWindow::inspectorOpened() const { return inspector_->opened(); }

void MainWindow::setMainEnabled(bool enabled) {
    if (!enabled && isEnabled()) focusBeforeCommand_ = focusWidget();
    setEnabled(enabled);
}

// A command gives the window back (its progress window's OK, or its end) with the focus where the user
// had it when the command started: the control that started it, else the page's first control.
void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange || !isEnabled()) return;
    QWidget* before = std::exchange(focusBeforeCommand_, nullptr);
    if (before && before->isVisibleTo(this) && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
    else if (!focusWidget())
        focusFirstControl();
}

void MainWindow::repaintMain() { repaint(); }

void MainWindow::setOtherPagesEnabled(bool enabled) {
    for (int i = InstallTab; i < ConfigTab; ++i) pageTabs_->setTabEnabled(i, enabled);
}

void MainWindow::enterState(WindowState s) {
    switch (s) {
    case WindowState::FirstRun:
        installPage->setConfigured(false);
        installPage->hideMapList();
        configPage->offerUpdate(false);
        showPage(ConfigTab);
        break;
    case WindowState::Configured:
        configPage->offerUpdate(true);
        showPage(InstallTab);
        break;
    case WindowState::LoadFailed:
        installPage->setConfigured(false);
        showPage(ConfigTab);
        break;
    case WindowState::Saved:
        installPage->setConfigured(true);
        configPage->offerUpdate(true);
        setOtherPagesEnabled(true);
        break;
    }
}

void MainWindow::showPage(int index) { pageTabs_->setCurrentIndex(index); }

void MainWindow::PageControl1Change(int index) {
    if (index >= 0 && index < 6) helpContext_ = kHelpContexts[index];
}

void MainWindow::removeEmptyTempFolder() {
    // Another program at work in the folder may be about to unpack into the temp folder: it is left
    // to that one, which empties it when it is done.
    const FolderLock free = FolderLock::take(state().programFolder, 0);
    if (!free.held()) return;
    inspector_->cleanup();   // the copies handed to the desktop's opener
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
    if (!dialogs_->confirmQuit()) {
        event->ignore();
        return;
    }
    removeEmptyTempFolder();
    quitRequested_ = true;
    event->accept();
}

