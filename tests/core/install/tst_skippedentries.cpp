// Entries extraction skips (links, paths leading out of the folder) bring nothing into the game, so a map's
// record must never name them: uninstalling the map would otherwise delete the game's own file of that
// name. A record an earlier version wrote with such a name is corrected by the next install or a repair.
#include "check/collectioncheck.h"
#include "database/maplists.h"
#include "database/update.h"
#include "install/install.h"
#include "support/core_fixture.h"
#include "support/rar_writer.h"
#include "support/records_helpers.h"
#include "support/zip_fixture.h"
#include "uninstall/uninstall.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

// A ZIP archive whose entry `index` is a link (its data the link's target).
bool makeZipWithLink(const QString& path, const ZipEntries& entries, int index) {
    if (!makeZip(path, entries)) return false;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), 0, &err);
    return za && zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16) == 0 &&
           zip_close(za) == 0;
}

struct Game : CoreFixture {
    bool make() { return CoreFixture::make() && writeBytes(state.sharedFilesPath(), {}); }   // as start-up makes it
    QString game(const QString& rel) const { return g.gameFolder + "/" + rel; }
    QString saved(const QString& name) const { return g.savedMaps + "/" + name; }
    QList<MapRecord> table() const {
        QList<MapRecord> t;
        QString error;
        if (!maps->load(t, &error)) qWarning("%s", qPrintable(error));
        return t;
    }
    MapRecord record(const QString& archive) const {
        const QList<MapRecord> t = table();
        const qsizetype i = MapDatabase::find(t, archive);
        return i < 0 ? MapRecord() : t[i];
    }
    bool uninstall(const QString& archive) {
        const uninstall::Outcome out = uninstall::run(state, *maps, progress, {maplists::uninstallLine(archive)});
        return out.done() && out.skipped.isEmpty();
    }
};

bool makeArchive(const QString& kind, const QString& path, const QString& hostile) {
    if (kind == "zip link")
        return makeZipWithLink(path, {{"Maps/DM-Antalus2.ut2", "map"}, {hostile, "../../../etc/passwd"}}, 1);
    if (kind == "zip") return makeZip(path, {{"Maps/DM-Antalus2.ut2", "map"}, {hostile, "[Public]\r\nObject=(Name=X)\r\n"}});
    if (kind == "rar 4") return makeRar4(path, {{"Maps\\DM-Antalus2.ut2", "map"}, {hostile, "not the game's"}});
    return makeRar5(path, {{"Maps\\DM-Antalus2.ut2", "map"}, {hostile, "not the game's"}});
}

}  // namespace

