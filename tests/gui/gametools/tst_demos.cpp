// Playing and deleting demos through the "View demos" page of the real main window, with a stand-in game
// in a fake game folder that records how it was started and what it found in the System folder.

#include "mainwindow/mainwindow.h"
#include "pages/demopage.h"
#include "platform/fs.h"
#include "support/game_fixture.h"
#include "support/gametools_fixture.h"
#include "support/rar_writer.h"
#include "support/scripted_dialogs.h"
#include "support/zip_fixture.h"
#include "support/window_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QTimer>
#include <memory>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare the same.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists only file names, hidden and system ones included, sorted by name; the tests use it to
// prove a launch leaves nothing behind in the System folder.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct Bench : WindowFixture<> {
    QString record;

    Bench() { record = tmp.path() + "/game-calls.txt"; }
    bool game(const QString& extra = {}) {
        return writeStandIn(system() + "/ut2003-bin", record,
                            StandInOptions::running(recordScriptAndFolder() + extra));
    }
    void start() { WindowFixture::start(false, 4); }
    DemoPage& page() { return demoPage(); }
    QStringList demoList() { return lines(control<QListWidget>(page(), "DemoList")); }
    bool select(const QString& name) { return ::select(control<QListWidget>(page(), "DemoList"), name); }
    // Rereads the record file each time, so calls made after an earlier read show up.
    QList<StandInCall> calls() const { return readCalls(record); }
};

}  // namespace

class TestDemos : public QObject {
    Q_OBJECT

private slots:
    void init();
    void listHoldsSystemDemosAndDemosFolderFiles();
    void looseDemoWithSpacesIsCopiedPlayedAndRemoved();
    void demoInSystemFolderIsPlayedInPlaceAndKept();
    void demoInArchive_data();
    void demoInArchive();
    void archiveWithoutDemo_data();
    void archiveWithoutDemo();
    void archiveEntriesStayInTempFolder();
    void demoOfSameNameInSystemFolderIsNotRemoved();
    void takenConsoleNameStopsTheLaunch();
    void gameCannotStart_data();
    void gameCannotStart();
    void gameThroughWine();
    void scriptCannotBeWritten();
    void quittingWhileTheGameRunsStillCleansUp();
    void nothingSelected();
    void deleteDemo_data();
    void deleteDemo();
};

// Runs before every test, so on Windows each test is skipped.
void TestDemos::init() {
#ifdef Q_OS_WIN
    QSKIP("the stand-in game is a shell script");
#endif
}

// The System folder contributes only .dem files, while the demos folder gives every plain file
// whatever its extension; the hidden file and the folder named like a demo stay out, and both
// Dup.dem lines remain.
void TestDemos::listHoldsSystemDemosAndDemosFolderFiles() {
    Bench b;
    QVERIFY(writeBytes(b.system() + "/b.dem", "x"));
    QVERIFY(writeBytes(b.system() + "/Dup.dem", "x"));
    QVERIFY(writeBytes(b.system() + "/notes.txt", "x"));
    QVERIFY(writeBytes(b.g.demos + "/a.zip", "x"));
    QVERIFY(writeBytes(b.g.demos + "/Dup.dem", "x"));
    QVERIFY(writeBytes(b.g.demos + "/C.txt", "x"));
    QVERIFY(writeBytes(b.g.demos + "/.hidden.dem", "x"));
    QVERIFY(QDir().mkpath(b.g.demos + "/folder.dem"));
    b.start();
    QCOMPARE(b.demoList(), (QStringList{"a.zip", "b.dem", "C.txt", "Dup.dem", "Dup.dem"}));
    VERIFY_DIALOGS(b.dialogs);
}

