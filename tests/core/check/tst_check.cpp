// The consistency check of a collection: a collection installed through the real install command, damaged
// in known ways, is reported exactly, mended by a repair as far as can be known, and then uninstalls to
// the game folder it began with.

#include "check/collectioncheck.h"
#include "database/mapdatabase.h"
#include "database/maplists.h"
#include "database/records.h"
#include "database/update.h"
#include "placement/backups.h"
#include "install/install.h"
#include "platform/fs.h"
#include "support/core_fixture.h"
#include "support/records_helpers.h"
#include "support/zip_fixture.h"
#include "uninstall/uninstall.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using collectioncheck::Report;

namespace {

// A game with one file of its own and four maps installed through the install command:
//   DM-A.zip   Maps/DM-A.ut2  Textures/Shared.utx  Textures/Stock.utx  Sounds/A.uax
//   DM-B.zip   Maps/DM-B.ut2  Textures/Shared.utx  Textures/Stock.utx  StaticMeshes/B.usx
//   DM-C.zip   Maps/DM-C.ut2  Textures/Shared.utx
//   CTF-D.zip  Maps/CTF-D.ut2 Textures/D.utx
// Stock.utx was the game's before DM-A replaced it (counted 3: the game, DM-A, DM-B); Shared.utx came with
// DM-A (counted 3: DM-A, DM-B, DM-C).
struct Collection : CoreFixture {
    QStringList gameBefore;

    QString game(const QString& file) const { return g.gameFolder + "/" + file; }
    QString sharedPath() const { return state.sharedFilesPath(); }

    // Builds and installs the collection; false (with the test failed) when it could not.
    bool install() {
        if (!make()) return false;
        if (!writeBytes(game("Textures/Stock.utx"), "the game's own")) return false;
        if (!writeBytes(sharedPath(), {})) return false;   // as start-up makes it
        gameBefore = filesBelow(g.gameFolder);
        const QList<QPair<QString, QStringList>> archivesToMake = {
            {"DM-A.zip", {"Maps/DM-A.ut2", "Textures/Shared.utx", "Textures/Stock.utx", "Sounds/A.uax"}},
            {"DM-B.zip", {"Maps/DM-B.ut2", "Textures/Shared.utx", "Textures/Stock.utx", "StaticMeshes/B.usx"}},
            {"DM-C.zip", {"Maps/DM-C.ut2", "Textures/Shared.utx"}},
            {"CTF-D.zip", {"Maps/CTF-D.ut2", "Textures/D.utx"}}};
        for (const auto& [name, files] : archivesToMake) {
            ZipEntries entries;
            for (const QString& f : files) entries.append({f, (name + ":" + f).toUtf8()});
            if (!makeZip(g.savedMaps + "/" + name, entries)) return false;
        }
        if (!dbupdate::run(ctx()).done()) return false;
        for (int i = 0; i < 3; ++i) dialogs.expectMessage("already exists. Proceed anyway?", Dialogs::YesToAll);
        const install::InstallOutcome out =
            install::installSavedMaps(ctx(), {"DM-A.zip", "DM-B.zip", "DM-C.zip", "CTF-D.zip"}, false);
        return out.ended == install::InstallOutcome::Ended::Done && out.installed.size() == 4 && dialogs.allAnswered();
    }

    QList<MapRecord> table() const {
        QList<MapRecord> t;
        records::readMaps(state.mapDatabasePath(), t, nullptr);
        return t;
    }
    void setTable(const QList<MapRecord>& t) const { QVERIFY(records::writeMaps(state.mapDatabasePath(), t, nullptr)); }
    MapRecord& record(QList<MapRecord>& t, const QString& archive) const {
        return t[MapDatabase::find(t, archive)];
    }
    QList<SharedFileRecord> shared() const {
        QList<SharedFileRecord> t;
        records::readShared(sharedPath(), t, nullptr);
        return t;
    }
    void setShared(const QList<SharedFileRecord>& t) const { QVERIFY(records::writeShared(sharedPath(), t, nullptr)); }
    void setCount(const QString& file, qint32 count) const {
        QList<SharedFileRecord> t = shared();
        for (SharedFileRecord& r : t)
            if (r.file_name == file) r.share_count = count;
        setShared(t);
    }

    Report check() const { return collectioncheck::check(state, *maps); }

