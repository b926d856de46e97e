// Broken and hostile inputs through the whole program: damaged saved archives, entry names that try to
// leave the folder, names the map database cannot hold, a damaged map database, a huge cache index and a
// settings file without its sections. Each gives a clear outcome, and nothing the user had is lost.
// The damaged archives are the samples in tests/data/robustness/.
#include "platform/fs.h"
#include "widgets/cylinderbar.h"
#include "support/cache_fixture.h"
#include "support/rar_writer.h"
#include "support/records_helpers.h"
#include "support/window_fixture.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <memory>
#include <optional>

namespace {

const QString kSamples = QStringLiteral(TARROW_TEST_DATA_DIR "/robustness/");

// Hostile entries are small enough to be made here rather than kept as files: each archive holds one
// hostile entry between plain ones.
bool makeHostileSample(const QString& name, const QString& path) {
    const QByteArray good = "good map";
    if (name == "zip-link.zip") {
        // A link entry whose bare name is that of the real map after it: the link must not hide it.
        if (!makeZip(path, {{"Links/DM-Real.ut2", "/etc/passwd"}, {"Maps/DM-Real.ut2", good}})) return false;
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(path).constData(), 0, &err);
        return za && zip_file_set_external_attributes(za, 0, 0, ZIP_OPSYS_UNIX, 0120777u << 16) == 0 &&
               zip_close(za) == 0;
    }
    if (name == "zip-control-names.zip")
        return makeZip(path, {{"Maps/DM-Line\nBreak.ut2", "x"}, {"Textures/Tab\tName.utx", "x"},
                              {"Maps/DM-Real.ut2", good}});
    if (name == "zip-long-name.zip")
        return makeZip(path, {{"Maps/DM-" + QString(256, 'L') + ".ut2", "x"}, {"Maps/DM-Real.ut2", good}});
    if (name == "zip-inflates-past-size.zip") {
        // Declares 1 KB in both headers, inflates to 8 MiB.
        if (!makeZip(path, {{"Maps/DM-Real.ut2", QByteArray(8 << 20, 'A')}}, {}, ZIP_EM_NONE, ZIP_CM_DEFLATE))
            return false;
        QByteArray bytes = fileBytes(path);
        const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        if (!bytes.startsWith("PK\x03\x04") || central < 0) return false;
        qToLittleEndian<quint32>(1024, bytes.data() + 22);
        qToLittleEndian<quint32>(1024, bytes.data() + central + 24);
        return writeBytes(path, bytes);
    }
    if (name == "rar5-long-name.rar")
        return makeRar5(path, {{"Maps\\DM-" + QString(2100, 'L') + ".ut2", "x"}, {"Maps\\DM-Real.ut2", good}});
    if (name == "rar4-control-names.rar")
        return makeRar4(path, {{"Maps\\DM-Line\nBreak.ut2", "x"}, {"Maps\\DM-Real.ut2", good}});
    return false;
}

// Every file below folder, relative, with its bytes.
QMap<QString, QByteArray> contentsBelow(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), fileBytes(path));
    }
    return out;
}

// A configured game with one installed map (its files shared with another), one good saved archive and
// whatever the case adds.
struct Setup : WindowFixture<> {
    Setup() {
        writeBytes(game("Maps/CTF-Mine.ut2"), "my map");
        writeBytes(game("Textures/Shared.utx"), "shared");
        makeZip(g.savedMaps + "/CTF-Mine.zip", {{"Maps/CTF-Mine.ut2", "my map"}, {"Textures/Shared.utx", "shared"}});
        makeZip(g.savedMaps + "/DM-Good.zip", {{"Maps/DM-Good.ut2", "good"}});
        records::writeMaps(db(), {mapRecord("CTF-Mine.zip", g.savedMaps + fs::sep(), 1, {"CTF-Mine.ut2", "Shared.utx"})},
                           nullptr);
        records::writeShared(shared(), {{"Shared.utx", 2}}, nullptr);
    }
    QString db() const { return g.programFolder + "/ut2k3mapsv2.dat"; }
    QString shared() const { return g.programFolder + "/sharedfiles.dat"; }
    std::optional<MapRecord> find(const QString& name) const {
        for (const MapRecord& r : maps())
            if (r.archive_name == name) return r;
        return std::nullopt;
    }
    void start() {
        WindowFixture::start();
        form->show();
    }
    bool tempEmpty() const {
        return QDir(temp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
    }
    // The end of a command: OK pressed when offered; the window is usable and the temp folder empty.
    void finish() {
        if (QPushButton* ok = control<QPushButton>(form->progressWindow(), "BitBtn1"); ok->isVisible()) ok->click();
        QVERIFY(form->isEnabled());
        QVERIFY(!form->progressWindow()->isVisible());
        QVERIFY(tempEmpty());
    }
};

}  // namespace

