// One writer at a time on a program folder: a second program (a real process) waits for the folder,
// is refused with the name of the one holding it, takes over from one that was killed; commands refuse
// while the folder is held and change nothing; two programs installing at once lose nothing.

#include "cache/cacheactions.h"
#include "commands/folderlock.h"
#include "database/mapdatabase.h"
#include "database/update.h"
#include "gametools/demos.h"
#include "install/dropimport.h"
#include "install/install.h"
#include "settings/settings.h"
#include "uninstall/uninstall.h"
#include "support/cache_fixture.h"
#include "support/core_fixture.h"
#include "support/gametools_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/window_fixture.h"
#include "support/zip_fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <map>
#include <memory>

namespace {

const QString kRefusal = QStringLiteral("Another program is changing Tarrow's files in ");

// The folder_writer program, run by a test: it holds the folder, tries to take it, or installs.
class Writer {
public:
    ~Writer() { stop(); }

    bool startHolding(const QString& folder, int ms = 0) {
        process_.start(QStringLiteral(FOLDER_WRITER), {QStringLiteral("hold"), folder, QString::number(ms)});
        return said("held");
    }
    bool startInstalling(const QString& folder, const QStringList& lines) {
        process_.start(QStringLiteral(FOLDER_WRITER), QStringList{QStringLiteral("install"), folder} + lines);
        return said("ready");
    }
    // Runs `take` to its end: its exit code, and what it said on standard error.
    int take(const QString& folder, int waitMs, QString* said = nullptr) {
        process_.start(QStringLiteral(FOLDER_WRITER), {QStringLiteral("take"), folder, QString::number(waitMs)});
        return finish(said);
    }
    void go() {
        process_.write("go\n");
        process_.waitForBytesWritten(10000);
    }
    int finish(QString* said = nullptr) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000)) return -1;
        if (said) *said = QString::fromUtf8(process_.readAllStandardError()).trimmed();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    void kill() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) kill();
    }
    qint64 pid() const { return process_.processId(); }

private:
    bool said(const char* word) {
        if (!process_.waitForStarted(10000)) return false;
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(30000)) return false;
        return process_.readLine().trimmed() == word;
    }
    QProcess process_;
};

// What a refusal must say of the holder: its name, process and host.
QString holderNamed(const QString& program, qint64 pid) {
    return QStringLiteral(": %1 (process %2 on %3, since ").arg(program).arg(pid).arg(QSysInfo::machineHostName());
}

// The core of the program over a fixture game folder, with the real archive components.
struct Core : CoreFixture {
    Core() {
        if (!make()) qFatal("settings of the fixture");
    }
    MapRecord record(const QString& name) const {
        QList<MapRecord> table;
        maps->load(table, nullptr);
        const qsizetype i = MapDatabase::find(table, name);
        return i >= 0 ? table[i] : MapRecord{};
    }
    QString map(const QString& name) const { return g.gameFolder + "/Maps/" + name; }
};

// Every file below root with its bytes: what a refused command must leave exactly as it was.
std::map<QString, QByteArray> everyFile(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path.mid(root.size())] = readBytes(path);
    }
    return files;
}

// A collection where every command has something to change: a saved archive not installed, one
// installed, a new archive the database does not know yet, a cached map, a demo, a package and the
// game's programs (stand-ins that note each start).
struct Collection : Core {
    QString calls = g.root + "/calls.txt";
    Collection() {
        if (!makeZip(g.savedMaps + "/CTF-Foo.zip", {{"CTF-Foo.ut2", "map"}}) ||
            !makeZip(g.savedMaps + "/DM-Inst.zip", {{"DM-Inst.ut2", "map"}}) || !dbupdate::run(ctx()).done() ||
            install::installSavedMaps(ctx(), {"DM-Inst.zip"}, false).ended != install::InstallOutcome::Ended::Done ||
            !makeZip(g.savedMaps + "/DM-New.zip", {{"DM-New.ut2", "map"}}) ||
            !QDir().mkpath(g.root + "/Downloads") ||
            !makeZip(g.root + "/Downloads/DM-Drop.zip", {{"DM-Drop.ut2", "map"}}) ||
            !writeCache(g.gameFolder + "/Cache", {{"A1B2", "DM-Cached.ut2", "map"}}) ||
            !writeBytes(g.demos + "/Match.dem", "demo") || !writeBytes(g.gameFolder + "/Maps/Pack.ut2", "pack") ||
            !writeStandIn(g.gameFolder + "/System/ut2003-bin", calls) ||
            !writeStandIn(g.gameFolder + "/System/ucc-bin", calls) || !session.loadSettings())
            qFatal("the collection could not be made");
    }
};

}  // namespace

