// Installing and uninstalling collections through the real window: the game folder ends as it began,
// byte for byte (the help files, the merged registration lists and the game files the user chose to
// replace included), and no installed map ever loses a file on the way.
#include "platform/fs.h"
#include "state/gamefiles.h"
#include "support/rar_writer.h"
#include "support/sevenzip_writer.h"
#include "support/umod_writer.h"
#include "support/window_fixture.h"
#include "support/zip_fixture.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <utility>

namespace {

// Every file below the game folder with the MD5 of its contents.
QMap<QString, QByteArray> snapshot(const QString& game) {
    QMap<QString, QByteArray> out;
    // The iterator lists files only, hidden ones included, in every subfolder, so an empty folder
    // left behind does not change a snapshot but any extra, missing or changed file does; keys are
    // relative paths in their real letter case, so a file that comes back renamed in another case
    // also counts as a difference.
    QDirIterator it(game, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.insert(QDir(game).relativeFilePath(path), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5));
    }
    return out;
}

// A saved archive of a collection. Entries are "Folder/Name" (a RAR stores them with backslashes).
struct Archive {
    QString name;             // ends in .zip, .rar or .ut2mod (the game's installer)
    // Written with forward slashes here; make turns them into backslashes for the RAR and
    // installer formats.
    QStringList entries;
    QStringList asked;        // game files it replaces: the overwrite question comes for each, answered Yes
    bool deleteAfter = false; // installed with "Delete archive after installation"
    bool damaged = false;     // its last entry fails its checksum: it cannot be extracted
};

// Each archive writes its own bytes for each entry, for example "DM-A.zip:Textures/Shared.utx", so
// two archives bringing the same path never write the same bytes, and none of them matches a game
// file. A snapshot comparison therefore catches a leftover installed copy or a game file that was
// not put back.
QByteArray contentOf(const Archive& a, const QString& entry) { return (a.name + ":" + entry).toUtf8(); }

// Picks the writer by suffix: .zip and .ut2mod have their own branches, and any other name is
// written as a RAR4. Only the RAR branch honours damaged. Returns whether the writer succeeded.
bool make(const QString& savedMaps, const Archive& a) {
    if (a.name.endsWith(".zip")) {
        ZipEntries entries;
        for (const QString& e : a.entries) entries.append({e, contentOf(a, e)});
        return makeZip(savedMaps + "/" + a.name, entries);
    }
    if (a.name.endsWith(".ut2mod")) {
        UmodShape shape;
        // Installer entries are stored as Latin-1 paths with backslashes.
        for (const QString& e : a.entries) shape.files.append(UmodShape::File(QString(e).replace('/', '\\').toLatin1(), contentOf(a, e)));
        return writeUmod(savedMaps + "/" + a.name, shape);
    }
    QList<RarEntry> entries;
    for (const QString& e : a.entries) entries.append({QString(e).replace('/', '\\'), contentOf(a, e)});
    // Corrupts the checksum of the last entry only, so a damaged archive needs at least one entry.
    if (a.damaged) entries.last().badDataCrc = true;
    return makeRar4(savedMaps + "/" + a.name, entries);
}

}  // namespace

// Lets QList<Archive> be used as a data column and read back with QFETCH.
Q_DECLARE_METATYPE(QList<Archive>)

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void installTwoUninstallTwoLeavesTheGameAsItWas();
    void sevenZipMapsGoInAndComeOut();
    void collectionComesOutAsItWent_data();
    void collectionComesOutAsItWent();
};