// A loose demo is copied into the System folder under its name with spaces replaced by
// underscores, played through rundemo.txt, and the copy and the script are removed once the game
// exits, while the original stays.
void TestDemos::looseDemoWithSpacesIsCopiedPlayedAndRemoved() {
    Bench b;
    // The sleep keeps the game alive past the 100 ms timer, so the timer sees the window while the
    // launch is still waiting.
    QVERIFY(b.game("\n  sleep 0.3"));
    QVERIFY(writeBytes(b.g.demos + "/my match.dem", "DEMO"));
    b.start();
    QVERIFY(b.select("my match.dem"));

    bool enabledWhilePlaying = true;
    bool noteWhilePlaying = false;   // the disabled window says it waits for the game
    // The timer can fire only if the launch keeps the event loop running while it waits for the
    // game, which is what lets the test look at the window mid-launch.
    QTimer::singleShot(100, b.form.get(), [&] {
        enabledWhilePlaying = b.form->isEnabled();
        noteWhilePlaying = control<QLabel>(b.page(), "WaitNote")->isVisibleTo(&b.page());
    });
    control<QPushButton>(b.page(), "bDemoLaunch")->click();

    const QList<StandInCall> calls = b.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].arguments, QStringList{"exec=rundemo.txt"});
    QCOMPARE(QDir(calls[0].workingFolder).canonicalPath(), QDir(b.system()).canonicalPath());
    // The script line ends in a carriage return.
    QVERIFY(calls[0].extra.contains("script=demoplay my_match.dem\r"));
    QVERIFY(calls[0].extra.contains("file=my_match.dem"));
    QVERIFY(!enabledWhilePlaying);
    QVERIFY(noteWhilePlaying);
    QVERIFY(b.form->isEnabled());
    QVERIFY(control<QLabel>(b.page(), "WaitNote")->isHidden());

    // Only the fixture's two game files are left: both the copy and rundemo.txt are gone.
    QCOMPARE(filesIn(b.system()), (QStringList{"ut2003-bin", "ut2003.exe"}));
    QCOMPARE(readAll(b.g.demos + "/my match.dem"), QByteArray("DEMO"));
    QCOMPARE(b.demoList(), QStringList{"my match.dem"});
    VERIFY_DIALOGS(b.dialogs);
}

// A System folder demo is not copied but renamed to its console name in place, here "old game.dem"
// to "old_game.dem", and kept after the game ends.
void TestDemos::demoInSystemFolderIsPlayedInPlaceAndKept() {
    Bench b;
    QVERIFY(b.game());
    QVERIFY(writeBytes(b.system() + "/old game.dem", "DEMO"));
    QVERIFY(writeBytes(b.g.demos + "/old game.dem", "OTHER"));   // listed twice: the System folder's wins
    b.start();
    QVERIFY(b.select("old game.dem"));
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    QCOMPARE(b.calls().size(), 1);
    QVERIFY(b.calls()[0].extra.contains("script=demoplay old_game.dem\r"));
    QCOMPARE(filesIn(b.system()), (QStringList{"old_game.dem", "ut2003-bin", "ut2003.exe"}));
    QCOMPARE(readAll(b.system() + "/old_game.dem"), QByteArray("DEMO"));

    // Until the list is refilled, the old name is found only in the demos folder now.
    QFile::remove(b.g.demos + "/old game.dem");
    b.dialogs.expectMessage("Couldn't launch demo old game.dem");
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    QCOMPARE(b.calls().size(), 1);
    VERIFY_DIALOGS(b.dialogs);
}

// The played name is the demo entry's bare file name with its letter case kept and spaces turned
// into underscores; Match5.RAR also checks that an upper-case extension is still read as RAR.
void TestDemos::demoInArchive_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("played");
    QTest::newRow("zip") << "Match.zip" << "Final.DEM";
    QTest::newRow("rar4 with folders") << "Match.rar" << "Big_Game.dem";
    QTest::newRow("rar5 with folders") << "Match5.RAR" << "Big_Game.dem";
}

