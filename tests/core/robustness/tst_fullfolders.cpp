// tarrow-cli installing and uninstalling with the program folder or the game folder on a small disk of
// its own (a tmpfs mounted where only this test and its children see it; skipped where this machine does
// not allow it). However little room is left, a map is either installed whole and counted, or not at all
// and said so; no count is ever lost, so no uninstall takes a file from a map that still uses it; and a
// map taken out of the game's cache is either installed and recorded or still in the cache.
#include "database/records.h"
#include "support/cache_fixture.h"
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/rar_writer.h"
#include "support/zip_fixture.h"

#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

QByteArray noise(int size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : data) c = static_cast<char>(gen.bounded(256));
    return data;
}

// A small disk of its own at folder (which must exist and be empty).
bool mountSmallDisk(const QString& folder, const char* size) {
#ifdef Q_OS_LINUX
    static const bool ownNamespace =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const QByteArray options = QByteArray("size=") + size;
    return ownNamespace && mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
#else
    Q_UNUSED(folder);
    Q_UNUSED(size);
    return false;
#endif
}

void unmount(const QString& folder) {
#ifdef Q_OS_LINUX
    umount(QFile::encodeName(folder).constData());
#else
    Q_UNUSED(folder);
#endif
}

CliResult cli(const GameFixture& g, const QStringList& args) {
    return CliRunner(QStringLiteral(TARROW_CLI), g.programFolder, g.root, {}, true)(args);
}

// Six maps, ZIP and RAR, sharing textures and sounds with each other and with the game.
void sixMaps(const GameFixture& g) {
    const QByteArray stock = noise(6000, 1), rock = noise(6000, 2), wind = noise(5000, 3);
    writeBytes(g.gameFolder + "/Textures/Stock.utx", stock);
    const QString saved = g.savedMaps + "/";
    makeZip(saved + "DM-One.zip", {{"Maps/DM-One.ut2", noise(7000, 11)}, {"Textures/Rock.utx", rock},
                                   {"Textures/Stock.utx", stock}});
    makeZip(saved + "DM-Two.zip", {{"Maps/DM-Two.ut2", noise(7000, 12)}, {"Textures/Rock.utx", rock},
                                   {"Sounds/Wind.uax", wind}});
    makeRar5(saved + "DM-Three.rar", {{"Maps\\DM-Three.ut2", noise(7000, 13)}, {"Sounds\\Wind.uax", wind},
                                      {"Textures\\Stock.utx", stock}});
    makeRar4(saved + "DM-Four.rar", {{"Maps\\DM-Four.ut2", noise(7000, 14)}, {"Textures\\Rock.utx", rock}});
    makeZip(saved + "DM-Five.zip", {{"Maps/DM-Five.ut2", noise(7000, 15)}, {"Sounds/Wind.uax", wind},
                                    {"Textures/Rock.utx", rock}});
    makeZip(saved + "DM-Six.zip", {{"Maps/DM-Six.ut2", noise(7000, 16)}, {"Textures/Stock.utx", stock}});
}

// The findings of `check` that say a file would be (or was) lost, or a command left half done.
QStringList lossFindings(const GameFixture& g) {
    const CliResult r = cli(g, {"check"});
    QStringList found;
    for (const QString& line : r.out.split('\n'))
        for (const char* kind : {"missing-file", "count-too-low", "share-missing", "interrupted-"})
            if (line.startsWith(kind)) found << line;
    if (r.code < 0) found << "check did not run";
    return found;
}

// The game's files but its cache, with their bytes.
QMap<QString, QByteArray> gameFiles(const GameFixture& g) {
    QMap<QString, QByteArray> files = snapshot(g.gameFolder);
    for (auto it = files.begin(); it != files.end();) it = it.key().startsWith("Cache/") ? files.erase(it) : std::next(it);
    return files;
}

}  // namespace

class TestFullFolders : public QObject {
    Q_OBJECT

private slots:
    void fullProgramFolder_data() {
        QTest::addColumn<int>("room");
        for (int kib = 4; kib <= 60; kib += 4) QTest::newRow(qPrintable(QString::number(kib) + " KiB free")) << kib * 1024;
    }