// Two archives of different formats bring the same texture with identical bytes: the zip has no
// top folder, while the RAR puts everything under a DM-Beta folder. They are installed one after
// the other and uninstalled one after the other.
void TestRoundTrip::installTwoUninstallTwoLeavesTheGameAsItWas() {
    WindowFixture<> b;
    const GameFixture& g = b.g;
    // The game's own files, in the letter case a Linux install may have.
    QVERIFY(writeBytes(g.gameFolder + "/Maps/DM-Antalus.ut2", "antalus"));
    QVERIFY(writeBytes(g.gameFolder + "/Textures/AntalusTex.utx", "antalus textures"));
    QVERIFY(writeBytes(g.gameFolder + "/System/Core.u", "core"));
    QVERIFY(writeBytes(g.gameFolder + "/System/XMaps.int", "[Public]\r\nObject=(Name=DM-Antalus)\r\n"));
    // The reference state holds only the game's own files, including XMaps.int with its CRLF line
    // ends.
    const QMap<QString, QByteArray> before = snapshot(g.gameFolder);

    // 23 bytes repeated 500 times, 11500 bytes, written identically into both archives.
    const QByteArray shared = QByteArray("shared texture package ").repeated(500);
    QVERIFY(makeZip(g.savedMaps + "/CTF-Alpha.zip",
                    {{"Maps/CTF-Alpha.ut2", "alpha map"},
                     {"Textures/SharedTex.utx", shared},
                     {"Sounds/Alpha.uax", "alpha sounds"},
                     {"System/XMaps.int", "Object=(Name=CTF-Alpha)"},
                     {"Alpha readme.txt", "read me"}}));
    QVERIFY(makeRar4(g.savedMaps + "/DM-Beta.rar",
                     {{"DM-Beta", {}, true},
                      {"DM-Beta\\Maps\\DM-Beta.ut2", "beta map"},
                      {"DM-Beta\\Textures\\SharedTex.utx", shared},
                      {"DM-Beta\\StaticMeshes\\Beta.usx", "beta meshes"},
                      {"DM-Beta\\shot.jpg", "picture"}}));

    b.start();
    ScriptedDialogs& dialogs = b.dialogs;
    MainWindow& form = *b.form;
    // The install list shows archive file names in sorted order.
    QCOMPARE(lines(control<QListWidget>(form.installPage, "LB")), QStringList({"CTF-Alpha.zip", "DM-Beta.rar"}));

    QVERIFY(select(control<QListWidget>(form.installPage, "LB"), "CTF-Alpha.zip"));
    control<QPushButton>(form.installPage, "bInstallSavedMaps")->click();
    // Closes the progress window once the install has finished.
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
    // Queued after the first install and before the second, because only the second archive
    // collides with the SharedTex.utx that CTF-Alpha has just put in place; it is answered Yes.
    dialogs.expectMessage("SharedTex.utx already exists", Dialogs::Yes);
    QVERIFY(select(control<QListWidget>(form.installPage, "LB"), "DM-Beta.rar"));
    control<QPushButton>(form.installPage, "bInstallSavedMaps")->click();
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
    // Checks that every queued message was shown.
    VERIFY_DIALOGS(dialogs);
    QVERIFY(form.isEnabled());
    // Installed collections are listed without their extension, and both archives have left the
    // install list.
    QCOMPARE(lines(control<QListWidget>(form.uninstallPage, "LBun")), QStringList({"CTF-Alpha", "DM-Beta"}));
    QVERIFY(control<QListWidget>(form.installPage, "LB")->count() == 0);
    const QMap<QString, QByteArray> installed = snapshot(g.gameFolder);
    // Only the map content is checked here; the readme, the picture and the merged XMaps.int are
    // covered by the final whole-folder comparison.
    for (const char* file : {"Maps/CTF-Alpha.ut2", "Maps/DM-Beta.ut2", "Textures/SharedTex.utx", "Sounds/Alpha.uax",
                             "StaticMeshes/Beta.usx"})
        QVERIFY2(installed.contains(file), file);

    QVERIFY(select(control<QListWidget>(form.uninstallPage, "LBun"), "CTF-Alpha"));
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
    QVERIFY(QFileInfo::exists(g.gameFolder + "/Textures/SharedTex.utx"));   // DM-Beta still uses it
    QVERIFY(!QFileInfo::exists(g.gameFolder + "/Maps/CTF-Alpha.ut2"));

    QVERIFY(select(control<QListWidget>(form.uninstallPage, "LBun"), "DM-Beta"));
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
    VERIFY_DIALOGS(dialogs);

    // Byte-for-byte comparison of the whole folder: XMaps.int must be back to its original text,
    // and every installed file, shared ones included, must be gone.
    QCOMPARE(snapshot(g.gameFolder), before);
    QCOMPARE(lines(control<QListWidget>(form.installPage, "LB")), QStringList({"CTF-Alpha.zip", "DM-Beta.rar"}));
    QVERIFY(control<QListWidget>(form.uninstallPage, "LBun")->count() == 0);
    QList<SharedFileRecord> sharedRecords;
    // The shared-file list must still be readable and must hold no entries once both collections
    // that shared the texture are out.
    QVERIFY(records::readShared(g.programFolder + "/sharedfiles.dat", sharedRecords, nullptr));
    QVERIFY(sharedRecords.isEmpty());
}