    // Uninstalls every installed map in one command.
    void uninstallAll() {
        QStringList lines;
        for (const MapRecord& r : table())
            if (r.installed == 1) lines << maplists::uninstallLine(r.archive_name);
        const uninstall::Outcome out = uninstall::run(state, *maps, progress, lines);
        QVERIFY2(out.done(), qPrintable(out.error));
        QVERIFY(out.skipped.isEmpty());
    }
};

// A finding as the tests name it: "kind:archive:file", read back from the report's JSON.
QStringList findingsOf(const Report& report, bool unrepairedOnly = false) {
    const QJsonDocument doc = QJsonDocument::fromJson(report.json().toJson());
    QStringList out;
    for (const QJsonValue v : doc.object().value("findings").toArray()) {
        const QJsonObject f = v.toObject();
        if (unrepairedOnly && f.value("repaired").toBool()) continue;
        out << f.value("kind").toString() + ":" + f.value("archive").toString() + ":" + f.value("file").toString();
    }
    return out;
}

enum class Damage {
    CountTooLow,       // Shared.utx counted 2 of its 3 holders
    CountTooHigh,      // Stock.utx counted 5: the game and two maps hold it
    NoSharedRecord,    // Shared.utx's record is gone
    UnusedRecord,      // a count of a file no map names
    ZeroCount,         // D.utx, which one map holds, counted 0: a map installed beside it would lose it
    DeletedFile,       // Sounds/A.uax deleted by hand
    OtherLetterCase,   // Textures/D.utx and Maps/CTF-D.ut2 renamed in other letter cases
    StrayRecord,       // a record of an archive that is gone, never installed
    StrayInstalled,    // the archive of installed CTF-D.zip deleted by hand
    NamedTwice,        // DM-B.zip's record names Shared.utx again as SHARED.UTX
    SharedTwice,       // a second shared record SHARED.UTX at 2, as an earlier version made it
    ArchiveTwice,      // a second, not installed record of DM-C.zip
    Interrupted,       // an installation's undo file is left
    BackupLost,        // the backup of Stock.utx deleted by hand
    BackupUnowned,     // the backup of Stock.utx held by a map no longer installed
    OriginalMissing,   // Textures/Stock.utx deleted by hand; its backup is kept
    HelpUnowned,       // a help file held by a map no longer installed
};

// Changes the backups index of the collection.
void changeIndex(Collection& c, const std::function<void(QList<backups::Entry>&)>& change) {
    QList<backups::Entry> index;
    QVERIFY(backups::read(c.state, index, nullptr));
    change(index);
    QVERIFY(writeBytes(backups::indexPath(c.state), backups::encode(index)));
}

void damage(Collection& c, Damage d) {
    switch (d) {
    case Damage::CountTooLow: c.setCount("Shared.utx", 2); break;
    case Damage::CountTooHigh: c.setCount("Stock.utx", 5); break;
    case Damage::NoSharedRecord: {
        QList<SharedFileRecord> t = c.shared();
        t.removeIf([](const SharedFileRecord& r) { return r.file_name == "Shared.utx"; });
        c.setShared(t);
        break;
    }
    case Damage::UnusedRecord: c.setShared(c.shared() << SharedFileRecord{"Gone.utx", 2}); break;
    case Damage::ZeroCount: c.setShared(c.shared() << SharedFileRecord{"D.utx", 0}); break;
    case Damage::DeletedFile: QVERIFY(QFile::remove(c.game("Sounds/A.uax"))); break;
    case Damage::OtherLetterCase:
        QVERIFY(QFile::rename(c.game("Textures/D.utx"), c.game("Textures/d.UTX")));
        QVERIFY(QFile::rename(c.game("Maps/CTF-D.ut2"), c.game("Maps/ctf-d.UT2")));
        break;
    case Damage::StrayRecord: c.setTable(c.table() << mapRecord("DM-Gone.zip", c.g.savedMaps + fs::sep(), 0, {"DM-Gone.ut2"})); break;
    case Damage::StrayInstalled: QVERIFY(QFile::remove(c.g.savedMaps + "/CTF-D.zip")); break;
    case Damage::NamedTwice: {
        QList<MapRecord> t = c.table();
        MapRecord& b = c.record(t, "DM-B.zip");
        b.files << "SHARED.UTX";
        b.file_count = qint32(b.files.size());
        c.setTable(t);
        break;
    }
    case Damage::SharedTwice: {
        QFile f(c.sharedPath());
        QVERIFY(f.open(QIODevice::Append));
        f.write(records::encode(SharedFileRecord{"SHARED.UTX", 2}));
        break;
    }
    case Damage::ArchiveTwice: {
        QList<MapRecord> t = c.table();
        MapRecord twin = c.record(t, "DM-C.zip");
        twin.installed = 0;
        c.setTable(t << twin);
        break;
    }
    case Damage::Interrupted: QVERIFY(writeBytes(c.state.programFolder + "/sharedfiles.undo", "cut short")); break;
    case Damage::BackupLost: QVERIFY(QDir(backups::folderPath(c.state)).removeRecursively()); break;
    case Damage::BackupUnowned:
        changeIndex(c, [](QList<backups::Entry>& index) { index.first().holders = QStringList{"DM-Gone.zip"}; });
        break;
    case Damage::OriginalMissing: QVERIFY(QFile::remove(c.game("Textures/Stock.utx"))); break;
    case Damage::HelpUnowned:
        QVERIFY(writeBytes(c.game("Help/Stray.txt"), "stray"));
        changeIndex(c, [&c](QList<backups::Entry>& index) { index.append({c.game("Help/Stray.txt"), {}, {"DM-Gone.zip"}}); });
        break;
    }
}

}  // namespace

