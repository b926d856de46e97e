// Start-up, the window states, saving the configuration, quitting and help, through the real window.
#include "mainwindow/helpviewer.h"
#include "mainwindow/mainwindow.h"
#include "database/records.h"
#include "pages/installpage.h"
#include "platform/fs.h"
#include "pages/configpage.h"
#include "settings/settings.h"
#include "support/game_fixture.h"
#include "support/first_run.h"
#include "support/scripted_dialogs.h"
#include "support/window_helpers.h"
#include "support/zip_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QToolButton>

namespace {
// Builds the smallest game tree these tests accept as a game folder: a placeholder file at
// System/ut2003.exe and an empty Maps folder. It also makes a Saved folder beside the game, not
// inside it, which tests use as the saved-maps folder. Returns root + "/UT2003".
QString makeGame(const QString& root) {
    writeBytes(root + "/UT2003/System/ut2003.exe", "exe");
    QDir().mkpath(root + "/UT2003/Maps");
    QDir().mkpath(root + "/Saved");
    return root + "/UT2003";
}
// True only when tabs 0 to 4 are all in the given state and tab 5, the Config tab, is enabled.
// Config is expected enabled whatever is passed, so with false this would describe pages locked
// while configuration stays open.
bool allOtherPagesEnabled(MainWindow& form, bool enabled) {
    for (int i = 0; i < 5; ++i)
        if (control<QTabWidget>(form, "PageControl1")->isTabEnabled(i) != enabled) return false;
    return control<QTabWidget>(form, "PageControl1")->isTabEnabled(5);
}
}  // namespace

// Each test builds its own window over a fresh temporary program folder. A ScriptedDialogs holds
// the folder answers and messages, queued before the action that raises them, and VERIFY_DIALOGS
// is called after the actions.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // The window's pixel layout is checked at the desktop font it was drawn for (larger fonts grow it).
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9)); }
    void firstRunLeadsToConfig();
    void configureSaveAndRestart();
    void saveRefusesUnsetFolders();
    void rejectedGameFolder();
    void setThenCancelChangesNothing();
    void loadFailure();
    void previousReleaseIsConvertedOnce();
    void existingDatabaseIsNotConverted();
    void unreadableOldDatabaseIsKept();
    void quitAndCloseRemoveOnlyAnEmptyTempFolder();
    void folderEditClickPointsToSetButton();
    void f1OpensThePagesTopic();
    // Gives one row per page or window; QTest runs controlsKeepTheirNames once per row, with that
    // row's owner and controls.
    void controlsKeepTheirNames_data();
    void controlsKeepTheirNames();
};

void TestStartup::firstRunLeadsToConfig() {
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    // Queued before startUp, because the first-run box is shown during start-up.
    dialogs.expectMessage("Since this is the first time you run Tarrow\nyou will be taken to the configuration.");
    MainWindow form(&dialogs, tmp.path());
    form.startUp();
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(dialogs.shown().first().kind, Dialogs::Kind::Information);
    // QFileInfo::size is 0 for a missing file too, so the existence check that follows is what
    // proves the map database was created.
    QCOMPARE(QFileInfo(tmp.path() + "/ut2k3mapsv2.dat").size(), 0);
    QCOMPARE(QFileInfo(tmp.path() + "/sharedfiles.dat").size(), 0);
    QVERIFY(QFileInfo::exists(tmp.path() + "/ut2k3mapsv2.dat"));
    // Index 5 is the Config tab, as the caption list at the end shows.
    QCOMPARE(control<QTabWidget>(form, "PageControl1")->currentIndex(), 5);
    QVERIFY(form.state().notConfigured);
    QVERIFY(!control<QPushButton>(form.installPage, "bInstallSavedMaps")->isEnabled());
    // Before configuration the map list is hidden, the Label5 and Label6 notes show in its place,
    // and bUpdate stays hidden.
    QVERIFY(control<QListWidget>(form.installPage, "LB")->isHidden());
    QVERIFY(!control<QLabel>(form.installPage, "Label5")->isHidden());
    QVERIFY(!control<QLabel>(form.installPage, "Label6")->isHidden());
    QVERIFY(control<QToolButton>(form.configPage, "bUpdate")->isHidden());
    QCOMPARE(control<QLineEdit>(form.configPage, "udir")->text(), QString("Not set"));
    QCOMPARE(form.windowTitle(), QString("Tarrow v 1.5.0"));
    // This pixel size holds at DejaVu Sans 9 pt, the font set in initTestCase.
    QCOMPARE(form.size(), QSize(483, 320));
    // Every page is there, in order, with its caption.
    const QStringList tabs{"Install maps", "Cached files", "Uninstall maps", ".uz Files", "View demos", "Config"};
    // Tab index i must carry caption i; for example, index 3 reads ".uz Files".
    for (int i = 0; i < tabs.size(); ++i) QCOMPARE(control<QTabWidget>(form, "PageControl1")->tabText(i), tabs[i]);
}