// A 7z written here and the one bsdtar made: recorded by the update, installed, uninstalled.
void TestRoundTrip::sevenZipMapsGoInAndComeOut() {
    WindowFixture<> b;
    const GameFixture& g = b.g;
    QVERIFY(writeBytes(g.gameFolder + "/System/Core.u", "core"));
    const QMap<QString, QByteArray> before = snapshot(g.gameFolder);
    // The texture is 6 bytes times 9000, 54000 bytes, so it is larger than the other entries.
    QVERIFY(make7z(g.savedMaps + "/DM-Seven.7z", {{"DM-Seven", {}, SevenZipEntry::Folder},
                                                  {"DM-Seven/Maps/DM-Seven.ut2", "seven map"},
                                                  {"DM-Seven/Textures/Seven.utx", QByteArray("seven ").repeated(9000)},
                                                  {"DM-Seven/Sounds/Seven.uax", "seven sounds"}}));
    // A ready-made archive from the test data folder, whose location is fixed at build time.
    QVERIFY(QFile::copy(QStringLiteral(TARROW_TEST_DATA_DIR "/7z/DM-Bsdtar.7z"), g.savedMaps + "/DM-Bsdtar.7z"));

    b.start();
    ScriptedDialogs& dialogs = b.dialogs;
    MainWindow& form = *b.form;
    QCOMPARE(b.installList(), QStringList({"DM-Bsdtar.7z", "DM-Seven.7z"}));
    // Recorded files are bare names without their folders, in the order they appear in the
    // archive.
    QCOMPARE(b.record("DM-Seven.7z").files, QStringList({"DM-Seven.ut2", "Seven.utx", "Seven.uax"}));
    QCOMPARE(b.record("DM-Bsdtar.7z").files, QStringList({"DM-Bsdtar.ut2", "Bsdtar.utx"}));

    // Both archives are selected and installed with one command.
    QVERIFY(select(control<QListWidget>(form.installPage, "LB"), QStringList{"DM-Bsdtar.7z", "DM-Seven.7z"}));
    control<QPushButton>(form.installPage, "bInstallSavedMaps")->click();
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(b.uninstallList(), QStringList({"DM-Bsdtar", "DM-Seven"}));
    const QMap<QString, QByteArray> installed = snapshot(g.gameFolder);
    for (const char* file : {"Maps/DM-Seven.ut2", "Textures/Seven.utx", "Sounds/Seven.uax", "Maps/DM-Bsdtar.ut2",
                             "Textures/Bsdtar.utx"})
        QVERIFY2(installed.contains(file), file);
    // The texture's contents must come out of that archive intact: 3000 'T' bytes.
    QCOMPARE(readBytes(g.gameFolder + "/Textures/Bsdtar.utx"), QByteArray(3000, 'T'));

    QVERIFY(select(control<QListWidget>(form.uninstallPage, "LBun"), QStringList{"DM-Bsdtar", "DM-Seven"}));
    control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
    control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
    VERIFY_DIALOGS(dialogs);
    QMap<QString, QByteArray> after = snapshot(g.gameFolder);
    after.remove("Help/Readme.txt");   // help files stay behind by design
    QCOMPARE(after, before);
    QCOMPARE(b.installList(), QStringList({"DM-Bsdtar.7z", "DM-Seven.7z"}));
}

