// One operation of the program in a process of its own, so the benchmarks time it the way they time
// the standard tools: a whole process, start-up included, its CPU time and peak memory measured by
// /usr/bin/time. The peers that have no command-line tool of their own (a serial libzip listing loop, a
// bare Qt window) live here too, so both sides pay the same start-up.
//
//   bench_run update ROOT                      the database update of the saved-map folders
//   bench_run ziploop FOLDER                   peer: list every ZIP archive below FOLDER, one after the other
//   bench_run save FOLDER ARCHIVE              saving every file of FOLDER into a new archive at level 9
//   bench_run scan PACKAGE                     the dependency scan of one package
//   bench_run cachepage ROOT                   opening the Cached files page; prints "page-ms N"
//   bench_run startup ROOT                     start-up to the shown main window
//   bench_run barewindow LINES                 peer: a Qt window with two lists of LINES lines, shown
#include "mainwindow/mainwindow.h"
#include "pages/cachepage.h"
#include "cache/depscan.h"
#include "database/mapdatabase.h"
#include "database/maplists.h"
#include "database/records.h"
#include "database/update.h"
#include "install/install.h"
#include "session/session.h"
#include "archives/archive.h"
#include "archives/ziparchive.h"
#include "state/windowhooks.h"
#include "support/game_fixture.h"
#include "support/quiet_progress.h"
#include "support/unattended_dialogs.h"
#include "support/window_helpers.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTabWidget>

#include <zip.h>

#include <cstdio>

namespace {

// The main window's part in a command: the map lists are refilled from the database as the window does.
class ListRefill : public WindowHooks {
public:
    explicit ListRefill(const AppState& state) : state_(state) {}
    void refillMapLists() {
        QList<MapRecord> table;
        records::readMaps(state_.mapDatabasePath(), table, nullptr);
        const maplists::Lists lists = maplists::build(table, QStringLiteral("ALL"), QStringLiteral("ALL"),
                                                      state_.layout.lookInSubdirs, state_.layout.savedMaps);
        listed = lists.install.size() + lists.uninstall.size();
    }
    void setMainEnabled(bool) override {}
    void repaintMain() override {}
    qsizetype listed = 0;

private:
    const AppState& state_;
};

int fail(const QString& text) {
    std::fprintf(stderr, "bench_run: %s\n", qPrintable(text));
    return 1;
}

int update(const QString& root) {
    UnattendedDialogs dialogs;
    Session session(gameFixtureAt(root).programFolder);
    if (!session.loadSettings()) return fail("cannot load the settings below " + root);
    QuietProgress progress;
    ListRefill window(session.state);
    QElapsedTimer t;
    t.start();
    const dbupdate::Result r = dbupdate::run(session.context(dialogs, window, progress));
    if (!r.done()) return fail("the database update failed: " + r.error);
    std::printf("work-ms %.3f\nopened %d\n", double(t.nsecsElapsed()) / 1e6, r.archivesOpened);
    return 0;
}

int zipLoop(const QString& folder) {
    QElapsedTimer t;
    t.start();
    qint64 names = 0;
    QDirIterator it(folder, {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(it.next()).constData(), ZIP_RDONLY, &err);
        if (!za) return fail("libzip cannot open " + it.filePath());
        const zip_int64_t n = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < n; ++i) names += zip_get_name(za, zip_uint64_t(i), 0) != nullptr;
        zip_discard(za);
    }
    std::printf("work-ms %.3f\n", double(t.nsecsElapsed()) / 1e6);
    return names > 0 ? 0 : fail("no names read");
}

int save(const QString& folder, const QString& archive) {
    ZipArchive zip;
    zip.setZipFileName(archive);
    zip.AddCompLevel = 9;
    zip.FSpecArgs = QStringList{folder + "/*.*"};
    return zip.Add() == 0 ? 0 : fail("saving failed");
}

int scan(const QString& package) {
    QStringList gameNames;
    for (int i = 0; i < 500; ++i) gameNames << QStringLiteral("Pack%1.utx").arg(i);
    QStringList found;
    QString error;
    if (!depscan::scan(package, gameNames, found, &error)) return fail("the scan failed: " + error);
    std::printf("found %d\n", int(found.size()));
    return 0;
}

// The main window of a configured program, started as the program starts it.
struct Window {
    UnattendedDialogs dialogs;
    MainWindow form;
    explicit Window(const QString& root) : form(&dialogs, gameFixtureAt(root).programFolder) {
        form.startUp();
        form.show();
        QCoreApplication::processEvents();
    }
};

int cachePage(const QString& root) {
    Window w(root);
    QTabWidget* pages = control<QTabWidget>(w.form, "PageControl1");
    QElapsedTimer t;
    t.start();
    pages->setCurrentIndex(pages->indexOf(w.form.cachePage));
    QCoreApplication::processEvents();
    std::printf("page-ms %.3f\n", double(t.nsecsElapsed()) / 1e6);
    return 0;
}

int startUp(const QString& root) {
    Window w(root);
    return w.form.isVisible() ? 0 : fail("the window is not shown");
}

int bareWindow(int lines) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    QStringList items;
    for (int i = 0; i < lines; ++i) items << QStringLiteral("DM-Bench%1").arg(i);
    for (int k = 0; k < 2; ++k) {
        auto* list = new QListWidget(&window);
        list->setSortingEnabled(k == 0);
        list->addItems(items);
        layout->addWidget(list);
    }
    window.show();
    QCoreApplication::processEvents();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    settleTimeZoneForArchives();   // as the program does, for ours and the peers alike
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool gui = mode == u"cachepage" || mode == u"startup" || mode == u"barewindow";
    if (gui) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(gui ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    const QStringList a = QCoreApplication::arguments().mid(2);
    if (mode == u"update" && a.size() == 1) return update(a[0]);
    if (mode == u"ziploop" && a.size() == 1) return zipLoop(a[0]);
    if (mode == u"save" && a.size() == 2) return save(a[0], a[1]);
    if (mode == u"scan" && a.size() == 1) return scan(a[0]);
    if (mode == u"cachepage" && a.size() == 1) return cachePage(a[0]);
    if (mode == u"startup" && a.size() == 1) return startUp(a[0]);
    if (mode == u"barewindow" && a.size() == 1) return bareWindow(a[0].toInt());
    return fail("usage: see the head of bench/bench_run.cpp");
}
