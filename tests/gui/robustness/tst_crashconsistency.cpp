// Every rewrite of the program's own files survives a failure at any moment. Each command is run once to
// count its writes, then again with every one of those writes failing in turn (the write itself, a full
// disk half-way through, the final rename), through the real window. After each failure the map
// database, the shared-files file, the settings file and the cache index each hold their old or their
// new bytes, the user saw the failure's text, the main window is usable and the temp folder is empty.
//
// A multi-archive install is also killed right after each of its writes, half-way through one as a power
// loss would, or right after any step that changes the disk (in a child process of this program), then
// run again to its end: the map database, the shared-files file, the backups and the game folder then say
// what a run never killed says. Uninstalling every map is killed after each such step too, and finished
// by the next start.
#include "mainwindow/mainwindow.h"
#include "pages/cachepage.h"
#include "check/collectioncheck.h"
#include "database/mapdatabase.h"
#include "database/records.h"
#include "pages/installpage.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "pages/configpage.h"
#include "support/cache_fixture.h"
#include "support/game_fixture.h"
#include "support/rar_writer.h"
#include "support/zip_fixture.h"
#include "support/window_helpers.h"
#include "pages/uninstallpage.h"
#include "progress/progresswindow.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using Kind = fs::faults::Kind;
// Killed right after the n-th step that changes the disk (a write, a copy, an unlink, a rename, a sync).
constexpr Kind kAnyStep = static_cast<Kind>(-1);

// Answers every box the way a user carrying on would (Yes to all, Yes, OK), and remembers the texts.
// The commands here ask the usual questions (replace a file? delete the archive? clear the cache?) and
// show the error of the failed write; which boxes come depends on where the failure hits.
class AnsweringDialogs : public BoxDialogs {
public:
    Button show(const Box& box) override {
        texts << box.text;
        for (const Button b : {YesToAll, Yes, Ok})
            if (box.buttons & b) return b;
        return box.closed();
    }
    QString input(const QString&, const QString& prompt, const QString&, bool* accepted) override {
        texts << prompt;
        if (accepted) *accepted = false;
        return {};
    }
    QString browseFolder(const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
    QStringList texts;
};

const QByteArray kMap = packageNaming({"Engine", "Foo", "DM-Foo", "Core"});

MapRecord installed(const QString& name, const QString& folder, const QStringList& files) {
    MapRecord r;
    r.archive_name = name;
    r.folder = folder;
    r.installed = 1;
    r.file_count = static_cast<qint32>(files.size());
    r.files = files;
    return r;
}

// A configured game with saved archives (one installed), shared files, a registration list to merge and
// a cache holding a map with the texture package it uses.
struct World {
    GameFixture g;
    AnsweringDialogs dialogs;
    std::unique_ptr<MainWindow> form;

    // Every world is made afresh at the same place, so the paths recorded in the files are the same.
    static QString root() {
        static QTemporaryDir base;
        return base.path() + "/world";
    }

