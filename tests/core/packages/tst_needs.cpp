// What maps need, over a collection: where each needed package is, the questions at install and at
// uninstall, the package offered from the download cache, and the check's report of a map that lost one.
//
//   CTF-Foo.zip  Maps/CTF-Foo.ut2 (needs Core, FooTex)   Textures/FooTex.utx
//   DM-Bar.zip   Maps/DM-Bar.ut2  (needs Core, FooTex, BarSnd)   Sounds/BarSnd.uax
// The game has System/Core.u (and Engine.u); FooTex comes only with CTF-Foo.
#include "check/collectioncheck.h"
#include "database/mapdatabase.h"
#include "database/update.h"
#include "install/install.h"
#include "packages/needs.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "support/cache_fixture.h"
#include "support/core_fixture.h"
#include "support/package_writer.h"
#include "support/zip_fixture.h"
#include "uninstall/uninstall.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

const QString kMissingFooTex = "DM-Bar needs FooTex, which is neither in the game nor in any installed map: the game "
                               "will not load it. Install anyway?";

struct Collection : CoreFixture {
    QString game(const QString& file) const { return g.gameFolder + "/" + file; }

    bool build() {
        if (!make()) return false;
        if (!writeBytes(game("System/Core.u"), "core") || !writeBytes(game("System/Engine.u"), "engine")) return false;
        if (!writeBytes(state.sharedFilesPath(), {})) return false;
        if (!makeZip(g.savedMaps + "/CTF-Foo.zip", {{"Maps/CTF-Foo.ut2", packageBytes(mapNeeding({"Core", "FooTex"}))},
                                                    {"Textures/FooTex.utx", "texture"}}))
            return false;
        if (!makeZip(g.savedMaps + "/DM-Bar.zip",
                     {{"Maps/DM-Bar.ut2", packageBytes(mapNeeding({"Core", "FooTex", "BarSnd"}))},
                      {"Sounds/BarSnd.uax", "sound"}}))
            return false;
        return dbupdate::run(ctx()).done();
    }

    install::InstallOutcome install(const QStringList& archives) { return install::installSavedMaps(ctx(), archives, false); }
    bool installed(const QString& archive) const {
        QList<MapRecord> t;
        return maps->load(t, nullptr) && MapDatabase::find(t, archive) >= 0 && t[MapDatabase::find(t, archive)].installed == 1;
    }
    QList<needs::MapNeeds> needsOf(const QString& archive) {
        needs::Places places(state.layout);
        QList<MapRecord> t;
        maps->load(t, nullptr);
        places.setInstalled(t);
        return needs::ofArchive(archives, g.savedMaps + "/" + archive, places);
    }
};

}  // namespace