void TestStartup::configureSaveAndRestart() {
    QTemporaryDir tmp;
    const QString game = makeGame(tmp.path());
    // Puts a saved archive that is not a ZIP and a demo file in the game's System folder; both are
    // met when the configuration is saved.
    QVERIFY(writeBytes(tmp.path() + "/Saved/CTF-Face.zip", "not really a zip"));
    QVERIFY(writeBytes(game + "/System/Demo One.dem", "demo"));
    // The settings file is written into this program folder, as the check after the block reads
    // program + "/tarrow.ini".
    const QString program = tmp.path() + "/program";
    QDir().mkpath(program);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("first time");
        MainWindow form(&dialogs, program);
        form.startUp();
        // Answers are queued in click order: the game folder for the first Set click, then the
        // Saved folder for the second.
        dialogs.expectFolder(game).expectFolder(tmp.path() + "/Saved");
        control<QPushButton>(form.configPage, "bSet_Ut_Dir")->click();
        control<QPushButton>(form.configPage, "bSet_Map_Dir")->click();
        QCOMPARE(control<QLineEdit>(form.configPage, "udir")->text(), game);
        QVERIFY(control<QPushButton>(form.configPage, "bSaveConfig")->isEnabled());
        // Game-type patterns typed with a space after the comma. After the restart the field reads
        // "ctf4*,VIP", with the space gone.
        control<QLineEdit>(form.configPage, "Addgt")->setText("ctf4*, VIP");
        // The saved archive is not a real ZIP: the update says so and does not record it.
        dialogs.expectMessage("CTF-Face.zip: Not a zip archive").expectMessage("\\o/ Configuration succesfully saved");
        control<QPushButton>(form.configPage, "bSaveConfig")->click();
        VERIFY_DIALOGS(dialogs);
        // The success box carries no icon.
        QCOMPARE(dialogs.shown().last().kind, Dialogs::Kind::NoIcon);
        QVERIFY(!form.state().notConfigured);
        QCOMPARE(control<QTabWidget>(form, "PageControl1")->currentIndex(), 0);
        QVERIFY(control<QPushButton>(form.installPage, "bInstallSavedMaps")->isEnabled());
        QVERIFY(control<QLabel>(form.installPage, "Label5")->isHidden());
        QVERIFY(!control<QListWidget>(form.installPage, "LB")->isHidden());
        QVERIFY(!control<QToolButton>(form.configPage, "bUpdate")->isHidden());
        QVERIFY(allOtherPagesEnabled(form, true));
        // There are seven filter entries after the save. Entry 5 shows the pattern upper-cased,
        // "CTF4*", and keeps the typed "ctf4*" as its data.
        QCOMPARE(control<QComboBox>(form.installPage, "Filter1")->count(), 7);
        QCOMPARE(control<QComboBox>(form.installPage, "Filter1")->itemText(5), QString("CTF4*"));
        QCOMPARE(control<QComboBox>(form.installPage, "Filter1")->itemData(5).toString(), QString("ctf4*"));
        // The single demo is the "Demo One.dem" written into System above.
        QCOMPARE(control<QListWidget>(form, "DemoList")->count(), 1);
        // Saving twice lists each demo once; the unreadable archive is tried again, and told again.
        dialogs.expectMessage("CTF-Face.zip").expectMessage("Configuration succesfully saved");
        // A second save must not list the demo twice, so the count stays 1.
        control<QPushButton>(form.configPage, "bSaveConfig")->click();
        QCOMPARE(control<QListWidget>(form, "DemoList")->count(), 1);
    }
    // The settings file opens with the [Folders] section and CRLF line ends, and its first key
    // holds the game path in UTF-8.
    QVERIFY(readBytes(program + "/tarrow.ini").startsWith("[Folders]\r\nUT2003=" + game.toUtf8() + "\r\n"));
    // Once the archive is whole, the next start records it.
    QVERIFY(makeZip(tmp.path() + "/Saved/CTF-Face.zip", {{"Maps/CTF-Face.ut2", "face"}}));
    ScriptedDialogs dialogs;
    // No message is queued: with a saved configuration, no first-run box appears.
    MainWindow again(&dialogs, program);
    again.startUp();
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(control<QTabWidget>(again, "PageControl1")->currentIndex(), 0);
    QVERIFY(!again.state().notConfigured);
    QCOMPARE(control<QLineEdit>(again.configPage, "udir")->text(), game);
    QCOMPARE(control<QLineEdit>(again.configPage, "Addgt")->text(), QString("ctf4*,VIP"));
    QCOMPARE(control<QListWidget>(again.installPage, "LB")->count(), 1);
    QVERIFY(!control<QToolButton>(again.configPage, "bUpdate")->isHidden());
}

