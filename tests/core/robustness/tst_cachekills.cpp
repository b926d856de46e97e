// Taking maps out of the game's cache loses nothing however the command ends. Installing a cached map,
// saving one to a ZIP archive, and installing a saved archive that takes a package from the cache are
// killed right after each step that changes the disk (a write, a copy, an unlink, a rename, a sync), in
// a child process of this program, with the program folder on the game's file system and on one of its
// own. After the next start: every cached file is still in the cache with its bytes and its index line,
// or the map that took it is recorded installed with the file in the game (or the archive that saved it
// holds it); no file of a map the records do not know stays in the game; the check finds nothing; and
// uninstalling every map gives the game back as it was, the stock texture a cached file replaced
// included.
#include "cache/cacheactions.h"
#include "cache/cacheindex.h"
#include "check/collectioncheck.h"
#include "database/maplists.h"
#include "database/records.h"
#include "database/update.h"
#include "install/install.h"
#include "platform/fs.h"
#include "session/session.h"
#include "uninstall/uninstall.h"
#include "support/cache_fixture.h"
#include "support/fake_window.h"
#include "support/game_fixture.h"
#include "support/package_writer.h"
#include "support/quiet_progress.h"
#include "support/unattended_dialogs.h"
#include "support/zip_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

// The commands swept.
enum class Scenario { CacheInstall, CacheZip, InstallWithCachedPackage };

const QByteArray kCachedMap = packageNaming({"Engine", "CachedTex", "StockTex", "DM-Cached", "Core"});

// The cache: a map naming two cached packages, one of them named like a texture the game has.
const QList<CachedFile>& cached() {
    static const QList<CachedFile> files{{"A1B2C3", "DM-Cached.ut2", kCachedMap},
                                         {"C3D4E5", "CachedTex.utx", "cached texture"},
                                         {"F6A7B8", "StockTex.utx", "the map's stock texture"},
                                         {"D9E0F1", "DM-Other.ut2", "another map"}};
    return files;
}

// Mounts a tmpfs of its own at folder, in a mount namespace of this process (its children share it).
bool mountTmpfs(const QString& folder) {
#ifdef Q_OS_LINUX
    static const bool ownNamespace =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ownNamespace && mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64m") == 0;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

void unmount(const QString& folder) {
#ifdef Q_OS_LINUX
    umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
#else
    Q_UNUSED(folder);
#endif
}

// Everything below folder goes; folder stays (it may be a mount point, as may the program folder).
void clearBelow(const QString& folder) {
    for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (e.isDir() && !e.isSymLink()) {
            clearBelow(e.filePath());
            QDir().rmdir(e.filePath());   // a mount point stays
        } else {
            QFile::remove(e.filePath());
        }
    }
}

QString root() {
    if (qEnvironmentVariableIsSet("TARROW_KILL_ROOT")) return qEnvironmentVariable("TARROW_KILL_ROOT");
    static QTemporaryDir base;
    return base.path() + "/world";
}

GameFixture fixture() { return gameFixtureAt(root()); }

// The game with a stock texture and the packages every map needs, a saved archive whose map needs a
// cached texture package, the cache above, and the map database as the first start writes it.
void makeWorld() {
    clearBelow(root());
    const GameFixture g = makeGameFixture(root());
    writeBytes(g.gameFolder + "/Textures/StockTex.utx", "stock");
    writeBytes(g.gameFolder + "/System/Engine.u", "engine");
    writeBytes(g.gameFolder + "/System/Core.u", "core");
    makeZip(g.savedMaps + "/DM-Needs.zip", {{"Maps/DM-Needs.ut2", packageBytes(mapNeeding({"CachedTex"}))},
                                            {"ReadMe.txt", "read me"}});
    writeCache(g.gameFolder + "/Cache", cached());
    Session session(g.programFolder);
    UnattendedDialogs dialogs(UnattendedDialogs::Answer::Agree, false);
    FakeWindow window;
    QuietProgress progress;
    session.loadSettings();
    session.prepare(dialogs);
    dbupdate::run(session.context(dialogs, window, progress));
}

