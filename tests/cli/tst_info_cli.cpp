// tarrow-cli info and list --json: what maps say of themselves, from the package index the update fills.
#include "packages/pngfile.h"
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/package_writer.h"
#include "support/real_map.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestInfoCli : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    GameFixture g_;
    CliRunner cli;

private slots:
    void init() {
        QVERIFY(tmp_.isValid());
        g_ = makeGameFixture(tmp_.path());
        cli = {QStringLiteral(TARROW_CLI), g_.programFolder, tmp_.path()};
        QVERIFY(makeZip(g_.savedMaps + "/Torpedo.zip", {{"Maps/UWRM-Torpedo.ut2", realTorpedoMap()}}));
        const QByteArray palette("\x10\x20\x30\xFF", 4);
        QVERIFY(makeZip(g_.savedMaps + "/Two.zip",
                        {{"Maps/CTF-Foo.ut2", packageBytes(mapWithScreenshot(0, 1, 1, QByteArray(1, '\0'), palette))},
                         {"Maps/DM-Plain.ut2", packageBytes(mapNeeding({"FooTex"}))}}));
    }
    void cleanup() { QVERIFY(QDir(tmp_.path()).removeRecursively() && QDir().mkpath(tmp_.path())); }

    // The real map out of its archive: its texts, its players and its screenshot, pixel for pixel the
    // independent decode beside the fixture; then the same for the installed map, read from the game.
    void realMap() {
        const CliResult r = cli({"info", "Torpedo", "--json", "--screenshot", tmp_.filePath("shot.png")});
        QCOMPARE(r.code, 0);
        const QJsonArray maps = jsonOf(r).value("maps").toArray();
        QCOMPARE(maps.size(), 1);
        QJsonObject expected = QJsonDocument::fromJson(R"({"archive": "Torpedo.zip", "map": "UWRM-Torpedo",
            "title": "S-Comm Outpost - Torpedo 1", "author": "Nicholas -ProjectX- Udell", "players": {"min": 4, "max": 6},
            "gametype": "UnWheel.UWGameRabbit", "screenshot": {"width": 512, "height": 256}})").object();
        expected.insert("description", maps[0].toObject().value("description"));
        QCOMPARE(maps[0].toObject(), expected);
        QVERIFY(maps[0].toObject().value("description").toString().startsWith("Space Communications Outpost Torpedo 1"));
        int w = 0, h = 0, rw = 0, rh = 0;
        QByteArray ours, reference;
        QVERIFY(png::decode(readAll(tmp_.filePath("shot.png")), w, h, ours));
        QVERIFY(png::decode(readAll(QString(TARROW_TEST_DATA_DIR) + "/real/UWRM-Torpedo-screenshot.png"), rw, rh, reference));
        QCOMPARE(QSize(w, h), QSize(rw, rh));
        QVERIFY(ours == reference);

        const CliResult text = cli({"info", "UWRM-Torpedo"});
        QCOMPARE(text.code, 0);
        QVERIFY2(text.out.contains("Title:       S-Comm Outpost - Torpedo 1\n  Author:      Nicholas -ProjectX- Udell\n"
                                   "  Players:     4-6\n"),
                 qPrintable(text.out));

        QCOMPARE(cli({"--yes", "install", "Torpedo"}).code, 0);   // its packages are not in this game
        const CliResult installed = cli({"info", "Torpedo", "--json"});
        QCOMPARE(installed.code, 0);
        QCOMPARE(jsonOf(installed).value("maps").toArray()[0].toObject().value("title").toString(),
                 QString("S-Comm Outpost - Torpedo 1"));
        const QJsonObject listed = jsonOf(cli({"list", "--installed", "--json"}));
        const QJsonObject entry = listed.value("installed").toArray()[0].toObject();
        QCOMPARE(entry.value("title").toString(), QString("S-Comm Outpost - Torpedo 1"));
        QCOMPARE(entry.value("author").toString(), QString("Nicholas -ProjectX- Udell"));
        QCOMPARE(entry.value("players").toObject(), (QJsonObject{{"min", 4}, {"max", 6}}));
    }

    // An archive of two maps: the screenshots go into a folder, one PNG each; the map without a
    // LevelSummary has no texts and no picture, said so and exit 1.
    void severalMaps() {
        const CliResult r = cli({"info", "Two", "--json", "--screenshot", tmp_.filePath("shots")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("DM-Plain (Two.zip): it has no screenshot"), qPrintable(r.err));
        QCOMPARE(QDir(tmp_.filePath("shots")).entryList(QDir::Files), QStringList{"CTF-Foo.png"});
        int w = 0, h = 0;
        QByteArray rgba;
        QVERIFY(png::decode(readAll(tmp_.filePath("shots/CTF-Foo.png")), w, h, rgba));
        QCOMPARE(rgba, QByteArray("\x10\x20\x30\xFF", 4));
        const QJsonArray maps = jsonOf(r).value("maps").toArray();
        QCOMPARE(maps.size(), 2);
        QCOMPARE(maps[0].toObject().value("gametype").toString(), QString("CTF"));   // from the filters' table
        QCOMPARE(maps[1].toObject().value("title").toString(), QString());
        QVERIFY(maps[1].toObject().value("players").isNull());
        QVERIFY(maps[1].toObject().value("screenshot").isNull());

        const CliResult unknown = cli({"info", "DM-Nowhere"});
        QCOMPARE(unknown.code, 1);   // a name that fits nothing, as every command answers it
        QVERIFY2(unknown.err.contains("DM-Nowhere is not an installed map or a saved archive"), qPrintable(unknown.err));
    }
};

QTEST_GUILESS_MAIN(TestInfoCli)
#include "tst_info_cli.moc"
