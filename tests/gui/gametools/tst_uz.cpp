// Compressing and decompressing packages through the ".uz Files" page of the real main window, with a
// stand-in for the game's tool that records how it was started and fails for files named "bad".

#include "mainwindow/mainwindow.h"
#include "pages/uzpage.h"
#include "support/game_fixture.h"
#include "support/gametools_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

struct Bench : WindowFixture<> {
    QString record;

    // The record file sits in this Bench's own temporary folder, so calls from one test never mix
    // with another's.
    Bench() { record = tmp.path() + "/tool-calls.txt"; }
    bool tool(const QString& extra = {}) {
        StandInOptions o = StandInOptions::failingOn("bad");
        o.extraShell = extra;
        return writeStandIn(system() + "/ucc-bin", record, o);
    }
    // Tests write the tool, set PATH or place other files before calling this, so the window
    // starts up with everything already in place.
    void start() {
        form = std::make_unique<MainWindow>(&dialogs, g.programFolder);
        form->startUp();
        form->show();
        // Index 3 is the ".uz Files" page; showing it runs the page's reset, as
        // pageResetsWhenShown checks.
        control<QTabWidget>(form, "PageControl1")->setCurrentIndex(3);
    }
    UzPage& page() { return uzPage(); }
    // Makes the files in the saved-maps folder and chooses them in the file dialog.
    QStringList choose(const QStringList& names) {
        // Each chosen file is created in the saved-maps folder holding the bytes "package"; a
        // write failure only warns and the test goes on. The scripted file dialog then answers the
        // bSelUz click with these full paths, in the order of names.
        QStringList paths;
        for (const QString& name : names) {
            paths << g.savedMaps + "/" + name;
            if (!writeBytes(paths.last(), "package")) qWarning() << "cannot write" << paths.last();
        }
        dialogs.expectFiles(paths);
        control<QToolButton>(page(), "bSelUz")->click();
        return paths;
    }
    // Splitting on '\n' keeps blank lines, so a log that begins with a line break comes back with
    // "" as its first element, as every expected summary log shows.
    QStringList log() const { return control<QPlainTextEdit>(form->uzPage, "mAction")->toPlainText().split('\n'); }
    QStringList listed() const { return lines(control<QListWidget>(form->uzPage, "LBuz")); }
    QList<StandInCall> calls() const { return readCalls(record); }
};

}  // namespace

// Each slot makes a fresh Bench, so no window, files or scripted answers carry over between tests.
class TestUz : public QObject {
    Q_OBJECT

private slots:
    void init();
    void choosingFiles();
    void run_data();
    void run();
    void pathWithSpacesAndQuotesArrivesWhole();
    void fileLinesShowWhileRunning();
    void warningsBeforeARun();
    void toolCannotStart();
    void toolThroughWine();
    void undeletableSourceIsNamed();
    void pageResetsWhenShown();
};

void TestUz::init() {
#ifdef Q_OS_WIN
    // init() runs before every test, so on Windows every test is skipped.
    QSKIP("the stand-in tool is a shell script");
#endif
}

void TestUz::choosingFiles() {
    // The list keeps the dialog's order (DM-B before CTF-A), not a sorted one, and chosenPaths()
    // returns the same full paths that choose() created.
    Bench b;
    b.start();
    const QStringList paths = b.choose({"DM-B.uz2", "CTF-A.uz2"});
    QCOMPARE(b.listed(), (QStringList{"DM-B.uz2", "CTF-A.uz2"}));   // in the dialog's order
    QCOMPARE(b.page().chosenPaths(), paths);
    const ScriptedDialogs::Box box = b.dialogs.shown().last();
    QCOMPARE(box.caption, b.g.savedMaps);   // the dialog starts in the saved-maps folder
    QCOMPARE(box.text, QString("UT2003 compressed files (*.uz2);;All files (*)"));

    // An empty answer from the file dialog stands for Cancel; the list and the chosen paths must
    // stay exactly as they were.
    b.dialogs.expectFiles({});   // cancelled: nothing changes
    control<QToolButton>(b.page(), "bSelUz")->click();
    QCOMPARE(b.listed(), (QStringList{"DM-B.uz2", "CTF-A.uz2"}));
    QCOMPARE(b.page().chosenPaths(), paths);
    VERIFY_DIALOGS(b.dialogs);
}

