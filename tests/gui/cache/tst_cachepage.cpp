// The "Cached files" page through the real window: listing, the four actions of Go, Clear all, and every
// way a run can end early.
#include "mainwindow/mainwindow.h"
#include "pages/cachepage.h"
#include "database/records.h"
#include "platform/fs.h"
#include "widgets/cylinderbar.h"
#include "support/cache_fixture.h"
#include "support/game_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/zip_fixture.h"
#include "support/window_fixture.h"
#include "support/window_helpers.h"
#include "pages/uninstallpage.h"
#include "progress/progresswindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QByteArray kMap = packageNaming({"Engine", "Foo", "DM-Foo", "myLevel", "Core"});

// A configured game whose cache holds a map that uses a cached texture package, another map, a mesh
// package and an index line whose file is gone.
struct Setup : WindowFixture<> {
    Setup() {
        writeCache(cache(), {{"A1B2C3", "DM-Foo.ut2", kMap},
                             {"C3D4", "Foo.utx", "texture"},
                             {"E5F6", "Other.usx", "mesh"},
                             {"DEAD", "Gone.utx", "x", false},
                             {"G7H8", "DM-Bar.ut2", "bar"}});
    }
    QString cache() const { return g.gameFolder + "/Cache"; }
    QStringList index() const { return fileLines(cache() + "/cache.ini"); }
    CachePage* page() { return &cachePage(); }
    bool tempEmpty() const {
        return QDir(temp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
    }
    void start() {
        form = std::make_unique<MainWindow>(&dialogs, g.programFolder);
        form->startUp();
        form->show();
        // The page lists the cache as it comes to the front.
        control<QTabWidget>(form, "PageControl1")->setCurrentIndex(1);
    }
    void go(QRadioButton* action, const QString& selected) {
        action->setChecked(true);
        select(control<QListWidget>(page(), "LB2"), selected);
        control<QPushButton>(page(), "bInstallCachedFiles")->click();
    }
    // The window after a run that ended early: usable, nothing left in the temp folder.
    void verifyUsable() const {
        QVERIFY(form->isEnabled());
        QVERIFY(!form->progressWindow()->isVisible());
        QVERIFY(tempEmpty());
    }
    // The run finished: OK is offered and the main window waits for it.
    void pressOk() const {
        QVERIFY(control<QPushButton>(form->progressWindow(), "BitBtn1")->isVisible());
        QVERIFY(!form->isEnabled());
        control<QPushButton>(form->progressWindow(), "BitBtn1")->click();
        QVERIFY(form->isEnabled());
        QVERIFY(tempEmpty());
    }
};

}  // namespace