    World() {
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        g = makeGameFixture(root());
        const QString saved = g.savedMaps + fs::sep();
        writeBytes(game("Maps/CTF-Old.ut2"), "old map");
        writeBytes(game("Textures/Shared.utx"), "shared");
        writeBytes(game("System/XMaps.int"), "[Public]\r\nObject=(Name=CTF-Old)\r\n");
        makeZip(g.savedMaps + "/CTF-Old.zip", {{"Maps/CTF-Old.ut2", "old map"}, {"Textures/Shared.utx", "shared"}});
        makeZip(g.savedMaps + "/DM-New.zip", {{"Maps/DM-New.ut2", "new map"},
                                              {"Textures/Shared.utx", "shared"},
                                              {"System/XMaps.int", "[Public]\r\nObject=(Name=DM-New)\r\n"},
                                              {"Readme.txt", "read me"}});
        records::writeMaps(db(), {installed("CTF-Old.zip", saved, {"CTF-Old.ut2", "Shared.utx"})}, nullptr);
        records::writeShared(shared(), {{"Shared.utx", 2}, {"Other.uax", 3}}, nullptr);
        writeCache(g.gameFolder + "/Cache", {{"A1B2C3", "DM-Foo.ut2", kMap}, {"C3D4", "Foo.utx", "texture"},
                                             {"E5F6", "DM-Bar.ut2", "bar"}});
    }
    QString game(const QString& rel) const { return g.gameFolder + "/" + rel; }
    QString db() const { return g.programFolder + "/ut2k3mapsv2.dat"; }
    QString shared() const { return g.programFolder + "/sharedfiles.dat"; }
    QString ini() const { return g.programFolder + "/tarrow.ini"; }
    QString cacheIndex() const { return g.gameFolder + "/Cache/cache.ini"; }
    QString temp() const { return g.programFolder + "/mi_temp"; }
    QStringList ourFiles() const { return {db(), shared(), ini(), cacheIndex()}; }
    // The bytes of each of our files; a missing file is told apart from an empty one.
    QList<QByteArray> snapshot() const {
        QList<QByteArray> out;
        for (const QString& f : ourFiles()) out << (QFileInfo::exists(f) ? fileBytes(f) : QByteArray("<missing>"));
        return out;
    }
    // The names of the plain files beside our files (and beside the game files a command rewrites).
    QSet<QString> fileNames() const {
        QSet<QString> out;
        for (const QString& folder : {g.programFolder, g.gameFolder + "/Cache", g.gameFolder + "/System"})
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                out.insert(folder + "/" + name);
        return out;
    }
    void start() {
        form = std::make_unique<MainWindow>(&dialogs, g.programFolder);
        form->startUp();
        form->show();
    }
};

// A command as the user starts it, in a started window.
using Command = std::function<void(World&)>;

void cacheGo(World& w, const char* action) {
    control<QTabWidget>(w.form, "PageControl1")->setCurrentWidget(w.form->cachePage);
    control<QRadioButton>(w.form->cachePage, action)->setChecked(true);
    select(control<QListWidget>(w.form->cachePage, "LB2"), "DM-Foo.ut2");
    control<QPushButton>(w.form->cachePage, "bInstallCachedFiles")->click();
}

QMap<QString, Command> commands() {
    return {
        {"uninstall",
         [](World& w) {
             select(control<QListWidget>(w.form->uninstallPage, "LBun"), "CTF-Old");
             control<QPushButton>(w.form->uninstallPage, "bUninstallMaps")->click();
         }},
        {"database update",
         [](World& w) {
             makeZip(w.g.savedMaps + "/BR-Later.zip", {{"Maps/BR-Later.ut2", "later"}});
             control<QToolButton>(w.form->configPage, "bUpdate")->click();
         }},
        {"save settings",
         [](World& w) {
             makeZip(w.g.savedMaps + "/BR-Later.zip", {{"Maps/BR-Later.ut2", "later"}});
             control<QLineEdit>(w.form->configPage, "Addgt")->setText("VIP, AS*");
             control<QPushButton>(w.form->configPage, "bSaveConfig")->click();
         }},
        {"install",
         [](World& w) {
             select(control<QListWidget>(w.form->installPage, "LB"), "DM-New.zip");
             control<QPushButton>(w.form->installPage, "bInstallSavedMaps")->click();
         }},
        {"install and delete the archive",
         [](World& w) {
             control<QCheckBox>(w.form->installPage, "DelZip")->setChecked(true);
             select(control<QListWidget>(w.form->installPage, "LB"), "DM-New.zip");
             control<QPushButton>(w.form->installPage, "bInstallSavedMaps")->click();
         }},
        {"cached file: install", [](World& w) { cacheGo(w, "rbInstO"); }},
        {"cached file: install and save to zip", [](World& w) { cacheGo(w, "rbInst2Zip"); }},
        {"cached file: save to zip", [](World& w) { cacheGo(w, "rbS2zipO"); }},
        {"cached file: delete", [](World& w) { cacheGo(w, "rbDelete"); }},
        {"cache: clear all",
         [](World& w) {
             control<QTabWidget>(w.form, "PageControl1")->setCurrentWidget(w.form->cachePage);
             control<QPushButton>(w.form->cachePage, "bDeleteCachedFile")->click();
         }},
    };
}

// What the fault seam says in its error text, for each kind of failure.
QString faultText(Kind kind) {
    switch (kind) {
    case Kind::WriteFails: return "Input/output error";
    case Kind::DiskFull: return "not enough space on the disk";
    case Kind::RenameFails: return "Permission denied";
    case Kind::None:
    case Kind::Kill:
    case Kind::Torn: break;
    }
    return {};
}

// The listing of the cache tells any failure on its index in its own words (and the page in front
// changes), whatever the cause.
constexpr const char* kListingFailed = "I can't find the cache.ini";

// Installing with "delete the archive" records the maps before it deletes the archives, and again after:
// the first write is a whole version of its own, differing from the last only in the deleted flags.
bool isRecordedBeforeDeleting(const QByteArray& now, const QByteArray& last) {
    QList<MapRecord> a = records::decodeMaps(now);
    QList<MapRecord> b = records::decodeMaps(last);
    if (now.size() != last.size() || a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) a[i].archive_deleted = b[i].archive_deleted = 0;
    return a == b;
}

// The whole versions a command writes on its way: the database before the archives go, and the fresh
// index of "Clear all" before the listing prunes it (file numbers as in World::ourFiles()).
bool isIntermediate(const QString& command, int file, const QByteArray& now, const QByteArray& last) {
    if (file == 0 && command.contains("delete the archive")) return isRecordedBeforeDeleting(now, last);
    if (file == 3 && command == "cache: clear all") return now == "[Cache]\r\n";
    return false;
}

// Closes the progress window the way the user does when the command offers OK.
void dismissProgress(World& w) {
    QPushButton* ok = control<QPushButton>(w.form->progressWindow(), "BitBtn1");
    if (w.form->progressWindow()->isVisible() && ok->isVisible()) ok->click();
}

// The state a command leaves when nothing fails, and how many writes it made getting there.
struct CleanRun {
    QList<QByteArray> before;
    QList<QByteArray> after;
    QSet<QString> names;   // every file name seen before or after
    int writes = 0;
};

CleanRun cleanRun(const Command& command) {
    World w;
    w.start();
    CleanRun run;
    run.before = w.snapshot();
    run.names = w.fileNames();
    fs::faults::arm(Kind::WriteFails, 1 << 30);   // counts the writes without failing any
    command(w);
    run.writes = fs::faults::writesSinceArmed();
    fs::faults::disarm();
    dismissProgress(w);
    run.after = w.snapshot();
    run.names += w.fileNames();
    return run;
}

// A game with one installed map holding a shared texture and one installed from the cache (its record
// goes with its uninstall), and four saved archives that share files with the first and with each
// other, one of them a RAR archive and one bringing a registration list to merge.
struct KillWorld {
    GameFixture g;
    static QString root() {
        if (qEnvironmentVariableIsSet("TARROW_KILL_ROOT")) return qEnvironmentVariable("TARROW_KILL_ROOT");   // the child
        static QTemporaryDir base;
        return base.path() + "/killed";
    }
    static const QStringList& archives() {
        static const QStringList names{"DM-A.zip", "DM-B.zip", "DM-C.rar", "DM-D.zip"};
        return names;
    }
    // Made afresh at the same place each time, so the paths recorded in the files are the same.
    static void make() {
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        const GameFixture g = makeGameFixture(root());
        writeBytes(g.gameFolder + "/Maps/CTF-Old.ut2", "old map");
        writeBytes(g.gameFolder + "/Textures/Shared.utx", "shared");
        writeBytes(g.gameFolder + "/System/XMaps.int", "[Public]\r\nObject=(Name=CTF-Old)\r\n");
        writeBytes(g.gameFolder + "/Textures/Stock.utx", "stock");
        writeBytes(g.gameFolder + "/Help/ReadMe.txt", "the game's readme");
        makeZip(g.savedMaps + "/CTF-Old.zip", {{"Maps/CTF-Old.ut2", "old map"}, {"Textures/Shared.utx", "shared"}});
        makeZip(g.savedMaps + "/DM-A.zip", {{"Maps/DM-A.ut2", "a"}, {"Textures/Shared.utx", "shared"},
                                            {"Textures/ATex.utx", "a tex"}, {"ReadMe.txt", "a readme"}});
        // DM-B repaints a stock texture and brings a readme over the game's.
        makeZip(g.savedMaps + "/DM-B.zip", {{"Maps/DM-B.ut2", "b"}, {"Textures/ATex.utx", "a tex"},
                                            {"Sounds/B.uax", "b sound"}, {"Textures/Stock.utx", "b stock"},
                                            {"ReadMe.txt", "b readme"}, {"Shot.jpg", "b shot"}});
        makeRar5(g.savedMaps + "/DM-C.rar", {{"Maps\\DM-C.ut2", "c"}, {"Textures\\Shared.utx", "shared"}});
        makeZip(g.savedMaps + "/DM-D.zip", {{"Maps/DM-D.ut2", "d"}, {"System/XMaps.int", "Object=(Name=DM-D)\r\n"}});
        writeBytes(g.gameFolder + "/Maps/DM-Cached.ut2", "cached map");
        MapRecord cached = installed("DM-Cached.zip", g.savedMaps + fs::sep(), {"DM-Cached.ut2"});
        cached.archive_deleted = 1;
        records::writeMaps(g.programFolder + "/ut2k3mapsv2.dat",
                           {installed("CTF-Old.zip", g.savedMaps + fs::sep(), {"CTF-Old.ut2", "Shared.utx"}), cached},
                           nullptr);
        records::writeShared(g.programFolder + "/sharedfiles.dat", {{"Other.uax", 3}}, nullptr);
    }
    static QString program() { return root() + "/Tarrow"; }
    static inline quint64 databaseAfterUpdate = 0;   // of the last install's start
    static QString game() { return root() + "/UT2003"; }