class TestHostileInputs : public QObject {
    Q_OBJECT

private slots:
    // A saved archive that is damaged, not an archive at all, or holds hostile or odd names: the update
    // records it without harm, installing it ends clearly, and nothing else changes.
    void savedArchives_data() {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QStringList>("boxesAtStart");   // texts the start-up's update shows, in order
        QTest::addColumn<QStringList>("boxesAtInstall"); // texts installing it shows, in order
        QTest::addColumn<QStringList>("placed");         // game files the install adds
        const QStringList none;
        // An archive that cannot be read is not recorded (a later update reads it again): the start-up's
        // update says which and why, and there is nothing to install.
        for (const char* sample : {"zero-byte.zip", "zero-byte.rar", "truncated.zip", "truncated.rar",
                                   "not-an-archive.zip", "not-an-archive.rar"})
            QTest::newRow(sample) << sample << QStringList{QString(sample) + ": "} << none << none;
        // Made by makeHostileSample(): a link, control characters, or a name too long for a file is skipped
        // with one warning and the rest goes in; an entry inflating past its declared size is stopped.
        const QString skipped = "they were skipped";
        const QStringList real{"Maps/DM-Real.ut2"};
        QTest::newRow("zip link entry") << "zip-link.zip" << none << QStringList{skipped} << real;
        QTest::newRow("zip control characters") << "zip-control-names.zip" << none << QStringList{skipped} << real;
        // A name no file can have is never written, so the record does not name it either.
        QTest::newRow("zip name of 260 bytes") << "zip-long-name.zip" << none << QStringList{skipped} << real;
        QTest::newRow("rar 5 name of 2100 bytes") << "rar5-long-name.rar" << none << QStringList{skipped} << real;
        QTest::newRow("rar 4 control characters") << "rar4-control-names.rar" << none << QStringList{skipped} << real;
        QTest::newRow("zip entry inflating past its size")
            << "zip-inflates-past-size.zip" << none
            << QStringList{"more than its declared size", "Couldn't extract zip-inflates-past-size.zip"} << none;
        // ZIP entries are written by their bare names, so the hostile ones land flat in the game folders.
        QTest::newRow("hostile names .zip")
            << "hostile-names.zip" << none << none
            << QStringList{"Maps/DM-Safe.ut2", "Maps/x.ut2", "System/x.u", "Textures/x.utx"};
        // The RAR component skips the entries that would leave the temp folder, with one warning, and the
        // safe entry goes in, as with ZIP.
        QTest::newRow("hostile names .rar (RAR 5)") << "hostile-names.rar" << none
                                                    << QStringList{"would be written outside"}
                                                    << QStringList{"Maps/DM-Safe.ut2"};
        QTest::newRow("hostile names .rar (RAR 4)") << "hostile-names-rar4.rar" << none
                                                    << QStringList{"would be written outside"}
                                                    << QStringList{"Maps/DM-Safe.ut2"};
        QTest::newRow("long and foreign names")
            << "long-and-foreign-names.zip" << QStringList{"uninstalling will leave them in the game"} << none
            << QStringList{"Maps/DM-" + QString(60, 'L') + ".ut2", QString::fromUtf8("Maps/DM-Île-Ärger-ß.ut2"),
                           QString::fromUtf8("Sounds/音.uax"), QString::fromUtf8("Textures/Текстуры.utx")};
    }

