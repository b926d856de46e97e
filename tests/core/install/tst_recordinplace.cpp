// Installing records each placed map by writing its one record where it lies in the map database.
//
// A placement interrupted at every point that record can be in: the next start reads what the map
// database holds at the record's place and finishes accordingly. The record written whole keeps the map;
// the old record, or half of the new one, takes it back (half a record never stays); a database changed
// some other way is judged by its records, and never written over in place.
#include "check/collectioncheck.h"
#include "database/mapdatabase.h"
#include "database/records.h"
#include "install/install.h"
#include "placement/placement.h"
#include "platform/fs.h"
#include "support/core_fixture.h"
#include "support/records_helpers.h"
#include "support/zip_fixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// What happened to the map database between the placement and the kill.
enum class Fate {
    Written,       // the new record is on disk whole
    NotWritten,    // the kill came before the write
    Torn,          // the installed flag reached the disk, the file list did not
    Moved,         // the file was rewritten: another record lies at the place now
    MovedRecorded, // rewritten, and the map is recorded as installed elsewhere in it
    CutShort,      // the file ends inside the record
    NotWhole,      // whole records and a partial one after them
};

}  // namespace

Q_DECLARE_METATYPE(Fate)

class TestRecordInPlace : public QObject {
    Q_OBJECT

private slots:
    void nextStartFinishesByWhatTheRecordHolds_data() {
        QTest::addColumn<Fate>("fate");
        QTest::addColumn<bool>("kept");          // the map's files stay in the game
        QTest::addColumn<bool>("inPlaceOnly");   // the database file then holds the record's bytes written back
        QTest::newRow("the new record whole") << Fate::Written << true << true;
        QTest::newRow("the old record") << Fate::NotWritten << false << true;
        QTest::newRow("half of the new record") << Fate::Torn << false << true;
        QTest::newRow("another record in its place") << Fate::Moved << false << false;
        QTest::newRow("another record there, the map recorded elsewhere") << Fate::MovedRecorded << true << false;
        QTest::newRow("the file cut inside the record") << Fate::CutShort << false << false;
        QTest::newRow("a partial record after the last") << Fate::NotWhole << true << false;
    }

    void nextStartFinishesByWhatTheRecordHolds() {
        QFETCH(Fate, fate);
        QFETCH(bool, kept);
        QFETCH(bool, inPlaceOnly);
        CoreFixture f;
        QVERIFY(f.make());
        const QString saved = f.g.savedMaps + fs::sep();
        const QString db = f.state.mapDatabasePath();
        const QString shared = f.state.sharedFilesPath();
        const QString undo = f.g.programFolder + "/sharedfiles.undo";
        const MapRecord other = mapRecord("CTF-Old.zip", saved, 1, {"CTF-Old.ut2", "Shared.utx"});
        const MapRecord before = mapRecord("DM-A.zip", saved, 0, {"DM-A.ut2"});
        const MapRecord after = mapRecord("DM-A.zip", saved, 1, {"DM-A.ut2", "Shared.utx"});
        const QList<MapRecord> table{other, before, mapRecord("DM-Z.zip", saved, 0, {"DM-Z.ut2"})};
        QVERIFY(f.maps->save(table, nullptr));
        QVERIFY(writeBytes(f.g.gameFolder + "/Textures/Shared.utx", "shared"));
        QVERIFY(records::writeShared(shared, {{"Shared.utx", 2}}, nullptr));
        const QByteArray sharedBefore = readBytes(shared);
        QVERIFY(writeBytes(f.state.tempFolder() + "/DM-A.ut2", "a"));
        QVERIFY(writeBytes(f.state.tempFolder() + "/Shared.utx", "shared"));

        PlaceHooks hooks;
        hooks.archive = "DM-A.zip";
        hooks.change = f.maps->planChange(table, 1, after);
        QVERIFY(hooks.change.possible());
        QByteArray note;   // the undo file as a kill at this moment leaves it
        const qint64 at = MapRecord::Size;
        hooks.recordPlaced = [&](QString*) {
            note = readBytes(undo);
            const QByteArray a = records::encode(after);
            const QByteArray b = records::encode(before);
            switch (fate) {
            case Fate::Written: fs::writeInPlace(db, at, a); break;
            case Fate::NotWritten: break;
            case Fate::Torn: fs::writeInPlace(db, at, a.left(160)); break;
            case Fate::Moved: f.maps->save({before, other}); break;
            case Fate::MovedRecorded: f.maps->save({after, other}); break;
            case Fate::CutShort: QFile::resize(db, at + 100); break;
            case Fate::NotWhole:
                fs::writeInPlace(db, at, a);
                QFile::resize(db, 3 * MapRecord::Size + 10);
                break;
            }
            return PlaceHooks::Recorded::Yes;
        };
        f.dialogs.expectMessage("Shared.utx already exists", Dialogs::Yes);
        const PlaceResult placed = placeExtractedFiles(f.state, f.dialogs, f.progress, hooks);
        VERIFY_DIALOGS(f.dialogs);
        QVERIFY2(placed.placed && placed.error.isEmpty(), qPrintable(placed.error));
        QVERIFY(!note.isEmpty());
        QVERIFY(readBytes(shared) != sharedBefore);   // the texture was counted once more
        QVERIFY(writeBytes(undo, note));
        QByteArray leftBehind = readBytes(db);

        QString error;
        if (fate == Fate::CutShort || fate == Fate::NotWhole) {
            // A map database that is not whole records is not acted on: nothing is taken back until a repair
            // has kept its whole records (and only those).
            QVERIFY(!finishInterruptedPlacement(f.state, *f.maps, &error));
            QVERIFY2(error.contains("is damaged at byte"), qPrintable(error));
            QVERIFY(QFile::exists(undo));
            QVERIFY(QFile::exists(f.g.gameFolder + "/Maps/DM-A.ut2"));
            const collectioncheck::Report mended = collectioncheck::repair(f.ctx());
            QVERIFY2(mended.error.isEmpty(), qPrintable(mended.error));
            QVERIFY(QFile::exists(undo));
            leftBehind = readBytes(db);
            QCOMPARE(leftBehind.size() % MapRecord::Size, 0);
        }
        QVERIFY2(finishInterruptedPlacement(f.state, *f.maps, &error), qPrintable(error));
        QVERIFY(!QFile::exists(undo));
        QCOMPARE(QFile::exists(f.g.gameFolder + "/Maps/DM-A.ut2"), kept);
        QVERIFY(QFile::exists(f.g.gameFolder + "/Textures/Shared.utx"));   // it was there before the map
        QCOMPARE(readBytes(shared) == sharedBefore, !kept);

        const QByteArray now = readBytes(db);
        if (!inPlaceOnly) {
            QCOMPARE(now, leftBehind);   // nothing was written into a record that is not the map's
            return;
        }
        QCOMPARE(now.size(), leftBehind.size());
        QCOMPARE(now.mid(at, MapRecord::Size), records::encode(kept ? after : before));
        QCOMPARE(now.left(at) + now.mid(at + MapRecord::Size), leftBehind.left(at) + leftBehind.mid(at + MapRecord::Size));
    }