void TestDemos::demoInArchive() {
    QFETCH(QString, archive);
    QFETCH(QString, played);
    Bench b;
    QVERIFY(b.game());
    const QString path = b.g.demos + "/" + archive;
    if (archive.endsWith(".zip")) {
        // Two demo entries: the test expects Final.DEM, the earlier one, to be played.
        QVERIFY(makeZip(path, {{"Readme.txt", "hi"}, {"demos/Final.DEM", "DEMO"}, {"Other.dem", "NOT FIRST"}}));
    } else {
        const QList<RarEntry> entries{{"Readme.txt", "hi"}, {"Demos\\Sub\\Big Game.dem", "DEMO"}, {"Demos\\x.txt", "x"}};
        QVERIFY(archive == "Match.rar" ? makeRar4(path, entries) : makeRar5(path, entries));
    }
    b.start();
    QVERIFY(b.select(archive));
    control<QPushButton>(b.page(), "bDemoLaunch")->click();

    const QList<StandInCall> calls = b.calls();
    QCOMPARE(calls.size(), 1);
    QVERIFY2(calls[0].extra.contains("script=demoplay " + played + "\r"), qPrintable(calls[0].extra.join("|")));
    QVERIFY(calls[0].extra.contains("file=" + played));
    QCOMPARE(filesIn(b.system()), (QStringList{"ut2003-bin", "ut2003.exe"}));
    // The temp folder is emptied after the launch, and the archive itself is kept.
    QCOMPARE(QDir(b.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(QFile::exists(path));
    VERIFY_DIALOGS(b.dialogs);
}

void TestDemos::archiveWithoutDemo_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("zip") << "NoDemo.zip";
    QTest::newRow("rar") << "NoDemo.rar";
    QTest::newRow("not an archive") << "notes.txt";
}

// A zip or RAR with no demo entry, or a file that is no archive, gives the same message, starts
// nothing and leaves the temp and System folders as they were.
void TestDemos::archiveWithoutDemo() {
    QFETCH(QString, name);
    Bench b;
    QVERIFY(b.game());
    const QString path = b.g.demos + "/" + name;
    if (name.endsWith(".zip"))
        QVERIFY(makeZip(path, {{"Maps/DM-A.ut2", "map"}}));
    else if (name.endsWith(".rar"))
        QVERIFY(makeRar4(path, {{"Maps\\DM-A.ut2", "map"}}));
    else
        QVERIFY(writeBytes(path, "just text"));
    b.start();
    QVERIFY(b.select(name));
    b.dialogs.expectMessage("Can't find demo-file");
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    QVERIFY(b.calls().isEmpty());
    QCOMPARE(QDir(b.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(filesIn(b.system()), (QStringList{"ut2003-bin", "ut2003.exe"}));
    QVERIFY(b.form->isEnabled());
    VERIFY_DIALOGS(b.dialogs);
}

// Entry names that try to climb out of the temp folder write nothing outside it: a ZIP entry lands flat
// under its bare name, a RAR entry is refused.
void TestDemos::archiveEntriesStayInTempFolder() {
    Bench b;
    QVERIFY(b.game());
    // The ZIP entry is played as "escaped.dem", its climbing folders dropped.
    QVERIFY(makeZip(b.g.demos + "/climb.zip", {{"../../../escaped.dem", "DEMO"}}));
    QVERIFY(makeRar4(b.g.demos + "/climb.rar", {{"..\\..\\..\\escaped2.dem", "DEMO"}, {"/tmp/abs.dem", "DEMO"}}));
    b.start();

    QVERIFY(b.select("climb.zip"));
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    QCOMPARE(b.calls().size(), 1);
    QVERIFY(b.calls()[0].extra.contains("script=demoplay escaped.dem\r"));

    QVERIFY(b.select("climb.rar"));
    // Both RAR entries are refused, first with a message containing "outside", so no demo remains
    // and the second message follows.
    b.dialogs.expectMessage("outside").expectMessage("Can't find demo-file");
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    QCOMPARE(b.calls().size(), 1);

    // Searches the whole fixture tree, so an entry that landed anywhere in it would fail the test.
    QDirIterator it(b.tmp.path(), {"escaped*", "abs.dem"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
    // Another file may already sit at that path, so only content matching the entry's content
    // counts as an escape.
    QVERIFY(!QFile::exists("/tmp/abs.dem") || readAll("/tmp/abs.dem") != "DEMO");
    VERIFY_DIALOGS(b.dialogs);
}

// The System folder already holds a demo of the archive's demo's name: that one is played, and since the
// launch did not put it there, it is not removed.
void TestDemos::demoOfSameNameInSystemFolderIsNotRemoved() {
    Bench b;
    QVERIFY(b.game());
    QVERIFY(writeBytes(b.system() + "/DM-X.dem", "MINE"));
    QVERIFY(makeZip(b.g.demos + "/pack.zip", {{"DM-X.dem", "THEIRS"}}));
    b.start();
    QVERIFY(b.select("pack.zip"));
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    QCOMPARE(b.calls().size(), 1);
    QVERIFY(b.calls()[0].extra.contains("script=demoplay DM-X.dem\r"));
    // The user's own file keeps its content, and the archive's copy is neither written over it nor
    // left in the temp folder.
    QCOMPARE(readAll(b.system() + "/DM-X.dem"), QByteArray("MINE"));
    QCOMPARE(QDir(b.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    VERIFY_DIALOGS(b.dialogs);
}

// The name without spaces is taken by another demo: it is neither replaced nor played, and the copy goes.
void TestDemos::takenConsoleNameStopsTheLaunch() {
    Bench b;
    QVERIFY(b.game());
    QVERIFY(writeBytes(b.system() + "/a_b.dem", "MINE"));
    QVERIFY(writeBytes(b.g.demos + "/a b.dem", "THEIRS"));
    b.start();
    QVERIFY(b.select("a b.dem"));
    b.dialogs.expectMessage("Couldn't launch demo a b.dem");
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    // Nothing is started and "a_b.dem" keeps its content, so the copy is not written over it.
    QVERIFY(b.calls().isEmpty());
    QCOMPARE(filesIn(b.system()), (QStringList{"a_b.dem", "ut2003-bin", "ut2003.exe"}));
    QCOMPARE(readAll(b.system() + "/a_b.dem"), QByteArray("MINE"));
    VERIFY_DIALOGS(b.dialogs);
}

void TestDemos::gameCannotStart_data() {
    QTest::addColumn<bool>("brokenNative");
    QTest::newRow("no game program, no wine") << false;
    QTest::newRow("native program cannot run") << true;
}

// Each row starts the launch with PathGuard pointing at an empty folder, where no wine program can
// be found; the game cannot start in either row.
void TestDemos::gameCannotStart() {
    QFETCH(bool, brokenNative);
    Bench b;
    if (brokenNative) QVERIFY(writeBytes(b.system() + "/ut2003-bin", "not a program"));
    QVERIFY(writeBytes(b.g.demos + "/my demo.dem", "DEMO"));
    QVERIFY(QDir().mkpath(b.tmp.path() + "/emptybin"));
    PathGuard noWine(b.tmp.path() + "/emptybin");
    b.start();
    QVERIFY(b.select("my demo.dem"));
    b.dialogs.expectMessage("Error Terror");
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    // The fixture's ut2003.exe remains in both rows, and the broken native file too when it was
    // written; the demo copy and the script are gone.
    QStringList expected{"ut2003.exe"};
    if (brokenNative) expected.prepend("ut2003-bin");
    QCOMPARE(filesIn(b.system()), expected);
    QVERIFY(b.form->isEnabled());
    QCOMPARE(b.dialogs.shown().last().kind, Dialogs::Kind::Plain);
    VERIFY_DIALOGS(b.dialogs);
}

void TestDemos::gameThroughWine() {
    Bench b;
    const QString bin = b.tmp.path() + "/bin";
    QVERIFY(writeStandIn(bin + "/wine", b.record, StandInOptions::running(recordScriptAndFolder())));
    QVERIFY(writeBytes(b.g.demos + "/d.dem", "DEMO"));
    PathGuard withWine(bin);
    b.start();
    QVERIFY(b.select("d.dem"));
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    const QList<StandInCall> calls = b.calls();
    QCOMPARE(calls.size(), 1);
    // Wine receives the full path of ut2003.exe first, then the same exec argument.
    QCOMPARE(calls[0].arguments, (QStringList{b.system() + "/ut2003.exe", "exec=rundemo.txt"}));
    QVERIFY(calls[0].extra.contains("script=demoplay d.dem\r"));
    QCOMPARE(filesIn(b.system()), QStringList{"ut2003.exe"});
    VERIFY_DIALOGS(b.dialogs);
}

void TestDemos::scriptCannotBeWritten() {
    Bench b;
    QVERIFY(b.game());
    QVERIFY(writeBytes(b.g.demos + "/d.dem", "DEMO"));
    b.start();
    QVERIFY(b.select("d.dem"));
    b.dialogs.expectMessage("rundemo.txt");
    // The fault is armed for one write, so writing rundemo.txt fails; the launch shows an error
    // naming the script, starts nothing and removes the demo copy.
    fs::faults::arm(fs::faults::Kind::WriteFails, 1);
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    fs::faults::disarm();
    QVERIFY(b.calls().isEmpty());
    QCOMPARE(b.dialogs.shown().last().kind, Dialogs::Kind::Error);
    QCOMPARE(filesIn(b.system()), (QStringList{"ut2003-bin", "ut2003.exe"}));
    QVERIFY(b.form->isEnabled());
    VERIFY_DIALOGS(b.dialogs);
}

void TestDemos::quittingWhileTheGameRunsStillCleansUp() {
    Bench b;
    QVERIFY(b.game("\n  sleep 1"));
    QVERIFY(writeBytes(b.g.demos + "/d.dem", "DEMO"));
    b.start();
    QVERIFY(b.select("d.dem"));
    // Emitting aboutToQuit while the game still sleeps checks that the copy and the script are
    // removed even when the program is quitting.
    QTimer::singleShot(150, qApp, [] { QMetaObject::invokeMethod(qApp, "aboutToQuit"); });
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    QCOMPARE(filesIn(b.system()), (QStringList{"ut2003-bin", "ut2003.exe"}));
    QVERIFY(b.form->isEnabled());
    VERIFY_DIALOGS(b.dialogs);
}

void TestDemos::nothingSelected() {
    Bench b;
    QVERIFY(b.game());
    QVERIFY(writeBytes(b.g.demos + "/d.dem", "DEMO"));
    b.start();
    // Launch gives an information message when nothing is selected, and delete gives its own.
    b.dialogs.expectMessage("You must select a file first or did you want me to read your mind?");
    control<QPushButton>(b.page(), "bDemoLaunch")->click();
    b.dialogs.expectMessage("Select a file to delete?");
    control<QPushButton>(b.page(), "bDeleteDemo")->click();
    QVERIFY(b.calls().isEmpty());
    QCOMPARE(b.dialogs.shown().first().kind, Dialogs::Kind::Information);
    VERIFY_DIALOGS(b.dialogs);
}

void TestDemos::deleteDemo_data() {
    QTest::addColumn<QString>("where");   // "system", "demos", "gone", "stuck"
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("lineRemoved");
    QTest::newRow("from the System folder") << "system" << int(Dialogs::Ok) << true;
    QTest::newRow("from the demos folder") << "demos" << int(Dialogs::Ok) << true;
    QTest::newRow("cancelled") << "demos" << int(Dialogs::Cancel) << false;
    QTest::newRow("gone meanwhile") << "gone" << int(Dialogs::Ok) << false;
    QTest::newRow("cannot be deleted") << "stuck" << int(Dialogs::Ok) << false;
}

void TestDemos::deleteDemo() {
    QFETCH(QString, where);
    QFETCH(int, answer);
    QFETCH(bool, lineRemoved);
    Bench b;
    // Only the "system" row puts the demo in the System folder; every other row uses the demos
    // folder.
    const QString file = (where == "system" ? b.system() : b.g.demos) + "/x y.dem";
    QVERIFY(writeBytes(file, "DEMO"));
    QVERIFY(writeBytes(b.g.demos + "/other.dem", "DEMO"));
    b.start();
    std::unique_ptr<UndeletableFile> stuck;
    if (where == "gone") QVERIFY(QFile::remove(file));
    if (where == "stuck") {
        // The file is made undeletable only after start, so it is still listed.
        stuck = std::make_unique<UndeletableFile>(file);
        if (!stuck->ok()) QSKIP("cannot make an undeletable file here");
    }
    QVERIFY(b.select("x y.dem"));
    // The scripted answer to the confirmation decides whether the delete goes ahead.
    b.dialogs.expectMessage("Are you sure you want to delete selected file?", answer);
    // A delete that fails, because the file is missing or because it cannot be removed, leaves its
    // line in the list.
    if (where == "gone" || where == "stuck") b.dialogs.expectMessage("Couldn't delete file x y.dem");
    control<QPushButton>(b.page(), "bDeleteDemo")->click();

    QCOMPARE(b.dialogs.shown().first().kind, Dialogs::Kind::Warning);
    QCOMPARE(b.dialogs.shown().first().buttons, int(Dialogs::Ok | Dialogs::Cancel));
    QCOMPARE(b.demoList().contains("x y.dem"), !lineRemoved);
    QCOMPARE(b.demoList().contains("other.dem"), true);
    // In the "gone" row the file is missing whatever happens, so its existence is not compared.
    if (where != "gone") QCOMPARE(QFile::exists(file), !lineRemoved);
    QVERIFY(QFile::exists(b.g.demos + "/other.dem"));
    VERIFY_DIALOGS(b.dialogs);
}

QTEST_MAIN(TestDemos)
#include "tst_demos.moc"