void TestStartup::saveRefusesUnsetFolders() {
    QTemporaryDir tmp;
    const QString game = makeGame(tmp.path());
    ScriptedDialogs dialogs;
    dialogs.expectMessage("first time");
    MainWindow form(&dialogs, tmp.path());
    form.startUp();
    // Both are queued at once: the folder answer for the Set click, and the error the save raises
    // because the saved-maps folder was never set.
    dialogs.expectFolder(game).expectMessage("You need to set all directories before you save the config O_o");
    control<QPushButton>(form.configPage, "bSet_Ut_Dir")->click();
    control<QPushButton>(form.configPage, "bSaveConfig")->click();   // saved-maps folder still "Not set"
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(dialogs.shown().last().kind, Dialogs::Kind::Error);
    // A refused save writes no settings file.
    QVERIFY(!QFileInfo::exists(tmp.path() + "/tarrow.ini"));

    // A saved-maps folder whose name the settings file cannot hold is refused, nothing is written.
    const QString maps = tmp.path() + QString::fromUtf8("/\u041a\u0430\u0440\u0442\u044b");
    QDir().mkpath(maps);
    // The Set click accepts the folder; the refusal comes only at the save.
    dialogs.expectFolder(maps).expectMessage("cannot be stored in the settings file");
    control<QPushButton>(form.configPage, "bSet_Map_Dir")->click();
    control<QPushButton>(form.configPage, "bSaveConfig")->click();
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(dialogs.shown().last().kind, Dialogs::Kind::Error);
    QVERIFY(!QFileInfo::exists(tmp.path() + "/tarrow.ini"));
    // After both refusals the window is still unconfigured.
    QVERIFY(form.state().notConfigured);
}

