// The scope every long command runs in, and a command run straight through it: whatever way a command
// ends, the main window is usable again, the progress window is closed or offers OK, the temp folder is
// empty, and the user is told only once all that is done.

#include "commands/commandscope.h"
#include "database/mapdatabase.h"
#include "install/install.h"
#include "platform/fs.h"
#include "session/session.h"
#include "support/fake_archives.h"
#include "support/fake_window.h"
#include "support/game_fixture.h"
#include "support/quiet_progress.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Scripted boxes that also note whether the main window was usable while each was shown, and let a
// test look around while a box is up.
class WatchingDialogs : public ScriptedDialogs {
public:
    explicit WatchingDialogs(const FakeWindow& window) : window_(window) {}
    QList<bool> enabledAtBox;
    std::function<void(const QString& text)> onBox;
    Button show(const BoxDialogs::Box& box) override {
        enabledAtBox << window_.enabled;
        if (onBox) onBox(box.text);
        return ScriptedDialogs::show(box);
    }

private:
    const FakeWindow& window_;
};

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestCommandScope : public QObject {
    Q_OBJECT

private slots:
    void everyWayOutGivesTheWindowBack_data() {
        QTest::addColumn<bool>("openProgress");
        QTest::addColumn<bool>("finish");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<bool>("offeringOk");
        QTest::newRow("failed before the progress window") << false << false << "no database" << true << false;
        QTest::newRow("failed with the progress window") << true << false << "disk full" << true << false;
        QTest::newRow("returned early without a word") << true << false << "" << true << false;
        QTest::newRow("finished: OK gives the window back") << true << true << "" << false << true;
        QTest::newRow("finished without a progress window") << false << true << "" << true << false;
    }
    void everyWayOutGivesTheWindowBack() {
        QFETCH(bool, openProgress);
        QFETCH(bool, finish);
        QFETCH(QString, error);
        QFETCH(bool, enabledAfter);
        QFETCH(bool, offeringOk);
        QTemporaryDir tmp;
        const QString temp = tmp.path() + "/mi_temp";
        QVERIFY(writeBytes(temp + "/left.over", "from an earlier command"));
        FakeWindow window;
        QuietProgress progress;
        WatchingDialogs dialogs(window);
        if (!error.isEmpty()) dialogs.expectMessage("Something else").expectMessage(error);
        {
            CommandScope scope(window, progress, dialogs);
            QVERIFY(!window.enabled);
            QString why;
            QVERIFY2(scope.prepareTemp(temp, &why), qPrintable(why));
            QVERIFY(entriesOf(temp).isEmpty());   // nothing left over is taken for this command's files
            QVERIFY(writeBytes(temp + "/DM-Half.ut2", "extracted"));
            if (openProgress) scope.openProgress();
            if (!error.isEmpty()) {
                scope.warn("Something else");
                scope.fail(error);
            }
            if (finish) scope.finish();
            QVERIFY(dialogs.shown().isEmpty());   // nobody is told while the window is still disabled
        }
        QCOMPARE(window.enabled, enabledAfter);
        QCOMPARE(progress.shown, offeringOk);
        QCOMPARE(progress.offeringOk, offeringOk);
        QVERIFY(entriesOf(temp).isEmpty());
        QCOMPARE(dialogs.enabledAtBox, QList<bool>(dialogs.shown().size(), true));
        if (!error.isEmpty()) QCOMPARE(dialogs.shown().at(0).kind, Dialogs::Kind::Warning);
        VERIFY_DIALOGS(dialogs);
    }

    // Files that could go nowhere else stay in the temp folder; everything else goes.
    void keptFilesStay() {
        QTemporaryDir tmp;
        const QString temp = tmp.path() + "/mi_temp";
        FakeWindow window;
        QuietProgress progress;
        ScriptedDialogs dialogs;
        {
            CommandScope scope(window, progress, dialogs);
            scope.emptyTempAtEnd(temp);
            QVERIFY(writeBytes(temp + "/Keep.utx", "k"));
            QVERIFY(writeBytes(temp + "/Drop.utx", "d"));
            scope.keepInTemp({"Keep.utx"});
        }
        QCOMPARE(entriesOf(temp), QStringList{"Keep.utx"});
        QVERIFY(window.enabled);
    }

    // The install command straight through its narrow context, with archives in memory: the first map
    // goes in and is recorded, the damaged second one places nothing and is named after the window is back.
    void installEndsUsableWhenAnArchiveIsDamaged() {
        QTemporaryDir tmp;
        const GameFixture g = makeGameFixture(tmp.path());
        Session session(g.programFolder);
        QVERIFY(session.loadSettings());
        AppState& state = session.state;
        const QString folder = g.savedMaps + fs::sep();
        MapRecord good;
        good.archive_name = "DM-Good.zip";
        good.folder = folder;
        MapRecord bad = good;
        bad.archive_name = "DM-Bad.rar";
        MapDatabase& maps = session.maps;
        QVERIFY(maps.save({good, bad}, nullptr));
        QSignalSpy changes(&maps, &MapDatabase::changed);

        FakeArchives archives;
        archives.add("DM-Good.zip", {{"Maps\\DM-Good.ut2", "map"}, {"Textures\\Good.utx", "tex"}});
        archives.add("DM-Bad.rar", {{"Maps\\DM-Bad.ut2", "half a map"}, {"Textures\\Bad.utx", "tex"}});
        archives.damage("DM-Bad.rar");
        FakeWindow window;
        QuietProgress progress;
        WatchingDialogs dialogs(window);
        dialogs.expectMessage("Couldn't extract DM-Bad.rar");

        const CommandContext ctx{session, dialogs, window, progress, state, archives, maps};
        const install::InstallOutcome out = install::installSavedMaps(ctx, {"DM-Good.zip", "DM-Bad.rar"}, false);

        QCOMPARE(out.ended, CommandResult::Ended::Failed);
        QVERIFY(out.extractionFailed);
        QCOMPARE(out.installed, QStringList{"DM-Good.zip"});
        QCOMPARE(archives.extracted, (QStringList{"DM-Good.zip", "DM-Bad.rar"}));
        QVERIFY(fs::fileExists(state.layout.maps + "DM-Good.ut2"));
        QVERIFY(!fs::fileExists(state.layout.maps + "DM-Bad.ut2"));
        QList<MapRecord> table;
        QVERIFY(maps.load(table, nullptr));
        QCOMPARE(table.at(0).installed, quint8(1));
        QCOMPARE(table.at(1).installed, quint8(0));
        QVERIFY(window.enabled);
        QVERIFY(!progress.shown);
        QVERIFY(entriesOf(state.tempFolder()).isEmpty());
        QCOMPARE(dialogs.enabledAtBox, QList<bool>{true});
        QCOMPARE(changes.size(), 1);   // the good map, recorded as soon as it was placed: the lists hear of it
        VERIFY_DIALOGS(dialogs);
    }

    // What went wrong on the way of an install is told once the work is done: the map is recorded and its
    // archive tried before the warning appears.
    void installWarnsAtTheEnd() {
        QTemporaryDir tmp;
        const GameFixture g = makeGameFixture(tmp.path());
        Session session(g.programFolder);
        QVERIFY(session.loadSettings());
        AppState& state = session.state;
        MapRecord song;
        song.archive_name = "DM-Song.zip";   // in memory only: deleting it from the disk fails
        song.folder = g.savedMaps + fs::sep();
        MapDatabase& maps = session.maps;
        QVERIFY(maps.save({song}, nullptr));
        FakeArchives archives;
        archives.add("DM-Song.zip", {{"Maps\\DM-Song.ut2", "map"}});
        FakeWindow window;
        QuietProgress progress;
        WatchingDialogs dialogs(window);
        dialogs.expectMessage("delete the zip-file(s) after installation?", Dialogs::Yes)
            .expectMessage("Couldn't delete file DM-Song.zip");
        bool recordedFirst = false;
        dialogs.onBox = [&](const QString& text) {
            if (!text.contains("Couldn't delete")) return;
            QList<MapRecord> table;
            recordedFirst = maps.load(table, nullptr) && table.at(0).installed == 1 && progress.offeringOk;
        };

        const CommandContext ctx{session, dialogs, window, progress, state, archives, maps};
        const install::InstallOutcome out = install::installSavedMaps(ctx, {"DM-Song.zip"}, true);

        QCOMPARE(out.ended, install::InstallOutcome::Ended::Done);
        QVERIFY(recordedFirst);
        QVERIFY(entriesOf(state.tempFolder()).isEmpty());
        VERIFY_DIALOGS(dialogs);
    }
};

QTEST_GUILESS_MAIN(TestCommandScope)
#include "tst_commandscope.moc"