class TestFolderLock : public QObject {
    Q_OBJECT
private slots:
    void heldAgainWithinOneProcess() {
        QTemporaryDir folder;
        const QString lockFile = folder.path() + "/tarrow.lock";
        {
            FolderLock outer = FolderLock::take(folder.path(), 0);
            QVERIFY(outer.held());
            QCOMPARE(FolderLock::holderOf(folder.path())->process, QCoreApplication::applicationPid());
            {
                // A command run inside another one takes the folder at once, whatever its wait.
                const FolderLock inner = FolderLock::take(folder.path() + "/.", 0);
                QVERIFY(inner.held());
            }
            // The inner one let go; the outer one still holds the folder against other programs.
            Writer other;
            QString said;
            QCOMPARE(other.take(folder.path(), 100, &said), 3);
            QVERIFY2(said.contains(holderNamed(QCoreApplication::applicationName(),
                                               QCoreApplication::applicationPid())),
                     qPrintable(said));
            outer.release();
            QVERIFY(!outer.held());
            QVERIFY(!QFileInfo::exists(lockFile));   // an idle folder keeps no lock file
            Writer after;
            QCOMPARE(after.take(folder.path(), 0), 0);
        }
    }

    void waiterGetsTheFolderOnceTheHolderLetsGo() {
        QTemporaryDir folder;
        Writer holder;
        QVERIFY(holder.startHolding(folder.path(), 1500));
        QVERIFY(!FolderLock::take(folder.path(), 0).held());
        const FolderLock lock = FolderLock::take(folder.path(), 30000);
        QVERIFY(lock.held());
        QCOMPARE(FolderLock::holderOf(folder.path())->program, QCoreApplication::applicationName());
        QCOMPARE(holder.finish(), 0);
    }

