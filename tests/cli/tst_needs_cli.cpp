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

    void unknownName() {
        const CliResult r = cli({"needs", "DM-Nowhere"});
        QCOMPARE(r.code, 1);   // a name that fits nothing, as with install and uninstall
        QVERIFY2(r.err.contains("DM-Nowhere is not an installed map or a saved archive"), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestNeedsCli)
#include "tst_needs_cli.moc"