    void savedArchives() {
        QFETCH(QString, sample);
        QFETCH(QStringList, boxesAtStart);
        QFETCH(QStringList, boxesAtInstall);
        QFETCH(QStringList, placed);
        Setup s;
        const QString saved = s.g.savedMaps + "/" + sample;
        QVERIFY(QFile::exists(kSamples + sample) ? QFile::copy(kSamples + sample, saved) : makeHostileSample(sample, saved));
        const QByteArray sampleBytes = fileBytes(saved);
        const QMap<QString, QByteArray> before = contentsBelow(s.g.root);
        for (const QString& text : boxesAtStart) s.dialogs.expectMessage(text);
        s.start();
        VERIFY_DIALOGS(s.dialogs);
        if (!boxesAtStart.isEmpty() && s.dialogs.shown().last().text.contains("could not be read")) {
            QVERIFY(!s.find(sample));
            QVERIFY(!lines(control<QListWidget>(s.form->installPage, "LB")).contains(sample));
            QMap<QString, QByteArray> after = contentsBelow(s.g.root);
            after.remove("Tarrow/ut2k3mapsv2.dat");
            after.remove("Tarrow/mapfiles.checked");   // the first update of the collection notes it checked it
            after.remove("Tarrow/packages.idx");       // and indexes the maps it holds
            // The archive that could not be read is remembered, so it is not read again until it changes.
            QVERIFY(after.take("Tarrow/unreadable.dat").contains(sample.toUtf8()));
            QMap<QString, QByteArray> expected = before;
            expected.remove("Tarrow/ut2k3mapsv2.dat");
            QCOMPARE(after, expected);
            return;
        }

        // Recorded, not installed, with at most 60 names of at most 50 characters.
        const std::optional<MapRecord> r = s.find(sample);
        QVERIFY(r);
        QCOMPARE(r->installed, quint8(0));
        for (const QString& f : r->files) QVERIFY(f.size() <= 50);
        QVERIFY(lines(control<QListWidget>(s.form->installPage, "LB")).contains(sample));

        for (const QString& text : boxesAtInstall) s.dialogs.expectMessage(text);
        select(control<QListWidget>(s.form->installPage, "LB"), {sample});
        // Not one byte of an entry inflating past its size is written: a write would meet a full disk.
        if (sample == "zip-inflates-past-size.zip") fs::faults::fillDiskAt(1);
        control<QPushButton>(s.form->installPage, "bInstallSavedMaps")->click();
        fs::faults::disarm();
        VERIFY_DIALOGS(s.dialogs);
        if (boxesAtInstall.filter("Couldn't extract ").isEmpty())
            QCOMPARE(control<CylinderBar>(s.form->progressWindow(), "PCyl1")->shownText(),
                     QString("%1 File(s) Installed").arg(placed.size()));
        s.finish();

        // What changed on disk: the placed game files, the map database and (for a RAR archive whose
        // entries were refused) nothing else. The sample itself is still there, byte for byte.
        QMap<QString, QByteArray> after = contentsBelow(s.g.root);
        QCOMPARE(after.value("SavedMaps/" + sample), sampleBytes);
        QStringList added;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key())) added << it.key();
        added.removeAll("Tarrow/ut2k3mapsv2.dat");
        added.removeAll("Tarrow/mapfiles.checked");
        added.removeAll("Tarrow/packages.idx");
        QStringList expected;
        for (const QString& p : placed) expected << "UT2003/" + p;
        added.sort();
        expected.sort();
        QCOMPARE(added, expected);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!it.key().endsWith("ut2k3mapsv2.dat")) QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));

        // The other maps keep their records; the sample is marked installed only when files were placed.
        const std::optional<MapRecord> mine = s.find("CTF-Mine.zip");
        QVERIFY(mine && mine->installed == 1 && mine->files == QStringList({"CTF-Mine.ut2", "Shared.utx"}));
        QVERIFY(s.find("DM-Good.zip") && s.find("DM-Good.zip")->installed == 0);
        QCOMPARE(s.find(sample)->installed, quint8(placed.isEmpty() ? 0 : 1));

        // Uninstalling what was installed takes exactly the files recorded for it and nothing else.
        if (placed.isEmpty()) return;
        const QMap<QString, QByteArray> installedState = contentsBelow(s.g.root);
        select(control<QListWidget>(s.form->uninstallPage, "LBun"), {sample.left(sample.size() - 4)});
        control<QPushButton>(s.form->uninstallPage, "bUninstallMaps")->click();
        VERIFY_DIALOGS(s.dialogs);
        s.finish();
        const QMap<QString, QByteArray> end = contentsBelow(s.g.root);
        for (auto it = installedState.cbegin(); it != installedState.cend(); ++it) {
            if (end.contains(it.key())) continue;
            // Only files this map brought may go; a name the record could not hold stays in the game.
            QVERIFY2(placed.contains(it.key().mid(QString("UT2003/").size())), qPrintable("lost " + it.key()));
        }
        QVERIFY(end.contains("UT2003/Maps/CTF-Mine.ut2") && end.contains("UT2003/Textures/Shared.utx"));
    }

    // A map database with a trailing partial record, and one with length bytes past their fields'
    // capacity: no command acts on it or rewrites it (the record cut short would be gone for good), and the
    // user is told where the damage lies.
    void damagedMapDatabase_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("what");
        QTest::newRow("trailing partial record") << "tail" << "damaged at byte 6448: the last record is cut short";
        QTest::newRow("length bytes past capacity") << "lengths" << "damaged at byte 6448: the archive name is 200";
    }

    void damagedMapDatabase() {
        QFETCH(QString, damage);
        QFETCH(QString, what);
        Setup s;
        QByteArray bytes = fileBytes(s.db());
        bytes += records::encode(mapRecord("DM-Cached.ut2", "cache", 1, {"DM-Cached.ut2"}));
        QByteArray odd = records::encode(mapRecord("DOM-Odd.ut2", "cache", 1, {"DOM-Odd.ut2", "Odd.utx"}));
        if (damage == "tail") {
            bytes += odd.left(1000);
        } else {
            odd[0] = char(200);                  // archive_name: 200 of 50
            odd[51] = char(255);                 // folder: 255 of 100
            qToLittleEndian<qint32>(99, odd.data() + 160);   // file_count: 99 of 60
            odd.replace(1, 11, "DOM-Odd.ut2");
            bytes += odd;
        }
        QVERIFY(writeBytes(s.db(), bytes));
        const QMap<QString, QByteArray> game = contentsBelow(s.g.gameFolder);
        // The start-up's update is refused, and the lists cannot be drawn.
        s.dialogs.expectMessage("Map database missing or corrupt").expectMessage(what);
        s.start();
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(fileBytes(s.db()), bytes);

        // So is every later command: a new archive does not make the update rewrite the file.
        makeZip(s.g.savedMaps + "/BR-New.zip", {{"Maps/BR-New.ut2", "new"}});
        s.dialogs.expectMessage(what);
        control<QToolButton>(s.form->configPage, "bUpdate")->click();
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(fileBytes(s.db()), bytes);
        QCOMPARE(contentsBelow(s.g.gameFolder), game);
    }

    // A cache index of 10,000 lines, 600 of them for cached files that exist: the listing keeps every
    // line of a present file, and taking one file out removes its line only.
    void hugeCacheIndex() {
        Setup s;
        QList<CachedFile> files;
        for (int i = 0; i < 10000; ++i)
            files << CachedFile{QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("DM-Map%1.ut2").arg(i),
                                "x", i % 50 < 3};
        QVERIFY(writeCache(s.g.gameFolder + "/Cache", files));
        s.start();
        control<QTabWidget>(s.form, "PageControl1")->setCurrentWidget(s.form->cachePage);
        VERIFY_DIALOGS(s.dialogs);
        QCOMPARE(control<QListWidget>(s.form->cachePage, "LB2")->count(), 600);
        QStringList index = fileLines(s.g.gameFolder + "/Cache/cache.ini");
        QCOMPARE(index.size(), 601);
        QCOMPARE(index.first(), QString("[Cache]"));

        control<QRadioButton>(s.form->cachePage, "rbDelete")->setChecked(true);
        select(control<QListWidget>(s.form->cachePage, "LB2"), {"DM-Map9951.ut2"});
        control<QPushButton>(s.form->cachePage, "bInstallCachedFiles")->click();
        VERIFY_DIALOGS(s.dialogs);
        s.finish();
        QStringList after = fileLines(s.g.gameFolder + "/Cache/cache.ini");
        index.removeAll("K09951=DM-Map9951.ut2");
        QCOMPARE(after, index);
        QVERIFY(!QFile::exists(s.g.gameFolder + "/Cache/K09951.uxx"));
        QCOMPARE(control<QListWidget>(s.form->cachePage, "LB2")->count(), 599);
    }

    // A settings file missing a section: the program says so and starts unconfigured; neither the
    // settings file nor the map database is touched.
    void settingsWithoutSections_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no [Folders]") << QByteArray("[Gametypes]\r\nAll=All types\r\nCTF=Capture the flag\r\n");
        QTest::newRow("no [Gametypes]") << QByteArray("[Folders]\r\nUT2003=/g\r\nMaps=/m\r\nDemos=\r\nTrue\r\n");
        QTest::newRow("sections out of order") << QByteArray("[Gametypes]\r\nAll=All types\r\n[Folders]\r\nUT2003=/g\r\n");
    }

    void settingsWithoutSections() {
        QFETCH(QByteArray, content);
        Setup s;
        QVERIFY(writeBytes(s.g.programFolder + "/tarrow.ini", content));
        const QByteArray database = fileBytes(s.db());
        s.dialogs.expectMessage("section. Save the configuration again");
        s.start();
        VERIFY_DIALOGS(s.dialogs);
        QVERIFY(s.form->isEnabled());
        QCOMPARE(fileBytes(s.g.programFolder + "/tarrow.ini"), content);
        QCOMPARE(fileBytes(s.db()), database);
        QCOMPARE(control<QTabWidget>(s.form, "PageControl1")->currentWidget(),
                 static_cast<QWidget*>(s.form->configPage));
    }
};

QTEST_MAIN(TestHostileInputs)
#include "tst_hostileinputs.moc"
