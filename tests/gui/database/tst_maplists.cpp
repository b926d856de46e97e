// The install and uninstall lists: the gametype filter, which records reach which list, and the lists as
// the window shows them.

#include "database/maplists.h"
#include "database/records.h"
#include "platform/fs.h"
#include "support/records_helpers.h"
#include "support/window_fixture.h"
#include "support/zip_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

// Data-driven Qt Test cases: each *_data slot adds named rows, and QTest runs the slot of the same
// name once per row, reading the columns back with QFETCH.
class TestMapLists : public QObject {
    Q_OBJECT

private slots:
    // The rows pin down the mask rules: a plain mask must equal the part before the first dash in
    // any letter case; a trailing star instead matches the start of the line, dash or not; a star
    // elsewhere is an ordinary character; "ALL" in any case, with or without star, passes
    // everything.
    void gametypeFilter_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("passes");
        QTest::newRow("CTF: CTF-Face") << "CTF-Face" << "CTF" << true;
        QTest::newRow("CTF: any letter case") << "ctf-Orbital" << "CTF" << true;
        QTest::newRow("CTF: mask in lower case") << "CTF-Face" << "ctf" << true;
        QTest::newRow("CTF: not CTF4") << "CTF4-Bridge" << "CTF" << false;
        QTest::newRow("CTF: no dash") << "Face" << "CTF" << false;
        // Only the key before the first dash counts, so "DM-CTF-Odd" has key "DM" and fails even
        // though "CTF" follows.
        QTest::newRow("CTF: key is before the first dash") << "DM-CTF-Odd" << "CTF" << false;
        QTest::newRow("CTF*: CTF-Face") << "CTF-Face" << "CTF*" << true;
        QTest::newRow("CTF*: CTF4-Bridge") << "CTF4-Bridge" << "CTF*" << true;
        QTest::newRow("CTF*: ctfm-Bridge") << "ctfm-Bridge" << "CTF*" << true;
        QTest::newRow("CTF*: no dash needed") << "CTFace" << "CTF*" << true;
        QTest::newRow("CTF*: shorter line") << "CT" << "CTF*" << false;
        QTest::newRow("CTF*: elsewhere in the line") << "DM-CTF" << "CTF*" << false;
        QTest::newRow("star inside is a plain character") << "C*F-X" << "C*F" << true;
        QTest::newRow("star inside does not match") << "CTF-X" << "C*F" << false;
        QTest::newRow("ALL: no dash") << "Face" << "All" << true;
        QTest::newRow("ALL: anything") << "DM-Rankin" << "ALL" << true;
        QTest::newRow("ALL*: prefix mode of ALL") << "Face" << "ALL*" << true;
        // An empty mask accepts only lines whose key is empty, that is, with no dash at all or
        // with the dash first, and rejects any line that names a gametype.
        QTest::newRow("empty mask: no dash") << "Face" << "" << true;
        QTest::newRow("empty mask: dash first") << "-Lead" << "" << true;
        QTest::newRow("empty mask: a gametype") << "DM-Rankin" << "" << false;
        QTest::newRow("no filter entries") << "DM-Rankin" << "*.*" << false;
    }
    void gametypeFilter() {
        QFETCH(QString, line);
        QFETCH(QString, mask);
        QFETCH(bool, passes);
        QCOMPARE(maplists::passesGametype(line, mask), passes);
    }

    // Install lists file names with extension from non-installed records under the saved folder;
    // uninstall lists names without extension from records whose flag is 1, wherever they sit;
    // both keep table order and duplicates.
    void listsFromRecords_data() {
        QTest::addColumn<QString>("installMask");
        QTest::addColumn<QString>("uninstallMask");
        QTest::addColumn<bool>("lookInSubdirs");
        QTest::addColumn<QStringList>("install");
        QTest::addColumn<QStringList>("uninstall");
        // With sub-folders searched, DM-Sub and also DM-Case, whose folder differs only in letter
        // case, join the install list, while CTF-Inst stays out because its flag is 1.
        QTest::newRow("all, sub-folders")
            << "All" << "All" << true << QStringList{"CTF-Face.zip", "DM-Sub.zip", "CTF-Face.zip", "DM-Case.zip", "BR-Two.zip"}
            << QStringList{"CTF-Inst", "DOM-Cached"};
        // Without sub-folders, both DM-Sub and DM-Case drop out, leaving only records whose folder
        // is the saved folder itself.
        QTest::newRow("all, saved-maps folder only")
            << "All" << "All" << false << QStringList{"CTF-Face.zip", "CTF-Face.zip", "BR-Two.zip"}
            << QStringList{"CTF-Inst", "DOM-Cached"};
        // The install mask narrows only the install list and the uninstall mask only the uninstall
        // list.
        QTest::newRow("each list its own filter")
            << "CTF" << "DOM" << true << QStringList{"CTF-Face.zip", "CTF-Face.zip"} << QStringList{"DOM-Cached"};
    }
    void listsFromRecords() {
        QFETCH(QString, installMask);
        QFETCH(QString, uninstallMask);
        QFETCH(bool, lookInSubdirs);
        QFETCH(QStringList, install);
        QFETCH(QStringList, uninstall);
        // Paths are built with the platform separator so the folder comparison in build sees the
        // same form the records use.
        const QString s = fs::sep();
        // The saved folder is given without a trailing separator, while the records' folders end
        // in one.
        const QString saved = s + "games" + s + "Saved";
        const QList<MapRecord> table{
            mapRecord("CTF-Face.zip", saved + s, 0),
            mapRecord("DM-Sub.zip", saved + s + "Sub" + s, 0),
            mapRecord("CTF-Inst.rar", saved + s + "Sub" + s, 1),     // installed from a sub-folder
            mapRecord("DOM-Cached.ut2", "cache", 1),
            mapRecord("CTF-Face.zip", saved + s, 0),                 // the same name twice is listed twice
            mapRecord("DM-Case.zip", s + "games" + s + "saved" + s, 0),   // folder in another letter case
            mapRecord("BR-Two.zip", saved + s, 2),                   // anything but 1 is not installed
        };
        const maplists::Lists lists = maplists::build(table, installMask, uninstallMask, lookInSubdirs, saved);
        QCOMPARE(lists.install, install);
        QCOMPARE(lists.uninstall, uninstall);
    }

    // The lists as the window shows them after start-up, narrowed by the filters, and a database that
    // vanished while the program runs.
    void windowListsFollowTheDatabaseAndFilters() {
        WindowFixture<> b;
        // Each zip holds one map entry named after the archive with ".ut2" in place of ".zip", so
        // an update can find a map in every file.
        for (const QString name : {"dm-Rankin.zip", "CTF-Face.zip", "ctf-Orbital.zip", "CTF4-Bridge.zip", "Face.zip"})
            QVERIFY(makeZip(b.saved(name), {{"Maps/" + QString(name).replace(".zip", ".ut2"), "map"}}));
        // The database is written before start so the window reads it at start-up; it holds only
        // installed records, while the install list comes from the saved zips.
        const QString database = b.g.programFolder + "/ut2k3mapsv2.dat";
        QString error;
        QVERIFY(records::writeMaps(database,
                                   {mapRecord("DOM-Inst.zip", b.g.savedMaps + fs::sep(), 1), mapRecord("CTF-Cached.ut2", "cache", 1)},
                                   &error));
        b.start();
        VERIFY_DIALOGS(b.dialogs);

        QListWidget* lb = control<QListWidget>(b.installPage(), "LB");
        QListWidget* lbun = control<QListWidget>(b.uninstallPage(), "LBun");
        // The window sorts without regard to letter case: "CTF-Face" comes before "ctf-Orbital",
        // and "CTF4-Bridge" follows both because "-" sorts before "4".
        QCOMPARE(b.installList(),
                 (QStringList{"CTF-Face.zip", "ctf-Orbital.zip", "CTF4-Bridge.zip", "dm-Rankin.zip", "Face.zip"}));
        // Sorted here as well, although the database stores DOM-Inst first.
        QCOMPARE(b.uninstallList(), (QStringList{"CTF-Cached", "DOM-Inst"}));

        QComboBox* installFilter = control<QComboBox>(b.installPage(), "Filter1");
        installFilter->setCurrentIndex(installFilter->findText("CTF"));
        QCOMPARE(b.installList(), (QStringList{"CTF-Face.zip", "ctf-Orbital.zip"}));
        // Changing the install filter leaves the uninstall list as it was.
        QCOMPARE(b.uninstallList(), (QStringList{"CTF-Cached", "DOM-Inst"}));
        QComboBox* uninstallFilter = control<QComboBox>(b.uninstallPage(), "Filter2");
        uninstallFilter->setCurrentIndex(uninstallFilter->findText("DOM"));
        QCOMPARE(b.uninstallList(), QStringList{"DOM-Inst"});
        QCOMPARE(b.installList(), (QStringList{"CTF-Face.zip", "ctf-Orbital.zip"}));

        // With the database gone, the next filter change rereads it, shows a plain message,
        // switches the tabs to index 5 and empties the install list.
        QVERIFY(QFile::remove(database));
        b.dialogs.expectMessage("Map database missing or corrupt\nRun config and Update database");
        control<QComboBox>(b.installPage(), "Filter1")->setCurrentIndex(0);
        VERIFY_DIALOGS(b.dialogs);
        QCOMPARE(b.dialogs.shown().last().kind, Dialogs::Kind::Plain);
        QCOMPARE(b.dialogs.shown().last().text, QString("Map database missing or corrupt\nRun config and Update database"));
        QCOMPARE(control<QTabWidget>(b.form, "PageControl1")->currentIndex(), 5);
        QCOMPARE(lb->count(), 0);

        // The next update makes the database again (the installed maps are gone with it).
        control<QToolButton>(b.configPage(), "bUpdate")->click();
        VERIFY_DIALOGS(b.dialogs);
        QVERIFY(QFile::exists(database));
        QCOMPARE(lb->count(), 5);
        QCOMPARE(lbun->count(), 0);
    }
};

QTEST_MAIN(TestMapLists)
#include "tst_maplists.moc"
