// tarrow-cli as a server admin runs it: a process with no display and no terminal, over a fixture game
// folder, checked by its exit status, what it prints and the files it leaves.
#include "mainwindow/mainwindow.h"
#include "commands/folderlock.h"
#include "database/records.h"
#include "support/cache_fixture.h"
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/gametools_fixture.h"
#include "support/rar_writer.h"
#include "support/scripted_dialogs.h"
#include "support/sevenzip_writer.h"
#include "support/umod_writer.h"
#include "support/window_helpers.h"
#include "support/zip_fixture.h"
#include "pages/installpage.h"
#include "pages/uninstallpage.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// In the JSON output, a list holds either plain strings or objects. For an object, its "archive"
// value is taken, so a list of map records compares as archive names, and an object without one
// gives an empty string.
QStringList strings(const QJsonArray& array) {
    QStringList out;
    for (const QJsonValue& v : array) out << (v.isObject() ? v.toObject().value("archive").toString() : v.toString());
    return out;
}

}  // namespace

// Each test runs the command-line program as a separate process against a fresh fixture that init
// builds. Cleanup empties the temporary folder so that no test sees another's files.
class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // The fixture's folders (program, game, saved maps, demos) are rebuilt under tmp_ before every
    // test.
    GameFixture g_;

    CliRunner cli;   // in the program folder, with no display and no terminal

    // Paths are joined with "/" so they match what snapshot and the program report.
    QString game(const QString& rel) const { return g_.gameFolder + "/" + rel; }
    QString saved(const QString& name) const { return g_.savedMaps + "/" + name; }

    // Two maps; CTF-Foo brings a texture the game may already have.
    void twoMaps() {
        // The install places each file by its kind, not by its folder in the archive: DM-Bar's
        // song lands in Music, and the readme lands in Help.
        QVERIFY(makeZip(saved("CTF-Foo.zip"), {{"Maps/CTF-Foo.ut2", "foo map"}, {"Textures/Shared.utx", "new tex"},
                                               {"Readme.txt", "read me"}}));
        QVERIFY(makeZip(saved("DM-Bar.zip"), {{"DM-Bar.ut2", "bar map"}, {"BarSong.ogg", "song"}}));
    }

private slots:
    // cleanup removed and recreated this folder, so its validity is checked again before each
    // fixture is built on it.
    void init() {
        QVERIFY(tmp_.isValid());
        g_ = makeGameFixture(tmp_.path());
        // The runner is rebuilt each time because the fixture's program folder is new for every
        // test.
        cli = {QStringLiteral(TARROW_CLI), g_.programFolder, tmp_.path()};
    }
    // The path is recreated after removal so that the next init finds the temporary folder still
    // in place.
    void cleanup() { QVERIFY(QDir(tmp_.path()).removeRecursively() && QDir().mkpath(tmp_.path())); }

    // Each _data slot feeds rows to the test slot of the same name, which reads them with QFETCH.
    void helpAndVersion_data();
    void helpAndVersion();
    void wrongUsage_data();
    void wrongUsage();
    void configureFreshFolder();
    void configRefused_data();
    void configRefused();
    void needsConfiguration();
    void installUninstallRoundTrip();
    void umodInstallerRoundTrip();
    void sevenZipArchives();
    void replaceAnswers_data();
    void replaceAnswers();
    void confirmations_data();
    void confirmations();
    void unknownNames_data();
    void unknownNames();
    void namesSpelledTwoWays();
    void jsonParsedBack();
    void passwordFile_data();
    void passwordFile();
    void compressWithStandInUcc_data();
    void compressWithStandInUcc();
    void cacheInstall();
    void windowSeesTheSameState();
    void checkFindsAndRepairs();
    void checkSeesADamagedDatabase_data();
    void checkSeesADamagedDatabase();
    void installStopsOrKeepsGoing_data();
    void installStopsOrKeepsGoing();
    void secondWriterRefusedOrWaits();
    void linksPlantedForOurFilesRefuse_data();
    void linksPlantedForOurFilesRefuse();
    void linkedGameFilesAreNeverWrittenThrough();
    void twoWritersAtOnceLoseNothing();
};

void TestCli::helpAndVersion_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("answer");
    QTest::newRow("program") << QStringList{"--help"} << "Usage: tarrow-cli [OPTIONS] COMMAND";
    QTest::newRow("version") << QStringList{"--version"} << "tarrow-cli " TARROW_VERSION "\n";
    QTest::newRow("-v") << QStringList{"-v"} << "tarrow-cli " TARROW_VERSION "\n";
    QTest::newRow("cache group") << QStringList{"cache", "--help"} << "cache install-zip NAME...";
    // Each command's words are split at the space and "--help" is added: "config show" becomes
    // {"config", "show", "--help"} and must answer "Usage: tarrow-cli [OPTIONS] config show".
    for (const char* command : {"config show", "config set", "update", "list", "files", "install", "uninstall", "delete",
                                "cache list", "cache install", "cache zip", "cache install-zip", "cache delete",
                                "cache clear", "compress", "decompress", "check"})
        QTest::newRow(command) << (QString(command).split(' ') << "--help")
                               << QString("Usage: tarrow-cli [OPTIONS] ") + command;
}

