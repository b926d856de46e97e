// tarrow-cli keeps every file a user or another map still needs: a stock texture a cached map replaces
// comes back at its uninstall, a damaged shared-files file never lets a texture another installed map
// names go, and a game folder without some of its sub-folders (a dedicated server has no Help folder)
// gets them made when a file goes there.
#include "database/records.h"
#include "support/cache_fixture.h"
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Cli {
    QTemporaryDir tmp;
    GameFixture g = makeGameFixture(tmp.path());
    CliResult operator()(const QStringList& args) const {
        return CliRunner(QStringLiteral(TARROW_CLI), g.programFolder, g.root, {}, true)(args);
    }
    QString game(const QString& rel) const { return g.gameFolder + "/" + rel; }
    QMap<QString, QByteArray> gameFiles() const {
        QMap<QString, QByteArray> files = snapshot(g.gameFolder);
        for (auto it = files.begin(); it != files.end();) it = it.key().startsWith("Cache/") ? files.erase(it) : std::next(it);
        return files;
    }
    // The check's findings (nothing but its summary line when the collection is consistent).
    QString findings() const {
        const CliResult r = (*this)({"check"});
        return r.out.startsWith("The collection is consistent") || r.out.startsWith("backups:") ? QString() : r.out;
    }
};

}  // namespace

class TestNothingLost : public QObject {
    Q_OBJECT

private slots:
    // A cached map brings a texture named like one of the game's own: installed with --replace=yes the
    // game's texture is kept aside, and uninstalling the map gives it back byte for byte.
    void stockFileReplacedFromTheCache() {
        Cli cli;
        QVERIFY(writeBytes(cli.game("Textures/StockTex.utx"), "stock"));
        QVERIFY(writeCache(cli.g.gameFolder + "/Cache", {{"A1B2", "DM-Cached.ut2", packageNaming({"StockTex", "DM-Cached"})},
                                                         {"C3D4", "StockTex.utx", "the map's texture"}}));
        const QMap<QString, QByteArray> before = cli.gameFiles();

        const CliResult installed = cli({"cache", "install", "DM-Cached.ut2", "--replace=yes"});
        QVERIFY2(installed.code == 0, qPrintable(installed.out));
        QVERIFY2(installed.out.contains("1 File(s) Installed") || installed.out.contains("2 File(s) Installed"), qPrintable(installed.out));
        QCOMPARE(readBytes(cli.game("Textures/StockTex.utx")), QByteArray("the map's texture"));
        QVERIFY(snapshot(cli.g.gameFolder + "/Cache").keys() == QStringList{"cache.ini"});
        QVERIFY2(cli.findings().isEmpty(), qPrintable(cli.findings()));

        const CliResult uninstalled = cli({"uninstall", "DM-Cached", "-y"});
        QVERIFY2(uninstalled.code == 0, qPrintable(uninstalled.out));
        QVERIFY2(!uninstalled.out.contains("could not be given back"), qPrintable(uninstalled.out));
        QCOMPARE(cli.gameFiles(), before);
        QVERIFY2(cli.findings().isEmpty(), qPrintable(cli.findings()));
    }