    // Starts the program on the world and installs every saved archive, answering Yes to all, with the
    // fault armed for the install's writes.
    static void install(AnsweringDialogs& dialogs, std::unique_ptr<MainWindow>& form, Kind kind = Kind::None, int nth = 0) {
        form = std::make_unique<MainWindow>(&dialogs, program());
        form->startUp();
        form->show();
        databaseAfterUpdate = fileIdentity(program() + "/ut2k3mapsv2.dat");
        QListWidget* list = control<QListWidget>(form->installPage, "LB");
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(archives().contains(list->item(i)->text()));
        if (kind == kAnyStep) fs::faults::killAfterStep(nth);
        else fs::faults::arm(kind, nth);
        control<QPushButton>(form->installPage, "bInstallSavedMaps")->click();
        if (QPushButton* ok = control<QPushButton>(form->progressWindow(), "BitBtn1"); ok->isVisible()) ok->click();
    }

    // Starts the program on the world and uninstalls every installed map, killed right after the n-th
    // step that changes the disk when n is given (1 << 30 only counts them).
    static void uninstallAll(AnsweringDialogs& dialogs, std::unique_ptr<MainWindow>& form, int killAfterStep = 0) {
        form = std::make_unique<MainWindow>(&dialogs, program());
        form->startUp();
        form->show();
        control<QTabWidget>(form, "PageControl1")->setCurrentWidget(form->uninstallPage);
        control<QListWidget>(form->uninstallPage, "LBun")->selectAll();
        if (killAfterStep > 0) fs::faults::killAfterStep(killAfterStep);
        control<QPushButton>(form->uninstallPage, "bUninstallMaps")->click();
        if (QPushButton* ok = control<QPushButton>(form->progressWindow(), "BitBtn1"); ok->isVisible()) ok->click();
    }