    // The program folder (records, mi_temp) fills up somewhere during install --all: whatever the command
    // says was installed is, and after uninstalling one map every file an installed map names is there.
    void fullProgramFolder() {
        QFETCH(int, room);
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.path() + "/Tarrow"));
        if (!mountSmallDisk(tmp.path() + "/Tarrow", "160k")) QSKIP("no small disk of our own can be mounted here");
        const GameFixture g = makeGameFixture(tmp.path());
        sixMaps(g);
        QVERIFY(cli(g, {"update"}).code == 0);
        // Whatever the update wrote, only `room` bytes stay free.
        const qint64 fill = QStorageInfo(g.programFolder).bytesAvailable() - room;
        QVERIFY(fill > 0);
        QVERIFY(writeBytes(g.programFolder + "/filler", QByteArray(fill, 'x')));

        const CliResult installed = cli(g, {"install", "--all", "--replace=yes"});
        QVERIFY(installed.code == 0 || installed.code == 1);
        QList<MapRecord> maps;
        QVERIFY(records::readMaps(g.programFolder + "/ut2k3mapsv2.dat", maps, nullptr));
        for (const MapRecord& r : std::as_const(maps)) {
            const bool said = installed.out.contains("Installed " + r.archive_name);
            QVERIFY2(said == (r.installed == 1), qPrintable(r.archive_name + ": " + installed.out));
        }
        if (installed.code == 0) QVERIFY2(!installed.out.contains("rror"), qPrintable(installed.out));

        {
            QList<SharedFileRecord> sh;
            records::readShared(g.programFolder + "/sharedfiles.dat", sh, nullptr);
            for (auto& r : sh) qDebug() << "DBG" << r.file_name << r.share_count;
            qDebug() << "DBG" << QDir(g.programFolder).entryList(QDir::Files | QDir::Hidden);
        }
        const CliResult uninstalled = cli(g, {"uninstall", "DM-Two"});
        QVERIFY(QFile::remove(g.programFolder + "/filler"));
        const QStringList lost = lossFindings(g);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join('\n') + "\n" + installed.out + uninstalled.out));
        unmount(g.programFolder);
    }

    void fullFolderTakingFromTheCache_data() {
        QTest::addColumn<bool>("gameFull");
        QTest::addColumn<int>("pages");
        for (const bool game : {false, true})
            for (int pages = 0; pages <= 20; ++pages)
                QTest::addRow("%s folder, %d pages free", game ? "game" : "program", pages) << game << pages;
    }

    // `cache install` with the program folder (where the cached files are copied to first) or the game
    // folder (which holds the cache) nearly full, at every size from nothing to twenty pages free: each
    // cached file is still in the cache with its bytes and index line, or installed and recorded; no
    // file lands in the game unrecorded; the check finds nothing lost, and uninstalling gives the game
    // back as it was, the stock texture the map replaced included.
    void fullFolderTakingFromTheCache() {
        QFETCH(bool, gameFull);
        QFETCH(int, pages);
        QTemporaryDir tmp;
        const QString small = tmp.path() + (gameFull ? "/UT2003" : "/Tarrow");
        QVERIFY(QDir().mkpath(small));
        if (!mountSmallDisk(small, "256k")) QSKIP("no small disk of our own can be mounted here");
        const GameFixture g = makeGameFixture(tmp.path());
        writeBytes(g.gameFolder + "/Textures/StockTex.utx", noise(6000, 1));
        const QList<CachedFile> cached{{"A1B2C3", "DM-Cached.ut2", packageNaming({"CachedTex", "StockTex", "DM-Cached"}) + noise(20000, 2)},
                                       {"C3D4E5", "CachedTex.utx", noise(30000, 3)},
                                       {"F6A7B8", "StockTex.utx", noise(8000, 4)}};
        QVERIFY(writeCache(g.gameFolder + "/Cache", cached));
        const QMap<QString, QByteArray> before = gameFiles(g);
        QVERIFY(cli(g, {"check"}).code == 0);   // the record files exist before the disk is filled
        const qint64 fill = QStorageInfo(small).bytesAvailable() - qint64(pages) * 4096;
        if (fill > 0) QVERIFY(writeBytes(small + "/filler", QByteArray(fill, 'x')));

        const CliResult r = cli(g, {"cache", "install", "DM-Cached.ut2", "--replace=yes"});
        QFile::remove(small + "/filler");
        QVERIFY2(r.code == 0 || r.code == 1, qPrintable(r.out));
        QList<MapRecord> maps;
        QVERIFY(records::readMaps(g.programFolder + "/ut2k3mapsv2.dat", maps, nullptr));
        QSet<QString> named;
        for (const MapRecord& m : std::as_const(maps))
            if (m.installed == 1)
                for (const QString& f : m.files) named.insert(f.toLower());
        if (r.code == 0) QVERIFY2(named.contains("dm-cached.ut2"), qPrintable(r.out));
        // Twenty pages are room enough: the sizes swept run from failing at once to a whole install.
        if (pages == 20) QVERIFY2(r.code == 0, qPrintable(r.out));
        const QStringList index = fileLines(g.gameFolder + "/Cache/cache.ini");
        for (const CachedFile& f : cached) {
            const bool inCache = readBytes(g.gameFolder + "/Cache/" + f.key + ".uxx") == f.data && index.contains(f.key + "=" + f.gameName);
            const QString inGame = g.gameFolder + (f.gameName.endsWith(".ut2") ? "/Maps/" : "/Textures/") + f.gameName;
            const bool installed = named.contains(f.gameName.toLower()) && readBytes(inGame) == f.data;
            QVERIFY2(inCache || installed, qPrintable(f.gameName + " is lost: " + r.out));
        }
        const QMap<QString, QByteArray> now = gameFiles(g);
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!before.contains(it.key()))
                QVERIFY2(named.contains(QFileInfo(it.key()).fileName().toLower()), qPrintable(it.key() + " is in the game unrecorded"));
        QVERIFY2(lossFindings(g).isEmpty(), qPrintable(lossFindings(g).join('\n') + "\n" + r.out));

        if (!named.isEmpty()) QVERIFY(cli(g, {"uninstall", "--all", "-y"}).code == 0);
        QCOMPARE(gameFiles(g), before);
        unmount(small);
    }

    // The game folder fills up while an archive is copied into it: the archive is reported failed, and
    // nothing of it stays in the game or in the records.
    void fullGameFolder() {
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.path() + "/UT2003"));
        if (!mountSmallDisk(tmp.path() + "/UT2003", "96k")) QSKIP("no small disk of our own can be mounted here");
        const GameFixture g = makeGameFixture(tmp.path());
        writeBytes(g.gameFolder + "/Textures/Stock.utx", "stock");
        makeZip(g.savedMaps + "/DM-Big.zip", {{"Maps/DM-Big.ut2", noise(40000, 1)},
                                              {"Textures/Stock.utx", noise(1000, 2)},
                                              {"Textures/Big.utx", noise(80000, 3)}},
                {}, ZIP_EM_NONE, ZIP_CM_STORE);
        QVERIFY(cli(g, {"update"}).code == 0);
        const QByteArray sharedBefore = readBytes(g.programFolder + "/sharedfiles.dat");
        const QMap<QString, QByteArray> before = snapshot(g.gameFolder);

        const CliResult r = cli(g, {"install", "--all", "--replace=yes"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("not enough space on the disk") && r.out.contains("Nothing of it was installed"),
                 qPrintable(r.out));
        QVERIFY2(!r.out.contains("Installed DM-Big.zip"), qPrintable(r.out));
        QList<MapRecord> maps;
        QVERIFY(records::readMaps(g.programFolder + "/ut2k3mapsv2.dat", maps, nullptr));
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps[0].installed, quint8(0));
        QCOMPARE(readBytes(g.programFolder + "/sharedfiles.dat"), sharedBefore);
        QMap<QString, QByteArray> after = snapshot(g.gameFolder);
        QVERIFY2(!after.contains("Maps/DM-Big.ut2"), "the map's own file stays in the game");
        after.remove("Textures/Stock.utx");   // replaced before the disk was full: what a backup gives back
        QMap<QString, QByteArray> expected = before;
        expected.remove("Textures/Stock.utx");
        QCOMPARE(after.keys(), expected.keys());
        QVERIFY(lossFindings(g).isEmpty());
        unmount(g.gameFolder);
    }
};

QTEST_GUILESS_MAIN(TestFullFolders)
#include "tst_fullfolders.moc"
