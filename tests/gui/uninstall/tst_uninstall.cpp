// Uninstalling maps through the real page: recorded files leave the game, shared ones stay while held.
#include "database/mapdatabase.h"
#include "platform/fs.h"
#include "widgets/cylinderbar.h"
#include "settings/settings.h"
#include "state/progress.h"
#include "support/quiet_progress.h"
#include "support/records_helpers.h"
#include "support/window_fixture.h"
#include "support/zip_fixture.h"
#include "placement/uninstalljournal.h"
#include "uninstall/uninstall.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <utility>

namespace {

MapRecord map(const QString& name, const QString& folder, const QStringList& files, int archiveDeleted = 0) {
    MapRecord r = mapRecord(name, folder, 1, files);
    r.archive_deleted = archiveDeleted;
    return r;
}

// A program folder configured for a game whose files the installed maps brought.
struct Setup : WindowFixture<> {
    const QString game = g.gameFolder;
    const QString saved = g.savedMaps;
    const QString program = g.programFolder;

    Setup() {
        writeBytes(game + "/System/ut2003.exe", "x");
        for (const char* f : {"Maps/CTF-Face.ut2", "Maps/DM-Bar.ut2", "Maps/DOM-Cached.ut2", "Textures/Foo.utx",
                              "Textures/Tex.UTX", "Sounds/Baz.uax", "System/Face.u", "Maps/Own.ut2"})
            writeBytes(game + "/" + f, "x");
        writeBytes(saved + "/CTF-Face.rar", "x");
        settings::write(program + "/tarrow.ini", settings::fileLines(game, saved, "Not set", false, ""), nullptr);
        const QString folder = saved + fs::sep();
        records::writeMaps(program + "/ut2k3mapsv2.dat",
                           {map("CTF-Face.rar", folder, {"CTF-Face.ut2", "Foo.utx", "Face.u", "readme.doc", "Tex.UTX"}),
                            map("DM-Bar.zip", folder, {"DM-Bar.ut2", "Foo.utx", "Baz.uax"}, 1),
                            map("DOM-Cached.ut2", "cache", {"DOM-Cached.ut2"}, 1)},
                           nullptr);
        records::writeShared(program + "/sharedfiles.dat", {{"Foo.utx", 2}, {"Baz.uax", 3}}, nullptr);
    }
    bool exists(const QString& rel) const { return QFileInfo::exists(game + "/" + rel); }
};

// Calls back whenever a widget is painted.
class PaintWatcher : public QObject {
public:
    PaintWatcher(QWidget* watched, std::function<void()> painted) : painted_(std::move(painted)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_();
        return false;
    }

private:
    std::function<void()> painted_;
};

}  // namespace

class TestUninstall : public QObject {
    Q_OBJECT
private slots:
    void nothingSelected();
    void sharedFileStaysUntilItsLastHolderGoes();
    void bothHoldersInOneRun();
    void progressFollowsTheWork();
    void barTellsOnlyWhatHappened();
    void fileErrorsEndTheRunWithTheWindowUsable_data();
    void fileErrorsEndTheRunWithTheWindowUsable();
    void replacedWithoutBackupIsNamed();
    void journalFinishedOnTheDatabaseAsItIsThen();
    void journalOfTheEarlierFormatIsFinished();
};

void TestUninstall::nothingSelected() {
    Setup s;
    s.start();
    ScriptedDialogs& dialogs = s.dialogs;
    MainWindow& form = *s.form;
    dialogs.expectMessage("Select maps to uninstall");
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(dialogs.shown().last().kind, Dialogs::Kind::Plain);
    QVERIFY(!form.progressWindow()->isVisible());
    QVERIFY(form.isEnabled());
    QCOMPARE(s.maps().size(), 3);
}