    // What the files say: the map records, the shared files (in any order) and every game file but the
    // registration list, which grows with each merge.
    struct State {
        QList<MapRecord> maps;
        QStringList shared;
        QMap<QString, QByteArray> gameFiles;
        QMap<QString, QByteArray> lists;   // the registration list and its .old copy
        QByteArray kept;                   // the backups index and the names in the backups folder
    };
    static State state() {
        State out;
        records::readMaps(program() + "/ut2k3mapsv2.dat", out.maps, nullptr);
        QList<SharedFileRecord> shared;
        records::readShared(program() + "/sharedfiles.dat", shared, nullptr);
        for (const SharedFileRecord& r : shared) out.shared << QStringLiteral("%1=%2").arg(r.file_name).arg(r.share_count);
        out.shared.sort();
        out.kept = fileBytes(program() + "/backups.dat") + QDir(program() + "/backups").entryList(QDir::Files | QDir::Hidden).join('|').toUtf8();
        QDirIterator it(game(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(game()).relativeFilePath(path);
            (rel.startsWith("System/XMaps.int") ? out.lists : out.gameFiles).insert(rel, fileBytes(path));
        }
        return out;
    }
};

// The child process of the kill test: installs and is killed after the write its environment names.
int killedInstall() {
    AnsweringDialogs dialogs;
    std::unique_ptr<MainWindow> form;
    KillWorld::install(dialogs, form, static_cast<Kind>(qEnvironmentVariableIntValue("TARROW_KILL_KIND")),
                       qEnvironmentVariableIntValue("TARROW_KILL_AFTER_WRITE"));
    return 0;   // not killed
}

// The child process of the uninstall kill test: uninstalls every installed map and is killed after the
// step its environment names.
int killedUninstall() {
    AnsweringDialogs dialogs;
    std::unique_ptr<MainWindow> form;
    KillWorld::uninstallAll(dialogs, form, qEnvironmentVariableIntValue("TARROW_KILL_AFTER_STEP"));
    return 0;   // not killed
}

// Copies a folder tree (files and folders) to another place.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) QDir().mkpath(target);
        else QFile::copy(path, target);
    }
}