void TestUz::run_data() {
    QTest::addColumn<bool>("compress");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("deleteSources");
    // The question comes only when deleting is on and at least one file failed; a row that expects
    // it gives the button to press.
    QTest::addColumn<int>("answer");   // to the "still delete" question; 0 when none is expected
    QTest::addColumn<QStringList>("log");
    // The log texts are compared exactly, spacing and spelling included, so a change in the page's
    // wording breaks these rows.
    QTest::addColumn<bool>("deleted");

    const QStringList three{"CTF-A.ut2", "DM-B.utx", "AS-C.uax"};
    const QStringList oneOk{"CTF-A.ut2", "bad1.ut2", "bad2.ut2"};
    // With no success the count line becomes "Error (DE-)Compressing files". When the delete
    // question is closed with Cancel, nothing is deleted, the same as answering No.
    const QStringList noneOk{"bad1.uz2", "bad2.uz2"};
    QTest::newRow("all compressed") << true << three << false << 0
                                    << QStringList{"", "3 file(s)  compressed successfully"} << false;
    QTest::newRow("all compressed, sources deleted")
        << true << three << true << 0
        << QStringList{"", "3 file(s)  compressed successfully", "3 file(s) was deleted"} << true;
    QTest::newRow("two of three fail") << false << oneOk << false << 0
                                       << QStringList{"", "1 file(s)  Decompressed successfully", "2 file(s) Unsucceded"}
                                       << false;
    QTest::newRow("two of three fail, delete anyway")
        << false << oneOk << true << int(Dialogs::Yes)
        << QStringList{"", "1 file(s)  Decompressed successfully", "2 file(s) Unsucceded", "3 file(s) was deleted"}
        << true;
    QTest::newRow("two of three fail, keep them")
        << true << oneOk << true << int(Dialogs::No)
        << QStringList{"", "1 file(s)  compressed successfully", "2 file(s) Unsucceded", "No file(s) was deleted"}
        << false;
    QTest::newRow("all fail") << false << noneOk << false << 0 << QStringList{"", "Error (DE-)Compressing files"}
                              << false;
    QTest::newRow("all fail, question closed")
        << false << noneOk << true << int(Dialogs::Cancel)
        << QStringList{"", "Error (DE-)Compressing files", "No file(s) was deleted"} << false;
}