// Help needs no configuration and touches nothing.
void TestCli::helpAndVersion() {
    QFETCH(QStringList, args);
    QFETCH(QString, answer);
    // The settings file is removed first, so help is shown with no configuration at all.
    QVERIFY(QFile::remove(g_.programFolder + "/tarrow.ini"));
    const CliResult r = cli(args);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(answer), qPrintable(r.out));
    // An empty program folder proves that help wrote nothing there: no settings, no lock and no
    // database.
    QCOMPARE(QDir(g_.programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestCli::wrongUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no command") << QStringList{} << "a command is missing";
    QTest::newRow("unknown command") << QStringList{"instal", "CTF-Foo.zip"} << "unknown command instal";
    QTest::newRow("unknown option") << QStringList{"list", "--colour"} << "unknown option --colour";
    // Even with a global option before the command, the usage printed is the command's own.
    QTest::newRow("unknown option: the command's usage") << QStringList{"--home", "x", "list", "--colour"}
                                                         << "Usage: tarrow-cli [OPTIONS] list [PATTERN]";
    // Options belong to their commands: --keep-going, which install takes, is refused for
    // uninstall.
    QTest::newRow("another command's option") << QStringList{"uninstall", "--all", "--keep-going"} << "takes no option --keep-going";
    QTest::newRow("--json without --dry-run") << QStringList{"uninstall", "--all", "--json"} << "--json goes with --dry-run";
    QTest::newRow("group alone") << QStringList{"cache"} << "cache needs a command";
    QTest::newRow("unknown in group") << QStringList{"cache", "empty"} << "unknown command cache empty";
    QTest::newRow("install nothing") << QStringList{"install"} << "a name (or --all) is missing";
    QTest::newRow("names and --all") << QStringList{"install", "--all", "CTF-Foo.zip"} << "not both";
    QTest::newRow("files two") << QStringList{"files", "a.zip", "b.zip"} << "one name only";
    QTest::newRow("both lists") << QStringList{"list", "--installed", "--available"} << "not both";
    QTest::newRow("odd pairs") << QStringList{"config", "set", "game"} << "KEY VALUE pairs";
    QTest::newRow("unknown key") << QStringList{"config", "set", "colour", "red"} << "unknown key colour";
    QTest::newRow("subdirs") << QStringList{"config", "set", "subdirs", "maybe"} << "on or off";
    // --replace is a global option and comes before the command.
    QTest::newRow("replace") << QStringList{"--replace=maybe", "install", "--all"} << "ask, yes, no or all";
    QTest::newRow("value missing") << QStringList{"list", "--gametype"} << "needs a value";
    QTest::newRow("flag with value") << QStringList{"list", "--json=yes"} << "takes no value";
    QTest::newRow("stray operand") << QStringList{"cache", "clear", "now"} << "unexpected now";
    QTest::newRow("wait") << QStringList{"--wait=soon", "update"} << "--wait takes a number of seconds";
    QTest::newRow("check operand") << QStringList{"check", "CTF-Foo.zip"} << "unexpected CTF-Foo.zip";
}

// Wrong usage ends with status 2 and a short usage text before anything is read or written.
void TestCli::wrongUsage() {
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    // Archives are present, so a refusal here comes from the arguments and not from missing files.
    twoMaps();
    const CliResult r = cli(args);
    // Status 2 marks wrong usage, apart from the status 1 that the other tests expect for work
    // that failed.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(problem) && r.err.contains("Usage"), qPrintable(r.err));
    // Stdout stays empty: both the problem and the usage go to stderr.
    QCOMPARE(r.out, QString());
    // Only the settings file is left: the arguments are checked before any lock, database or
    // temporary file is made.
    QCOMPARE(QDir(g_.programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"tarrow.ini"});
}

// A fresh program folder is configured in one call, stored as the Config page stores it, and its map
// database is filled.
void TestCli::configureFreshFolder() {
    QVERIFY(QFile::remove(g_.programFolder + "/tarrow.ini"));
    twoMaps();
    CliResult r = cli({"config", "set", "game", g_.gameFolder, "maps", "../SavedMaps", "subdirs", "off", "gametypes",
                    "CTF4, VIP"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Configuration saved"), qPrintable(r.out + r.err));

    AppState state;
    state.programFolder = g_.programFolder;
    // The settings are read back as the window reads them, to prove that both share one stored
    // form.
    QVERIFY(loadState(g_, state));
    QCOMPARE(state.layout.gameFolder, g_.gameFolder);
    QCOMPARE(state.layout.savedMaps, g_.savedMaps);   // made absolute, as the folder browser gives it
    QCOMPARE(state.layout.lookInSubdirs, false);
    QCOMPARE(state.layout.additionalGametypes, QString("CTF4,VIP"));   // the stored form

    r = cli({"config", "show"});
    QCOMPARE(r.code, 0);
    // config show pads each key to a fixed column, so "game" is followed by spaces up to the
    // value.
    QVERIFY(r.out.contains("game       " + g_.gameFolder) && r.out.contains("subdirs    off") &&
            r.out.contains("gametypes  CTF4,VIP"));
    // The map database was filled by the config set itself: the archives are listed without a
    // separate update.
    QCOMPARE(strings(jsonOf(cli({"list", "--json"})).value("available").toArray()),
             QStringList({"CTF-Foo.zip", "DM-Bar.zip"}));

    // Changing one setting keeps the others.
    QCOMPARE(cli({"config", "set", "demos", g_.demos}).code, 0);
    r = cli({"config", "show"});
    // The demos setting was added, and the saved-maps folder written before is still there.
    QVERIFY(r.out.contains("demos      " + g_.demos) && r.out.contains("maps       " + g_.savedMaps));
}

void TestCli::configRefused_data() {
    QTest::addColumn<QStringList>("pairs");
    QTest::addColumn<QString>("said");
    // The saved-maps folder "." exists, but the game folder does not; that is refused first.
    QTest::newRow("missing folder") << QStringList{"game", "/no/such/folder", "maps", "."} << "does not exist";
    // "." exists but holds no game, which gives the wrong-directory message.
    QTest::newRow("no game there") << QStringList{"game", ".", "maps", "."}
                                   << "It looks like you specified wrong directory. I can't find ";
    QTest::newRow("maps not set") << QStringList{"game", "../UT2003"}
                                  << "Set the game and saved-maps folders first (config set game DIR maps DIR)";
}

void TestCli::configRefused() {
    QFETCH(QStringList, pairs);
    QFETCH(QString, said);
    QVERIFY(QFile::remove(g_.programFolder + "/tarrow.ini"));
    const CliResult r = cli(QStringList{"config", "set"} + pairs);
    // A refused configuration exits with status 1 and writes no settings file.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    QVERIFY(!QFile::exists(g_.programFolder + "/tarrow.ini"));
}

// Commands that need a configuration say so plainly on a folder without one.
void TestCli::needsConfiguration() {
    QVERIFY(QFile::remove(g_.programFolder + "/tarrow.ini"));
    // Even config show needs a configuration; every command here gets the same message.
    for (const QStringList& args : {QStringList{"list"}, QStringList{"install", "--all"}, QStringList{"cache", "list"},
                                    QStringList{"config", "show"}}) {
        const CliResult r = cli(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("holds no configuration yet"), qPrintable(r.err));
    }
    // A command typed in the wrong folder leaves nothing behind there.
    QCOMPARE(QDir(g_.programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Installing every map and uninstalling them again leaves the game as it was.
void TestCli::installUninstallRoundTrip() {
    twoMaps();
    // A snapshot of the game folder taken before anything is installed; after the uninstall it
    // must come back byte for byte.
    const QMap<QString, QByteArray> before = snapshot(g_.gameFolder);
    CliResult r = cli({"install", "--all"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Installed CTF-Foo.zip") && r.out.contains("Installed DM-Bar.zip"), qPrintable(r.out + r.err));
    // Four files: CTF-Foo's map and texture plus DM-Bar's map and song. CTF-Foo's readme is not
    // among them.
    QVERIFY(r.out.contains("4 File(s) Installed"));
    QCOMPARE(readBytes(game("Maps/CTF-Foo.ut2")), QByteArray("foo map"));
    QCOMPARE(readBytes(game("Music/BarSong.ogg")), QByteArray("song"));

    // One map is named by its uninstall-list line and the other by its archive name in another
    // letter case; both are accepted.
    r = cli({"uninstall", "CTF-Foo", "dm-bar.zip"});   // a list line and an archive name
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Uninstalled CTF-Foo") && r.out.contains("Uninstalled DM-Bar"), qPrintable(r.out + r.err));
    QMap<QString, QByteArray> after = snapshot(g_.gameFolder);
    after.remove("Help/Readme.txt");   // help files stay behind by design
    // Apart from the help file, every game file is back as it was and nothing is left over.
    QCOMPARE(after, before);
    // Uninstalled archives are offered for installing again.
    QCOMPARE(strings(jsonOf(cli({"list", "--json"})).value("available").toArray()),
             QStringList({"CTF-Foo.zip", "DM-Bar.zip"}));
}

// A map packed as the game's own installer goes the same way as an archive, its manifest left out.
void TestCli::umodInstallerRoundTrip() {
    UmodShape shape;
    // The installer stores its paths with backslashes, and the install still sorts them into the
    // game's folders.
    shape.files = {{"Maps\\DM-Mod.ut2", "mod map"}, {"Textures\\ModTex.utx", "mod tex"}, {"System\\ModActors.u", "code"}};
    QVERIFY(writeUmod(saved("DM-Mod.ut2mod"), shape));
    const QMap<QString, QByteArray> before = snapshot(g_.gameFolder);
    QCOMPARE(strings(jsonOf(cli({"list", "--json"})).value("available").toArray()), QStringList{"DM-Mod.ut2mod"});
    QStringList held;
    for (const QJsonValue& f : jsonOf(cli({"files", "DM-Mod.ut2mod", "--json"})).value("files").toArray())
        held << f["name"].toString();
    // Files are listed by bare name in archive order, and the installer's own manifest is not
    // among them.
    QCOMPARE(held, (QStringList{"DM-Mod.ut2", "ModTex.utx", "ModActors.u"}));

    CliResult r = cli({"install", "DM-Mod"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Installed DM-Mod.ut2mod") && r.out.contains("3 File(s) Installed"), qPrintable(r.out + r.err));
    QCOMPARE(readBytes(game("Maps/DM-Mod.ut2")), QByteArray("mod map"));
    QCOMPARE(readBytes(game("System/ModActors.u")), QByteArray("code"));
    QMap<QString, QByteArray> installed = snapshot(g_.gameFolder);
    // Removing the files that were there before leaves only what the install added, in QMap key
    // order.
    for (const QString& name : before.keys()) installed.remove(name);
    QCOMPARE(installed.keys(), (QStringList{"Maps/DM-Mod.ut2", "System/ModActors.u", "Textures/ModTex.utx"}));

    r = cli({"uninstall", "dm-mod.ut2mod"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Uninstalled DM-Mod"), qPrintable(r.out + r.err));
    // The uninstall takes away all three files the installer brought.
    QCOMPARE(snapshot(g_.gameFolder), before);
}

// A 7z from elsewhere is copied in and installed like any archive; an encrypted one is refused, saying why.
void TestCli::sevenZipArchives() {
    const QMap<QString, QByteArray> before = snapshot(g_.gameFolder);
    QVERIFY(make7z(tmp_.path() + "/DM-Seven.7z", {{"Maps/DM-Seven.ut2", "seven map"}, {"Textures/Seven.utx", "tex"}}));
    QVERIFY(writeBytes(saved("DM-Locked.7z"),
                       sevenZipBytes({{"Maps/DM-Locked.ut2", "locked"}}, SevenZipSealing::EncryptedData)));
    CliResult r = cli({"install", tmp_.path() + "/DM-Seven.7z"});
    QVERIFY2(r.code == 0 && r.out.contains("Installed DM-Seven.7z"), qPrintable(r.out + r.err));
    QVERIFY(QFile::exists(saved("DM-Seven.7z")));
    QCOMPARE(readBytes(game("Maps/DM-Seven.ut2")), QByteArray("seven map"));

    // The name without its extension finds DM-Locked.7z.
    r = cli({"install", "DM-Locked"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("DM-Locked.7z is encrypted; encrypted 7z archives cannot be extracted"), qPrintable(r.err));
    // The refused archive puts nothing into the game.
    QVERIFY(!QFile::exists(game("Maps/DM-Locked.ut2")));

    r = cli({"uninstall", "DM-Seven"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QCOMPARE(snapshot(g_.gameFolder), before);
}

void TestCli::replaceAnswers_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("said");
    const QString kept = "Shared.utx already exists. Proceed anyway? No";
    // With no flag and no terminal, the answer is no, the same as --replace=ask with nobody to
    // ask.
    QTest::newRow("no terminal") << QStringList{} << 1 << false << kept + " (nobody to ask";
    QTest::newRow("ask without terminal") << QStringList{"--replace=ask"} << 1 << false << kept + " (nobody to ask";
    // "--replace no" as two words is the same as "--replace=no".
    QTest::newRow("no") << QStringList{"--replace", "no"} << 1 << false << kept + " (--replace=no)";
    QTest::newRow("yes") << QStringList{"--replace=yes"} << 0 << true << "Proceed anyway? Yes (--replace=yes)";
    QTest::newRow("all") << QStringList{"--replace=all"} << 0 << true << "Proceed anyway? Yes to all (--replace=all)";
}

// The overwrite question answered from the flags; without them and without a terminal, nothing is
// replaced, the archive is skipped and the output says which and why.
void TestCli::replaceAnswers() {
    QFETCH(QStringList, flags);
    QFETCH(int, code);
    QFETCH(bool, replaced);
    QFETCH(QString, said);
    twoMaps();
    // Planting the game's own Shared.utx before the install is what makes CTF-Foo ask the
    // overwrite question.
    QVERIFY(writeBytes(game("Textures/Shared.utx"), "game tex"));
    const CliResult r = cli(flags + QStringList{"install", "CTF-Foo.zip", "DM-Bar.zip"});
    QCOMPARE(r.code, code);
    QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    QCOMPARE(readBytes(game("Textures/Shared.utx")), replaced ? QByteArray("new tex") : QByteArray("game tex"));
    QCOMPARE(QFile::exists(game("Maps/CTF-Foo.ut2")), replaced);
    // DM-Bar brings no clashing file, so the skip of CTF-Foo does not stop it.
    QVERIFY(QFile::exists(game("Maps/DM-Bar.ut2")));   // the other archive is installed either way
    if (!replaced) QVERIFY2(r.err.contains("skipped CTF-Foo.zip: Shared.utx already exists in the game"), qPrintable(r.err));

    // The game's texture was kept aside and comes back with the uninstall; the map's readme goes with it.
    const CliResult checked = cli({"check"});
    // A replaced texture is kept aside as one backup. The tiny fixture file shows as 0.0 MB.
    QVERIFY2(checked.out.contains(replaced ? "backups: 1 files, 0.0 MB" : "backups: 0 files, 0.0 MB"), qPrintable(checked.out));
    if (!replaced) return;
    const CliResult out = cli({"uninstall", "CTF-Foo"});
    QCOMPARE(out.code, 0);
    // Two files go (the map and CTF-Foo's texture) and one file comes back: the game's texture
    // from the backup.
    QVERIFY2(out.out.contains("2 file(s) Uninstalled, 1 file(s) restored"), qPrintable(out.out + out.err));
    QCOMPARE(readBytes(game("Textures/Shared.utx")), QByteArray("game tex"));
    QVERIFY(!QFile::exists(game("Help/Readme.txt")));
    QVERIFY2(cli({"check"}).out.contains("backups: 0 files, 0.0 MB"), "the backup stays");
}

void TestCli::confirmations_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");   // what the confirmation is about
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    const QString afterInstall = "Delete the archive(s) once installed?";
    const QString deleteMaps = "Delete the archive(s) from the disk?";
    const QString clearCache = "Are you sure you want to clear your cache?";
    for (const bool yes : {false, true}) {
        const char* answer = yes ? " --yes" : "";
        // addRow formats the row name, so each row appears once without " --yes" and once with it.
        QTest::addRow("delete after install%s", answer)
            << QStringList{"install", "CTF-Foo.zip", "--delete-archive"} << "saved" << afterInstall << yes;
        QTest::addRow("delete%s", answer) << QStringList{"delete", "CTF-Foo.zip"} << "saved" << deleteMaps << yes;
        QTest::addRow("clear cache%s", answer) << QStringList{"cache", "clear"} << "cache" << clearCache << yes;
    }
}

// A confirmation without --yes and without a terminal is answered no: nothing is deleted, and the
// status says the work was not all done. With --yes the files go.
void TestCli::confirmations() {
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    twoMaps();
    // The cache holds one map, A1B2, so the clear-cache row has a file to lose.
    QVERIFY(writeCache(game("Cache"), {{"A1B2", "DM-Cached.ut2", "x"}}));
    // The file each question is about: the saved archive for the two delete rows, or the cache's
    // A1B2.uxx for the clear-cache row.
    const QString path = file == "saved" ? saved("CTF-Foo.zip") : game("Cache/A1B2.uxx");
    if (yes) args << "--yes";
    const CliResult r = cli(args);
    // With nobody to ask, a refused confirmation still ends with status 1, because the work was
    // not all done.
    QCOMPARE(r.code, yes ? 0 : 1);
    if (yes)
        QVERIFY2(r.err.contains(question + " Yes (--yes)"), qPrintable(r.out + r.err));
    else
        QVERIFY2(r.err.contains(question + " No (nobody to ask: --yes answers yes)"), qPrintable(r.err));
    if (!yes && args.first() == "delete")   // what was not done is named, as any skip is
        QVERIFY2(r.err.contains("skipped CTF-Foo.zip: its deletion was not confirmed"), qPrintable(r.err));
    // The file survives exactly when the question was answered no.
    QCOMPARE(QFile::exists(path), !yes);
}

void TestCli::unknownNames_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("install one unknown") << QStringList{"install", "CTF-Foo.zip", "Nope.zip"} << 1
                                         << "error: Nope.zip is not a saved archive or a map of one";
    // Names match ignoring case, and a map's name (without an extension) finds the archive that
    // brings it.
    QTest::newRow("install letter case") << QStringList{"install", "ctf-FOO.ZIP"} << 0 << "Installed CTF-Foo.zip";
    QTest::newRow("install by map name") << QStringList{"install", "ctf-foo"} << 0 << "Installed CTF-Foo.zip";
    // A map that is not installed counts as an unknown name for uninstall.
    QTest::newRow("uninstall") << QStringList{"uninstall", "CTF-Foo"} << 1 << "error: CTF-Foo is not installed";
    QTest::newRow("files") << QStringList{"files", "Nope.rar"} << 1 << "Nope.rar is not a saved archive";
    QTest::newRow("cache") << QStringList{"cache", "install", "Nope.ut2"} << 1 << "Nope.ut2 is not in the cache";
    QTest::newRow("delete") << QStringList{"delete", "--yes", "DM-Bar.zip", "Nope.zip"} << 1
                            << "Nope.zip is not a saved archive";
}

// An unknown name is named, and nothing of the command runs: the known names are not worked on either.
void TestCli::unknownNames() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, said);
    twoMaps();
    // An empty cache exists, so the cache row fails on the name and not on a missing cache folder.
    QVERIFY(writeCache(game("Cache"), {}));
    const CliResult r = cli(args);
    QCOMPARE(r.code, code);
    QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    // The CTF-Foo map is in the game only for the rows that succeed. The first install row names
    // CTF-Foo.zip too, yet installs nothing.
    QCOMPARE(QFile::exists(game("Maps/CTF-Foo.ut2")), code == 0);
    QVERIFY(QFile::exists(saved("DM-Bar.zip")));
}

// Two archives whose names differ in letter case only: the exact spelling picks one, any other is
// refused as naming both.
void TestCli::namesSpelledTwoWays() {
    QVERIFY(makeZip(saved("CTF-Foo.zip"), {{"CTF-Foo.ut2", "upper"}}));
    // Two archives whose names differ only in letter case both exist in the saved-maps folder.
    QVERIFY(makeZip(saved("ctf-foo.zip"), {{"ctf-foo-lower.ut2", "lower"}}));
    // "Ctf-Foo.zip" matches both when case is ignored and is exact for neither, so it is refused.
    CliResult r = cli({"install", "Ctf-Foo.zip"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("Ctf-Foo.zip names more than one"), qPrintable(r.err));
    // The exact spelling picks the lower-case archive alone.
    r = cli({"install", "ctf-foo.zip"});
    QCOMPARE(r.code, 0);
    QVERIFY(QFile::exists(game("Maps/ctf-foo-lower.ut2")) && !QFile::exists(game("Maps/CTF-Foo.ut2")));
    // Only the archive that was not installed stays available.
    QCOMPARE(strings(jsonOf(cli({"list", "--json"})).value("available").toArray()), QStringList{"CTF-Foo.zip"});

    // A map's name given for an archive, where a ZIP and a RAR archive both bring that map.
    QVERIFY(makeZip(saved("DM-Two.zip"), {{"DM-Two.ut2", "zip"}}));
    QVERIFY(makeRar5(saved("DM-Two.rar"), {{"DM-Two.ut2", "rar"}}));
    r = cli({"install", "DM-Two"});
    QCOMPARE(r.code, 1);
    // The two archives may be named in either order.
    QVERIFY2(r.err.contains("DM-Two names more than one: DM-Two.rar and DM-Two.zip") ||
                 r.err.contains("DM-Two names more than one: DM-Two.zip and DM-Two.rar"),
             qPrintable(r.err));

    // --all is every line of the list, each as it is: an installed line ("DM-Pack") that is also the map
    // of another archive is no ambiguity there.
    QVERIFY(QFile::remove(saved("DM-Two.rar")));
    QVERIFY(makeZip(saved("DM-Pack.zip"), {{"DM-Pack.ut2", "pack"}}));
    // Both archives bring DM-Pack.ut2. --replace=yes lets the second one overwrite the first's
    // file instead of being skipped.
    QVERIFY(makeZip(saved("Bonus.zip"), {{"DM-Pack.ut2", "pack"}, {"DM-Extra.ut2", "extra"}}));
    QCOMPARE(cli({"--replace=yes", "install", "--all"}).code, 0);
    r = cli({"uninstall", "--all"});
    QCOMPARE(r.code, 0);
    // Each installed line is uninstalled as listed, and each result names its archive in brackets.
    QVERIFY2(r.out.contains("Uninstalled DM-Pack (DM-Pack.zip)") && r.out.contains("Uninstalled DM-Pack and DM-Extra (Bonus.zip)"), qPrintable(r.out + r.err));
    QVERIFY(!QFile::exists(game("Maps/DM-Pack.ut2")) && !QFile::exists(game("Maps/DM-Extra.ut2")));
}

// The JSON of list, files and cache list, read back.
void TestCli::jsonParsedBack() {
    twoMaps();
    QVERIFY(writeCache(game("Cache"), {{"A1B2", "DM-Cached.ut2", "x"}, {"C3D4", "CachedTex.utx", "t"}}));
    QCOMPARE(cli({"install", "CTF-Foo.zip"}).code, 0);

    QJsonObject list = jsonOf(cli({"list", "--json"}));
    // The installed CTF-Foo.zip has left the available list, leaving DM-Bar.zip alone.
    QCOMPARE(list.value("available").toArray().size(), 1);
    QCOMPARE(list.value("available")[0]["archive"].toString(), QString("DM-Bar.zip"));
    // The folder is reported with a trailing slash.
    QCOMPARE(list.value("available")[0]["folder"].toString(), g_.savedMaps + "/");
    const QJsonObject installed = list.value("installed")[0].toObject();
    QCOMPARE(installed.value("map").toString(), QString("CTF-Foo"));
    QCOMPARE(installed.value("archive").toString(), QString("CTF-Foo.zip"));
    QCOMPARE(installed.value("archiveDeleted").toBool(), false);
    QStringList files = strings(installed.value("files").toArray());
    files.sort();
    // An installed map's files are full paths in the game, and CTF-Foo's readme is not among them.
    QCOMPARE(files, QStringList({game("Maps/CTF-Foo.ut2"), game("Textures/Shared.utx")}));

    // With --available, the "installed" key is left out altogether.
    list = jsonOf(cli({"list", "--json", "--available", "--gametype", "dm"}));
    QVERIFY(!list.contains("installed"));
    QCOMPARE(strings(list.value("available").toArray()), QStringList{"DM-Bar.zip"});
    // The CTF filter finds nothing available, because the only CTF archive is already installed.
    QCOMPARE(jsonOf(cli({"list", "--json", "--gametype", "CTF"})).value("available").toArray().size(), 0);

    const QJsonObject held = jsonOf(cli({"files", "dm-bar.zip", "--json"}));
    QCOMPARE(held.value("archive").toString(), QString("DM-Bar.zip"));
    QCOMPARE(held.value("files").toArray().size(), 2);
    // Categories follow the extension: the .ogg is a Song, and the .ut2 map falls under "Files
    // other".
    QCOMPARE(held.value("files")[1]["name"].toString(), QString("BarSong.ogg"));
    QCOMPARE(held.value("files")[1]["category"].toString(), QString("Song"));
    QCOMPARE(held.value("files")[0]["category"].toString(), QString("Files other"));

    // Cache files are listed by name in alphabetical order, not in the order they were written.
    QCOMPARE(strings(jsonOf(cli({"cache", "list", "--json"})).value("files").toArray()),
             QStringList({"CachedTex.utx", "DM-Cached.ut2"}));
    // --maps-only keeps the .ut2 map and drops the texture.
    QCOMPARE(strings(jsonOf(cli({"cache", "list", "--json", "--maps-only"})).value("files").toArray()),
             QStringList({"DM-Cached.ut2"}));
}

void TestCli::passwordFile_data() {
    QTest::addColumn<QString>("password");   // the file's first line; none: no file given
    QTest::addColumn<int>("code");
    QTest::newRow("right") << "s3cret" << 0;
    // A null string means that no password file is passed at all.
    QTest::newRow("none") << QString() << 1;
    QTest::newRow("wrong") << "guess" << 1;
}

// An encrypted archive takes its password from the first line of a file, never from the command line.
void TestCli::passwordFile() {
    QFETCH(QString, password);
    QFETCH(int, code);
    // The archive is encrypted with AES-256 under the password of the "right" row.
    QVERIFY(makeZip(saved("CTF-Locked.zip"), {{"CTF-Locked.ut2", "locked map"}}, "s3cret", ZIP_EM_AES_256));
    QStringList args{"install", "CTF-Locked.zip"};
    if (!password.isNull()) {
        // The password is followed by CRLF and a second line. Only the first line, without its
        // line ending, may become the password, or the "right" row fails.
        QVERIFY(writeBytes(tmp_.path() + "/pw", password.toUtf8() + "\r\nsecond line\n"));
        args << "--password-file" << tmp_.path() + "/pw";
    }
    const CliResult r = cli(args);
    QCOMPARE(r.code, code);
    // readBytes of a missing file gives an empty array, which is expected whenever the install
    // failed.
    QCOMPARE(readBytes(game("Maps/CTF-Locked.ut2")), code == 0 ? QByteArray("locked map") : QByteArray());
    if (code != 0) QVERIFY2(r.err.contains("CTF-Locked.zip"), qPrintable(r.err));
}

void TestCli::compressWithStandInUcc_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("sourcesKept");
    QTest::newRow("all well") << QStringList{"Maps/CTF-A.ut2", "Textures/T.utx"} << QStringList{} << 0
                              << QStringList{"CTF-A.ut2 -> Compressing", "CTF-A.ut2 -> ok", "T.utx -> ok",
                                             "2 file(s)  compressed successfully"}
                              << true;
    QTest::newRow("one fails") << QStringList{"Maps/CTF-A.ut2", "Maps/CTF-Bad.ut2"} << QStringList{} << 1
                               << QStringList{"CTF-Bad.ut2 -> not compressed successfully",
                                              "1 file(s)  compressed successfully", "1 file(s) Unsucceded"}
                               << true;
    QTest::newRow("delete sources") << QStringList{"Maps/CTF-A.ut2"} << QStringList{"--delete-sources"} << 0
                                    << QStringList{"1 file(s) was deleted"} << false;
    // After a failure, deleting the sources needs a confirmation. With nobody to ask, it is
    // answered no and nothing is deleted.
    QTest::newRow("delete after a failure, not confirmed")
        << QStringList{"Maps/CTF-A.ut2", "Maps/CTF-Bad.ut2"} << QStringList{"--delete-sources"} << 1
        << QStringList{"No file(s) was deleted"} << true;
    // --yes confirms, so both sources go, the failed one too, but the status stays 1 for the
    // failed compression.
    QTest::newRow("delete after a failure, --yes")
        << QStringList{"Maps/CTF-A.ut2", "Maps/CTF-Bad.ut2"} << QStringList{"--delete-sources", "--yes"} << 1
        << QStringList{"2 file(s) was deleted"} << false;
}

// compress runs the game's tool once per file from its System folder, printing each file and the summary.
void TestCli::compressWithStandInUcc() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, flags);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    QFETCH(bool, sourcesKept);
    const QString record = tmp_.path() + "/ucc-calls";
    QVERIFY(writeStandIn(game("System/ucc-bin"), record, StandInOptions::failingOn("Bad")));
    QStringList paths;
    for (const QString& f : files) {
        QVERIFY(writeBytes(game(f), "package"));
        paths << game(f);
    }
    const CliResult r = cli(QStringList{"compress"} + paths + flags);
    QCOMPARE(r.code, code);
    // Each expected line must end at a newline, so a line is not matched by a longer one that
    // begins the same way.
    for (const QString& line : lines) QVERIFY2(r.out.contains(line + "\n"), qPrintable(line + " in\n" + r.out));
    const QList<StandInCall> calls = readCalls(record);
    // The tool runs once per file, in the order given, with arguments "compress" and the full
    // path.
    QCOMPARE(calls.size(), paths.size());
    for (int i = 0; i < calls.size(); ++i) {
        QCOMPARE(calls[i].arguments, QStringList({"compress", paths[i]}));
        // Canonical paths are compared, so a link in the temporary path does not make the same
        // folder look different.
        QCOMPARE(QDir(calls[i].workingFolder).canonicalPath(), QDir(game("System")).canonicalPath());
    }
    for (const QString& path : paths) QCOMPARE(QFile::exists(path), sourcesKept);
}

// A cached map comes out of the cache into the game with the cached texture it uses, and is listed as
// installed.
void TestCli::cacheInstall() {
    // The cached map's content names CachedTex, so the install must bring that texture along.
    // Other.utx is named by nothing and stays in the cache.
    QVERIFY(writeCache(game("Cache"), {{"A1B2", "DM-Cached.ut2", packageNaming({"CachedTex"})},
                                       {"C3D4", "CachedTex.utx", "tex"},
                                       {"E5F6", "Other.utx", "other"}}));
    // The cache entry is found by a lower-case name.
    const CliResult r = cli({"cache", "install", "dm-cached.ut2"});
    QCOMPARE(r.code, 0);
    // Two files: the map and the one texture it names.
    QVERIFY2(r.out.contains("DM-Cached.ut2: 2 File(s) Installed"), qPrintable(r.out + r.err));
    QCOMPARE(readBytes(game("Maps/DM-Cached.ut2")), packageNaming({"CachedTex"}));
    QCOMPARE(readBytes(game("Textures/CachedTex.utx")), QByteArray("tex"));
    // The installed files leave the cache, so only Other.utx is still listed.
    QCOMPARE(strings(jsonOf(cli({"cache", "list", "--json"})).value("files").toArray()), QStringList{"Other.utx"});
    QCOMPARE(jsonOf(cli({"list", "--json"})).value("installed")[0]["map"].toString(), QString("DM-Cached"));
}

// What the command-line program did, the window opened later on the same folder shows.
void TestCli::windowSeesTheSameState() {
    QVERIFY(QFile::remove(g_.programFolder + "/tarrow.ini"));
    twoMaps();
    QVERIFY(makeZip(saved("CTF-Third.zip"), {{"CTF-Third.ut2", "third"}}));
    // The configuration is made by the command-line program, so the window reads a settings file
    // that it did not write.
    QCOMPARE(cli({"config", "set", "game", g_.gameFolder, "maps", g_.savedMaps}).code, 0);
    QCOMPARE(cli({"install", "--all"}).code, 0);
    // After this, CTF-Foo and CTF-Third stay installed and DM-Bar is back among the available
    // archives.
    QCOMPARE(cli({"uninstall", "DM-Bar"}).code, 0);
    const QJsonObject list = jsonOf(cli({"list", "--json"}));
    QStringList installed;
    for (const QJsonValue& v : list.value("installed").toArray()) installed << v["map"].toString();

    ScriptedDialogs dialogs;
    // The window gets scripted dialogs, and startUp loads the same settings and database the
    // command-line program wrote.
    MainWindow form(&dialogs, g_.programFolder);
    form.startUp();
    // The install page's list holds the same archives, in the same order, as the command-line
    // list.
    QCOMPARE(lines(control<QListWidget>(form.installPage, "LB")), strings(list.value("available").toArray()));
    QCOMPARE(lines(control<QListWidget>(form.uninstallPage, "LBun")), installed);
    QCOMPARE(installed, QStringList({"CTF-Foo", "CTF-Third"}));
    VERIFY_DIALOGS(dialogs);
}

// A collection damaged in known ways: check names each and changes nothing; --repair mends what it may,
// and a check after it finds the collection sound.
void TestCli::checkFindsAndRepairs() {
    twoMaps();
    QVERIFY(makeZip(saved("CTF-Third.zip"), {{"CTF-Third.ut2", "third"}}));
    QVERIFY(writeBytes(game("Textures/Shared.utx"), "game tex"));
    QCOMPARE(cli({"--replace=yes", "install", "CTF-Foo.zip", "DM-Bar.zip"}).code, 0);
    CliResult r = cli({"check"});
    QCOMPARE(r.code, 0);
    // Three records, because the map database also holds CTF-Third, which was never installed; two
    // maps are installed.
    QVERIFY2(r.out.contains("The collection is consistent: 3 record(s), 2 installed"), qPrintable(r.out + r.err));

    // A count far too high, a map's file deleted by hand, the archive of a map never installed gone.
    QVERIFY(records::writeShared(g_.programFolder + "/sharedfiles.dat", {{"Shared.utx", 7}}, nullptr));
    QVERIFY(QFile::remove(game("Music/BarSong.ogg")));
    QVERIFY(QFile::remove(saved("CTF-Third.zip")));
    // The files' bytes are kept, to prove that a check without --repair writes nothing.
    const QByteArray database = readBytes(g_.programFolder + "/ut2k3mapsv2.dat");
    const QByteArray shared = readBytes(g_.programFolder + "/sharedfiles.dat");

    r = cli({"check", "--json"});
    QCOMPARE(r.code, 1);
    // The JSON report carries a version number, which is 1 here.
    QCOMPARE(jsonOf(r).value("version").toInt(), 1);
    QStringList kinds;
    for (const QJsonValue& f : jsonOf(r).value("findings").toArray())
        kinds << f["kind"].toString() + ":" + f["archive"].toString() + ":" + f["file"].toString();
    kinds.sort();
    QCOMPARE(kinds, QStringList({"count-too-high::Shared.utx", "missing-file:DM-Bar.zip:BarSong.ogg",
                                 "stray-record:CTF-Third.zip:"}));
    // The default of true means that a report missing "ok" fails this comparison too.
    QCOMPARE(jsonOf(r).value("ok").toBool(true), false);
    QCOMPARE(readBytes(g_.programFolder + "/ut2k3mapsv2.dat"), database);
    QCOMPARE(readBytes(g_.programFolder + "/sharedfiles.dat"), shared);

    r = cli({"check", "--repair"});
    // The repair still reports the missing file it found and ends with status 0.
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("missing-file: DM-Bar.zip: BarSong.ogg"), qPrintable(r.out));
    r = cli({"check"});
    QCOMPARE(r.code, 0);
    // Two records remain: the stray record of the deleted CTF-Third.zip is gone.
    QVERIFY2(r.out.contains("consistent: 2 record(s), 2 installed"), qPrintable(r.out + r.err));

    // The mended counts let the game keep its texture through both uninstalls.
    QCOMPARE(cli({"uninstall", "--all"}).code, 0);
    QVERIFY(QFile::exists(game("Textures/Shared.utx")));
    QVERIFY(!QFile::exists(game("Maps/CTF-Foo.ut2")));
}

// While another program holds the folder, a writer waits, then refuses naming it and changes nothing;
// once the holder lets go within the wait, the writer goes on.
void TestCli::secondWriterRefusedOrWaits() {
    twoMaps();
    // The update writes the map database first, so the program folder snapshot includes it.
    QCOMPARE(cli({"update"}).code, 0);
    const QMap<QString, QByteArray> game = snapshot(g_.gameFolder);
    const QMap<QString, QByteArray> program = snapshot(g_.programFolder);
    {
        // The test process itself holds the folder lock.
        FolderLock held = FolderLock::take(g_.programFolder, 0);
        QVERIFY(held.held());
        // The writer waits 0.3 seconds for the lock, then gives up with status 1.
        const CliResult r = cli({"--wait=0.3", "install", "--all"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("Another program is changing Tarrow's files in " + g_.programFolder), qPrintable(r.err));
        // The refusal names the holder: this test's application name and its process id.
        QVERIFY2(r.err.contains(QCoreApplication::applicationName() + " (process " +
                                QString::number(QCoreApplication::applicationPid())),
                 qPrintable(r.err));
        QCOMPARE(snapshot(g_.gameFolder), game);
        QMap<QString, QByteArray> now = snapshot(g_.programFolder);
        // The held lock's file is the one new entry in the program folder, so it is left out
        // before comparing.
        now.remove("tarrow.lock");
        QCOMPARE(now, program);

        QProcess waiting;
        // The second writer is started without waiting for it, so that the lock can be released
        // while it waits.
        cli.start(waiting, {"--wait=20", "install", "--all"});
        // After 700 ms it has not finished: it is still waiting within its 20 seconds.
        QVERIFY(!waiting.waitForFinished(700));   // it waits for the folder
        held.release();
        const CliResult later = cli.finish(waiting);
        QCOMPARE(later.code, 0);
        QVERIFY2(later.out.contains("Installed CTF-Foo.zip"), qPrintable(later.out + later.err));
    }
}

void TestCli::linksPlantedForOurFilesRefuse_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("toFolder");
    QTest::newRow("lock file") << "tarrow.lock" << false;
    QTest::newRow("lock file to a folder") << "tarrow.lock" << true;
    // The temporary folder's name is planted as a link to a folder outside.
    QTest::newRow("temp folder") << "mi_temp" << true;
    QTest::newRow("map database") << "ut2k3mapsv2.dat" << false;
}

// A link planted under one of our names in the program folder: the command is refused naming it (exit
// status 1, the reason on stderr), the game is left as it was and nothing the link leads to changes.
void TestCli::linksPlantedForOurFilesRefuse() {
    QFETCH(QString, name);
    QFETCH(bool, toFolder);
    twoMaps();
    QCOMPARE(cli({"update"}).code, 0);
    const QString outside = tmp_.path() + "/outside";
    QVERIFY(writeBytes(outside + "/file.dat", "someone else's file"));
    const QString planted = g_.programFolder + "/" + name;
    // Whatever the fixture left under that name, folder or file, is removed so the link can take
    // its place.
    QDir(planted).removeRecursively();
    QFile::remove(planted);
    QVERIFY(QFile::link(toFolder ? outside : outside + "/file.dat", planted));
    const QMap<QString, QByteArray> game = snapshot(g_.gameFolder);

    const CliResult r = cli({"install", "--all"});
    QCOMPARE(r.code, 1);
    // The command is refused naming the planted path as a symbolic link, and no archive is
    // installed.
    QVERIFY2(r.err.contains(planted + " is a symbolic link"), qPrintable(r.out + r.err));
    QVERIFY2(!r.out.contains("Installed CTF-Foo.zip"), qPrintable(r.out));
    QCOMPARE(snapshot(g_.gameFolder), game);
    // The outside folder still holds only its own file: nothing was created through the link.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"file.dat"}));
    QCOMPARE(readBytes(outside + "/file.dat"), QByteArray("someone else's file"));
    // The link itself is left in place.
    QVERIFY(QFileInfo(planted).isSymLink());
}

// Links in the game's sub-folders: a registration list that is a link is never merged through (the map
// is refused naming it), and uninstall removes a map's file that became a link as the link itself.
void TestCli::linkedGameFilesAreNeverWrittenThrough() {
    const QString outside = tmp_.path() + "/outside.int";
    QVERIFY(writeBytes(outside, "[Public]\r\n"));
    // The game's registration list in System is a link to a file outside the game.
    QVERIFY(QFile::link(outside, game("System/XMaps.int")));
    // The archive brings its own XMaps.int, which an install would merge into the game's list.
    QVERIFY(makeZip(saved("DM-List.zip"), {{"DM-List.ut2", "list map"}, {"XMaps.int", "Map=DM-List"}}));
    CliResult r = cli({"install", "--all"});
    // The install names the linked list and does not merge into it.
    QVERIFY2(r.err.contains(game("System/XMaps.int") + " is a link"), qPrintable(r.out + r.err));
    QCOMPARE(readBytes(outside), QByteArray("[Public]\r\n"));
    QVERIFY(QFileInfo(game("System/XMaps.int")).isSymLink());
    // No .old copy is left beside the list either.
    QVERIFY(!QFileInfo::exists(game("System/XMaps.int.old")));

    QVERIFY(makeZip(saved("DM-Bar.zip"), {{"DM-Bar.ut2", "bar map"}}));
    r = cli({"install", "DM-Bar.zip"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QVERIFY(QFile::remove(game("Maps/DM-Bar.ut2")));
    // The installed map file is replaced by a link to the outside file before the uninstall.
    QVERIFY(QFile::link(outside, game("Maps/DM-Bar.ut2")));
    r = cli({"uninstall", "DM-Bar"});
    QCOMPARE(r.code, 0);
    QVERIFY(!QFileInfo(game("Maps/DM-Bar.ut2")).isSymLink());
    QCOMPARE(readBytes(outside), QByteArray("[Public]\r\n"));
}

// Two programs installing different maps at the same moment: both end up installed and recorded.
void TestCli::twoWritersAtOnceLoseNothing() {
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        const QString name = QString("DM-Map%1").arg(i);
        // Every archive brings the same Textures/Common.utx, so both writers touch that file's
        // share count.
        QVERIFY(makeZip(saved(name + ".zip"), {{name + ".ut2", name.toUtf8()}, {"Textures/Common.utx", "shared"}}));
        names << name + ".zip";
    }
    QCOMPARE(cli({"update"}).code, 0);
    QProcess first, second;
    // Three archives go to each writer. --wait=60 lets one wait for the other's lock, and
    // --replace=yes answers the overwrite question for Common.utx.
    cli.start(first, QStringList{"--replace=yes", "--wait=60", "install"} + names.mid(0, 3));
    cli.start(second, QStringList{"--replace=yes", "--wait=60", "install"} + names.mid(3));
    // Both processes run to their end before anything is checked.
    const CliResult a = cli.finish(first), b = cli.finish(second);
    QVERIFY2(a.code == 0 && b.code == 0, qPrintable(a.err + b.err));
    QStringList installed;
    for (const QJsonValue& v : jsonOf(cli({"list", "--installed", "--json"})).value("installed").toArray())
        installed << v["archive"].toString();
    installed.sort();
    // All six archives are recorded as installed, whichever writer took the lock first.
    QCOMPARE(installed, names);
    // Five of the six found the texture there: the last of them to go takes it.
    QList<SharedFileRecord> shared;
    QVERIFY(records::readShared(g_.programFolder + "/sharedfiles.dat", shared, nullptr));
    QCOMPARE(shared, (QList<SharedFileRecord>{{"Common.utx", 6}}));
    // The check finds the database and the counts that both writers left consistent.
    QCOMPARE(cli({"check"}).code, 0);
}

// A map database cut mid-record or holding a garbage record: check names each damaged record with its
// byte offset (exit 1), no other command acts on the file, and the repair keeps the whole records (the
// damaged file set aside) without touching the game.
void TestCli::checkSeesADamagedDatabase_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("what");
    // A record is 3224 bytes long. The cut leaves only 1000 bytes of the second one.
    QTest::newRow("cut mid-record") << "cut" << "the last record is cut short: 1000 of its 3224 bytes";
    QTest::newRow("garbage record") << "garbage" << "the archive name is 122 characters long";
}

void TestCli::checkSeesADamagedDatabase() {
    QFETCH(QString, damage);
    QFETCH(QString, what);
    twoMaps();
    QCOMPARE(cli({"--replace=yes", "install", "--all"}).code, 0);
    const QString db = g_.programFolder + "/ut2k3mapsv2.dat";
    const QByteArray whole = readBytes(db);
    // Two installed archives give two records of 3224 bytes each.
    QCOMPARE(whole.size(), 2 * 3224);
    // Either the second record is cut to 1000 bytes, or a whole record of 'z' bytes replaces it.
    // The first record stays whole in both cases.
    const QByteArray damaged = damage == "cut" ? whole.left(3224 + 1000) : whole.left(3224) + QByteArray(3224, 'z');
    QVERIFY(writeBytes(db, damaged));
    const QMap<QString, QByteArray> game = snapshot(g_.gameFolder);

    CliResult r = cli({"check"});
    QCOMPARE(r.code, 1);
    // Byte 3224 is where the second record starts.
    QVERIFY2(r.out.contains("database-damaged: the map database is damaged at byte 3224: " + what), qPrintable(r.out + r.err));
    r = cli({"check", "--json"});
    QCOMPARE(r.code, 1);
    const QJsonArray findings = jsonOf(r).value("findings").toArray();
    QCOMPARE(findings.size(), 1);
    QCOMPARE(findings[0]["kind"].toString(), QString("database-damaged"));
    QCOMPARE(findings[0]["offset"].toInteger(), 3224);
    QCOMPARE(jsonOf(r).value("ok").toBool(true), false);

    // The uninstall refuses the damaged database too, leaving both the file and the game
    // untouched.
    r = cli({"uninstall", "--all"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("is damaged at byte 3224"), qPrintable(r.err));
    QCOMPARE(readBytes(db), damaged);
    QCOMPARE(snapshot(g_.gameFolder), game);

    r = cli({"check", "--repair"});
    QVERIFY2(r.out.contains("set aside"), qPrintable(r.out + r.err));
    // The damaged file is kept under a .damaged name, and the database keeps only the whole first
    // record.
    QCOMPARE(readBytes(g_.programFolder + "/ut2k3mapsv2.damaged"), damaged);
    QCOMPARE(readBytes(db), whole.left(3224));
    QCOMPARE(snapshot(g_.gameFolder), game);
}

// install --all ends at the first archive that fails and names those it did not try; --keep-going installs
// the others and lists every failure at the end. Both exit 1.
void TestCli::installStopsOrKeepsGoing_data() {
    QTest::addColumn<bool>("keepGoing");
    QTest::newRow("stops") << false;
    QTest::newRow("keeps going") << true;
}

void TestCli::installStopsOrKeepsGoing() {
    QFETCH(bool, keepGoing);
    // The archives' names sort A to E, so the failures come second and fourth in --all order.
    QVERIFY(makeZip(saved("A-One.zip"), {{"Maps/A-One.ut2", "one"}}));
    QVERIFY(makeZip(saved("B-Bad.zip"), {{"Maps/B-Bad.ut2", "bad"}}));
    QVERIFY(makeZip(saved("C-Three.zip"), {{"Maps/C-Three.ut2", "three"}}));
    QVERIFY(makeZip(saved("D-Worse.zip"), {{"Maps/D-Worse.ut2", "worse"}}));
    QVERIFY(makeZip(saved("E-Five.zip"), {{"Maps/E-Five.ut2", "five"}}));
    QCOMPARE(cli({"update"}).code, 0);
    // Damaged after the update listed them.
    QVERIFY(writeBytes(saved("B-Bad.zip"), "not a zip any more"));
    QVERIFY(writeBytes(saved("D-Worse.zip"), "PK\x03\x04 cut"));

    QStringList args{"install", "--all"};
    if (keepGoing) args << "--keep-going";
    const CliResult r = cli(args);
    QCOMPARE(r.code, 1);
    // Installs are reported on stdout, and failures and untried archives on stderr, one line each.
    const QStringList installed = r.out.split('\n').filter("Installed ");
    const QStringList failed = r.err.split('\n').filter(QRegularExpression("^failed "));
    const QStringList notTried = r.err.split('\n').filter(QRegularExpression("^not tried "));
    if (keepGoing) {
        QCOMPARE(installed, (QStringList{"Installed A-One.zip", "Installed C-Three.zip", "Installed E-Five.zip"}));
        QCOMPARE(failed.size(), 2);
        QVERIFY2(failed[0].startsWith("failed B-Bad.zip: Couldn't extract B-Bad.zip") &&
                     failed[1].startsWith("failed D-Worse.zip: "),
                 qPrintable(r.err));
        QVERIFY(notTried.isEmpty());
        QVERIFY(QFile::exists(game("Maps/E-Five.ut2")));
    } else {
        QCOMPARE(installed, QStringList{"Installed A-One.zip"});
        QCOMPARE(failed.size(), 1);
        // Stopping at B-Bad leaves C, D and E untried; the first and last of them are checked by
        // name.
        QCOMPARE(notTried.size(), 3);
        QVERIFY2(notTried[0].startsWith("not tried C-Three.zip: the install ended at B-Bad.zip") &&
                     notTried[2].startsWith("not tried E-Five.zip"),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(game("Maps/C-Three.ut2")));
    }
    // The failed archive leaves nothing in the game either way.
    QVERIFY(!QFile::exists(game("Maps/B-Bad.ut2")));
    QCOMPARE(strings(jsonOf(cli({"list", "--installed", "--json"})).value("installed").toArray()),
             keepGoing ? QStringList({"A-One.zip", "C-Three.zip", "E-Five.zip"}) : QStringList({"A-One.zip"}));
}

// QTEST_MAIN rather than the GUI-less form, because windowSeesTheSameState builds a MainWindow.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
