#pragma once
// The main window over a fake game installation, as every window test starts it, with one driver per
// page: what a test reads and clicks on a page goes through these instead of the window's insides.
//
//   struct Bench : WindowFixture<> { ... };   // a test's own extras
//   Bench b;
//   b.start();
//   control<QPushButton>(b.installPage(), "bInstallSavedMaps")->click();

#include "mainwindow/mainwindow.h"
#include "pages/cachepage.h"
#include "database/records.h"
#include "pages/demopage.h"
#include "pages/uzpage.h"
#include "pages/installpage.h"
#include "pages/configpage.h"
#include "support/game_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/window_helpers.h"
#include "pages/uninstallpage.h"
#include "inspector/archiveinspector.h"
#include "progress/progresswindow.h"

#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

template <typename Boxes = ScriptedDialogs>
struct WindowFixture {
    QTemporaryDir tmp;
    GameFixture g;
    Boxes dialogs;
    std::unique_ptr<MainWindow> form;

    WindowFixture() { g = makeGameFixture(tmp.path()); }

    // Starts the window as the program does; shown (and on screen) when asked, on the given page.
    void start(bool shown = false, int page = -1) {
        form = std::make_unique<MainWindow>(&dialogs, g.programFolder);
        form->startUp();
        if (shown) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
        if (page >= 0) control<QTabWidget>(form, "PageControl1")->setCurrentIndex(page);
    }

    // Where things are.
    QString game(const QString& rel) const { return g.gameFolder + "/" + rel; }
    QString saved(const QString& name) const { return g.savedMaps + "/" + name; }
    QString system() const { return g.gameFolder + "/System"; }
    QString temp() const { return g.programFolder + "/mi_temp"; }

    // The pages and windows.
    InstallPage& installPage() { return *form->installPage; }
    CachePage& cachePage() { return *form->cachePage; }
    UninstallPage& uninstallPage() { return *form->uninstallPage; }
    UzPage& uzPage() { return *form->uzPage; }
    DemoPage& demoPage() { return *form->demoPage; }
    ConfigPage& configPage() { return *form->configPage; }
    ArchiveInspector& inspector() { return *form->inspector(); }
    ProgressWindow& progressWindow() { return *form->progressWindow(); }

    // The two map lists as shown.
    QStringList installList() const { return lines(control<QListWidget>(form->installPage, "LB")); }
    QStringList uninstallList() const { return lines(control<QListWidget>(form->uninstallPage, "LBun")); }

    // The record files as they are on disk.
    QList<MapRecord> maps() const {
        QList<MapRecord> table;
        QString error;
        if (!records::readMaps(g.programFolder + "/ut2k3mapsv2.dat", table, &error)) qWarning("%s", qPrintable(error));
        return table;
    }
    MapRecord record(const QString& archiveName) const {
        for (const MapRecord& r : maps())
            if (r.archive_name == archiveName) return r;
        return {};
    }
    QList<SharedFileRecord> shared() const {
        QList<SharedFileRecord> table;
        records::readShared(g.programFolder + "/sharedfiles.dat", table, nullptr);
        return table;
    }
};