void TestUz::run() {
    QFETCH(bool, compress);
    QFETCH(QStringList, files);
    QFETCH(bool, deleteSources);
    QFETCH(int, answer);
    QFETCH(QStringList, log);
    QFETCH(bool, deleted);
    Bench b;
    QVERIFY(b.tool());
    b.start();
    const QStringList paths = b.choose(files);
    (compress ? control<QRadioButton>(b.page(), "rbC2Uz") : control<QRadioButton>(b.page(), "rbD2F"))->setChecked(true);
    control<QCheckBox>(b.page(), "cbDelUz")->setChecked(deleteSources);
    // The answer is queued before the click, so it is ready when the page asks mid-run.
    if (answer) b.dialogs.expectMessage("Operation was not successful\nYou still want to delete the file(s)?", answer);
    control<QPushButton>(b.page(), "bGo")->click();

    QCOMPARE(b.log(), log);
    const QList<StandInCall> calls = b.calls();
    // The tool is started once per file, failures included, in the chosen order. Each call gets
    // the mode word and the full path, with the game's system folder as its working folder.
    QCOMPARE(calls.size(), files.size());
    for (int i = 0; i < calls.size(); ++i) {
        QCOMPARE(calls[i].arguments, (QStringList{compress ? "compress" : "decompress", paths[i]}));
        // canonicalPath() resolves symbolic links, so a temporary folder reached through a link
        // still compares equal.
        QCOMPARE(QDir(calls[i].workingFolder).canonicalPath(), QDir(b.system()).canonicalPath());
    }
    // Deleting is all or nothing here: either every source is gone or every source is kept.
    for (const QString& path : paths) QCOMPARE(QFile::exists(path), !deleted);
    if (answer) {
        QCOMPARE(b.dialogs.shown().last().kind, Dialogs::Kind::Warning);
        QCOMPARE(b.dialogs.shown().last().buttons, int(Dialogs::Yes | Dialogs::No));
    }

    // After the run: the window is back, the list keeps its names, the mode stays, the rest is consumed.
    QVERIFY(b.form->isEnabled());
    // The names stay listed, but chosenPaths() is emptied and the delete box cleared. A second Go
    // therefore only warns "No file(s) selected " and starts no tool, which the unchanged call
    // count proves.
    QCOMPARE(b.listed(), files);
    QVERIFY(control<QRadioButton>(b.page(), compress ? "rbC2Uz" : "rbD2F")->isChecked());
    QVERIFY(!control<QCheckBox>(b.page(), "cbDelUz")->isChecked());
    QVERIFY(control<QPlainTextEdit>(b.page(), "mAction")->isVisible());
    QVERIFY(b.page().chosenPaths().isEmpty());
    b.dialogs.expectMessage("No file(s) selected ");
    control<QPushButton>(b.page(), "bGo")->click();
    QCOMPARE(b.calls().size(), files.size());
    VERIFY_DIALOGS(b.dialogs);
}

void TestUz::pathWithSpacesAndQuotesArrivesWhole() {
    // The name holds a space in a folder, double quotes, an apostrophe and two spaces in a row. It
    // must reach the tool as a single argument, byte for byte.
    Bench b;
    QVERIFY(b.tool());
    b.start();
    const QStringList paths = b.choose({R"(my maps/"Best" map's  x.ut2)"});
    control<QRadioButton>(b.page(), "rbC2Uz")->setChecked(true);
    control<QPushButton>(b.page(), "bGo")->click();
    QCOMPARE(b.calls().size(), 1);
    QCOMPARE(b.calls()[0].arguments, (QStringList{"compress", paths[0]}));
    QCOMPARE(b.log(), (QStringList{"", "1 file(s)  compressed successfully"}));
    VERIFY_DIALOGS(b.dialogs);
}

void TestUz::fileLinesShowWhileRunning() {
    Bench b;
    QVERIFY(b.tool());
    b.start();
    b.choose({"CTF-A.ut2", "bad.ut2"});
    control<QRadioButton>(b.page(), "rbC2Uz")->setChecked(true);
    QList<QStringList> seen;
    bool visibleAndDisabled = true;
    QPlainTextEdit* log = control<QPlainTextEdit>(b.page(), "mAction");
    // Each change of the log text records a snapshot of its lines and checks that the log is
    // visible and the window disabled at that moment. Passing b.form as the context object drops
    // the connection when the window is destroyed.
    QObject::connect(log, &QPlainTextEdit::textChanged, b.form.get(), [&] {
        seen << b.log();
        visibleAndDisabled = visibleAndDisabled && log->isVisible() && !b.form->isEnabled();
    });
    control<QPushButton>(b.page(), "bGo")->click();
    // Per-file lines appear while the tool runs ("name -> Compressing", then "-> ok" or "-> not
    // compressed successfully"). The final log holds only the summary.
    QVERIFY(seen.contains(QStringList{"CTF-A.ut2 -> Compressing", "CTF-A.ut2 -> ok", "bad.ut2 -> Compressing"}));
    QVERIFY(seen.contains(QStringList{"CTF-A.ut2 -> Compressing", "CTF-A.ut2 -> ok", "bad.ut2 -> Compressing",
                                      "bad.ut2 -> not compressed successfully"}));
    QVERIFY(visibleAndDisabled);
    QCOMPARE(b.log(), (QStringList{"", "1 file(s)  compressed successfully", "1 file(s) Unsucceded"}));
    VERIFY_DIALOGS(b.dialogs);
}