void TestUninstall::sharedFileStaysUntilItsLastHolderGoes() {
    Setup s;
    // CTF-Face's archive held Foo.utx in two folders: its record names it twice, and uninstalling the map
    // counts it off once.
    QList<MapRecord> t = s.maps();
    t[0].files << "FOO.utx";
    t[0].file_count = qint32(t[0].files.size());
    records::writeMaps(s.program + "/ut2k3mapsv2.dat", t, nullptr);
    s.start();
    ScriptedDialogs& dialogs = s.dialogs;
    MainWindow& form = *s.form;
    QCOMPARE(lines(control<QListWidget>(form.uninstallPage, "LBun")),
             QStringList({"CTF-Face", "DM-Bar", "DOM-Cached"}));

    select(control<QListWidget>(form.uninstallPage, "LBun"), {"CTF-Face"});
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    VERIFY_DIALOGS(dialogs);
    QVERIFY(!form.isEnabled());
    QVERIFY(control<QPushButton>(form.progressWindow(), "BitBtn1")->isVisible());
    // The files really deleted: the shared one stays, readme.doc has no game folder.
    QCOMPARE(control<CylinderBar>(form.progressWindow(), "PCyl1")->shownText(), QString("3 file(s) Uninstalled"));
    QVERIFY(!s.exists("Maps/CTF-Face.ut2"));
    QVERIFY(!s.exists("System/Face.u"));
    QVERIFY(s.exists("Textures/Foo.utx"));     // DM-Bar still holds it
    QVERIFY(!s.exists("Textures/Tex.UTX"));    // an extension in capitals is the same kind of file
    QVERIFY(s.exists("Maps/Own.ut2"));
    QCOMPARE(s.shared(), (QList<SharedFileRecord>{{"Baz.uax", 3}}));
    QCOMPARE(s.maps()[0].installed, quint8(0));
    // Back in the install list.
    QCOMPARE(lines(control<QListWidget>(form.installPage, "LB")), QStringList({"CTF-Face.rar"}));
    QCOMPARE(lines(control<QListWidget>(form.uninstallPage, "LBun")), QStringList({"DM-Bar", "DOM-Cached"}));
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
    QVERIFY(form.isEnabled());

    select(control<QListWidget>(form.uninstallPage, "LBun"), {"DM-Bar", "DOM-Cached"});
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    QCOMPARE(control<CylinderBar>(form.progressWindow(), "PCyl1")->shownText(), QString("3 file(s) Uninstalled"));
    QVERIFY(!s.exists("Textures/Foo.utx"));    // its last holder is gone
    QVERIFY(s.exists("Sounds/Baz.uax"));       // count 3 -> 2
    QVERIFY(!s.exists("Maps/DOM-Cached.ut2"));
    QCOMPARE(s.shared(), (QList<SharedFileRecord>{{"Baz.uax", 2}}));
    // Maps whose archive is gone leave the database with their uninstall.
    QCOMPARE(s.maps().size(), 1);
    QCOMPARE(s.maps()[0].archive_name, QString("CTF-Face.rar"));
    QVERIFY(control<QListWidget>(form.uninstallPage, "LBun")->count() == 0);
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
    QVERIFY(form.isEnabled());
    VERIFY_DIALOGS(dialogs);
}

void TestUninstall::bothHoldersInOneRun() {
    Setup s;
    // A stale line without an installed record is passed over without harm.
    QList<MapRecord> t = s.maps();
    t << map("BR-Gone.zip", s.saved + fs::sep(), {"Own.ut2"});
    t.last().installed = 0;
    records::writeMaps(s.program + "/ut2k3mapsv2.dat", t, nullptr);
    s.start();
    ScriptedDialogs& dialogs = s.dialogs;
    MainWindow& form = *s.form;
    control<QListWidget>(form.uninstallPage, "LBun")->addItem("BR-Gone");
    select(control<QListWidget>(form.uninstallPage, "LBun"), {"CTF-Face", "DM-Bar", "BR-Gone"});
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    VERIFY_DIALOGS(dialogs);
    QVERIFY(!s.exists("Textures/Foo.utx"));   // 2 -> 1 (kept) -> 0 (deleted)
    QVERIFY(s.exists("Maps/Own.ut2"));
    QCOMPARE(s.shared(), (QList<SharedFileRecord>{{"Baz.uax", 2}}));
    QCOMPARE(control<CylinderBar>(form.progressWindow(), "PCyl1")->shownText(), QString("5 file(s) Uninstalled"));
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
}

// 4 for each record file read, 4 for each line, 0.3 for each record the search visits (the found one
// included, every record for a line without an installed record: the line is matched with its letter
// case) and 1 for each recorded file, the bar moving once a line after its 4; no ceiling. The count is of the files deleted: DM-Bar.ut2 only, its
// two packages are still held by others.
void TestUninstall::progressFollowsTheWork() {
    Setup s;
    AppState state;
    state.programFolder = s.program;
    settings::Loaded loaded;
    QVERIFY(settings::load(state, loaded));
    QuietProgress progress;
    MapDatabase maps(state.mapDatabasePath());
    const uninstall::Outcome out = uninstall::run(state, maps, progress, {"DM-Bar", "dm-Bar"});
    QVERIFY2(out.done(), qPrintable(out.error));
    QCOMPARE(out.mapsUninstalled, 1);
    QCOMPARE(out.skipped, QStringList({"dm-Bar"}));
    QCOMPARE(progress.steps, (QList<double>{4, 4, 4, 0.3 * 2 + 3, 4, 0.3 * 3}));
    QVERIFY(!progress.ceilingUsed);
    QCOMPARE(progress.doneText, QString("1 file(s) Uninstalled"));
    QCOMPARE(out.files, 1);
}