Q_DECLARE_METATYPE(QList<Damage>)

class TestCheck : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { fs::faults::disarm(); }

    void damagedCollectionIsFoundAndMended_data();
    void damagedCollectionIsFoundAndMended();
    void linesAndJsonSayWhatAndWhere();
    void failedSecondWriteKeepsTheCountsAsTheyWere();
    void gameFolderThatCannotBeFoundChangesNothing();
    void damagedDatabaseIsSetAsideNeverActedOn_data();
    void damagedDatabaseIsSetAsideNeverActedOn();
};

void TestCheck::damagedCollectionIsFoundAndMended_data() {
    QTest::addColumn<QList<Damage>>("damages");
    QTest::addColumn<QStringList>("found");        // "kind:archive:file", in report order
    QTest::addColumn<QStringList>("undecided");    // what a repair leaves and a second check reports again
    QTest::addColumn<QStringList>("leftBehind");   // game files an uninstall of everything keeps after the repair

    QTest::newRow("clean") << QList<Damage>{} << QStringList{} << QStringList{} << QStringList{};
    // Raised to 4, the most it can be: the texture outlives the maps rather than going with the last one.
    QTest::newRow("count too low") << QList<Damage>{Damage::CountTooLow} << QStringList{"count-too-low::Shared.utx"}
                                   << QStringList{} << QStringList{"Textures/Shared.utx"};
    // Lowered to 3, the most it can be: the game keeps its own file.
    QTest::newRow("count too high") << QList<Damage>{Damage::CountTooHigh}
                                    << QStringList{"count-too-high::Stock.utx"} << QStringList{} << QStringList{};
    QTest::newRow("no shared record") << QList<Damage>{Damage::NoSharedRecord}
                                      << QStringList{"share-missing::Shared.utx"} << QStringList{}
                                      << QStringList{"Textures/Shared.utx"};
    QTest::newRow("unused shared record") << QList<Damage>{Damage::UnusedRecord}
                                          << QStringList{"share-unused::Gone.utx"} << QStringList{} << QStringList{};
    QTest::newRow("count of a single holder too low") << QList<Damage>{Damage::ZeroCount}
                                                      << QStringList{"count-too-low::D.utx"} << QStringList{}
                                                      << QStringList{"Textures/D.utx"};
    QTest::newRow("deleted game file") << QList<Damage>{Damage::DeletedFile}
                                       << QStringList{"missing-file:DM-A.zip:A.uax"} << QStringList{} << QStringList{};
    QTest::newRow("files in other letter cases") << QList<Damage>{Damage::OtherLetterCase} << QStringList{}
                                                 << QStringList{} << QStringList{};
    QTest::newRow("stray record") << QList<Damage>{Damage::StrayRecord} << QStringList{"stray-record:DM-Gone.zip:"}
                                  << QStringList{} << QStringList{};
    QTest::newRow("stray record of an installed map")
        << QList<Damage>{Damage::StrayInstalled} << QStringList{"stray-record:CTF-D.zip:"}
        << QStringList{"stray-record:CTF-D.zip:"} << QStringList{};
    QTest::newRow("file named twice") << QList<Damage>{Damage::NamedTwice}
                                      << QStringList{"named-twice:DM-B.zip:SHARED.UTX"} << QStringList{} << QStringList{};
    // The twins add up to 5; 4 is the most that can be right, so the texture stays behind.
    QTest::newRow("shared record twice")
        << QList<Damage>{Damage::SharedTwice}
        << QStringList{"shared-twice::Shared.utx", "count-too-high::Shared.utx"} << QStringList{}
        << QStringList{"Textures/Shared.utx"};
    QTest::newRow("archive recorded twice") << QList<Damage>{Damage::ArchiveTwice}
                                            << QStringList{"archive-twice:DM-C.zip:"} << QStringList{} << QStringList{};
    // An undo file of an installation that is not whole is never followed: kept aside.
    QTest::newRow("damaged undo of an installation") << QList<Damage>{Damage::Interrupted}
                                                     << QStringList{"journal-damaged::sharedfiles.undo"} << QStringList{} << QStringList{};
    // What the maps replaced: the game's own texture is kept, and given back where no map holds it.
    QTest::newRow("backup lost") << QList<Damage>{Damage::BackupLost}
                                 << QStringList{"backup-lost:DM-A.zip DM-B.zip:Stock.utx"} << QStringList{} << QStringList{};
    QTest::newRow("backup no installed map holds")
        << QList<Damage>{Damage::BackupUnowned} << QStringList{"backup-unowned:DM-Gone.zip:Stock.utx"} << QStringList{}
        << QStringList{};
    QTest::newRow("replaced file gone, backup kept")
        << QList<Damage>{Damage::OriginalMissing} << QStringList{"missing-file:DM-A.zip:Stock.utx", "missing-file:DM-B.zip:Stock.utx", "share-unused::Stock.utx",
                       "backup-original-missing:DM-A.zip DM-B.zip:Stock.utx"}
        << QStringList{} << QStringList{};
    QTest::newRow("help file no installed map holds")
        << QList<Damage>{Damage::HelpUnowned} << QStringList{"help-unowned:DM-Gone.zip:Stray.txt"} << QStringList{}
        << QStringList{};
    QTest::newRow("all at once")
        << QList<Damage>{Damage::CountTooHigh, Damage::NoSharedRecord, Damage::UnusedRecord, Damage::DeletedFile,
                         Damage::OtherLetterCase, Damage::StrayRecord, Damage::StrayInstalled, Damage::NamedTwice,
                         Damage::ArchiveTwice}
        << QStringList{"stray-record:CTF-D.zip:", "missing-file:DM-A.zip:A.uax", "named-twice:DM-B.zip:SHARED.UTX",
                       "stray-record:DM-Gone.zip:", "archive-twice:DM-C.zip:", "count-too-high::Stock.utx",
                       "share-unused::Gone.utx", "share-missing::Shared.utx"}
        << QStringList{"stray-record:CTF-D.zip:"} << QStringList{"Textures/Shared.utx"};
}