class TestNeeds : public QObject {
    Q_OBJECT

private slots:
    // Every kind of place, and the JSON the command line prints.
    void wherePackagesAre() {
        Collection c;
        QVERIFY(c.build());
        QVERIFY(writeCache(c.state.layout.cache, {{"C0FFEE", "BarSnd.uax", "cached sound"}}));
        QVERIFY(makeZip(c.g.savedMaps + "/DM-Bar.zip",
                        {{"Maps/DM-Bar.ut2", packageBytes(mapNeeding({"core", "FooTex", "BarSnd", "Lost"}))}}));
        QVERIFY(c.install({"CTF-Foo.zip"}).installed == QStringList{"CTF-Foo.zip"});
        const QJsonObject json = needs::toJson(c.needsOf("DM-Bar.zip"));
        const QJsonObject expected = QJsonDocument::fromJson(R"({"maps": [{"archive": "DM-Bar.zip", "map": "DM-Bar",
            "needs": [{"package": "BarSnd", "where": "cache"}, {"package": "core", "where": "game"},
                      {"package": "Engine", "where": "game"}, {"package": "FooTex", "where": "installed:CTF-Foo.zip"},
                      {"package": "Lost", "where": "missing"}]}]})").object();
        QCOMPARE(json, expected);
        // The map's own archive comes first, whatever else holds the package.
        const QList<needs::MapNeeds> foo = c.needsOf("CTF-Foo.zip");
        QCOMPARE(foo.size(), 1);
        QCOMPARE(foo[0].packagesAt(needs::InArchive), QStringList{"FooTex"});
    }

    void installWarnsOfWhatIsNowhere_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("kept out") << int(Dialogs::No);
        QTest::newRow("installed anyway") << int(Dialogs::Yes);
    }
    void installWarnsOfWhatIsNowhere() {
        QFETCH(int, answer);
        Collection c;
        QVERIFY(c.build());
        c.dialogs.expectMessage(kMissingFooTex, answer);
        const install::InstallOutcome out = c.install({"DM-Bar.zip"});
        VERIFY_DIALOGS(c.dialogs);
        QCOMPARE(out.ended, install::InstallOutcome::Ended::Done);
        QCOMPARE(c.installed("DM-Bar.zip"), answer == Dialogs::Yes);
        QCOMPARE(fs::fileExists(c.game("Maps/DM-Bar.ut2")), answer == Dialogs::Yes);
        QCOMPARE(out.needsRefused, answer == Dialogs::Yes ? QStringList{} : QStringList{"DM-Bar.zip"});
        QVERIFY(fs::emptyFolder(c.state.tempFolder()));
        QVERIFY(fs::find(c.state.tempFolder(), "*.*").isEmpty());

        // With the map that brings it installed first (here in the same command), nothing is asked.
        Collection both;
        QVERIFY(both.build());
        QCOMPARE(both.install({"CTF-Foo.zip", "DM-Bar.zip"}).installed, (QStringList{"CTF-Foo.zip", "DM-Bar.zip"}));
        VERIFY_DIALOGS(both.dialogs);
    }

    void cachedPackageIsOfferedAndInstalled() {
        Collection c;
        QVERIFY(c.build());
        QVERIFY(writeCache(c.state.layout.cache, {{"A1B2", "FooTex.utx", "cached texture"}, {"C3D4", "Other.utx", "x"}}));
        c.dialogs.expectMessage("DM-Bar needs FooTex, which is in your download cache: install it too?", Dialogs::Yes);
        const install::InstallOutcome out = c.install({"DM-Bar.zip"});
        VERIFY_DIALOGS(c.dialogs);
        QCOMPARE(out.installed, QStringList{"DM-Bar.zip"});
        QCOMPARE(readBytes(c.game("Textures/FooTex.utx")), QByteArray("cached texture"));
        QVERIFY(!fs::fileExists(c.state.layout.cache + "A1B2.uxx"));
        QCOMPARE(fileLines(c.state.layout.cache + "cache.ini"), (QStringList{"[Cache]", "C3D4=Other.utx"}));
        // The package is a map record of its own, so it can be uninstalled, and DM-Bar now finds it.
        QVERIFY(c.installed("FooTex.utx"));
        const collectioncheck::Report report = collectioncheck::check(c.state, *c.maps);
        QVERIFY2(report.findings.isEmpty(), qPrintable(report.lines().join("\n")));
    }

    // Uninstalling the map that brought what another needs asks; No keeps it; Yes takes it, and the
    // check then names what the other map lacks.
    void uninstallAsksForWhatAnotherMapNeeds() {
        Collection c;
        QVERIFY(c.build());
        QCOMPARE(c.install({"CTF-Foo.zip", "DM-Bar.zip"}).installed.size(), 2);
        const QString question = "DM-Bar needs FooTex, which only CTF-Foo brought. Uninstall CTF-Foo anyway? DM-Bar will not load.";
        QCOMPARE(questions::uninstallAnyway("DM-Bar", {"FooTex"}, "CTF-Foo"), question);

        c.dialogs.expectMessage(question, Dialogs::No);
        const uninstall::Outcome kept = uninstall::uninstallMaps(c.ctx(), {"CTF-Foo"});
        VERIFY_DIALOGS(c.dialogs);
        QCOMPARE(kept.kept, QStringList{"CTF-Foo"});
        QVERIFY(c.installed("CTF-Foo.zip"));
        QVERIFY(fs::fileExists(c.game("Textures/FooTex.utx")));

        // Both together: nothing left needs what they bring, so nothing is asked.
        Collection both;
        QVERIFY(both.build());
        QCOMPARE(both.install({"CTF-Foo.zip", "DM-Bar.zip"}).installed.size(), 2);
        QCOMPARE(uninstall::uninstallMaps(both.ctx(), {"CTF-Foo", "DM-Bar"}).mapsUninstalled, 2);
        VERIFY_DIALOGS(both.dialogs);

        c.dialogs.expectMessage(question, Dialogs::Yes);
        const uninstall::Outcome gone = uninstall::uninstallMaps(c.ctx(), {"CTF-Foo"});
        VERIFY_DIALOGS(c.dialogs);
        QCOMPARE(gone.mapsUninstalled, 1);
        QVERIFY(!fs::fileExists(c.game("Textures/FooTex.utx")));

        const collectioncheck::Report report = collectioncheck::check(c.state, *c.maps);
        QCOMPARE(report.lines(), QStringList{"missing-package: DM-Bar.zip: DM-Bar.ut2: needs FooTex, which is neither in "
                                             "the game nor in any installed map: the game will not load it; left as it "
                                             "is: install what the map needs, or uninstall it"});
        QVERIFY(!report.ok());
    }
};

QTEST_GUILESS_MAIN(TestNeeds)
#include "tst_needs.moc"