// A folder that is no game folder is refused and the one set before stays; a folder inside the game
// (its System folder, its Maps folder) is answered with the game folder above it.
void TestStartup::rejectedGameFolder() {
    FirstRunWindow w;
    MainWindow& form = w.form;
    ScriptedDialogs& dialogs = w.dialogs;
    const QTemporaryDir& tmp = w.tmp;
    // Paths are built with fs::sep so the expected text matches the message on each system.
    const QString s = fs::sep();
    const QString wrong = tmp.path() + s + "NotTheGame";
    QVERIFY(QDir().mkpath(wrong));
    // The box names every file that would have made it a game folder on this system.
    QString looked = wrong + s + "system" + s + "ut2003.exe";
#ifndef Q_OS_WIN
    // Off Windows the message lists three candidate files joined by " or ": system/ut2003.exe,
    // system/ut2003-bin and system/ucc-bin under the refused folder.
    looked += " or " + wrong + s + "system" + s + "ut2003-bin" + " or " + wrong + s + "system" + s + "ucc-bin";
#endif
    dialogs.expectFolder(wrong).expectMessage("It looks like you specified wrong directory\nI can't find " + looked);
    control<QPushButton>(form.configPage, "bSet_Ut_Dir")->click();
    VERIFY_DIALOGS(dialogs);
    // The whole message text is compared, not just its start.
    QCOMPARE(dialogs.shown().last().text, "It looks like you specified wrong directory\nI can't find " + looked);
    // This box is of the Plain kind, neither Information nor Error.
    QCOMPARE(dialogs.shown().last().kind, Dialogs::Kind::Plain);
    // The refused folder leaves the field at "Not set".
    QCOMPARE(control<QLineEdit>(form.configPage, "udir")->text(), QString("Not set"));

    // Enter on the focused Set button presses it, as Space does.
    const QString game = makeGame(tmp.path());
    QVERIFY(QDir().mkpath(game + "/Maps/Old"));
    // Clearing the script restarts the shown list, so index 0 below is the folder dialog opened by
    // the Return key.
    dialogs.clear();
    dialogs.expectFolder(game);
    form.show();
    // The window must be active for the key click to reach the focused button.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    control<QPushButton>(form.configPage, "bSet_Ut_Dir")->setFocus();
    // Return opens the folder dialog, which gets the game folder queued just above.
    QTest::keyClick(control<QPushButton>(form.configPage, "bSet_Ut_Dir"), Qt::Key_Return);
    // Two folders inside the game, System and Maps/Old (made above). Each is answered with a
    // message naming the game folder, and the field ends at the game folder.
    for (const QString& inside : {game + s + "System", game + s + "Maps" + s + "Old"}) {
        dialogs.expectFolder(inside).expectMessage("This folder lies inside the game: the game folder is " + game);
        control<QPushButton>(form.configPage, "bSet_Ut_Dir")->click();
    }
    VERIFY_DIALOGS(dialogs);
    // Each folder dialog opened at the folder shown: nothing yet, then the game folder.
    QCOMPARE(dialogs.shown()[0].startFolder, QString());
    QCOMPARE(dialogs.shown()[1].startFolder, game);
    QCOMPARE(control<QLineEdit>(form.configPage, "udir")->text(), game);
    QVERIFY(control<QPushButton>(form.configPage, "bSaveConfig")->isEnabled());
    // Setting a valid game folder alone enables the other pages on this first run.
    QVERIFY(allOtherPagesEnabled(form, true));
}

// Cancel in the folder dialog changes nothing, for the game folder as for the other two.
void TestStartup::setThenCancelChangesNothing() {
    FirstRunWindow w;
    MainWindow& form = w.form;
    ScriptedDialogs& dialogs = w.dialogs;
    ConfigPage* config = form.configPage;
    const QString game = makeGame(w.tmp.path());
    // The map and demo answers are bare paths that are never created; the Set buttons store them
    // as given.
    dialogs.expectFolder(game).expectFolder("/maps").expectFolder("/demos");
    control<QPushButton>(config, "bSet_Ut_Dir")->click();
    control<QPushButton>(config, "bSet_Map_Dir")->click();
    control<QPushButton>(config, "bSet_Demo_Dir")->click();
    // An empty answer stands for Cancel in each of the three dialogs.
    dialogs.expectFolder("").expectFolder("").expectFolder("");
    for (const char* set : {"bSet_Ut_Dir", "bSet_Map_Dir", "bSet_Demo_Dir"}) control<QPushButton>(config, set)->click();
    VERIFY_DIALOGS(dialogs);   // no "wrong directory" box
    // All three fields keep the values set before the cancels.
    QCOMPARE(QStringList({control<QLineEdit>(config, "udir")->text(), control<QLineEdit>(config, "mdir")->text(),
                          control<QLineEdit>(config, "Demdir")->text()}),
             QStringList({game, "/maps", "/demos"}));
    QVERIFY(control<QPushButton>(config, "bSaveConfig")->isEnabled());
    QVERIFY(allOtherPagesEnabled(form, true));
}