// The consistency check of the world's collection, line by line.
QStringList checkLines(MainWindow& form) {
    MapDatabase maps(form.state().mapDatabasePath());
    return collectioncheck::check(form.state(), maps).lines();
}

}  // namespace

class TestCrashConsistency : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { fs::faults::disarm(); }

    void everyWriteMayFail_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("kind");
        for (const QString& c : commands().keys())
            for (const auto& [kind, label] : {std::pair{Kind::WriteFails, "write fails"},
                                              std::pair{Kind::DiskFull, "disk full"},
                                              std::pair{Kind::RenameFails, "rename fails"}})
                QTest::newRow(qPrintable(c + ", " + label)) << c << static_cast<int>(kind);
    }

    void everyWriteMayFail() {
        QFETCH(QString, command);
        QFETCH(int, kind);
        const Command run = commands().value(command);
        const CleanRun clean = cleanRun(run);
        QVERIFY2(clean.writes > 0, "the command writes nothing: the case proves nothing");
        QVERIFY2(clean.after != clean.before, "the command changes none of the program's files");

        for (int nth = 1; nth <= clean.writes; ++nth) {
            const QString where = QStringLiteral("failing write %1 of %2").arg(nth).arg(clean.writes);
            World w;
            w.start();
            QCOMPARE(w.snapshot(), clean.before);
            w.dialogs.texts.clear();
            fs::faults::arm(static_cast<Kind>(kind), nth);
            run(w);
            fs::faults::disarm();

            // The user was told, with the failure's own words.
            const QString told = w.dialogs.texts.join('\n');
            QVERIFY2(told.contains(faultText(static_cast<Kind>(kind))) || told.contains(kListingFailed),
                     qPrintable(where + ": no box told the failure; boxes: " + w.dialogs.texts.join(" | ")));
            dismissProgress(w);
            QVERIFY2(w.form->isEnabled(), qPrintable(where + ": the main window stays disabled"));
            QVERIFY2(!w.form->progressWindow()->isVisible(), qPrintable(where + ": the progress window stays up"));
            const QStringList left = QDir(w.temp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            QVERIFY2(left.isEmpty(), qPrintable(where + ": left in the temp folder: " + left.join(", ")));

            // Each of our files is whole: its old bytes or its new ones.
            const QList<QByteArray> now = w.snapshot();
            for (int f = 0; f < now.size(); ++f)
                QVERIFY2(now[f] == clean.before[f] || now[f] == clean.after[f] || isIntermediate(command, f, now[f], clean.after[f]),
                         qPrintable(where + ": " + QFileInfo(w.ourFiles()[f]).fileName() + " is neither old nor new"));
            // No temporary file is left beside them, but the journal of an uninstall that failed after it
            // had begun deleting: the next start finishes that uninstall.
            QSet<QString> stray = w.fileNames() - clean.names;
            const QString journal = w.g.programFolder + "/uninstall.undo";
            if (stray.remove(journal)) {
                w.start();
                QVERIFY2(!QFile::exists(journal), qPrintable(where + ": the next start left the journal"));
                QVERIFY2(w.snapshot() == clean.after, qPrintable(where + ": the next start did not finish the uninstall"));
            }
            QVERIFY2(stray.isEmpty(), qPrintable(where + ": stray files: " + QStringList(stray.cbegin(), stray.cend()).join(", ")));
        }
    }

    void killedInstallIsFinishedByARerun_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("killed after a write") << static_cast<int>(Kind::Kill);
        QTest::newRow("power lost half-way through a write") << static_cast<int>(Kind::Torn);
        QTest::newRow("killed after any step") << static_cast<int>(kAnyStep);
    }

    void killedInstallIsFinishedByARerun() {
        QFETCH(int, kind);
        // A run never killed, counting its writes.
        KillWorld::make();
        AnsweringDialogs dialogs;
        std::unique_ptr<MainWindow> form;
        // Counts the writes (or the steps), failing none.
        const bool bySteps = static_cast<Kind>(kind) == kAnyStep;
        KillWorld::install(dialogs, form, bySteps ? kAnyStep : Kind::WriteFails, 1 << 30);
        const int writes = bySteps ? fs::faults::stepsSinceArmed() : fs::faults::writesSinceArmed();
        fs::faults::disarm();
        form.reset();
        const KillWorld::State clean = KillWorld::state();
        QVERIFY2(writes >= 4, qPrintable(QString::number(writes) + ": " + dialogs.texts.join(" | ")));
        for (const MapRecord& r : clean.maps) QCOMPARE(r.installed, quint8(1));
        QVERIFY(clean.shared.contains("ATex.utx=2") && clean.shared.contains("Shared.utx=3"));
        QCOMPARE(clean.gameFiles.value("Textures/Stock.utx"), QByteArray("b stock"));
        // Each map's record was written where it lies, not with the whole file: the database is still the
        // file the update at start-up wrote.
        QCOMPARE(fileIdentity(KillWorld::program() + "/ut2k3mapsv2.dat"), KillWorld::databaseAfterUpdate);

        for (int nth = 1; nth <= writes; ++nth) {
            const QString where = QStringLiteral("%1 %2 of %3").arg(QTest::currentDataTag()).arg(nth).arg(writes);
            KillWorld::make();
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TARROW_KILLED_INSTALL", "1");
            env.insert("TARROW_KILL_AFTER_WRITE", QString::number(nth));
            env.insert("TARROW_KILL_KIND", QString::number(kind));
            env.insert("TARROW_KILL_ROOT", KillWorld::root());
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY2(child.waitForFinished(60000), qPrintable(where));
            QVERIFY2(child.exitCode() == 9, qPrintable(where + ": the install was not killed"));

            AnsweringDialogs again;
            KillWorld::install(again, form);
            form.reset();
            const KillWorld::State after = KillWorld::state();
            QVERIFY2(after.maps == clean.maps, qPrintable(where + ": the map database differs"));
            QVERIFY2(after.shared == clean.shared,
                     qPrintable(where + ": shared files " + after.shared.join(' ') + " instead of " + clean.shared.join(' ')));
            QVERIFY2(after.gameFiles == clean.gameFiles,
                     qPrintable(where + ": game files " + after.gameFiles.keys().join(' ')));
            QVERIFY2(after.kept == clean.kept, qPrintable(where + ": backups " + after.kept + " instead of " + clean.kept));
            QVERIFY(fileBytes(KillWorld::game() + "/System/XMaps.int").contains("Object=(Name=DM-D)"));
            QVERIFY2(!QFile::exists(KillWorld::program() + "/sharedfiles.undo"), qPrintable(where + ": the undo file stays"));
        }
    }

    // Uninstalling every map is killed right after each step that changes the disk (each write, unlink,
    // rename and sync). The next start finishes it: the files, the records and the check say what a run
    // never killed says, and a round trip of every map afterwards leaves the game as that run left it.
    void killedUninstallIsFinishedAtTheNextStart() {
        AnsweringDialogs dialogs;
        std::unique_ptr<MainWindow> form;
        KillWorld::make();
        KillWorld::install(dialogs, form);
        form.reset();
        // The world with every map installed, to start each trial from.
        static QTemporaryDir base;
        const QString installedWorld = base.path() + "/installed";
        copyTree(KillWorld::root(), installedWorld);

        KillWorld::uninstallAll(dialogs, form, 1 << 30);   // counts the steps, killing at none
        const int steps = fs::faults::stepsSinceArmed();
        fs::faults::disarm();
        const QStringList cleanCheck = checkLines(*form);
        form.reset();
        const KillWorld::State clean = KillWorld::state();
        QVERIFY2(steps >= 8, qPrintable(QString::number(steps)));
        for (const MapRecord& r : clean.maps) QCOMPARE(r.installed, quint8(0));
        QVERIFY(!clean.gameFiles.contains("Maps/DM-A.ut2") && !clean.gameFiles.contains("Textures/Shared.utx"));
        // The map from the cache leaves no record behind.
        QVERIFY(!clean.gameFiles.contains("Maps/DM-Cached.ut2"));
        QVERIFY(std::none_of(clean.maps.cbegin(), clean.maps.cend(), [](const MapRecord& r) { return r.archive_name == "DM-Cached.zip"; }));
        // What the maps replaced is given back: the stock texture, the game's readme, the registration list.
        QCOMPARE(clean.gameFiles.value("Textures/Stock.utx"), QByteArray("stock"));
        QCOMPARE(clean.gameFiles.value("Help/ReadMe.txt"), QByteArray("the game's readme"));
        QVERIFY(!clean.gameFiles.contains("Help/Shot.jpg"));
        QCOMPARE(clean.lists.keys(), QStringList{"System/XMaps.int"});
        QCOMPARE(clean.lists.first(), QByteArray("[Public]\r\nObject=(Name=CTF-Old)\r\n"));

        for (int nth = 1; nth <= steps; ++nth) {
            const QString where = QStringLiteral("killed after step %1 of %2").arg(nth).arg(steps);
            QDir(KillWorld::root()).removeRecursively();
            copyTree(installedWorld, KillWorld::root());
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TARROW_KILLED_UNINSTALL", "1");
            env.insert("TARROW_KILL_AFTER_STEP", QString::number(nth));
            env.insert("TARROW_KILL_ROOT", KillWorld::root());
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY2(child.waitForFinished(60000), qPrintable(where));
            QVERIFY2(child.exitCode() == 9, qPrintable(where + ": the uninstall was not killed"));

            // The next start finishes the uninstall.
            AnsweringDialogs again;
            form = std::make_unique<MainWindow>(&again, KillWorld::program());
            form->startUp();
            QVERIFY2(again.texts.isEmpty(), qPrintable(where + ": " + again.texts.join(" | ")));
            QCOMPARE(checkLines(*form), cleanCheck);
            form.reset();
            const KillWorld::State after = KillWorld::state();
            QVERIFY2(after.maps == clean.maps, qPrintable(where + ": the map database differs"));
            QVERIFY2(after.shared == clean.shared,
                     qPrintable(where + ": shared files " + after.shared.join(' ') + " instead of " + clean.shared.join(' ')));
            QVERIFY2(after.gameFiles == clean.gameFiles && after.lists == clean.lists,
                     qPrintable(where + ": game files " + after.gameFiles.keys().join(' ')));
            QVERIFY2(after.kept == clean.kept, qPrintable(where + ": backups " + after.kept + " instead of " + clean.kept));

            // A round trip of every map afterwards.
            KillWorld::install(again, form);
            KillWorld::uninstallAll(again, form);
            form.reset();
            const KillWorld::State trip = KillWorld::state();
            QVERIFY2(trip.gameFiles == clean.gameFiles && trip.lists == clean.lists,
                     qPrintable(where + ": the round trip differs"));
        }
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TARROW_KILLED_INSTALL")) return killedInstall();
    if (qEnvironmentVariableIsSet("TARROW_KILLED_UNINSTALL")) return killedUninstall();
    TestCrashConsistency test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crashconsistency.moc"