class TestSkippedEntries : public QObject {
    Q_OBJECT

private slots:
    void stockFilesSurviveARoundTrip_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("hostile");   // the entry as stored
        QTest::addColumn<QString>("stock");     // the game's own file of the entry's name
        QTest::addColumn<bool>("placed");       // extraction writes the entry (and the record names it)
        QTest::newRow("zip link") << "zip link" << "Textures/AntalusTex.utx" << "Textures/AntalusTex.utx" << false;
        QTest::newRow("rar 4 climbing out") << "rar 4" << "..\\Textures\\AntalusTex.utx" << "Textures/AntalusTex.utx" << false;
        QTest::newRow("rar 5 absolute") << "rar 5" << "/Maps/DM-Antalus.ut2" << "Maps/DM-Antalus.ut2" << false;
        // ZIP entries are written under their bare names: the stored folders lead nowhere, and the list is
        // merged into the game's own, which no uninstall deletes.
        QTest::newRow("zip climbing out") << "zip" << "../System/XMaps.int" << "System/XMaps.int" << true;
    }
    void stockFilesSurviveARoundTrip() {
        QFETCH(QString, kind);
        QFETCH(QString, hostile);
        QFETCH(QString, stock);
        QFETCH(bool, placed);
        Game f;
        QVERIFY(f.make());
        const QString stockName = stock.mid(stock.lastIndexOf('/') + 1);
        QVERIFY(writeBytes(f.game(stock), "[Public]\r\nthe game's own\r\n"));
        const QString archive = kind.startsWith("zip") ? "DM-Antalus2.zip" : "DM-Antalus2.rar";
        QVERIFY(makeArchive(kind, f.saved(archive), hostile));

        QVERIFY(dbupdate::run(f.ctx()).done());
        QCOMPARE(f.record(archive).files.contains(stockName), placed);

        if (!placed) f.dialogs.expectMessage("they were skipped:\n" + hostile.replace('/', '\\'));
        const install::InstallOutcome out = install::installSavedMaps(f.ctx(), {archive}, false);
        QVERIFY(f.dialogs.allAnswered());
        QCOMPARE(out.installed, QStringList{archive});
        const MapRecord installed = f.record(archive);
        QCOMPARE(installed.installed, quint8(1));
        QVERIFY(installed.files.contains("DM-Antalus2.ut2"));
        QCOMPARE(installed.files.contains(stockName), placed);

        QVERIFY(f.uninstall(archive));
        QVERIFY(!QFile::exists(f.game("Maps/DM-Antalus2.ut2")));
        QVERIFY(readBytes(f.game(stock)).contains("the game's own"));
        QVERIFY(f.dialogs.allAnswered());
    }

    // An earlier version recorded the link's name. The first update of this version takes it out of the
    // records of installed maps (once: its note spares later updates the archive reads); the next install
    // or a repair does too (the check names it first). The uninstall then leaves the game's texture alone.
    void olderRecordIsCorrected_data() {
        QTest::addColumn<QString>("by");
        QTest::newRow("the first update") << "update";
        QTest::newRow("the next install") << "install";
        QTest::newRow("a repair") << "repair";
    }
    void olderRecordIsCorrected() {
        QFETCH(QString, by);
        Game f;
        QVERIFY(f.make());
        QVERIFY(writeBytes(f.game("Textures/AntalusTex.utx"), "the game's own"));
        QVERIFY(makeZipWithLink(f.saved("DM-Old.zip"), {{"Maps/DM-Old.ut2", "map"}, {"Textures/AntalusTex.utx", "/x"}}, 1));
        const QString folder = f.g.savedMaps + "/";
        const MapRecord old = mapRecord("DM-Old.zip", folder, by == "install" ? 0 : 1, {"DM-Old.ut2", "AntalusTex.utx"});
        QVERIFY(f.maps->save({old}, nullptr));
        const QString note = f.g.programFolder + "/mapfiles.checked";
        if (by != "update") QVERIFY(writeBytes(note, "checked"));   // the collection was checked before
        if (by == "update") {
            QVERIFY(dbupdate::run(f.ctx()).done());
            QVERIFY(QFile::exists(note));
            QCOMPARE(f.record("DM-Old.zip").files, QStringList{"DM-Old.ut2"});
            QVERIFY(f.maps->save({old}, nullptr));
            QVERIFY(dbupdate::run(f.ctx()).done());
            QCOMPARE(f.record("DM-Old.zip"), old);   // checked once: the archives are not read again
        }
        if (by == "repair" || by == "update") {
            QVERIFY(writeBytes(f.game("Maps/DM-Old.ut2"), "map"));
            const collectioncheck::Report report = collectioncheck::check(f.state, *f.maps, &f.archives);
            QCOMPARE(report.findings.size(), 1);
            QCOMPARE(collectioncheck::kindName(report.findings[0].kind), QString("not-placed"));
            QCOMPARE(report.findings[0].file, QString("AntalusTex.utx"));
            QVERIFY(collectioncheck::repair(f.ctx()).ok());
        } else {
            f.dialogs.expectMessage("they were skipped");
            QCOMPARE(install::installSavedMaps(f.ctx(), {"DM-Old.zip"}, false).installed, QStringList{"DM-Old.zip"});
        }
        QCOMPARE(f.record("DM-Old.zip"), mapRecord("DM-Old.zip", folder, 1, {"DM-Old.ut2"}));
        QVERIFY(collectioncheck::check(f.state, *f.maps, &f.archives).findings.isEmpty());
        QVERIFY(f.uninstall("DM-Old.zip"));
        QCOMPARE(readBytes(f.game("Textures/AntalusTex.utx")), QByteArray("the game's own"));
        QVERIFY(f.dialogs.allAnswered());
    }
};

QTEST_GUILESS_MAIN(TestSkippedEntries)
#include "tst_skippedentries.moc"