void TestStartup::loadFailure() {
    QTemporaryDir tmp;
    // The settings file holds only the folders section, with one game path.
    QVERIFY(writeBytes(tmp.path() + "/tarrow.ini", "[Folders]\r\nUT2003=/nowhere\r\n"));
    ScriptedDialogs dialogs;
    // startUp reports the missing [Gametypes] section with an Error box, and no first-run box
    // follows.
    dialogs.expectMessage("tarrow.ini is damaged: it has no [Gametypes] section");
    MainWindow form(&dialogs, tmp.path());
    form.startUp();
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(dialogs.shown().first().kind, Dialogs::Kind::Error);
    QVERIFY(form.state().notConfigured);
    QCOMPARE(control<QTabWidget>(form, "PageControl1")->currentIndex(), 5);
    QVERIFY(!control<QPushButton>(form.installPage, "bInstallSavedMaps")->isEnabled());
    QVERIFY(!control<QLabel>(form.installPage, "Label5")->isHidden());
    // The sub-folder line read before the failure stays.
    QVERIFY(!control<QCheckBox>(form.configPage, "cbSub")->isChecked());
    // The failed load leaves the file byte for byte as it was written.
    QCOMPARE(readBytes(tmp.path() + "/tarrow.ini"), QByteArray("[Folders]\r\nUT2003=/nowhere\r\n"));
}

void TestStartup::previousReleaseIsConvertedOnce() {
    QTemporaryDir tmp;
    const QString game = makeGame(tmp.path());
    MapRecord r;
    r.archive_name = "DM-Old.zip";
    r.folder = tmp.path() + "/Saved/";
    r.installed = 1;
    r.file_count = 2;
    r.files = QStringList{"DM-Old.ut2", "Old.utx"};
    // A record of the previous release is the first 1439 bytes of the current encoding followed by
    // one zero byte, 1440 bytes in all. Doubling gives 2880 bytes, two identical records.
    QByteArray old = records::encode(r).left(1439);
    old.append('\0');
    old += old;   // two records of the previous size
    QVERIFY(writeBytes(tmp.path() + "/ut2k3maps.dat", old));
    // Settings in the older layout: lines without keys for the game folder, the saved-maps folder
    // and False, then a blank line, then the game types.
    QVERIFY(writeBytes(tmp.path() + "/tarrow.ini", "[Folders]\r\n" + game.toUtf8() + "\r\n" + tmp.path().toUtf8() +
                                             "/Saved\r\nFalse\r\n\r\n[Gametypes]\r\nAll=All types\r\n"));
    // No dialog is queued: a settings file is present, so no first-run box appears.
    ScriptedDialogs dialogs;
    MainWindow form(&dialogs, tmp.path());
    form.startUp();
    VERIFY_DIALOGS(dialogs);
    // The old file is kept under the .old name with its bytes unchanged, and nothing remains under
    // the .dat name for a later start to convert.
    QCOMPARE(readBytes(tmp.path() + "/ut2k3maps.old"), old);
    QVERIFY(!QFileInfo::exists(tmp.path() + "/ut2k3maps.dat"));
    QList<MapRecord> table;
    QVERIFY(records::readMaps(tmp.path() + "/ut2k3mapsv2.dat", table, nullptr));
    QCOMPARE(table.size(), 2);
    // The first converted record must equal r field by field, so the cut to 1439 bytes may lose
    // nothing that r holds.
    QCOMPARE(table[0], r);
    QCOMPARE(control<QLineEdit>(form.configPage, "udir")->text(), game);
    // The settings are rewritten in the keyed layout, UT2003= followed by Maps=.
    QVERIFY(readBytes(tmp.path() + "/tarrow.ini").startsWith("[Folders]\r\nUT2003=" + game.toUtf8() + "\r\nMaps="));
}

void TestStartup::existingDatabaseIsNotConverted() {
    QTemporaryDir tmp;
    // Puts an empty current database beside an old-format file the size of one old record.
    QVERIFY(writeBytes(tmp.path() + "/ut2k3mapsv2.dat", QByteArray()));
    QVERIFY(writeBytes(tmp.path() + "/ut2k3maps.dat", QByteArray(1440, 'x')));
    ScriptedDialogs dialogs;
    dialogs.expectMessage("first time");
    MainWindow form(&dialogs, tmp.path());
    form.startUp();
    // With the current database present, the old file is neither converted nor renamed, and the
    // empty database stays empty.
    QCOMPARE(readBytes(tmp.path() + "/ut2k3maps.dat"), QByteArray(1440, 'x'));
    QVERIFY(!QFileInfo::exists(tmp.path() + "/ut2k3maps.old"));
    QCOMPARE(QFileInfo(tmp.path() + "/ut2k3mapsv2.dat").size(), 0);
}