    // The game downloads a map installed from the cache once more, with a package it did not bring
    // before: installing it again keeps one record, which names the new package too; the files the map
    // held already are no shares of another map, so one uninstall takes everything away.
    void cachedMapInstalledAgain() {
        Cli cli;
        const QByteArray map = packageNaming({"CachedTex", "MoreTex", "DM-Cached"});
        QVERIFY(writeCache(cli.g.gameFolder + "/Cache", {{"A1B2", "DM-Cached.ut2", map}, {"C3D4", "CachedTex.utx", "texture"}}));
        const QMap<QString, QByteArray> before = cli.gameFiles();
        QVERIFY(cli({"cache", "install", "DM-Cached.ut2"}).code == 0);
        QVERIFY(writeCache(cli.g.gameFolder + "/Cache", {{"E5F6", "DM-Cached.ut2", map}, {"A7B8", "CachedTex.utx", "texture"},
                                                         {"C9D0", "MoreTex.utx", "more"}}));
        const CliResult again = cli({"cache", "install", "DM-Cached.ut2", "--replace=yes"});
        QVERIFY2(again.code == 0, qPrintable(again.out));
        QList<MapRecord> maps;
        QVERIFY(records::readMaps(cli.g.programFolder + "/ut2k3mapsv2.dat", maps, nullptr));
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps[0].files, (QStringList{"DM-Cached.ut2", "CachedTex.utx", "MoreTex.utx"}));
        QVERIFY2(cli.findings().isEmpty(), qPrintable(cli.findings()));
        QVERIFY(cli({"uninstall", "DM-Cached", "-y"}).code == 0);
        QCOMPARE(cli.gameFiles(), before);
        QVERIFY2(cli.findings().isEmpty(), qPrintable(cli.findings()));
    }

    void damagedSharedFiles_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("emptied") << QByteArray("empty");
        QTest::newRow("deleted") << QByteArray("delete");
        QTest::newRow("count lowered to 1") << QByteArray("one");
        QTest::newRow("another file's record") << QByteArray("other");
        QTest::newRow("cut in the middle of a record") << QByteArray("cut");
    }

    // Two installed maps share a texture. Whatever happened to the shared-files file, uninstalling one
    // of them keeps the texture the other names; the check tells the damage, its repair mends the
    // counts, and uninstalling the other map then takes the texture away.
    void damagedSharedFiles() {
        QFETCH(QByteArray, damage);
        Cli cli;
        QVERIFY(makeZip(cli.g.savedMaps + "/DM-Alpha.zip", {{"Maps/DM-Alpha.ut2", "alpha"}, {"Textures/SharedTex.utx", "shared"}}));
        QVERIFY(makeZip(cli.g.savedMaps + "/DM-Bravo.zip", {{"Maps/DM-Bravo.ut2", "bravo"}, {"Textures/SharedTex.utx", "shared"}}));
        const QMap<QString, QByteArray> before = cli.gameFiles();
        QVERIFY(cli({"update"}).code == 0);
        const CliResult installed = cli({"install", "--all", "--replace=yes"});
        QVERIFY2(installed.code == 0, qPrintable(installed.out));

        const QString shared = cli.g.programFolder + "/sharedfiles.dat";
        if (damage == "empty") QVERIFY(writeBytes(shared, {}));
        if (damage == "delete") QVERIFY(QFile::remove(shared));
        if (damage == "one") QVERIFY(records::writeShared(shared, {{"SharedTex.utx", 1}}, nullptr));
        if (damage == "other") QVERIFY(records::writeShared(shared, {{"Other.utx", 2}}, nullptr));
        if (damage == "cut") {
            const QByteArray bytes = readBytes(shared);
            QVERIFY(writeBytes(shared, bytes.left(bytes.size() / 2)));
        }
        QVERIFY2(!cli.findings().isEmpty(), "the check does not see the damage");

        cli({"uninstall", "DM-Alpha", "-y"});
        QCOMPARE(readBytes(cli.game("Textures/SharedTex.utx")), QByteArray("shared"));
        QVERIFY(!QFile::exists(cli.game("Maps/DM-Alpha.ut2")) || damage == "cut");

        cli({"check", "--repair"});
        const CliResult rest = cli({"uninstall", "--all", "-y"});
        QVERIFY2(rest.code == 0, qPrintable(rest.out));
        QCOMPARE(cli.gameFiles(), before);
        QVERIFY2(cli.findings().isEmpty(), qPrintable(cli.findings()));
    }

    // A dedicated server without a Help folder installs an archive holding a readme, and a game without
    // its Textures folder takes a cached texture: the folders are made, named as the game names them.
    void missingSubFoldersAreMade() {
        Cli cli;
        QVERIFY(QDir(cli.game("Help")).removeRecursively());
        QVERIFY(QDir(cli.game("Textures")).removeRecursively());
        QVERIFY(makeZip(cli.g.savedMaps + "/DM-Read.zip", {{"Maps/DM-Read.ut2", "map"}, {"readme.txt", "read me"}}));
        QVERIFY(writeCache(cli.g.gameFolder + "/Cache", {{"A1B2", "DM-Cached.ut2", packageNaming({"CachedTex", "DM-Cached"})},
                                                         {"C3D4", "CachedTex.utx", "texture"}}));
        QVERIFY(cli({"update"}).code == 0);

        const CliResult installed = cli({"install", "DM-Read"});
        QVERIFY2(installed.code == 0, qPrintable(installed.out));
        QCOMPARE(readBytes(cli.g.gameFolder + "/Help/readme.txt"), QByteArray("read me"));
        const CliResult rescued = cli({"cache", "install", "DM-Cached.ut2"});
        QVERIFY2(rescued.code == 0, qPrintable(rescued.out));
        QCOMPARE(readBytes(cli.g.gameFolder + "/Textures/CachedTex.utx"), QByteArray("texture"));
        QVERIFY2(cli.findings().isEmpty(), qPrintable(cli.findings()));

        QVERIFY(cli({"uninstall", "--all", "-y"}).code == 0);
        QVERIFY(!QFile::exists(cli.g.gameFolder + "/Help/readme.txt"));
        QVERIFY(!QFile::exists(cli.g.gameFolder + "/Textures/CachedTex.utx"));
    }
};

QTEST_GUILESS_MAIN(TestNothingLost)
#include "tst_nothinglost.moc"