// Runs the scenario's command on the world, as a user who answers Yes to every question does; the files
// it says it placed (or saved).
int runScenario(Scenario scenario) {
    const GameFixture g = fixture();
    Session session(g.programFolder);
    UnattendedDialogs dialogs(UnattendedDialogs::Answer::Agree, false);
    FakeWindow window;
    QuietProgress progress;
    session.loadSettings();
    session.prepare(dialogs);
    const CommandContext ctx = session.context(dialogs, window, progress);
    const QStringList names = cacheindex::list(session.state.layout.cache, false).all;
    switch (scenario) {
    case Scenario::CacheInstall:
        return cacheactions::go(ctx, {"DM-Cached.ut2", cacheactions::Action::InstallOnly, names}, [] {}).files;
    case Scenario::CacheZip:
        return cacheactions::go(ctx, {"DM-Cached.ut2", cacheactions::Action::ZipOnly, names}, [] {}).files;
    case Scenario::InstallWithCachedPackage:
        return install::installSavedMaps(ctx, {"DM-Needs.zip"}, false).files;
    }
    return -1;
}

// The files below a folder with their bytes, by path relative to it.
QMap<QString, QByteArray> filesBelow(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return out;
}

QList<MapRecord> maps() {
    QList<MapRecord> table;
    records::readMaps(fixture().programFolder + "/ut2k3mapsv2.dat", table, nullptr);
    return table;
}

// The files installed maps name, by name ignoring case.
QSet<QString> namedByInstalled(const QList<MapRecord>& table) {
    QSet<QString> out;
    for (const MapRecord& r : table)
        if (r.installed == 1)
            for (const QString& f : r.files) out.insert(f.toLower());
    return out;
}

// The findings of the check, but for the room the backups take (a line of its own in any case) and the
// copies a killed command left in mi_temp, which the next command clears: nothing holds them, and the
// cache still has what they were copied from.
QStringList findings() {
    const GameFixture g = fixture();
    Session session(g.programFolder);
    session.loadSettings();
    QStringList out;
    for (const QString& line : collectioncheck::check(session.state, session.maps).lines())
        if (!line.startsWith("backups:") && !(line.startsWith("leftover:") && line.contains("/mi_temp/"))) out << line;
    return out;
}

// The next start of the program, which finishes what a killed command left half done.
void nextStart() {
    Session session(fixture().programFolder);
    UnattendedDialogs dialogs(UnattendedDialogs::Answer::Agree, false);
    session.loadSettings();
    session.prepare(dialogs);
}

// Uninstalls every installed map.
void uninstallAll() {
    const GameFixture g = fixture();
    Session session(g.programFolder);
    UnattendedDialogs dialogs(UnattendedDialogs::Answer::Agree, false);
    FakeWindow window;
    QuietProgress progress;
    session.loadSettings();
    session.prepare(dialogs);
    QStringList lines;
    for (const MapRecord& r : maps())
        if (r.installed == 1) lines << maplists::uninstallLine(r.archive_name);
    if (!lines.isEmpty()) uninstall::uninstallMaps(session.context(dialogs, window, progress), lines);
}

int killedChild() {
    fs::faults::killAfterStep(qEnvironmentVariableIntValue("TARROW_KILL_AFTER_STEP"));
    runScenario(static_cast<Scenario>(qEnvironmentVariableIntValue("TARROW_CACHE_KILL")));
    return 0;   // not killed
}

}  // namespace