    // Three maps installed by one command: only their records change, the file is never replaced, and
    // whoever shows the maps refills its lists once.
    void installWritesOnlyTheMapsRecords() {
        CoreFixture f;
        QVERIFY(f.make());
        const QString saved = f.g.savedMaps + fs::sep();
        QList<MapRecord> table;
        for (int i = 0; i < 6; ++i) {
            const QString map = QStringLiteral("DM-%1").arg(i);
            QVERIFY(makeZip(f.g.savedMaps + "/" + map + ".zip", {{"Maps/" + map + ".ut2", map.toLatin1()}}));
            table << mapRecord(map + ".zip", saved, 0, {map + ".ut2"});
        }
        QVERIFY(f.maps->save(table));
        const QByteArray before = readBytes(f.state.mapDatabasePath());
        const quint64 file = fileIdentity(f.state.mapDatabasePath());
        QSignalSpy refills(f.maps, &MapDatabase::changed);
        const install::InstallOutcome out = install::installSavedMaps(f.ctx(), {"DM-1.zip", "DM-3.zip", "DM-4.zip"}, false);
        QCOMPARE(out.ended, install::InstallOutcome::Ended::Done);
        QCOMPARE(refills.count(), 1);
        QByteArray expected = before;
        for (const int i : {1, 3, 4}) {
            table[i].installed = 1;
            expected.replace(i * MapRecord::Size, MapRecord::Size, records::encode(table[i]));
        }
        QCOMPARE(readBytes(f.state.mapDatabasePath()), expected);
        QCOMPARE(fileIdentity(f.state.mapDatabasePath()), file);
    }

    // A change is written in place only over the record the table read there, in a file of whole records.
    void changeInPlaceOnlyOverTheRecordRead_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("extraBytes");   // after the last whole record
        QTest::addColumn<bool>("otherTable");  // the table differs from the file at the index
        QTest::addColumn<bool>("possible");
        QTest::newRow("the record read") << 1 << 0 << false << true;
        QTest::newRow("a partial record at the end") << 1 << 100 << false << false;
        QTest::newRow("another record than the table's") << 1 << 0 << true << false;
        QTest::newRow("past the end of the file") << 2 << 0 << false << false;
    }

    void changeInPlaceOnlyOverTheRecordRead() {
        QFETCH(int, index);
        QFETCH(int, extraBytes);
        QFETCH(bool, otherTable);
        QFETCH(bool, possible);
        QTemporaryDir tmp;
        MapDatabase maps(tmp.path() + "/ut2k3mapsv2.dat");
        QList<MapRecord> table{mapRecord("A.zip", "/m/", 0, {}), mapRecord("B.zip", "/m/", 0, {"B.ut2"})};
        QVERIFY(maps.save(table));
        QVERIFY(QFile::resize(maps.path(), 2 * MapRecord::Size + extraBytes));
        if (otherTable) table[1].files = QStringList{"C.ut2"};
        table << mapRecord("C.zip", "/m/", 0, {});   // a record the table has and the file has not
        const MapRecord changed = mapRecord(table[index].archive_name, "/m/", 1, table[index].files);
        const MapDatabase::RecordChange change = maps.planChange(table, index, changed);
        QCOMPARE(change.possible(), possible);
        if (!possible) return;
        QVERIFY(maps.saveRecord(change, nullptr));
        QList<MapRecord> read;
        QVERIFY(maps.load(read, nullptr));
        QCOMPARE(read, QList<MapRecord>({table[0], changed}));
    }
};

QTEST_GUILESS_MAIN(TestRecordInPlace)
#include "tst_recordinplace.moc"