void TestStartup::unreadableOldDatabaseIsKept() {
    QTemporaryDir tmp;
    // A folder under the old database's name, with an entry inside it.
    QDir().mkpath(tmp.path() + "/ut2k3maps.dat/not-a-file");   // cannot be read as a file
    ScriptedDialogs dialogs;
    dialogs.expectMessage("first time");
    MainWindow form(&dialogs, tmp.path());
    form.startUp();   // a folder is not an old database: nothing to convert
    VERIFY_DIALOGS(dialogs);
    // It is left in place, still a folder.
    QVERIFY(QFileInfo(tmp.path() + "/ut2k3maps.dat").isDir());

    QTemporaryDir tmp2;
    QVERIFY(writeBytes(tmp2.path() + "/ut2k3maps.dat", QByteArray(1440, 'x')));
    // Clearing every permission makes the file unreadable for an ordinary user.
    QFile::setPermissions(tmp2.path() + "/ut2k3maps.dat", QFileDevice::Permissions());
    QFile probe(tmp2.path() + "/ut2k3maps.dat");
    // The probe tells whether this process can read the file anyway; if it can, this case cannot
    // be tested.
    if (probe.open(QIODevice::ReadOnly)) QSKIP("running with rights that read any file");
    ScriptedDialogs dialogs2;
    // The conversion failure is reported first, then the first-run box.
    dialogs2.expectMessage("could not be converted").expectMessage("first time");
    MainWindow form2(&dialogs2, tmp2.path());
    form2.startUp();
    VERIFY_DIALOGS(dialogs2);
    // The file that could not be converted stays under its old name.
    QVERIFY(QFileInfo::exists(tmp2.path() + "/ut2k3maps.dat"));
}

void TestStartup::quitAndCloseRemoveOnlyAnEmptyTempFolder() {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/mi_temp");
    QVERIFY(writeBytes(tmp.path() + "/mi_temp/left.ut2", "x"));
    // Half-written files of an extraction that was killed go at start-up.
    QVERIFY(writeBytes(tmp.path() + "/mi_temp/.tarrow-77-1.part", "half"));
    QVERIFY(writeBytes(tmp.path() + "/mi_temp/Maps/.tarrow-77-2.part", "half"));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("first time");
        MainWindow form(&dialogs, tmp.path());
        form.startUp();
        QVERIFY(!QFileInfo::exists(tmp.path() + "/mi_temp/.tarrow-77-1.part"));
        QVERIFY(!QFileInfo::exists(tmp.path() + "/mi_temp/Maps/.tarrow-77-2.part"));
        // With no journal to finish, whatever a killed command left goes too.
        QVERIFY(!QFileInfo::exists(tmp.path() + "/mi_temp/left.ut2"));
        QVERIFY(!QFileInfo::exists(tmp.path() + "/mi_temp/Maps"));
        // A file put there while the program runs stays at its quit.
        QVERIFY(writeBytes(tmp.path() + "/mi_temp/left.ut2", "x"));
        form.show();
        // This is the quit button on the install page. quitRequested confirms the press, and the
        // temp folder, which is not empty, keeps its file.
        control<QPushButton>(form.installPage, "bAvsluta")->click();
        QVERIFY(form.quitRequested());
        QVERIFY(QFileInfo::exists(tmp.path() + "/mi_temp/left.ut2"));
    }
    // Empties mi_temp so the second window's close is able to remove it.
    QFile::remove(tmp.path() + "/mi_temp/left.ut2");
    ScriptedDialogs dialogs;
    dialogs.expectMessage("first time");
    MainWindow form(&dialogs, tmp.path());
    form.startUp();
    form.show();
    // Cancel in the quit box makes close return false, and both the window and the folder remain.
    dialogs.expectMessage("You wanna quit Tarrow?", Dialogs::Cancel);
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QVERIFY(QDir(tmp.path() + "/mi_temp").exists());
    // With Ok, close returns true and the empty temp folder is removed.
    dialogs.expectMessage("You wanna quit Tarrow?", Dialogs::Ok);
    QVERIFY(form.close());
    QVERIFY(!QDir(tmp.path() + "/mi_temp").exists());
    VERIFY_DIALOGS(dialogs);
    // The quit box offers both Ok and Cancel.
    QCOMPARE(dialogs.shown().last().buttons, int(Dialogs::Ok | Dialogs::Cancel));
}