// Each row describes the game's starting files, the archives, how they are installed, and the
// uninstall commands in the order they run.
void TestRoundTrip::collectionComesOutAsItWent_data() {
    QTest::addColumn<QStringList>("gameFiles");      // the game's own files
    QTest::addColumn<QList<Archive>>("archives");     // in the order of the install list
    QTest::addColumn<bool>("oneInstall");             // all installed in one command, else one command each
    QTest::addColumn<QList<QStringList>>("uninstalls");   // the lines of each uninstall command, in order

    // Brace order is name, entries, files asked about, deleteAfter and damaged.
    const Archive upper{"CTF-Upper.zip", {"Maps/CTF-Upper.UT2", "Textures/UpperTex.UTX", "System/Upper.U"}, {}};
    const Archive sharedA{"DM-A.zip", {"Maps/DM-A.ut2", "Textures/Shared.utx"}, {}};
    // The question names the incoming file in its own letter case, even though the Shared.utx
    // already in the game folder differs from it.
    const Archive sharedB{"DM-B.rar", {"Maps/DM-B.ut2", "Textures/SHARED.utx"}, {"SHARED.utx"}};
    const Archive foo{"DM-Foo.zip", {"Maps/DM-Foo.ut2", "Textures/FooTex.utx"}, {}};
    // Its name starts with DM-Foo followed by a dot, so it begins with the other archive's
    // collection name.
    const Archive remix{"DM-Foo.Remix.zip", {"Maps/DM-Foo.Remix.ut2", "Textures/RemixTex.utx"}, {}};
    Archive remixDeleted = remix;
    // The copy differs only in being installed with the delete option.
    remixDeleted.deleteAfter = true;
    const Archive stockFix{"DM-StockFix.zip", {"Maps/DM-Stock.ut2", "Textures/StockFix.utx"}, {"DM-Stock.ut2"}};
    const Archive one{"DM-Two-1.zip", {"Maps/DM-Two.ut2"}, {}};
    const Archive two{"DM-Two-2.zip", {"Maps/DM-Two.ut2", "Sounds/Two.uax"}, {"DM-Two.ut2"}};
    // Not deleted after installation, and damaged.
    const Archive broken{"DM-Broken.rar", {"Maps/DM-Broken.ut2", "Textures/Broken.utx"}, {}, false, true};

    QTest::newRow("extensions in capitals") << QStringList{} << QList<Archive>{upper} << false
                                            << QList<QStringList>{{"CTF-Upper"}};
    QTest::newRow("one texture in two letter cases") << QStringList{} << QList<Archive>{sharedA, sharedB} << false
                                                     << QList<QStringList>{{"DM-A"}, {"DM-B"}};
    QTest::newRow("one archive name holds the other") << QStringList{} << QList<Archive>{foo, remix} << false
                                                      << QList<QStringList>{{"DM-Foo"}, {"DM-Foo.Remix"}};
    QTest::newRow("one archive name holds the other, deleted after installation")
        << QStringList{} << QList<Archive>{foo, remixDeleted} << false
        << QList<QStringList>{{"DM-Foo"}, {"DM-Foo.Remix"}};
    // The stock map is a game file, so the snapshot holds it and uninstalling must put back "the
    // game's own" bytes.
    QTest::newRow("a stock map replaced") << QStringList{"Maps/DM-Stock.ut2"} << QList<Archive>{stockFix} << false
                                          << QList<QStringList>{{"DM-StockFix"}};
    QTest::newRow("two archives bring one map") << QStringList{} << QList<Archive>{one, two} << false
                                                << QList<QStringList>{{"DM-Two-1"}, {"DM-Two-2"}};
    const Archive paintA{"DM-PaintA.zip", {"Maps/DM-PaintA.ut2", "Textures/StockTex.utx"}, {"StockTex.utx"}};
    const Archive paintB{"DM-PaintB.rar", {"Maps/DM-PaintB.ut2", "Textures/StockTex.utx"}, {"StockTex.utx"}};
    // Both archives replace the same stock texture. This row and the next run the same install but
    // uninstall in opposite orders, so the original texture must come back whichever repaint
    // leaves last.
    QTest::newRow("two maps repaint a stock texture, first out first")
        << QStringList{"Textures/StockTex.utx"} << QList<Archive>{paintA, paintB} << false
        << QList<QStringList>{{"DM-PaintA"}, {"DM-PaintB"}};
    QTest::newRow("two maps repaint a stock texture, last out first")
        << QStringList{"Textures/StockTex.utx"} << QList<Archive>{paintA, paintB} << false
        << QList<QStringList>{{"DM-PaintB"}, {"DM-PaintA"}};
    const Archive helpA{"DM-HelpA.zip", {"Maps/DM-HelpA.ut2", "ReadMe.txt", "Shot.jpg"}, {}};
    const Archive helpB{"DM-HelpB.rar", {"Maps/DM-HelpB.ut2", "ReadMe.txt", "Shot.jpg", "Notes.hlp"}, {}};
    // These help entries sit at the archive root, and the game already has a Help/ReadMe.txt in
    // another letter case.
    QTest::newRow("help files over the game's readme, A then B")
        << QStringList{"Help/ReadMe.txt"} << QList<Archive>{helpA, helpB} << false
        << QList<QStringList>{{"DM-HelpA"}, {"DM-HelpB"}};
    QTest::newRow("help files over the game's readme, B then A")
        << QStringList{"Help/ReadMe.txt"} << QList<Archive>{helpA, helpB} << false
        << QList<QStringList>{{"DM-HelpB"}, {"DM-HelpA"}};
    const Archive listA{"DM-ListA.zip", {"Maps/DM-ListA.ut2", "System/XMaps.int"}, {}};
    const Archive listB{"DM-ListB.zip", {"Maps/DM-ListB.ut2", "System/XMaps.int", "System/XPlayers.int"}, {}};
    QTest::newRow("registration lists merged and given back")
        << QStringList{"System/XMaps.int"} << QList<Archive>{listA, listB} << false
        << QList<QStringList>{{"DM-ListA"}, {"DM-ListB"}};
    // Installed in the same command as sharedA, so it meets that archive's Shared.utx and the
    // game's XMaps.int.
    const Archive installer{"DM-U.ut2mod", {"Maps/DM-U.ut2", "Textures/Shared.utx", "System/XMaps.int"}, {"Shared.utx"}};
    QTest::newRow("an installer beside an archive, a texture and the registration list shared")
        << QStringList{"System/XMaps.int"} << QList<Archive>{sharedA, installer} << true
        << QList<QStringList>{{"DM-A"}, {"DM-U"}};
    // Everything, installed at once and uninstalled one by one.
    QTest::newRow("the whole collection, one by one")
        << QStringList{"Maps/DM-Stock.ut2", "Textures/StockTex.utx", "Help/ReadMe.txt", "System/XMaps.int"}
        << QList<Archive>{upper, sharedA, sharedB, paintA, paintB, helpA, helpB, listA, listB, stockFix} << true
        << QList<QStringList>{{"DM-PaintB"}, {"DM-HelpA"}, {"DM-ListB"}, {"DM-StockFix"}, {"DM-A"}, {"DM-PaintA"},
                              {"CTF-Upper"}, {"DM-ListA"}, {"DM-HelpB"}, {"DM-B"}};
    // Everything at once, and a damaged archive that installs nothing.
    QTest::newRow("the whole collection")
        << QStringList{"Maps/DM-Stock.ut2", "Textures/StockTex.utx"}
        << QList<Archive>{upper, sharedA, sharedB, broken, remixDeleted, foo, stockFix, one, two} << true
        << QList<QStringList>{{"CTF-Upper", "DM-A", "DM-B", "DM-Foo", "DM-Foo.Remix", "DM-StockFix", "DM-Two-1",
                               "DM-Two-2"}};
}