void TestUz::warningsBeforeARun() {
    // The mode is set before the first Go and then cleared by TabSheet5Show(). So once a file is
    // chosen, the second Go finds no mode and gives the second warning.
    Bench b;
    QVERIFY(b.tool());
    b.start();
    control<QRadioButton>(b.page(), "rbC2Uz")->setChecked(true);
    b.dialogs.expectMessage("No file(s) selected ");
    control<QPushButton>(b.page(), "bGo")->click();
    b.page().TabSheet5Show();
    b.choose({"CTF-A.ut2"});
    b.dialogs.expectMessage("You must choose to Compress or Decompress");
    control<QPushButton>(b.page(), "bGo")->click();
    QVERIFY(b.calls().isEmpty());
    QVERIFY(!control<QPlainTextEdit>(b.page(), "mAction")->isVisible());
    QCOMPARE(b.page().chosenPaths().size(), 1);
    // Both warnings must be shown as the Warning kind; no tool starts, the log stays hidden and
    // the chosen file is kept.
    for (const ScriptedDialogs::Box& box : b.dialogs.shown())
        if (box.what == "message") QCOMPARE(box.kind, Dialogs::Kind::Warning);
    VERIFY_DIALOGS(b.dialogs);
}

void TestUz::toolCannotStart() {
    // No tool() call is made here, so no ucc-bin exists, and PATH holds only an empty folder, so
    // no wine program can be found either.
    Bench b;
    QVERIFY(QDir().mkpath(b.tmp.path() + "/emptybin"));
    PathGuard noWine(b.tmp.path() + "/emptybin");
    b.start();
    const QStringList paths = b.choose({"CTF-A.ut2", "DM-B.ut2"});
    control<QRadioButton>(b.page(), "rbD2F")->setChecked(true);
    control<QCheckBox>(b.page(), "cbDelUz")->setChecked(true);
    b.dialogs.expectMessage("Error Compressing / Decompressing!");
    control<QPushButton>(b.page(), "bGo")->click();
    QCOMPARE(b.dialogs.shown().last().kind, Dialogs::Kind::Plain);
    // The run stops at the first file: only its "Decompressing" line is logged and a Plain message
    // is shown. The window comes back enabled with the delete box and chosen paths kept, and no
    // source is deleted.
    QCOMPARE(b.log(), QStringList{"CTF-A.ut2 -> Decompressing"});
    QVERIFY(b.form->isEnabled());
    QVERIFY(control<QCheckBox>(b.page(), "cbDelUz")->isChecked());
    QCOMPARE(b.page().chosenPaths(), paths);
    for (const QString& path : paths) QVERIFY(QFile::exists(path));
    VERIFY_DIALOGS(b.dialogs);
}

void TestUz::toolThroughWine() {
    Bench b;
    const QString bin = b.tmp.path() + "/bin";
    QVERIFY(writeStandIn(bin + "/wine", b.record));
    QVERIFY(writeBytes(b.system() + "/UCC.exe", "MZ"));
    PathGuard withWine(bin);
    b.start();
    const QStringList paths = b.choose({"DM-B.ut2"});
    control<QRadioButton>(b.page(), "rbC2Uz")->setChecked(true);
    control<QPushButton>(b.page(), "bGo")->click();
    // The file path reaches wine in Windows form, for example /tmp/x/Maps/DM-B.ut2 becomes
    // Z:\tmp\x\Maps\DM-B.ut2, after the exe path and "compress".
    QString windowsPath = "Z:" + paths[0];
    windowsPath.replace('/', '\\');
    QCOMPARE(b.calls().size(), 1);
    QCOMPARE(b.calls()[0].arguments, (QStringList{b.system() + "/UCC.exe", "compress", windowsPath}));
    VERIFY_DIALOGS(b.dialogs);
}