void TestStartup::folderEditClickPointsToSetButton() {
    FirstRunWindow w;
    MainWindow& form = w.form;
    ScriptedDialogs& dialogs = w.dialogs;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Activating the window lets the mouse click move the focus.
    form.activateWindow();
    dialogs.expectMessage("Use the Set-button to set the directory");
    // A click in the saved-maps edit brings up the message, and the focus then lands on the game
    // folder's Set button, not the maps one.
    QTest::mouseClick(control<QLineEdit>(form.configPage, "mdir"), Qt::LeftButton);
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(form.configPage, "bSet_Ut_Dir"));
    // The edit takes no Tab focus, so the keyboard never stops in it.
    QCOMPARE(control<QLineEdit>(form.configPage, "mdir")->focusPolicy() & Qt::TabFocus, 0);
}

void TestStartup::f1OpensThePagesTopic() {
    FirstRunWindow w;
    MainWindow& form = w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Help context per tab index: page 0 gives 30, page 3 gives 60, page 4 gives 70 and page 5
    // (Config) gives 20. The entries for pages 1 and 2 are not checked.
    const int contexts[] = {30, 40, 50, 60, 70, 20};
    for (int page : {0, 3, 4, 5}) {
        control<QTabWidget>(form, "PageControl1")->setCurrentIndex(page);
        QCOMPARE(form.helpContext(), contexts[page]);
    }
    control<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);
    // F1 on the first page opens the viewer at topic "ctx30", the topic for context 30.
    QTest::keyClick(&form, Qt::Key_F1);
    QVERIFY(form.helpViewer()->isVisible());
    QCOMPARE(form.helpViewer()->currentTopic(), QString("ctx30"));
    // The text is read while topic ctx30 is shown, and it must name each of the six page captions.
    const QString help = control<QTextBrowser>(form.helpViewer(), "HelpText")->toPlainText();
    for (const char* topic : {"Install maps", "Cached files", "Uninstall maps", ".uz Files", "View demos", "Config"})
        QVERIFY2(help.contains(topic), topic);
    form.helpViewer()->close();

    // The credit label opens the help at "About Tarrow".
    control<QTabWidget>(form, "PageControl1")->setCurrentIndex(5);
    // Label7 sits on the Config page, so tab 5 is made current first.
    QTest::mouseClick(control<QLabel>(form.configPage, "Label7"), Qt::LeftButton);
    QVERIFY(form.helpViewer()->isVisible());
    QCOMPARE(form.helpViewer()->currentTopic(), QString("about"));
    QVERIFY(help.contains("About Tarrow"));
    form.helpViewer()->close();
}