void TestRoundTrip::collectionComesOutAsItWent() {
    QFETCH(QStringList, gameFiles);
    QFETCH(QList<Archive>, archives);
    QFETCH(bool, oneInstall);
    QFETCH(QList<QStringList>, uninstalls);
    WindowFixture<> b;
    const GameFixture& g = b.g;
    // Every game file gets the same bytes, and these differ from anything contentOf produces.
    for (const QString& f : gameFiles) QVERIFY(writeBytes(g.gameFolder + "/" + f, "the game's own"));
    const QMap<QString, QByteArray> before = snapshot(g.gameFolder);
    for (const Archive& a : archives) QVERIFY(make(g.savedMaps, a));

    b.start();
    ScriptedDialogs& dialogs = b.dialogs;
    MainWindow& form = *b.form;
    // Messages are queued in the order the install shows them: the delete question once per
    // command if any archive asks for deletion, then each archive's overwrite questions and
    // extract failure, in list order.
    const auto install = [&](const QList<Archive>& these) {
        QStringList names;
        bool deleteAfter = false;
        for (const Archive& a : these) {
            names << a.name;
            deleteAfter = deleteAfter || a.deleteAfter;
        }
        if (deleteAfter) dialogs.expectMessage("delete the zip-file(s) after installation?", Dialogs::Yes);
        for (const Archive& a : these) {
            for (const QString& file : a.asked) dialogs.expectMessage(file + " already exists", Dialogs::Yes);
            if (a.damaged) dialogs.expectMessage("Couldn't extract " + a.name);
        }
        QVERIFY(select(control<QListWidget>(form.installPage, "LB"), names));
        // The checkbox applies to the whole command, so one archive with deleteAfter makes every
        // archive in the same command deleted after installation.
        control<QCheckBox>(form.installPage, "DelZip")->setChecked(deleteAfter);
        control<QPushButton>(form.installPage, "bInstallSavedMaps")->click();
        // The progress window's OK button is clicked only when it is showing.
        if (QPushButton* ok = control<QPushButton>(form.progressWindow(), "BitBtn1"); ok->isVisible()) ok->click();
        // The main window is enabled again only once the command has finished.
        QVERIFY(form.isEnabled());
    };
    QList<Archive> healthy, damaged;
    // Damaged archives always go after the healthy ones, one command each, whatever oneInstall
    // says.
    for (const Archive& a : archives) (a.damaged ? damaged : healthy) << a;
    if (oneInstall) {
        install(healthy);
    } else {
        for (const Archive& a : healthy) install({a});
    }
    for (const Archive& a : damaged) install({a});
    VERIFY_DIALOGS(dialogs);

    const FolderLayout& layout = form.state().layout;
    // Every map still installed has every file it brought, in its own folder.
    const auto everyInstalledMapIsWhole = [&] {
        QList<MapRecord> table;
        QVERIFY(records::readMaps(g.programFolder + "/ut2k3mapsv2.dat", table, nullptr));
        for (const MapRecord& r : std::as_const(table))
            for (const QString& f : r.files)
                if (r.installed == 1)
                    QVERIFY2(fs::fileExists(gamefiles::folderFor(layout, f) + f), qPrintable(r.archive_name + ": " + f));
    };
    everyInstalledMapIsWhole();
    // The bad checksum is on the last entry, so the first entry being absent shows that nothing at
    // all was kept from the damaged archive.
    for (const Archive& a : damaged) QVERIFY(!QFileInfo::exists(g.gameFolder + "/" + a.entries.first()));

    // After each command its lines must leave the uninstall list, and every map still installed
    // must keep all its files, so no uninstall takes away a file another map still uses.
    for (const QStringList& command : uninstalls) {
        QVERIFY(select(control<QListWidget>(form.uninstallPage, "LBun"), command));
        control<QPushButton>(form.uninstallPage, "bUninstallMaps")->click();
        control<QPushButton>(form.progressWindow(), "BitBtn1")->click();
        const QStringList installed = lines(control<QListWidget>(form.uninstallPage, "LBun"));
        for (const QString& line : command) QVERIFY(!installed.contains(line));
        everyInstalledMapIsWhole();
    }
    VERIFY_DIALOGS(dialogs);
    // Every installed collection has been uninstalled.
    QVERIFY(control<QListWidget>(form.uninstallPage, "LBun")->count() == 0);

    // The game as it was: the same files in the same letter case, with the same bytes.
    QCOMPARE(snapshot(g.gameFolder), before);
    // No file is still recorded as shared once everything is out.
    QList<SharedFileRecord> sharedRecords;
    QVERIFY(records::readShared(g.programFolder + "/sharedfiles.dat", sharedRecords, nullptr));
    QVERIFY(sharedRecords.isEmpty());
}

// Creates the application object the window tests need and runs every private slot; the moc
// include supplies the meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