void TestCheck::damagedCollectionIsFoundAndMended() {
    QFETCH(QList<Damage>, damages);
    QFETCH(QStringList, found);
    QFETCH(QStringList, undecided);
    QFETCH(QStringList, leftBehind);
    Collection c;
    QVERIFY(c.install());
    QCOMPARE(c.shared(), (QList<SharedFileRecord>{{"Stock.utx", 3}, {"Shared.utx", 3}}));
    for (const Damage d : damages) {
        damage(c, d);
        if (QTest::currentTestFailed()) return;
    }
    const QByteArray databaseBefore = readBytes(c.state.mapDatabasePath());
    const QByteArray sharedBefore = readBytes(c.sharedPath());

    const Report checked = c.check();
    QVERIFY2(checked.error.isEmpty(), qPrintable(checked.error));
    QCOMPARE(findingsOf(checked), found);
    QCOMPARE(checked.ok(), found.isEmpty());
    // A check writes nothing.
    QCOMPARE(readBytes(c.state.mapDatabasePath()), databaseBefore);
    QCOMPARE(readBytes(c.sharedPath()), sharedBefore);

    const Report repaired = collectioncheck::repair(c.ctx());
    QVERIFY2(repaired.error.isEmpty(), qPrintable(repaired.error));
    QCOMPARE(findingsOf(repaired), found);
    QCOMPARE(findingsOf(repaired, true), undecided);
    QCOMPARE(repaired.ok(), undecided.isEmpty());
    QVERIFY(c.window.enabled);
    VERIFY_DIALOGS(c.dialogs);
    if (found.isEmpty()) {   // nothing to mend: nothing rewritten
        QCOMPARE(readBytes(c.state.mapDatabasePath()), databaseBefore);
        QCOMPARE(readBytes(c.sharedPath()), sharedBefore);
    }

    QCOMPARE(findingsOf(c.check()), undecided);

    c.uninstallAll();
    // The game's own texture is given back whatever was damaged, but when its backup was lost.
    if (!damages.contains(Damage::BackupLost)) QCOMPARE(readBytes(c.game("Textures/Stock.utx")), QByteArray("the game's own"));
    QStringList expected = c.gameBefore + leftBehind;
    expected.sort();
    QCOMPARE(filesBelow(c.g.gameFolder), expected);
    QCOMPARE(c.shared(), QList<SharedFileRecord>{});
}