// Whatever drives the window by name (these tests, scripts, accessibility tools) finds every page, window
// and control under the name it has always had, as the kind of control it has always been.
void TestStartup::controlsKeepTheirNames_data() {
    QTest::addColumn<QString>("owner");   // a page or window inside the main window; empty: the main window
    QTest::addColumn<QStringList>("controls");   // "class name"
    QTest::newRow("main window") << "" << QStringList{
        "QTabWidget PageControl1", "QWidget Pages", "QScrollArea PagesScroll"};
    QTest::newRow("Install maps") << "TabSheet1" << QStringList{
        "QListWidget LB", "QComboBox Filter1", "QPushButton bInstallSavedMaps", "QPushButton bDeleteSavedMap",
        "QCheckBox DelZip", "QPushButton bAvsluta", "QFrame Bevel1", "QLabel Image1", "QLabel Label6",
        "QLabel Label3", "QLabel Label8", "QLabel Label5"};
    QTest::newRow("Cached files") << "TabSheet3" << QStringList{
        "QListWidget LB2", "QCheckBox CheckBox1", "QGroupBox GroupBox1", "QRadioButton rbInstO",
        "QRadioButton rbInst2Zip", "QRadioButton rbS2zipO", "QRadioButton rbDelete",
        "QPushButton bInstallCachedFiles", "QPushButton bDeleteCachedFile", "QPushButton bAvsluta2",
        "QFrame Panel2", "QPlainTextEdit Memo2", "QLabel Label13"};
    // Names repeat across owners: Panel1 is a QFrame here and in the progress window but a QLabel
    // in the inspector. That is why each lookup is scoped to its owner.
    QTest::newRow("Uninstall maps") << "TabSheet4" << QStringList{
        "QListWidget LBun", "QComboBox Filter2", "QPushButton bUninstallMaps", "QPushButton bAvsluta3",
        "QFrame Panel1", "QPlainTextEdit Memo1"};
    QTest::newRow(".uz Files") << "TabSheet5" << QStringList{
        "QListWidget LBuz", "QGroupBox GroupBox3", "QToolButton bSelUz", "QLabel Label4", "QGroupBox GroupBox2",
        "QRadioButton rbD2F", "QRadioButton rbC2Uz", "QCheckBox cbDelUz", "QPushButton bGo",
        "QPlainTextEdit mAction", "QPushButton bAvsluta4", "QFrame Panel4", "QPlainTextEdit Memo4"};
    QTest::newRow("View demos") << "TabSheet6" << QStringList{
        "QListWidget DemoList", "QPushButton bDemoLaunch", "QPushButton bDeleteDemo", "QPushButton Avsluta5",
        "QFrame Panel5", "QPlainTextEdit Memo5", "QLabel WaitNote"};
    QTest::newRow("Config") << "TabSheet2" << QStringList{
        "QLabel Label1", "QLineEdit udir", "QPushButton bSet_Ut_Dir", "QLabel Label9", "QLineEdit Demdir",
        "QPushButton bSet_Demo_Dir", "QLabel Label2", "QLineEdit mdir", "QPushButton bSet_Map_Dir",
        "QCheckBox cbSub", "QLabel Label18", "QLineEdit Addgt", "QPushButton bSaveConfig", "QToolButton bUpdate",
        "QFrame Panel3", "QPlainTextEdit Memo3", "QLabel Label7"};
    QTest::newRow("progress window") << "Pbars" << QStringList{
        "QFrame Panel1", "QLabel Label1", "CylinderBar PCyl2", "QLabel Label2", "CylinderBar PCyl1",
        "QPushButton BitBtn1"};
    QTest::newRow("inspector") << "Mview" << QStringList{
        "QLabel Panel1", "QLabel Panel2", "QTableWidget sg", "QTreeWidget NeedsList", "QWidget Panel3",
        "QPushButton Button1"};
}

void TestStartup::controlsKeepTheirNames() {
    QFETCH(QString, owner);
    QFETCH(QStringList, controls);
    FirstRunWindow w;
    // The main window itself keeps the name Form1.
    QCOMPARE(w.form.objectName(), QString("Form1"));
    // An empty owner means the lookups run under the main window itself; otherwise they run under
    // the named page or window found inside it.
    const QObject* in = owner.isEmpty() ? &w.form : control<QWidget>(w.form, owner);
    for (const QString& c : controls) {
        // Splits at the first space; for example, "QCheckBox DelZip" gives kind "QCheckBox" and
        // name "DelZip".
        const QString kind = c.section(' ', 0, 0);
        const QString name = c.section(' ', 1);
        const QWidget* found = control<QWidget>(in, name);
        // inherits also accepts subclasses, and a failure names the class actually found.
        QVERIFY2(found->inherits(qPrintable(kind)), qPrintable(name + " is a " + found->metaObject()->className()));
    }
}

// QTEST_MAIN creates the QApplication and runs the private slots in declaration order, with
// initTestCase first, so the font is set before any window is built.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