// A large uninstall carries the bar past 100 before it knows its count: the bar shows 100% then, never the
// done text of the command before. Once done, coming back to the window changes nothing.
void TestUninstall::barTellsOnlyWhatHappened() {
    Setup s;
    QList<MapRecord> t = s.maps();
    for (const QString big : {"DM-Big1", "DM-Big2"}) {
        QStringList files;
        for (int i = 0; i < 60; ++i) {
            files << QString("%1-%2.utx").arg(big).arg(i);
            QVERIFY(writeBytes(s.game + "/Textures/" + files.last(), "x"));
        }
        t << map(big + ".zip", s.saved + fs::sep(), files);
    }
    QVERIFY(records::writeMaps(s.program + "/ut2k3mapsv2.dat", t, nullptr));
    QVERIFY(makeZip(s.saved + "/DM-Small.zip", {{"DM-Small.ut2", "small"}}));
    s.start();
    ScriptedDialogs& dialogs = s.dialogs;
    MainWindow& form = *s.form;
    select(control<QListWidget>(form.installPage, "LB"), {"DM-Small.zip"});
    control<QPushButton>(form.installPage, "bInstallSavedMaps")->click();
    QCOMPARE(control<CylinderBar>(form.progressWindow(), "PCyl1")->shownText(), QString("1 File(s) Installed"));
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();

    QStringList shown;
    PaintWatcher watcher(control<CylinderBar>(form.progressWindow(), "PCyl1"), [&shown, &form] {
        const QString text = control<CylinderBar>(form.progressWindow(), "PCyl1")->shownText();
        if (shown.isEmpty() || shown.last() != text) shown << text;
    });
    select(control<QListWidget>(form.uninstallPage, "LBun"), {"DM-Big1", "DM-Big2"});
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    VERIFY_DIALOGS(dialogs);
    QVERIFY(form.progressWindow()->value() > 120);
    QVERIFY2(shown.filter("Installed").isEmpty(), qPrintable(shown.join(" | ")));
    QVERIFY(shown.contains("100%"));
    QCOMPARE(shown.last(), QString("120 file(s) Uninstalled"));

    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(form.progressWindow(), &deactivate);
    QCoreApplication::sendEvent(form.progressWindow(), &activate);
    QCOMPARE(control<CylinderBar>(form.progressWindow(), "PCyl1")->position(), 100);
    QCOMPARE(control<CylinderBar>(form.progressWindow(), "PCyl1")->shownText(), QString("120 file(s) Uninstalled"));
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
}

void TestUninstall::fileErrorsEndTheRunWithTheWindowUsable_data() {
    QTest::addColumn<int>("failingWrite");   // 0: the map database cannot be read
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("filesGone");     // the uninstall had begun: the next start finishes it
    QTest::addColumn<bool>("databaseUpdated");
    QTest::newRow("database unreadable") << 0 << "ut2k3mapsv2.dat" << false << false;
    QTest::newRow("journal write fails") << 1 << "uninstall.undo" << false << false;
    QTest::newRow("database write fails") << 2 << "ut2k3mapsv2.dat" << true << false;
    QTest::newRow("shared-files write fails") << 3 << "sharedfiles.dat" << true << true;
}

void TestUninstall::fileErrorsEndTheRunWithTheWindowUsable() {
    QFETCH(int, failingWrite);
    QFETCH(QString, told);
    QFETCH(bool, filesGone);
    QFETCH(bool, databaseUpdated);
    Setup s;
    s.start();
    ScriptedDialogs& dialogs = s.dialogs;
    MainWindow& form = *s.form;
    select(control<QListWidget>(form.uninstallPage, "LBun"), {"CTF-Face"});
    const QList<SharedFileRecord> sharedBefore = s.shared();
    if (failingWrite == 0) {
        QFile::remove(s.program + "/ut2k3mapsv2.dat");
        QDir().mkpath(s.program + "/ut2k3mapsv2.dat");
        dialogs.expectMessage("ut2k3mapsv2.dat").expectMessage("Map database missing or corrupt");
    } else {
        fs::faults::arm(fs::faults::Kind::DiskFull, failingWrite);
        dialogs.expectMessage(told);
    }
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    fs::faults::disarm();
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(dialogs.shown().first().kind, Dialogs::Kind::Error);
    QVERIFY(form.isEnabled());
    QVERIFY(!form.progressWindow()->isVisible());
    QCOMPARE(s.shared(), sharedBefore);   // never lowered without the maps being marked
    QCOMPARE(s.exists("Maps/CTF-Face.ut2"), !filesGone);
    if (failingWrite == 0) return;
    QCOMPARE(s.maps()[0].installed, quint8(databaseUpdated ? 0 : 1));

    // The next command (or start) finishes what was begun, from the journal.
    QCOMPARE(uninstallInterrupted(form.state()), filesGone);
    MapDatabase maps(form.state().mapDatabasePath());
    QString error;
    QVERIFY2(finishInterruptedUninstall(form.state(), maps, &error), qPrintable(error));
    QCOMPARE(s.maps()[0].installed, quint8(filesGone ? 0 : 1));
    QCOMPARE(s.shared() == sharedBefore, !filesGone);
    QVERIFY(!uninstallInterrupted(form.state()));
}