    void refusedAfterTheWaitNamingTheHolder() {
        QTemporaryDir folder;
        Writer holder;
        QVERIFY(holder.startHolding(folder.path()));
        QElapsedTimer waited;
        waited.start();
        const FolderLock lock = FolderLock::take(folder.path(), 400);
        QVERIFY(!lock.held());
        QVERIFY(waited.elapsed() >= 400);
        const QString text = lock.refusal();
        QVERIFY2(text.startsWith(kRefusal + QDir::toNativeSeparators(folder.path()) +
                                 holderNamed("folder-writer", holder.pid())),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("). Try again when it has finished.")), qPrintable(text));
        holder.stop();
        QVERIFY(FolderLock::take(folder.path(), 0).held());
    }

    void aKilledHoldersLockIsTakenOver() {
        QTemporaryDir folder;
        Writer holder;
        QVERIFY(holder.startHolding(folder.path()));
        const qint64 killed = holder.pid();
        holder.kill();
        // Its file is left behind, still naming it; the lock itself went with the process.
        QCOMPARE(FolderLock::holderOf(folder.path())->process, killed);
        const FolderLock lock = FolderLock::take(folder.path(), 0);
        QVERIFY(lock.held());
        QCOMPARE(FolderLock::holderOf(folder.path())->process, QCoreApplication::applicationPid());
    }

    // Held by another program: the command says which one, changes nothing in the game or the records,
    // and works once the folder is free.
    void commandsRefuseWhileTheFolderIsHeld() {
        Core c;
        QVERIFY(makeZip(c.g.savedMaps + "/CTF-Foo.zip", {{"CTF-Foo.ut2", "map"}}));
        QVERIFY(dbupdate::run(c.ctx()).done());
        c.state.folderLockWaitMs = 300;
        const QString folder = c.g.programFolder;

        Writer holder;
        QVERIFY(holder.startHolding(folder));
        const QString named = holderNamed("folder-writer", holder.pid());
        c.dialogs.expectMessage(named);
        QCOMPARE(install::installSavedMaps(c.ctx(), {"CTF-Foo.zip"}, false).ended,
                 install::InstallOutcome::Ended::FolderHeld);
        QVERIFY(c.dialogs.shown().last().text.startsWith(kRefusal));
        QVERIFY(c.window.enabled);
        QVERIFY(!c.progress.shown);
        QVERIFY(!QFileInfo::exists(c.map("CTF-Foo.ut2")));
        QCOMPARE(c.record("CTF-Foo.zip").installed, 0);

        QVERIFY(makeZip(c.g.savedMaps + "/DM-New.zip", {{"DM-New.ut2", "map"}}));
        c.dialogs.expectMessage(named);
        const dbupdate::Result refused = dbupdate::run(c.ctx());
        QCOMPARE(refused.ended, CommandResult::Ended::FolderHeld);
        QCOMPARE(c.record("DM-New.zip").archive_name, QString());
        VERIFY_DIALOGS(c.dialogs);

        holder.stop();
        QCOMPARE(install::installSavedMaps(c.ctx(), {"CTF-Foo.zip"}, false).ended,
                 install::InstallOutcome::Ended::Done);
        QCOMPARE(readBytes(c.map("CTF-Foo.ut2")), QByteArray("map"));
        QCOMPARE(c.record("CTF-Foo.zip").installed, 1);
        QVERIFY(dbupdate::run(c.ctx()).done());
        QCOMPARE(c.record("DM-New.zip").archive_name, QString("DM-New.zip"));
        VERIFY_DIALOGS(c.dialogs);
    }

    // Whatever a command writes, while another program holds the folder it only says which one does; a
    // lock that cannot be taken at all (its file is a folder) refuses the same way, saying why.
    void everyWritingCommandRefusesWhileTheFolderIsHeld_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("unlockable");
        for (const char* command : {"install", "delete archives", "uninstall", "update", "cached file", "clear cache",
                                    "play demo", "delete demo", "save settings", "add archives",
                                    "prepare folder"}) {
            QTest::addRow("%s, held", command) << command << false;
            QTest::addRow("%s, lock file a folder", command) << command << true;
        }
    }
    void everyWritingCommandRefusesWhileTheFolderIsHeld() {
        QFETCH(QString, command);
        QFETCH(bool, unlockable);
        Collection c;
        c.state.folderLockWaitMs = 100;
        const std::map<QString, std::function<void()>> run = {
            {"install", [&] { install::installSavedMaps(c.ctx(), {"CTF-Foo.zip"}, true); }},
            {"delete archives", [&] { install::deleteSavedMaps(c.ctx(), {"CTF-Foo.zip"}); }},
            {"uninstall", [&] { uninstall::uninstallMaps(c.ctx(), {"DM-Inst"}); }},
            {"update", [&] { dbupdate::run(c.ctx()); }},
            {"cached file",
             [&] {
                 cacheactions::go(c.ctx(), {"DM-Cached.ut2", cacheactions::Action::InstallAndZip, {"DM-Cached.ut2"}},
                                  [] {});
             }},
            {"clear cache", [&] { cacheactions::clearAll(c.ctx(), [] {}); }},
            {"play demo", [&] { demos::launch(c.ctx(), "Match.dem"); }},
            {"delete demo", [&] { demos::remove(c.state, c.dialogs, "Match.dem"); }},
            {"save settings",
             [&] { settings::save(c.state, c.dialogs, {c.g.gameFolder, c.g.savedMaps, c.g.demos, true, "CTF4"}); }},
            {"add archives",
             [&] { dropimport::importArchives(c.state, *c.maps, {c.g.root + "/Downloads/DM-Drop.zip"}, c.dialogs); }},
            {"prepare folder", [&] { c.session.prepare(c.dialogs); }},
        };
        // The questions a command asks before it starts, answered yes.
        for (const char* asked : {"Are you sure", "Are you sure you want to delete the zip-file(s)"})
            if ((command == "install" && QString(asked).contains("zip-file")) ||
                (QStringList{"delete archives", "clear cache", "delete demo"}.contains(command) &&
                 !QString(asked).contains("zip-file")))
                c.dialogs.expectMessage(asked, command == "install" || command == "delete archives" ? Dialogs::Yes
                                                                                                      : Dialogs::Ok);
        if (command == "prepare folder") {   // it would make the missing shared-files file
            QFile::remove(c.state.sharedFilesPath());
            QVERIFY(!QFileInfo::exists(c.state.sharedFilesPath()));
        }
        c.window.enabled = true;   // the installation above ended offering OK
        c.progress.tearDown();

        Writer holder;
        if (unlockable) QVERIFY(QDir().mkdir(c.g.programFolder + "/tarrow.lock"));
        else QVERIFY(holder.startHolding(c.g.programFolder));
        const auto before = everyFile(c.g.root);
        c.dialogs.expectMessage(unlockable ? "tarrow.lock is not a plain file"
                                           : holderNamed("folder-writer", holder.pid()));
        run.at(command)();
        VERIFY_DIALOGS(c.dialogs);
        QVERIFY(c.window.enabled);
        QVERIFY(!c.progress.shown);
        const auto after = everyFile(c.g.root);
        for (const auto& [path, bytes] : after)
            QVERIFY2(before.count(path) && before.at(path) == bytes, qPrintable("written: " + path));
        for (const auto& [path, bytes] : before) QVERIFY2(after.count(path), qPrintable("removed: " + path));
    }

    // The window opened while another program holds the folder is usable at once: the lists show what
    // the database holds, and the update runs when asked once the folder is free.
    void windowStartsWhileTheFolderIsHeld() {
        WindowFixture<> b;
        QVERIFY(makeZip(b.saved("CTF-Foo.zip"), {{"CTF-Foo.ut2", "map"}}));
        b.start();
        QCOMPARE(b.installList(), QStringList{"CTF-Foo.zip"});
        b.form.reset();
        QVERIFY(makeZip(b.saved("DM-New.zip"), {{"DM-New.ut2", "map"}}));

        Writer holder;
        QVERIFY(holder.startHolding(b.g.programFolder));
        b.form = std::make_unique<MainWindow>(&b.dialogs, b.g.programFolder);
        b.form->state().folderLockWaitMs = 200;
        b.dialogs.expectMessage(holderNamed("folder-writer", holder.pid()));
        b.form->startUp();
        VERIFY_DIALOGS(b.dialogs);
        QVERIFY(b.form->isEnabled());
        QCOMPARE(b.installList(), QStringList{"CTF-Foo.zip"});

        holder.stop();
        control<QToolButton>(b.configPage(), "bUpdate")->click();
        QCOMPARE(b.installList(), QStringList({"CTF-Foo.zip", "DM-New.zip"}));
        VERIFY_DIALOGS(b.dialogs);
    }

    // What the window does by the way leaves the folder to a program that holds it: the inspector
    // unpacks into the temp folder only while it holds the folder, the cache listing does not tidy the
    // cache index, and quitting does not remove the temp folder.
    void theWindowLeavesTheFolderToItsHolder() {
        WindowFixture<> b;
        QVERIFY(makeZip(b.saved("DM-Open.zip"), {{"DM-Open.ut2", "map"}, {"Theme.ogg", "song"}}));
        QVERIFY(writeCache(b.g.gameFolder + "/Cache", {{"A1B2", "DM-Cached.ut2"}, {"C3D4", "Gone.utx", "x", false}}));
        const QByteArray index = readBytes(b.g.gameFolder + "/Cache/cache.ini");
        b.start();
        b.form->state().folderLockWaitMs = 100;
        QStringList opened;
        b.inspector().openWithDesktop = [&](const QString& path) {
            opened << QString::fromUtf8(readBytes(path));
            return false;
        };
        b.inspector().LBMouseDown(Qt::RightButton, {"DM-Open.zip"});
        QCOMPARE(ArchiveInspector::cellText(control<QTableWidget>(b.inspector(), "sg"), 1, 1), QString("Theme.ogg"));

        Writer holder;
        QVERIFY(holder.startHolding(b.g.programFolder));
        b.dialogs.expectMessage(holderNamed("folder-writer", holder.pid()));
        b.inspector().sgDoubleClick(1, 1);
        VERIFY_DIALOGS(b.dialogs);
        QCOMPARE(opened, QStringList());
        QVERIFY(!QFileInfo::exists(b.temp() + "/Theme.ogg"));
        QVERIFY(b.form->isEnabled() && b.inspector().isEnabled());

        b.cachePage().TabSheet3Show();
        QCOMPARE(lines(control<QListWidget>(b.cachePage(), "LB2")), QStringList{"DM-Cached.ut2"});
        QCOMPARE(readBytes(b.g.gameFolder + "/Cache/cache.ini"), index);

        QVERIFY(QDir().mkpath(b.temp()));
        b.form->bAvslutaClick();
        QVERIFY(QFileInfo::exists(b.temp()));

        holder.stop();
        b.cachePage().TabSheet3Show();
        QVERIFY(readBytes(b.g.gameFolder + "/Cache/cache.ini") != index);   // tidied once the folder is free
        b.inspector().sgDoubleClick(1, 1);
        QCOMPARE(opened, QStringList{"song"});
        QVERIFY(!QFileInfo::exists(b.temp() + "/Theme.ogg"));
        b.form->bAvslutaClick();
        QVERIFY(!QFileInfo::exists(b.temp()));
        VERIFY_DIALOGS(b.dialogs);
    }

    // Another program installs a map while the window is open: the window's lists follow.
    void theWindowFollowsAnotherProgramsWork() {
        WindowFixture<> b;
        QVERIFY(makeZip(b.saved("CTF-Foo.zip"), {{"CTF-Foo.ut2", "map"}}));
        b.start();
        QCOMPARE(b.installList(), QStringList{"CTF-Foo.zip"});
        QCOMPARE(b.uninstallList(), QStringList{});

        Writer other;
        QVERIFY(other.startInstalling(b.g.programFolder, {"CTF-Foo.zip"}));
        other.go();
        QCOMPARE(other.finish(), 0);
        QTRY_COMPARE(b.uninstallList(), QStringList{"CTF-Foo"});
        QCOMPARE(b.installList(), QStringList{});
        VERIFY_DIALOGS(b.dialogs);
    }

    // Two programs installing different maps at the same moment: every map of both ends up installed
    // and recorded.
    void twoWritersAtOnceLoseNothing() {
        Core c;
        QByteArray payload(1 << 20, '\0');
        QRandomGenerator rng(18);
        for (char& b : payload) b = char(rng.generate());
        QStringList first;
        QStringList second;
        for (int i = 0; i < 8; ++i) {
            first << QStringLiteral("CTF-One%1.zip").arg(i);
            second << QStringLiteral("DM-Two%1.zip").arg(i);
        }
        for (const QString& name : first + second) {
            const QString map = QString(name).replace(".zip", ".ut2");
            const QString texture = "Tex" + map.left(map.size() - 4) + ".utx";
            QVERIFY(makeZip(c.g.savedMaps + "/" + name, {{map, payload}, {texture, "tex"}}, {}, ZIP_EM_NONE,
                            ZIP_CM_STORE));
        }
        QVERIFY(dbupdate::run(c.ctx()).done());

        Writer one;
        Writer two;
        QVERIFY(one.startInstalling(c.g.programFolder, first));
        QVERIFY(two.startInstalling(c.g.programFolder, second));
        one.go();
        two.go();
        QCOMPARE(one.finish(), 0);
        QCOMPARE(two.finish(), 0);

        for (const QString& name : first + second) {
            QCOMPARE(c.record(name).installed, 1);
            QCOMPARE(QFileInfo(c.map(QString(name).replace(".zip", ".ut2"))).size(), payload.size());
        }
    }
};

QTEST_MAIN(TestFolderLock)
#include "tst_folderlock.moc"