void TestCheck::linesAndJsonSayWhatAndWhere() {
    Collection c;
    QVERIFY(c.install());
    damage(c, Damage::DeletedFile);
    damage(c, Damage::CountTooLow);
    damage(c, Damage::StrayInstalled);

    const Report checked = c.check();
    const QString sounds = c.state.layout.sounds;
    QCOMPARE(checked.lines(),
             QStringList({"stray-record: CTF-D.zip: its archive is no longer in " + c.g.savedMaps + fs::sep() +
                              " and was not deleted after installation; left as it is: its map is installed, and "
                              "uninstalling it needs the record",
                          "missing-file: DM-A.zip: A.uax: not in the game folder " + sounds +
                              "; to be dropped from the record",
                          "count-too-low: Shared.utx: counted 2, but 3 installed maps name it (DM-A.zip, DM-B.zip, "
                          "DM-C.zip): uninstalling one would delete it while the others still need it; to be raised "
                          "to 4, the most it can be (one less if the game did not have it before a map brought it, "
                          "which cannot be told)"}));

    const QJsonObject root = QJsonDocument::fromJson(checked.json().toJson()).object();
    QCOMPARE(root.value("ok").toBool(true), false);
    QCOMPARE(root.value("repair").toBool(true), false);
    QVERIFY(!root.contains("error"));
    const QJsonObject missing = root.value("findings").toArray().at(1).toObject();
    QCOMPARE(missing.value("kind").toString(), QString("missing-file"));
    QCOMPARE(missing.value("archive").toString(), QString("DM-A.zip"));
    QCOMPARE(missing.value("file").toString(), QString("A.uax"));
    QCOMPARE(missing.value("repairable").toBool(), true);
    QCOMPARE(missing.value("repaired").toBool(true), false);
    const QJsonObject counts = root.value("counts").toObject();
    QCOMPARE(counts.value("records").toInt(), 4);
    QCOMPARE(counts.value("installed").toInt(), 4);
    // DM-A.ut2 DM-B.ut2 DM-C.ut2 CTF-D.ut2 Shared.utx Stock.utx B.usx D.utx; A.uax is gone.
    QCOMPARE(counts.value("files").toInt(), 8);
    QCOMPARE(counts.value("shared").toInt(), 2);
    QCOMPARE(counts.value("findings").toInt(), 3);
    QCOMPARE(counts.value("repaired").toInt(), 0);

    const QJsonObject afterRepair = QJsonDocument::fromJson(collectioncheck::repair(c.ctx()).json().toJson()).object();
    QCOMPARE(afterRepair.value("repair").toBool(), true);
    QCOMPARE(afterRepair.value("ok").toBool(true), false);   // the stray record stays
    QCOMPARE(afterRepair.value("counts").toObject().value("repaired").toInt(), 2);
    QCOMPARE(afterRepair.value("findings").toArray().at(1).toObject().value("action").toString(),
             QString("dropped from the record"));
}

// The map database is written first: when the shared-files file then cannot be written, the records are
// mended and the counts are as they were; a second repair mends the rest.
void TestCheck::failedSecondWriteKeepsTheCountsAsTheyWere() {
    Collection c;
    QVERIFY(c.install());
    damage(c, Damage::DeletedFile);
    damage(c, Damage::CountTooLow);
    const QByteArray sharedBefore = readBytes(c.sharedPath());

    fs::faults::arm(fs::faults::Kind::WriteFails, 2);
    const Report first = collectioncheck::repair(c.ctx());
    fs::faults::disarm();
    QVERIFY(!first.error.isEmpty());
    QVERIFY(!first.ok());
    QCOMPARE(findingsOf(first, true), QStringList{"count-too-low::Shared.utx"});
    QCOMPARE(first.lines().last(), first.error);
    QCOMPARE(readBytes(c.sharedPath()), sharedBefore);
    QList<MapRecord> t = c.table();
    QCOMPARE(c.record(t, "DM-A.zip").files, (QStringList{"DM-A.ut2", "Shared.utx", "Stock.utx"}));
    QVERIFY(c.window.enabled);

    const Report second = collectioncheck::repair(c.ctx());
    QVERIFY(second.ok());
    QCOMPARE(findingsOf(second), QStringList{"count-too-low::Shared.utx"});
    QVERIFY(c.check().findings.isEmpty());
}