// A game file a map replaced under an earlier version (counted for the game, with no backup): the file
// stays with the map's bytes, and the user is told which one could not be given back.
void TestUninstall::replacedWithoutBackupIsNamed() {
    Setup s;
    records::writeShared(s.program + "/sharedfiles.dat", {{"Foo.utx", 2}, {"Baz.uax", 3}, {"Tex.UTX", 2}}, nullptr);
    s.start();
    select(control<QListWidget>(s.form->uninstallPage, "LBun"), {"CTF-Face"});
    s.dialogs.expectMessage("could not be given back:\nTex.UTX");
    control<QPushButton>(s.form->uninstallPage, "bUninstallMaps")->click();
    VERIFY_DIALOGS(s.dialogs);
    QVERIFY(s.exists("Textures/Tex.UTX"));
    QVERIFY(s.exists("Textures/Foo.utx"));   // DM-Bar still holds it: nothing to tell
    QCOMPARE(s.maps()[0].installed, quint8(0));
}

// The journal says which records change, not the database's new bytes: an uninstall left unfinished is
// finished on the database as the next start finds it, even with its records moved since. A count of 0
// in the shared-files file (lowered below 0) only drops its record.
void TestUninstall::journalFinishedOnTheDatabaseAsItIsThen() {
    Setup s;
    records::writeShared(s.program + "/sharedfiles.dat", {{"Foo.utx", 2}, {"Baz.uax", 3}, {"Face.u", 0}}, nullptr);
    s.start();
    select(control<QListWidget>(s.form->uninstallPage, "LBun"), {"CTF-Face"});
    fs::faults::arm(fs::faults::Kind::DiskFull, 2);   // the database write
    s.dialogs.expectMessage("ut2k3mapsv2.dat");
    control<QPushButton>(s.form->uninstallPage, "bUninstallMaps")->click();
    fs::faults::disarm();
    VERIFY_DIALOGS(s.dialogs);
    QVERIFY(!s.exists("Maps/CTF-Face.ut2") && !s.exists("System/Face.u"));
    QVERIFY(uninstallInterrupted(s.form->state()));
    QList<MapRecord> moved = s.maps();
    moved.move(0, 2);
    QVERIFY(records::writeMaps(s.program + "/ut2k3mapsv2.dat", moved, nullptr));

    MapDatabase maps(s.form->state().mapDatabasePath());
    QString error;
    QVERIFY2(finishInterruptedUninstall(s.form->state(), maps, &error), qPrintable(error));
    moved[2].installed = 0;
    QCOMPARE(s.maps(), moved);
    QCOMPARE(s.shared(), (QList<SharedFileRecord>{{"Baz.uax", 3}}));
    QVERIFY(!uninstallInterrupted(s.form->state()));
}

// A journal an earlier version left (the record files' new bytes whole) is finished too.
void TestUninstall::journalOfTheEarlierFormatIsFinished() {
    Setup s;
    s.start();
    QList<MapRecord> after = s.maps();
    after[0].installed = 0;
    const QList<SharedFileRecord> shared{{"Baz.uax", 3}};
    QByteArray mapBytes, sharedBytes;
    for (const MapRecord& r : after) mapBytes += records::encode(r);
    for (const SharedFileRecord& r : shared) sharedBytes += records::encode(r);
    writeBytes(s.program + "/uninstall.undo",
               "tarrow uninstall 1\nremove 2\n" + (s.game + "/Maps/CTF-Face.ut2\n").toUtf8() +
                   (s.game + "/System/Face.u\n").toUtf8() + "restore 0\nmaps " + QByteArray::number(mapBytes.size()) +
                   '\n' + mapBytes + "shared " + QByteArray::number(sharedBytes.size()) + '\n' + sharedBytes);

    MapDatabase maps(s.form->state().mapDatabasePath());
    QString error;
    QVERIFY2(finishInterruptedUninstall(s.form->state(), maps, &error), qPrintable(error));
    QVERIFY(!s.exists("Maps/CTF-Face.ut2") && !s.exists("System/Face.u"));
    QVERIFY(s.exists("Maps/DM-Bar.ut2"));
    QCOMPARE(s.maps(), after);
    QCOMPARE(s.shared(), shared);
    QVERIFY(!uninstallInterrupted(s.form->state()));
}

QTEST_MAIN(TestUninstall)
#include "tst_uninstall.moc"