class TestCachePage : public QObject {
    Q_OBJECT

private slots:
    void showingThePageListsAndPrunes() {
        Setup s;
        s.start();
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(lines(control<QListWidget>(s.page(), "LB2")),
                 (QStringList{"DM-Bar.ut2", "DM-Foo.ut2", "Foo.utx", "Other.usx"}));
        QCOMPARE(s.page()->gameNames(), (QStringList{"DM-Foo.ut2", "Foo.utx", "Other.usx", "DM-Bar.ut2"}));
        QCOMPARE(s.index(), (QStringList{"[Cache]", "A1B2C3=DM-Foo.ut2", "C3D4=Foo.utx", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));

        control<QCheckBox>(s.page(), "CheckBox1")->click();
        QCOMPARE(lines(control<QListWidget>(s.page(), "LB2")), (QStringList{"DM-Bar.ut2", "DM-Foo.ut2"}));
        QCOMPARE(s.page()->gameNames().size(), 4);
        // The listing runs again on the click: a cached file deleted meanwhile leaves the lists.
        QFile::remove(s.cache() + "/G7H8.uxx");
        control<QCheckBox>(s.page(), "CheckBox1")->click();
        QCOMPARE(lines(control<QListWidget>(s.page(), "LB2")), (QStringList{"DM-Foo.ut2", "Foo.utx", "Other.usx"}));
        QCOMPARE(s.index().size(), 4);
    }

    void missingIndex() {
        Setup s;
        QFile::remove(s.cache() + "/cache.ini");
        s.dialogs.expectMessage("I can't find the cache.ini");
        s.start();
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(s.dialogs.shown().last().kind, Dialogs::Kind::Plain);
        QCOMPARE(control<QTabWidget>(s.form, "PageControl1")->currentIndex(), 0);
        QCOMPARE(control<QListWidget>(s.page(), "LB2")->count(), 0);
        QCOMPARE(s.page()->gameNames().size(), 0);
    }

    void nothingSelected() {
        Setup s;
        s.start();
        s.dialogs.expectMessage("Hey there, You didn't select any file");
        s.go(control<QRadioButton>(s.page(), "rbInstO"), "nothing");
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(s.dialogs.shown().last().kind, Dialogs::Kind::Warning);
        s.verifyUsable();
        QCOMPARE(s.index().size(), 5);
    }

    // The map and the texture package its bytes name go into the game; the record lets it be uninstalled.
    // Exactly their index lines go: not the line of a package whose name merely holds one of theirs.
    void installOnly() {
        Setup s;
        QVERIFY(writeCache(s.cache(), {{"A1B2C3", "DM-Foo.ut2", kMap},
                                       {"C3D4", "Foo.utx", "texture"},
                                       {"E5F6", "Other.usx", "mesh"},
                                       {"G7H8", "DM-Bar.ut2", "bar"},
                                       {"Z9", "MyFoo.utx", "another texture"}}));
        s.start();
        s.go(control<QRadioButton>(s.page(), "rbInstO"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(fileBytes(s.game("Maps/DM-Foo.ut2")), kMap);
        QCOMPARE(fileBytes(s.game("Textures/Foo.utx")), QByteArray("texture"));
        QVERIFY(!QFile::exists(s.cache() + "/A1B2C3.uxx"));
        QVERIFY(!QFile::exists(s.cache() + "/C3D4.uxx"));
        QVERIFY(QFile::exists(s.cache() + "/E5F6.uxx"));
        QCOMPARE(s.index(), (QStringList{"[Cache]", "E5F6=Other.usx", "G7H8=DM-Bar.ut2", "Z9=MyFoo.utx"}));
        QCOMPARE(lines(control<QListWidget>(s.page(), "LB2")), (QStringList{"DM-Bar.ut2", "MyFoo.utx", "Other.usx"}));
        QCOMPARE(s.page()->gameNames(), (QStringList{"Other.usx", "DM-Bar.ut2", "MyFoo.utx"}));

        const QList<MapRecord> maps = s.maps();
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps[0].archive_name, QString("DM-Foo.ut2"));
        QCOMPARE(maps[0].folder, QString("cache"));
        QCOMPARE(maps[0].installed, quint8(1));
        QCOMPARE(maps[0].archive_deleted, 1);
        QCOMPARE(maps[0].file_count, 2);
        QCOMPARE(maps[0].files, (QStringList{"DM-Foo.ut2", "Foo.utx"}));
        QCOMPARE(lines(control<QListWidget>(s.form->uninstallPage, "LBun")), QStringList{"DM-Foo"});

        QCOMPARE(control<CylinderBar>(s.form->progressWindow(), "PCyl1")->shownText(), QString("2 File(s) Installed"));
        QCOMPARE(control<CylinderBar>(s.form->progressWindow(), "PCyl2")->shownText(), QString("All files found"));
        QVERIFY(!QFileInfo::exists(s.g.savedMaps + "/DM-Foo.zip"));
        s.pressOk();
    }

    void installAndSaveToZip() {
        Setup s;
        s.start();
        s.go(control<QRadioButton>(s.page(), "rbInst2Zip"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        const QList<ZipEntryInfo> zip = readZip(s.g.savedMaps + "/DM-Foo.zip");
        QCOMPARE(zip.size(), 2);
        QCOMPARE(zip[0].name, QString("DM-Foo.ut2"));
        QCOMPARE(zip[0].data, kMap);
        QCOMPARE(zip[0].compMethod, int(ZIP_CM_DEFLATE));
        QCOMPARE(zip[1].name, QString("Foo.utx"));
        QCOMPARE(fileBytes(s.game("Maps/DM-Foo.ut2")), kMap);
        QCOMPARE(fileBytes(s.game("Textures/Foo.utx")), QByteArray("texture"));
        QCOMPARE(s.maps().size(), 1);
        QCOMPARE(control<QLabel>(s.form->progressWindow(), "Label2")->text(),
                 QString("Installing and Saving to zip ..."));
        QCOMPARE(control<CylinderBar>(s.form->progressWindow(), "PCyl1")->shownText(), QString("2 File(s) Installed"));
        s.pressOk();
        QCOMPARE(control<QLabel>(s.form->progressWindow(), "Label2")->text(), QString("Installing ..."));
    }

    // Saving adds to an archive already there; nothing is placed and the map database stays as it was.
    void saveToZipOnly() {
        Setup s;
        QVERIFY(makeZip(s.g.savedMaps + "/DM-Foo.zip", {{"Readme.txt", "hello"}}));
        s.start();
        const QList<MapRecord> before = s.maps();
        s.go(control<QRadioButton>(s.page(), "rbS2zipO"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        QStringList names;
        for (const ZipEntryInfo& e : readZip(s.g.savedMaps + "/DM-Foo.zip")) names << e.name;
        QCOMPARE(names, (QStringList{"Readme.txt", "DM-Foo.ut2", "Foo.utx"}));
        QVERIFY(!QFile::exists(s.game("Maps/DM-Foo.ut2")));
        QVERIFY(!QFile::exists(s.game("Textures/Foo.utx")));
        QCOMPARE(s.maps(), before);
        QVERIFY(!QFile::exists(s.cache() + "/A1B2C3.uxx"));
        QVERIFY(!QFile::exists(s.cache() + "/C3D4.uxx"));
        QCOMPARE(s.index(), (QStringList{"[Cache]", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));
        QCOMPARE(control<QLabel>(s.form->progressWindow(), "Label2")->text(), QString("Saving to zip ..."));
        QCOMPARE(control<CylinderBar>(s.form->progressWindow(), "PCyl1")->shownText(), QString("File(s) saved to zip"));
        s.pressOk();
    }

    // The archive is named by the text before the first dot: a name without one gives ".zip".
    void saveToZipNameWithoutDot() {
        Setup s;
        QVERIFY(writeCache(s.cache(), {{"R1", "Readme", "read me"}, {"R2", "DM-A.B.ut2", "map"}}));
        s.start();
        s.go(control<QRadioButton>(s.page(), "rbS2zipO"), "Readme");
        VERIFY_DIALOGS(s.dialogs);
        s.pressOk();
        const QList<ZipEntryInfo> zip = readZip(s.g.savedMaps + "/.zip");
        QCOMPARE(zip.size(), 1);
        QCOMPARE(zip[0].name, QString("Readme"));
        QCOMPARE(zip[0].data, QByteArray("read me"));

        s.go(control<QRadioButton>(s.page(), "rbS2zipO"), "DM-A.B.ut2");
        VERIFY_DIALOGS(s.dialogs);
        s.pressOk();
        QCOMPARE(readZip(s.g.savedMaps + "/DM-A.zip").size(), 1);
        QCOMPARE(control<QListWidget>(s.page(), "LB2")->count(), 0);
    }

    // When the archive cannot be written, saving was all the files were taken for: they stay in the cache.
    void saveToZipFails() {
        Setup s;
        s.start();
        QVERIFY(writeBytes(s.g.savedMaps + "/DM-Foo.zip", "not an archive"));
        s.dialogs.expectMessage("DM-Foo.zip");   // the component's one box
        s.go(control<QRadioButton>(s.page(), "rbS2zipO"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        s.verifyUsable();
        QCOMPARE(fileBytes(s.cache() + "/A1B2C3.uxx"), kMap);
        QCOMPARE(fileBytes(s.cache() + "/C3D4.uxx"), QByteArray("texture"));
        QCOMPARE(s.index().size(), 5);
        QCOMPARE(fileBytes(s.g.savedMaps + "/DM-Foo.zip"), QByteArray("not an archive"));
    }

    // Only the selected file goes; no scan, no progress window.
    void deleteOnly() {
        Setup s;
        s.start();
        s.go(control<QRadioButton>(s.page(), "rbDelete"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        QVERIFY(!QFile::exists(s.cache() + "/A1B2C3.uxx"));
        QVERIFY(QFile::exists(s.cache() + "/C3D4.uxx"));
        QCOMPARE(s.index(), (QStringList{"[Cache]", "C3D4=Foo.utx", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));
        QCOMPARE(lines(control<QListWidget>(s.page(), "LB2")), (QStringList{"DM-Bar.ut2", "Foo.utx", "Other.usx"}));
        QVERIFY(!QFile::exists(s.game("Maps/DM-Foo.ut2")));
        QVERIFY(s.maps().isEmpty());
        s.verifyUsable();
    }

    void declinedOverwrite_data() {
        QTest::addColumn<bool>("zips");
        QTest::newRow("Install only") << false;
        QTest::newRow("Install and save to zip") << true;
    }

    // Declining to replace a game file places nothing and adds no record; the cache keeps the files, as
    // nothing else holds them now. The archive is written before the placement, so it holds every taken
    // file all the same.
    void declinedOverwrite() {
        QFETCH(bool, zips);
        Setup s;
        QVERIFY(writeBytes(s.game("Maps/DM-Foo.ut2"), "the player's own"));
        s.start();
        s.dialogs.expectMessage("DM-Foo.ut2 already exists. Proceed anyway?", Dialogs::No);
        s.go(control<QRadioButton>(s.page(), zips ? "rbInst2Zip" : "rbInstO"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        QStringList zipped;
        for (const ZipEntryInfo& e : readZip(s.g.savedMaps + "/DM-Foo.zip")) zipped << e.name;
        QCOMPARE(zipped, zips ? (QStringList{"DM-Foo.ut2", "Foo.utx"}) : QStringList());
        QCOMPARE(fileBytes(s.game("Maps/DM-Foo.ut2")), QByteArray("the player's own"));
        QVERIFY(!QFile::exists(s.game("Textures/Foo.utx")));
        QVERIFY(s.maps().isEmpty());
        QCOMPARE(fileBytes(s.cache() + "/A1B2C3.uxx"), kMap);
        QCOMPARE(fileBytes(s.cache() + "/C3D4.uxx"), QByteArray("texture"));
        QCOMPARE(s.index(), (QStringList{"[Cache]", "A1B2C3=DM-Foo.ut2", "C3D4=Foo.utx", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));
        // The bar tells what went into the game: nothing.
        QCOMPARE(control<CylinderBar>(s.form->progressWindow(), "PCyl1")->shownText(), QString("0 File(s) Installed"));
        s.pressOk();
    }

    // The selected file's cached file went away after the listing: its line goes, nothing else happens.
    void selectedFileMissing() {
        Setup s;
        s.start();
        QFile::remove(s.cache() + "/A1B2C3.uxx");
        s.dialogs.expectMessage("That file doesn't exist");
        s.go(control<QRadioButton>(s.page(), "rbInstO"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(s.dialogs.shown().last().kind, Dialogs::Kind::Plain);
        QCOMPARE(s.index(), (QStringList{"[Cache]", "C3D4=Foo.utx", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));
        QVERIFY(QFile::exists(s.cache() + "/C3D4.uxx"));
        s.verifyUsable();
    }

    // A file the map uses went away after the listing: the window closes and the map goes back into the
    // cache under its own name, so nothing is lost and nothing is half done.
    void dependencyMissing() {
        Setup s;
        s.start();
        QFile::remove(s.cache() + "/C3D4.uxx");
        s.dialogs.expectMessage("Sorry, file doesn't exist");
        s.go(control<QRadioButton>(s.page(), "rbInst2Zip"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        s.verifyUsable();
        QCOMPARE(fileBytes(s.cache() + "/A1B2C3.uxx"), kMap);
        QVERIFY(!QFile::exists(s.game("Maps/DM-Foo.ut2")));
        QVERIFY(!QFileInfo::exists(s.g.savedMaps + "/DM-Foo.zip"));
        QVERIFY(s.maps().isEmpty());
        QCOMPARE(s.index(), (QStringList{"[Cache]", "A1B2C3=DM-Foo.ut2", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));
        QCOMPARE(lines(control<QListWidget>(s.page(), "LB2")), (QStringList{"DM-Bar.ut2", "DM-Foo.ut2", "Other.usx"}));
    }

    // A name the scan found whose index line went away after the listing is passed over; its file stays.
    void foundNameWithoutLine() {
        Setup s;
        s.start();
        QVERIFY(fs::writeLinesAtomic(s.cache() + "/cache.ini",
                                     {"[Cache]", "A1B2C3=DM-Foo.ut2", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));
        s.go(control<QRadioButton>(s.page(), "rbInstO"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(s.maps().value(0).files, QStringList{"DM-Foo.ut2"});
        QVERIFY(QFile::exists(s.cache() + "/C3D4.uxx"));
        QVERIFY(!QFile::exists(s.game("Textures/Foo.utx")));
        QCOMPARE(control<CylinderBar>(s.form->progressWindow(), "PCyl1")->shownText(), QString("1 File(s) Installed"));
        s.pressOk();
    }

    // What an earlier command left in the temp folder is cleared first: it is neither placed with the
    // map nor in the way of its files.
    void leftoversInTheTempFolderAreCleared() {
        Setup s;
        s.start();
        QVERIFY(writeBytes(s.temp() + "/DM-Foo.ut2", "left over"));
        QVERIFY(writeBytes(s.temp() + "/Stray.utx", "left over"));
        s.go(control<QRadioButton>(s.page(), "rbInstO"), "DM-Foo.ut2");
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(fileBytes(s.game("Maps/DM-Foo.ut2")), kMap);
        QVERIFY(!QFile::exists(s.game("Textures/Stray.utx")));
        QCOMPARE(s.maps().value(0).files, (QStringList{"DM-Foo.ut2", "Foo.utx"}));
        s.pressOk();
    }

    void fileErrorsLeaveTheProgramUsable_data() {
        QTest::addColumn<int>("failingWrite");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("undo file") << 1 << "sharedfiles.undo" << false;
        QTest::newRow("map database") << 2 << "ut2k3mapsv2.dat" << false;
        QTest::newRow("cache index") << 3 << "cache.ini" << true;
    }

    // A write that fails before the map is recorded leaves the cache whole and nothing of the map in the
    // game; once it is recorded, the map stays installed and its files leave the cache (the listing
    // drops the lines of files that are gone).
    void fileErrorsLeaveTheProgramUsable() {
        QFETCH(int, failingWrite);
        QFETCH(QString, message);
        QFETCH(bool, recorded);
        Setup s;
        s.start();
        s.dialogs.expectMessage(message);
        fs::faults::arm(fs::faults::Kind::DiskFull, failingWrite);
        s.go(control<QRadioButton>(s.page(), "rbInstO"), "DM-Foo.ut2");
        fs::faults::disarm();
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(s.dialogs.shown().last().kind, Dialogs::Kind::Error);
        s.verifyUsable();
        QCOMPARE(s.maps().size(), recorded ? 1 : 0);
        QCOMPARE(QFile::exists(s.game("Maps/DM-Foo.ut2")), recorded);
        QCOMPARE(QFile::exists(s.game("Textures/Foo.utx")), recorded);
        QCOMPARE(QFile::exists(s.cache() + "/A1B2C3.uxx"), !recorded);
        QCOMPARE(QFile::exists(s.cache() + "/C3D4.uxx"), !recorded);
        if (recorded)
            QCOMPARE(s.index(), (QStringList{"[Cache]", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));
        else
            QCOMPARE(s.index(), (QStringList{"[Cache]", "A1B2C3=DM-Foo.ut2", "C3D4=Foo.utx", "E5F6=Other.usx", "G7H8=DM-Bar.ut2"}));
        QVERIFY(!QFile::exists(s.g.programFolder + "/sharedfiles.undo"));
    }

    // A database of many maps takes one more from the cache, after the ones it holds.
    void largeMapDatabaseTakesMore() {
        Setup s;
        s.start();
        QList<MapRecord> many;
        for (int i = 0; i < 600; ++i) {
            MapRecord r;
            r.archive_name = QString("Map%1.zip").arg(i);
            r.folder = s.g.savedMaps + "/";
            many << r;
        }
        QVERIFY(records::writeMaps(s.g.programFolder + "/ut2k3mapsv2.dat", many, nullptr));
        s.go(control<QRadioButton>(s.page(), "rbInstO"), "DM-Foo.ut2");
        s.pressOk();
        VERIFY_DIALOGS(s.dialogs);
        QVERIFY(QFile::exists(s.game("Maps/DM-Foo.ut2")));
        const QList<MapRecord> maps = s.maps();
        QCOMPARE(maps.size(), 601);
        QCOMPARE(maps[599].archive_name, QString("Map599.zip"));
        QCOMPARE(maps.last().installed, quint8(1));
    }

    // A map record holds 60 files: what the map names beyond them stays in the cache with its line.
    void moreFilesThanARecordHolds() {
        Setup s;
        QStringList names;
        QList<CachedFile> files;
        for (int i = 0; i < 70; ++i) {
            names << QString("Pack%1").arg(i);
            files << CachedFile{QString("K%1").arg(i), QString("Pack%1.utx").arg(i), "t"};
        }
        files.prepend({"MAP", "DM-Big.ut2", packageNaming(names)});
        QVERIFY(writeCache(s.cache(), files));
        s.start();
        s.go(control<QRadioButton>(s.page(), "rbInstO"), "DM-Big.ut2");
        VERIFY_DIALOGS(s.dialogs);
        const MapRecord r = s.maps().value(0);
        QCOMPARE(r.file_count, 60);
        QCOMPARE(r.files.size(), 60);
        QCOMPARE(r.files.last(), QString("Pack58.utx"));
        QVERIFY(QFile::exists(s.game("Textures/Pack58.utx")));
        QVERIFY(!QFile::exists(s.game("Textures/Pack59.utx")));
        QVERIFY(QFile::exists(s.cache() + "/K59.uxx"));
        QCOMPARE(s.page()->gameNames().size(), 11);
        QCOMPARE(control<CylinderBar>(s.form->progressWindow(), "PCyl1")->shownText(), QString("60 File(s) Installed"));
        s.pressOk();
    }

    void clearAll_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(Dialogs::No);
        QTest::newRow("OK") << int(Dialogs::Ok);
    }

    void clearAll() {
        QFETCH(int, answer);
        Setup s;
        QVERIFY(writeBytes(s.cache() + "/notes.txt", "x"));
        s.start();
        s.dialogs.expectMessage("Are you sure you want to clear your cache?", answer);
        control<QPushButton>(s.page(), "bDeleteCachedFile")->click();
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(s.dialogs.shown().last().kind, Dialogs::Kind::Warning);
        QCOMPARE(s.dialogs.shown().last().buttons, int(Dialogs::No | Dialogs::Ok));
        QVERIFY(s.form->isEnabled());
        const QStringList left = QDir(s.cache()).entryList(QDir::Files);
        if (answer == Dialogs::No) {
            QCOMPARE(left.size(), 6);
            QCOMPARE(control<QListWidget>(s.page(), "LB2")->count(), 4);
            return;
        }
        // The fresh index holds only its header, which the listing drops as no cached file is left.
        QCOMPARE(left, QStringList{"cache.ini"});
        QCOMPARE(fileBytes(s.cache() + "/cache.ini"), QByteArray());
        QCOMPARE(control<QListWidget>(s.page(), "LB2")->count(), 0);
        QCOMPARE(s.page()->gameNames().size(), 0);
    }
};

QTEST_MAIN(TestCachePage)
#include "tst_cachepage.moc"