// The "was deleted" line counts the files really deleted and names the others.
void TestUz::undeletableSourceIsNamed() {
    Bench b;
    QVERIFY(b.tool());
    b.start();
    const QStringList paths = b.choose({"CTF-A.ut2", "DM-B.ut2", "AS-C.ut2"});
    // UndeletableFile makes the middle source undeletable while stuck lives; where the file system
    // cannot do that, the test is skipped rather than failed.
    UndeletableFile stuck(paths[1]);
    if (!stuck.ok()) QSKIP("cannot make an undeletable file here");
    control<QRadioButton>(b.page(), "rbC2Uz")->setChecked(true);
    control<QCheckBox>(b.page(), "cbDelUz")->setChecked(true);
    control<QPushButton>(b.page(), "bGo")->click();
    // All three compress. Only two deletions succeed, so the count says 2, and the kept file is
    // named without its folder.
    QCOMPARE(b.log(), (QStringList{"", "3 file(s)  compressed successfully", "2 file(s) was deleted",
                                   "Couldn't delete file DM-B.ut2"}));
    QVERIFY(!QFile::exists(paths[0]));
    QVERIFY(QFile::exists(paths[1]));
    QVERIFY(!QFile::exists(paths[2]));
    VERIFY_DIALOGS(b.dialogs);
}

void TestUz::pageResetsWhenShown() {
    // On a fresh page neither mode is chosen and the log is hidden.
    Bench b;
    QVERIFY(b.tool());
    b.start();
    QVERIFY(!control<QRadioButton>(b.page(), "rbC2Uz")->isChecked());
    QVERIFY(!control<QRadioButton>(b.page(), "rbD2F")->isChecked());
    QVERIFY(!control<QPlainTextEdit>(b.page(), "mAction")->isVisible());
    b.choose({"CTF-A.ut2"});
    control<QRadioButton>(b.page(), "rbC2Uz")->setChecked(true);
    control<QPushButton>(b.page(), "bGo")->click();
    b.choose({"DM-B.ut2"});
    control<QRadioButton>(b.page(), "rbD2F")->setChecked(true);
    control<QCheckBox>(b.page(), "cbDelUz")->setChecked(true);

    // Switching to another tab and back shows the page again. That clears the list, the chosen
    // paths, the log text, the delete box and both modes, even after a run and a new choice.
    control<QTabWidget>(b.form, "PageControl1")->setCurrentIndex(0);
    control<QTabWidget>(b.form, "PageControl1")->setCurrentIndex(3);
    QVERIFY(b.listed().isEmpty());
    QVERIFY(b.page().chosenPaths().isEmpty());
    QVERIFY(control<QPlainTextEdit>(b.page(), "mAction")->toPlainText().isEmpty());
    QVERIFY(!control<QPlainTextEdit>(b.page(), "mAction")->isVisible());
    QVERIFY(!control<QCheckBox>(b.page(), "cbDelUz")->isChecked());
    QVERIFY(!control<QRadioButton>(b.page(), "rbC2Uz")->isChecked());
    QVERIFY(!control<QRadioButton>(b.page(), "rbD2F")->isChecked());
    // Showing the page sets the window's help context to 60.
    QCOMPARE(b.form->helpContext(), 60);
    // Both buttons start unchecked, yet checking one must still uncheck the other.
    control<QRadioButton>(b.page(), "rbC2Uz")->setChecked(true);   // the two stay one choice
    control<QRadioButton>(b.page(), "rbD2F")->setChecked(true);
    QVERIFY(!control<QRadioButton>(b.page(), "rbC2Uz")->isChecked());
    VERIFY_DIALOGS(b.dialogs);
}

QTEST_MAIN(TestUz)
#include "tst_uz.moc"