// A game folder on a drive that is not mounted would make every installed file look missing: nothing is
// checked, and a repair writes nothing.
void TestCheck::gameFolderThatCannotBeFoundChangesNothing() {
    Collection c;
    QVERIFY(c.install());
    const QByteArray databaseBefore = readBytes(c.state.mapDatabasePath());
    const QByteArray sharedBefore = readBytes(c.sharedPath());
    QVERIFY(QDir().rename(c.g.gameFolder, c.g.gameFolder + "-unmounted"));

    const Report checked = c.check();
    QVERIFY(checked.error.contains(c.g.gameFolder));
    QVERIFY(checked.findings.isEmpty());
    QVERIFY(!checked.ok());
    const Report repaired = collectioncheck::repair(c.ctx());
    QCOMPARE(repaired.error, checked.error);
    QVERIFY(repaired.findings.isEmpty());
    QCOMPARE(readBytes(c.state.mapDatabasePath()), databaseBefore);
    QCOMPARE(readBytes(c.sharedPath()), sharedBefore);
    QVERIFY(c.window.enabled);
}

// A map database cut inside DM-C.zip's record, or with a garbage flag in DM-A.zip's: the check names the
// place; the repair keeps the damaged file aside, writes the whole records back and mends nothing else in
// that run; the damaged map's files are never deleted on the strength of its record.
void TestCheck::damagedDatabaseIsSetAsideNeverActedOn_data() {
    QTest::addColumn<bool>("cut");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QStringList>("alsoFound");   // what the other findings of that check are
    QTest::addColumn<QStringList>("keptInGame");  // the damaged map's files
    // The records lie in the order the update found the archives: CTF-D, DM-A, DM-B, DM-C.
    QTest::newRow("cut mid-record") << true << qint64(3 * MapRecord::Size) << QStringList{}
                                    << QStringList{"Maps/DM-C.ut2"};
    // Without DM-A's record, Stock.utx looks counted once too often: that waits for a check of whole records.
    QTest::newRow("garbage record") << false << qint64(MapRecord::Size) << QStringList{"count-too-high::Stock.utx"}
                                    << QStringList{"Maps/DM-A.ut2", "Sounds/A.uax"};
}

void TestCheck::damagedDatabaseIsSetAsideNeverActedOn() {
    QFETCH(bool, cut);
    QFETCH(qint64, offset);
    QFETCH(QStringList, alsoFound);
    QFETCH(QStringList, keptInGame);
    Collection c;
    QVERIFY(c.install());
    const QString db = c.state.mapDatabasePath();
    QByteArray bytes = readBytes(db);
    if (cut) bytes.truncate(offset + 1000);
    else bytes[offset + 152] = 'z';
    QVERIFY(writeBytes(db, bytes));

    const Report checked = c.check();
    QVERIFY2(checked.error.isEmpty(), qPrintable(checked.error));
    QCOMPARE(findingsOf(checked), QStringList{"database-damaged::"} + alsoFound);
    QCOMPARE(checked.findings[0].offset, offset);
    QVERIFY(checked.lines()[0].contains(QString("damaged at byte %1: ").arg(offset)));
    QCOMPARE(QJsonDocument::fromJson(checked.json().toJson()).object()["findings"][0]["offset"].toInteger(), offset);

    // No other command reads it.
    QList<MapRecord> table;
    QString error;
    QVERIFY(!c.maps->load(table, &error));
    QVERIFY2(error.contains(QString("damaged at byte %1").arg(offset)), qPrintable(error));

    const Report repaired = collectioncheck::repair(c.ctx());
    QCOMPARE(findingsOf(repaired, true), alsoFound);
    QCOMPARE(repaired.ok(), alsoFound.isEmpty());
    QCOMPARE(readBytes(c.state.programFolder + "/ut2k3mapsv2.damaged"), bytes);
    QCOMPARE(c.table().size(), 3);
    QVERIFY(c.window.enabled);
    if (!alsoFound.isEmpty()) QVERIFY(collectioncheck::repair(c.ctx()).ok());
    QVERIFY(c.check().findings.isEmpty());
    c.uninstallAll();
    for (const QString& file : keptInGame) QVERIFY2(QFile::exists(c.game(file)), qPrintable(file));
}

QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"
