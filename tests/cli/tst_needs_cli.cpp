// tarrow-cli and what maps need, run as a server admin runs it: no terminal, so no one to ask.
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/package_writer.h"
#include "support/zip_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TestNeedsCli : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    GameFixture g_;

    CliRunner cli;   // in the program folder, with no display and no terminal
    QString game(const QString& rel) const { return g_.gameFolder + "/" + rel; }

private slots:
    void init() {
        QVERIFY(tmp_.isValid());
        g_ = makeGameFixture(tmp_.path());
        cli = {QStringLiteral(TARROW_CLI), g_.programFolder, tmp_.path()};
        QVERIFY(writeBytes(game("System/Core.u"), "core") && writeBytes(game("System/Engine.u"), "engine"));
        QVERIFY(makeZip(g_.savedMaps + "/CTF-Foo.zip", {{"Maps/CTF-Foo.ut2", packageBytes(mapNeeding({"Core", "FooTex"}))},
                                                        {"Textures/FooTex.utx", "texture"}}));
        QVERIFY(makeZip(g_.savedMaps + "/DM-Bar.zip", {{"Maps/DM-Bar.ut2", packageBytes(mapNeeding({"FooTex"}))}}));
    }
    void cleanup() { QVERIFY(QDir(tmp_.path()).removeRecursively() && QDir().mkpath(tmp_.path())); }

    // Installing a map that cannot load: with nobody to ask it is installed, the user warned, exit 1;
    // --yes answers the question.
    void installWarnsWithNobodyToAsk() {
        const CliResult r = cli({"install", "DM-Bar"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("DM-Bar needs FooTex, which is neither in the game nor in any installed map: the game "
                                "will not load it. Installed anyway"),
                 qPrintable(r.err));
        QVERIFY(r.out.contains("Installed DM-Bar.zip"));
        QVERIFY(QFile::exists(game("Maps/DM-Bar.ut2")));
        QCOMPARE(cli({"uninstall", "DM-Bar"}).code, 0);
        const CliResult yes = cli({"--yes", "install", "DM-Bar"});
        QCOMPARE(yes.code, 0);
        QVERIFY(yes.err.contains("Install anyway? Yes (--yes)"));
    }

    // Uninstalling what another installed map needs: with nobody to ask the answer is No, named, exit 1.
    void uninstallKeepsWhatAnotherMapNeeds() {
        QCOMPARE(cli({"install", "CTF-Foo", "DM-Bar"}).code, 0);
        const CliResult r = cli({"uninstall", "CTF-Foo"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("DM-Bar needs FooTex, which only CTF-Foo brought. Uninstall CTF-Foo anyway? DM-Bar will "
                                "not load. No"),
                 qPrintable(r.err));
        QVERIFY(r.err.contains("kept CTF-Foo"));
        QVERIFY(QFile::exists(game("Textures/FooTex.utx")));

        const CliResult json = cli({"needs", "DM-Bar", "--json"});
        QCOMPARE(json.code, 0);
        const QJsonArray maps = QJsonDocument::fromJson(json.out.toUtf8()).object().value("maps").toArray();
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps[0].toObject().value("needs").toArray(),
                 QJsonDocument::fromJson(R"([{"package": "Engine", "where": "game"},
                     {"package": "FooTex", "where": "installed:CTF-Foo.zip"}])").array());

        QCOMPARE(cli({"--yes", "uninstall", "CTF-Foo"}).code, 0);
        const CliResult check = cli({"check"});
        QCOMPARE(check.code, 1);
        QVERIFY2(check.out.contains("missing-package: DM-Bar.zip: DM-Bar.ut2: needs FooTex"), qPrintable(check.out));
    }

    // Needs are judged over the whole batch: five maps missing one package are one question; a map whose
    // package an archive later in the same command brings asks nothing.
    void oneQuestionForTheBatch() {
        QStringList names;
        for (int i = 1; i <= 5; ++i) {
            const QString map = QStringLiteral("DM-Five%1").arg(i);
            QVERIFY(makeZip(g_.savedMaps + "/" + map + ".zip", {{map + ".ut2", packageBytes(mapNeeding({"PackTex"}))}}));
            names << map;
        }
        const CliResult yes = cli(QStringList{"--yes", "install"} + names);
        QCOMPARE(yes.code, 0);
        QCOMPARE(yes.err.count("Install anyway?"), 1);   // the question answered by --yes: a note on stderr
        for (const QString& map : names) QVERIFY2(yes.err.contains(map + ": PackTex"), qPrintable(yes.err));
        QCOMPARE(cli(QStringList{"uninstall"} + names).code, 0);
        // Nobody to ask: installed with one warning, exit 1.
        const CliResult script = cli(QStringList{"install"} + names);
        QCOMPARE(script.code, 1);
        QCOMPARE(script.err.count("will not load"), 1);

        const CliResult batch = cli({"install", "DM-Bar", "CTF-Foo"});
        QCOMPARE(batch.code, 0);
        QVERIFY2(!batch.err.contains("will not load"), qPrintable(batch.err));
    }

    // A package whose stock original comes back from the backups is nobody's loss: uninstalling the map
    // that replaced it asks nothing.
    void restoredStockPackageAsksNothing() {
        QVERIFY(writeBytes(game("Textures/StockTex.utx"), "stock"));
        QVERIFY(makeZip(g_.savedMaps + "/DM-Stock.zip", {{"DM-Stock.ut2", packageBytes(mapNeeding({}))},
                                                         {"StockTex.utx", "the map's version"}}));
        QVERIFY(makeZip(g_.savedMaps + "/DM-User.zip", {{"DM-User.ut2", packageBytes(mapNeeding({"StockTex"}))}}));
        QCOMPARE(cli({"--replace=yes", "install", "DM-Stock", "DM-User"}).code, 0);
        const CliResult r = cli({"uninstall", "DM-Stock"});
        QVERIFY2(r.code == 0 && !r.err.contains("Uninstall DM-Stock anyway"), qPrintable(r.err));
        QCOMPARE(readBytes(game("Textures/StockTex.utx")), QByteArray("stock"));
    }

    void unknownName() {
        const CliResult r = cli({"needs", "DM-Nowhere"});
        QCOMPARE(r.code, 1);   // a name that fits nothing, as with install and uninstall
        QVERIFY2(r.err.contains("DM-Nowhere is not an installed map or a saved archive"), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestNeedsCli)
#include "tst_needs_cli.moc"