class TestCacheKills : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        unmount(fixture().programFolder);
        unmount(root());
    }

    void killedAnywhere_data() {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<bool>("programFolderApart");
        for (const bool apart : {false, true}) {
            const char* where = apart ? ", program folder on a file system of its own" : ", one file system";
            QTest::addRow("cache install%s", where) << int(Scenario::CacheInstall) << apart;
            QTest::addRow("cache save to zip%s", where) << int(Scenario::CacheZip) << apart;
            QTest::addRow("install taking a cached package%s", where) << int(Scenario::InstallWithCachedPackage) << apart;
        }
    }

    void killedAnywhere() {
        QFETCH(int, scenario);
        QFETCH(bool, programFolderApart);
        QVERIFY(QDir().mkpath(root()));
        // Where mounting is allowed, the game (and, apart, the program folder) on real tmpfs folders.
        const bool mounted = mountTmpfs(root());
        QVERIFY(QDir().mkpath(root() + "/Tarrow"));
        if (programFolderApart && !(mounted && mountTmpfs(root() + "/Tarrow")))
            QSKIP("no file system of its own can be mounted here for the program folder");

        // A run never killed, counting its steps.
        makeWorld();
        const GameFixture g = fixture();
        const QMap<QString, QByteArray> gameBefore = filesBelow(g.gameFolder);
        const QMap<QString, QByteArray> cacheBefore = filesBelow(g.gameFolder + "/Cache");
        fs::faults::killAfterStep(1 << 30);
        const int files = runScenario(Scenario(scenario));
        const int steps = fs::faults::stepsSinceArmed();
        fs::faults::disarm();
        QVERIFY2(steps >= 5, qPrintable(QString::number(steps)));
        // Every file the command placed counts, the package taken from the cache with the install's own.
        QCOMPARE(files, Scenario(scenario) == Scenario::InstallWithCachedPackage ? 2 : 3);
        QCOMPARE(findings(), QStringList());
        const QList<MapRecord> cleanMaps = maps();
        const QMap<QString, QByteArray> cleanCache = filesBelow(g.gameFolder + "/Cache");
        // The run did what it is for: the taken files left the cache, into the game or the archive.
        QVERIFY(cleanCache.size() < cacheBefore.size());
        if (Scenario(scenario) == Scenario::CacheZip) QVERIFY(QFile::exists(g.savedMaps + "/DM-Cached.zip"));
        else QVERIFY(std::any_of(cleanMaps.cbegin(), cleanMaps.cend(), [](const MapRecord& r) { return r.folder == "cache" && r.installed == 1; }));

        for (int nth = 1; nth <= steps; ++nth) {
            const QString where = QStringLiteral("%1, killed after step %2 of %3").arg(QTest::currentDataTag()).arg(nth).arg(steps);
            makeWorld();
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TARROW_CACHE_KILL", QString::number(scenario));
            env.insert("TARROW_KILL_AFTER_STEP", QString::number(nth));
            env.insert("TARROW_KILL_ROOT", root());
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY2(child.waitForFinished(60000), qPrintable(where));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 9,
                     qPrintable(where + ": not killed: " + child.readAllStandardError()));

            // The next start finishes what the kill cut short; then the check finds nothing.
            nextStart();
            QVERIFY2(findings().isEmpty(), qPrintable(where + ": " + findings().join(" | ")));
            const QList<MapRecord> table = maps();
            const QSet<QString> named = namedByInstalled(table);
            const QStringList index = fileLines(g.gameFolder + "/Cache/cache.ini");
            const QMap<QString, QByteArray> game = filesBelow(g.gameFolder);
            QMap<QString, QByteArray> zipped;
            for (const ZipEntryInfo& e : readZip(g.savedMaps + "/DM-Cached.zip")) zipped.insert(e.name, e.data);
            // Every cached file is whole in the cache, or where the command put it.
            for (const CachedFile& f : cached()) {
                const bool inCache = readBytes(g.gameFolder + "/Cache/" + f.key + ".uxx") == f.data &&
                                     index.contains(f.key + "=" + f.gameName);
                const QString inGame = (f.gameName.endsWith(".ut2") ? "Maps/" : "Textures/") + f.gameName;
                const bool installed = named.contains(f.gameName.toLower()) && game.value(inGame) == f.data;
                const bool saved = zipped.value(f.gameName) == f.data;
                QVERIFY2(inCache || installed || saved, qPrintable(where + ": " + f.gameName + " is lost"));
            }
            // No file of a map the records do not know is in the game.
            for (auto it = game.cbegin(); it != game.cend(); ++it)
                if (!gameBefore.contains(it.key()) && !it.key().startsWith("Cache/") &&
                    !it.key().startsWith("Help/", Qt::CaseInsensitive))   // help files: the backups index holds them
                    QVERIFY2(named.contains(QFileInfo(it.key()).fileName().toLower()),
                             qPrintable(where + ": " + it.key() + " is in the game unrecorded"));
            // A stock file is replaced only with its backup kept: uninstalling every map gives the game
            // back as it was.
            uninstallAll();
            QMap<QString, QByteArray> after = filesBelow(g.gameFolder);
            for (auto it = after.begin(); it != after.end();)
                it = it.key().startsWith("Cache/") ? after.erase(it) : std::next(it);
            QMap<QString, QByteArray> expected = gameBefore;
            for (auto it = expected.begin(); it != expected.end();)
                it = it.key().startsWith("Cache/") ? expected.erase(it) : std::next(it);
            QVERIFY2(after == expected, qPrintable(where + ": after uninstalling, the game holds " + after.keys().join(' ')));
            QVERIFY2(findings().isEmpty(), qPrintable(where + ": after uninstalling: " + findings().join(" | ")));
        }
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TARROW_CACHE_KILL")) return killedChild();
    TestCacheKills test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cachekills.moc"
