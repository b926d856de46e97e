// tarrow-cli as a Linux user meets it: names given the way people give them, its list and JSON, dry
// runs, archives from elsewhere, compression for a redirect server, the folder lock, its manual page and
// completions, and the help against the extension table. The program runs as a process with no display
// and no terminal (a pseudo-terminal where a test says so).
#include "cli/names.h"
#include "cli/noisefilter.h"
#include "cli/terminalprogress.h"
#include "commands/folderlock.h"
#include "settings/settings.h"
#include "state/gamefiles.h"
#include "support/cache_fixture.h"
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/gametools_fixture.h"
#include "support/rar_writer.h"
#include "support/zip_fixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString cliFolder() { return QFileInfo(QStringLiteral(TARROW_CLI)).absolutePath(); }

}  // namespace

class TestConventions : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    GameFixture g_;

    CliRunner cli;   // in the program folder, with no display and no terminal; tarrow-cli on PATH

    // Starts tarrow-cli with a pseudo-terminal for its input and output (through script(1)); what it
    // shows there comes out on the process's standard output.
    bool startOnATerminal(QProcess& p, const QString& args) const {
        cli.startWith(p, "script", {"-qec", QString("'%1' %2").arg(TARROW_CLI, args), "/dev/null"}, cli.environment());
        return p.waitForStarted();
    }
    CliResult shell(const QString& script) const { return cli.run(QStringLiteral("/bin/bash"), {"-c", script}); }

    QString game(const QString& rel) const { return g_.gameFolder + "/" + rel; }
    QString saved(const QString& name) const { return g_.savedMaps + "/" + name; }

    // An archive whose name is not its map's, one installed map, and a map sharing nothing.
    void collection() {
        QVERIFY(makeZip(saved("dm-bar_v2.zip"), {{"DM-Bar.ut2", "bar"}, {"BarSong.ogg", "song"}}));
        QVERIFY(makeZip(saved("CTF-Foo.zip"), {{"Maps/CTF-Foo.ut2", "foo"}, {"Textures/FooTex.utx", "tex"},
                                               {"System/FooMod.ucl", "ucl"}, {"readme.txt", "read me"}}));
        QVERIFY(makeZip(saved("CTF-Face.zip"), {{"CTF-Face.ut2", "face"}}));
        QCOMPARE(cli({"install", "CTF-Foo"}).code, 0);
    }

    static constexpr const char* kTool = "System/ucc-bin";   // the game's package tool, as a stand-in

private slots:
    void init() {
        QVERIFY(tmp_.isValid());
        g_ = makeGameFixture(tmp_.path());
        cli = {QStringLiteral(TARROW_CLI), g_.programFolder, tmp_.path(), cliFolder()};
    }
    void cleanup() { QVERIFY(QDir(tmp_.path()).removeRecursively() && QDir().mkpath(tmp_.path())); }

    void helpTellsTheExtensionTable();
    void names_data();
    void names();
    void namesOfEveryKind_data();
    void namesOfEveryKind();
    void listNamesArchiveAndMap();
    void storedPathsUseSlashes();
    void dryRunChangesNothing_data();
    void dryRunChangesNothing();
    void installFromElsewhere();
    void compressForARedirectServer();
    void readmeExampleWorks();
    void toolsLeaveTheFolderFree();
    void waitingIsSaidOnATerminal();
    void passwords_data();
    void passwords();
    void wrongPasswordAskedAgain();
    void questionsOnATerminal_data();
    void questionsOnATerminal();
    void oneLinePerFailure();
    void quietAndShortOptions();
    void progressOverTheArchives();
    void barFullBeforeTheDoneText();
    void libraryNoiseDropped_data();
    void libraryNoiseDropped();
    void manualPageRenders();
    void completionsComplete_data();
    void completionsComplete();
};

// Every kind of file the window's help and install --help name goes where the extension table sends
// it, and every row of the table is named: the texts cannot drift from what install does.
void TestConventions::helpTellsTheExtensionTable() {
    QFile page(QStringLiteral(TARROW_SOURCE_DIR "/resources/help/help.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    const qsizetype start = html.indexOf("<table id=\"placement\"");
    QVERIFY(start >= 0);
    const QString table = html.mid(start, html.indexOf("</table>", start) - start);
    QMap<QString, QString> helpSays;   // extension to folder
    const QRegularExpression row("<tr><td>(\\.[a-z0-9]+)</td><td>[^<]*</td><td>([A-Za-z]+)</td></tr>");
    for (auto it = row.globalMatch(table); it.hasNext();) {
        const auto m = it.next();
        helpSays.insert(m.captured(1), m.captured(2));
    }
    const QString cliHelp = cli({"install", "--help"}).out.simplified();
    QMap<QString, QString> tableSays;
    for (const gamefiles::Row& r : gamefiles::rows()) {
        const QString ext = QString::fromUtf16(r.extension);
        tableSays.insert(ext, settings::subFolderName(r.folder));
        QVERIFY2(cliHelp.contains(QStringLiteral("%1 into %2").arg(ext, helpSays.value(ext))), qPrintable(ext));
    }
    QCOMPARE(helpSays.keys(), tableSays.keys());
    for (auto it = tableSays.cbegin(); it != tableSays.cend(); ++it)
        QVERIFY2(helpSays.value(it.key()).compare(it.value(), Qt::CaseInsensitive) == 0, qPrintable(it.key()));
    // Kinds the game folder never receives are not said to go anywhere.
    for (const QString never : {".umx", ".ucl"}) {
        QVERIFY(!helpSays.contains(never));
        QVERIFY(!cliHelp.contains(never + " into"));
    }
}

void TestConventions::names_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("the map inside the archive") << QStringList{"install", "DM-Bar"} << 0 << "Installed dm-bar_v2.zip";
    QTest::newRow("installed already") << QStringList{"install", "ctf-foo"} << 1 << "error: ctf-foo is already installed";
    QTest::newRow("not installed") << QStringList{"uninstall", "DM-Bar"} << 1 << "error: DM-Bar is not installed";
    QTest::newRow("uninstall by map") << QStringList{"uninstall", "CTF-Foo.ut2"} << 1
                                      << "CTF-Foo.ut2 is not an installed map (did you mean CTF-Foo?)";
    QTest::newRow("a typo") << QStringList{"install", "CTF-Fase"} << 1
                            << "error: CTF-Fase is not a saved archive or a map of one (did you mean CTF-Face.zip?)";
    QTest::newRow("nothing close") << QStringList{"install", "Zzz"} << 1
                                   << "error: Zzz is not a saved archive or a map of one\n";
    QTest::newRow("delete installed") << QStringList{"delete", "-y", "CTF-Foo.zip"} << 1
                                      << "CTF-Foo.zip is installed: uninstall it first";
    QTest::newRow("a typo of an installed map") << QStringList{"install", "ctf-fooo"} << 1
                                                << "error: ctf-fooo is not a saved archive or a map of one; CTF-Foo is "
                                                   "already installed\n";
    QTest::newRow("one suggestion per archive") << QStringList{"install", "face"} << 1
                                                << "(did you mean CTF-Face.zip?)\n";
    QTest::newRow("a path to nothing") << QStringList{"install", "/nowhere/DM-None.zip"} << 1
                                       << "error: /nowhere/DM-None.zip does not exist\n";
}

// Names as people give them: the map for its archive, a state named as such, close names suggested.
void TestConventions::names() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, said);
    collection();
    const CliResult r = cli(args);
    QCOMPARE(r.code, code);
    QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    QCOMPARE(QFile::exists(game("Maps/DM-Bar.ut2")), code == 0);
    QVERIFY(QFile::exists(saved("CTF-Foo.zip")));
}

void TestConventions::namesOfEveryKind_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::newRow("needs: an unknown name") << QStringList{"needs", "CTF-Fase"} << 1
                                            << "error: CTF-Fase is not an installed map or a saved archive (did you "
                                               "mean CTF-Face.zip?)";
    // The stand-in map is no package the reader can read: said of the archive the name found.
    QTest::newRow("needs: a map of an archive") << QStringList{"needs", "DM-Bar"} << 1 << "error: dm-bar_v2.zip: ";
    QTest::newRow("files: a map of an archive") << QStringList{"files", "dm-bar"} << 0 << "BarSong.ogg";
    QTest::newRow("cache: without the extension") << QStringList{"cache", "delete", "dm-cached"} << 0 << "";
    QTest::newRow("cache: a typo") << QStringList{"cache", "delete", "DM-Cashed"} << 1
                                   << "error: DM-Cashed is not in the cache (did you mean DM-Cached.ut2?)";
    QTest::newRow("uninstall: the map is named") << QStringList{"uninstall", "ctf-foo.zip"} << 0
                                                 << "Uninstalled CTF-Foo (CTF-Foo.zip)";
}

// Every command takes names the same ways, and answers a wrong one with names of the kind it takes.
void TestConventions::namesOfEveryKind() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, said);
    collection();
    QVERIFY(writeCache(game("Cache"), {{"A1B2", "DM-Cached.ut2", "x"}}));
    const CliResult r = cli(args);
    QCOMPARE(r.code, code);
    QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    if (args.first() == "cache") QCOMPARE(QFile::exists(game("Cache/A1B2.uxx")), code != 0);
}

// Each line names the state, the map and the archive; the JSON gives every entry the same fields, and
// an installed map's files are those really in the game, as the disk spells their paths.
void TestConventions::listNamesArchiveAndMap() {
    collection();
    QVERIFY(makeZip(saved("DM-New.zip"), {{"DM-New.ut2", "new"}}));
    const CliResult updated = cli({"update"});
    QVERIFY2(updated.out.contains("Map database updated: 1 new archive(s), 3 to install, 1 installed\n"),
             qPrintable(updated.out));
    QVERIFY(QFile::remove(saved("DM-New.zip")));
    CliResult r = cli({"list"});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.contains("available  CTF-Face  CTF-Face.zip"), qPrintable(r.out));
    QVERIFY2(lines.contains("available  DM-Bar    dm-bar_v2.zip"), qPrintable(r.out));
    QVERIFY2(lines.contains("installed  CTF-Foo   CTF-Foo.zip"), qPrintable(r.out));

    const QJsonObject all = jsonOf(cli({"list", "--json"}));
    QCOMPARE(all.value("version").toInt(), 1);
    QStringList keys;
    for (const char* list : {"available", "installed"})
        for (const QJsonValue& v : all.value(list).toArray()) {
            keys = v.toObject().keys();
            QCOMPARE(keys, QStringList({"archive", "archiveDeleted", "author", "files", "folder", "installed", "map", "players",
                                         "title"}));
            QCOMPARE(v["installed"].toBool(), QString(list) == "installed");
        }
    const QJsonObject foo = all.value("installed")[0].toObject();
    QCOMPARE(foo.value("map").toString(), QString("CTF-Foo"));
    QStringList files;
    for (const QJsonValue& v : foo.value("files").toArray()) files << v.toString();
    files.sort();
    // The .ucl the game folder never receives and the read-me in Help are not the map's files there.
    QCOMPARE(files, QStringList({game("Maps/CTF-Foo.ut2"), game("Textures/FooTex.utx")}));

    QCOMPARE(cli({"list", "CTF-F*", "--available"}).out, QString("available  CTF-Face  CTF-Face.zip\n"));
    QCOMPARE(cli({"list", "bar"}).out, QString("available  DM-Bar  dm-bar_v2.zip\n"));
    QCOMPARE(jsonOf(cli({"list", "nothing-like-it", "--json"})).value("available").toArray().size(), 0);
}

// An entry stored with backslashes (as some archivers on Windows store them) is shown with '/'.
void TestConventions::storedPathsUseSlashes() {
    QVERIFY(makeZip(saved("DM-Win.zip"), {{"Maps\\DM-Win.ut2", "win"}}));
    const QJsonObject held = jsonOf(cli({"files", "DM-Win", "--json"}));
    QCOMPARE(held.value("files")[0]["stored"].toString(), QString("Maps/DM-Win.ut2"));
    QCOMPARE(held.value("files")[0]["name"].toString(), QString("DM-Win.ut2"));
}

void TestConventions::dryRunChangesNothing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("said");
    // Without a terminal the run keeps the game's file and skips the archive: so does the plan.
    QTest::newRow("install") << QStringList{"install", "--all", "--dry-run"}
                             << QStringList{"dm-bar_v2.zip:", "  place    Maps/DM-Bar.ut2", "  place    Music/BarSong.ogg",
                                            "CTF-Face.zip:", "  skip     keeps Maps/CTF-Face.ut2"};
    QTest::newRow("install from elsewhere")
        << QStringList{"install", "../Downloads/DM-Out.zip", "CTF-Face", "--replace=yes", "--dry-run"}
        << QStringList{"  copy     " + tmp_.path() + "/Downloads/DM-Out.zip into " + g_.savedMaps,
                       "  place    Maps/DM-Out.ut2", "  replace  Maps/CTF-Face.ut2 (the game's file is kept in the backups)"};
    QTest::newRow("uninstall") << QStringList{"uninstall", "CTF-Foo", "--dry-run"}
                               << QStringList{"  remove   Maps/CTF-Foo.ut2", "  remove   Textures/FooTex.utx"};
    QTest::newRow("delete") << QStringList{"delete", "CTF-Face", "dm-bar_v2.zip", "--dry-run"}
                            << QStringList{"  delete   " + saved("CTF-Face.zip"), "  delete   " + saved("dm-bar_v2.zip")};
}

// What a command would do is told, and nothing changes: not the game, the records or the archives.
void TestConventions::dryRunChangesNothing() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, said);
    collection();
    QVERIFY(writeBytes(game("Maps/CTF-Face.ut2"), "the game's own"));
    QVERIFY(QDir().mkpath(tmp_.path() + "/Downloads"));
    QVERIFY(makeZip(tmp_.path() + "/Downloads/DM-Out.zip", {{"DM-Out.ut2", "out"}}));
    QCOMPARE(cli({"update"}).code, 0);
    const auto before = snapshot(tmp_.path());
    const CliResult r = cli(args);
    QCOMPARE(r.code, 0);
    for (const QString& line : said) QVERIFY2(r.out.contains(line + "\n"), qPrintable(line + " in\n" + r.out));
    QVERIFY(r.out.contains("Nothing was changed (--dry-run)"));
    QCOMPARE(snapshot(tmp_.path()), before);
}

// An archive given by its path outside the saved-maps folder is copied in, recorded and installed;
// one already in the saved-maps folder is taken where it is.
void TestConventions::installFromElsewhere() {
    const QString download = tmp_.path() + "/Downloads/DM-Fresh.zip";
    QVERIFY(QDir().mkpath(tmp_.path() + "/Downloads"));
    QVERIFY(makeZip(download, {{"DM-Fresh.ut2", "fresh"}}));
    // An unreadable archive of the collection is no failure of this install.
    QVERIFY(writeBytes(saved("DM-Broken.zip"), "not a zip"));
    CliResult r = cli({"install", "../Downloads/DM-Fresh.zip"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Copied DM-Fresh.zip into " + g_.savedMaps) && r.out.contains("Installed DM-Fresh.zip"),
             qPrintable(r.out + r.err));
    QCOMPARE(readBytes(saved("DM-Fresh.zip")), readBytes(download));
    QCOMPARE(readBytes(game("Maps/DM-Fresh.ut2")), QByteArray("fresh"));

    QVERIFY(makeZip(saved("DM-Here.zip"), {{"DM-Here.ut2", "here"}}));
    r = cli({"install", saved("DM-Here.zip")});
    QCOMPARE(r.code, 0);
    QVERIFY2(!r.out.contains("Copied"), qPrintable(r.out));
    QVERIFY(QFile::exists(game("Maps/DM-Here.ut2")));
}

// --output: the packages land in the redirect folder, the game folder is not touched; a file that is
// not there is skipped with a warning, and the rest of the batch runs.
void TestConventions::compressForARedirectServer() {
    const QString calls = tmp_.path() + "/ucc-calls";
    QVERIFY(writeStandIn(game(kTool), calls, StandInOptions::running("cp \"$2\" \"$2.uz2\"")));
    QVERIFY(writeBytes(game("Maps/DM-A.ut2"), "a") && writeBytes(game("Textures/T.utx"), "t"));
    const auto gameBefore = snapshot(g_.gameFolder);
    const QString redirect = tmp_.path() + "/redirect";
    const CliResult r = cli({"compress", "--output", redirect, game("Maps/DM-A.ut2"), game("Maps/Gone.ut2"),
                          game("Textures/T.utx")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("warning: skipped " + game("Maps/Gone.ut2") + ": there is no such file"), qPrintable(r.err));
    QVERIFY2(r.out.contains("2 file(s)  compressed successfully"), qPrintable(r.out));
    QCOMPARE(QDir(redirect).entryList(QDir::Files), QStringList({"DM-A.ut2.uz2", "T.utx.uz2"}));
    QCOMPARE(readBytes(redirect + "/DM-A.ut2.uz2"), QByteArray("a"));
    QCOMPARE(snapshot(g_.gameFolder), gameBefore);
    QCOMPARE(readCalls(calls).size(), 2);

    QCOMPARE(cli({"compress", "--output", redirect, "--delete-sources", game("Maps/DM-A.ut2")}).code, 2);
}

// The README's pipeline for a redirect server, run as written there: the installed maps' packages,
// not their .int files, compressed into the redirect folder.
void TestConventions::readmeExampleWorks() {
    if (QStandardPaths::findExecutable("jq").isEmpty()) QSKIP("jq is not installed");
    QFile readme(QStringLiteral(TARROW_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QRegularExpression example("\\n(tarrow-cli list --installed --json \\| jq[^\\n]*\\\\\\n[^\\n]*)\\n");
    const QRegularExpressionMatch m = example.match(text);
    QVERIFY2(m.hasMatch(), "the README's compress example");
    QString pipeline = m.captured(1);
    QVERIFY(pipeline.contains("/srv/redirect"));
    pipeline.replace("/srv/redirect", tmp_.path() + "/redirect");

    const QString calls = tmp_.path() + "/ucc-calls";
    QVERIFY(writeStandIn(game(kTool), calls, StandInOptions::running("cp \"$2\" \"$2.uz2\"")));
    QVERIFY(makeZip(saved("DM-Pack.zip"), {{"DM-Pack.ut2", "map"}, {"PackTex.utx", "tex"}, {"DM-Pack.int", "int"}}));
    QCOMPARE(cli({"install", "DM-Pack"}).code, 0);
    const auto gameBefore = snapshot(g_.gameFolder);
    const CliResult r = shell(pipeline);
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QCOMPARE(QDir(tmp_.path() + "/redirect").entryList(QDir::Files), QStringList({"DM-Pack.ut2.uz2", "PackTex.utx.uz2"}));
    QCOMPARE(snapshot(g_.gameFolder), gameBefore);
}

// The game's tool runs while another program holds the folder; only deleting the sources waits for it.
void TestConventions::toolsLeaveTheFolderFree() {
    const QString calls = tmp_.path() + "/ucc-calls";
    QVERIFY(writeStandIn(game(kTool), calls));
    QVERIFY(writeBytes(game("Maps/DM-A.ut2"), "a"));
    FolderLock held = FolderLock::take(g_.programFolder, 0);
    QVERIFY(held.held());
    CliResult r = cli({"--wait=0.2", "compress", game("Maps/DM-A.ut2")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(readCalls(calls).size(), 1);

    r = cli({"--wait=0.2", "compress", "--delete-sources", game("Maps/DM-A.ut2")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("Another program is changing Tarrow's files"), qPrintable(r.err));
    QVERIFY2(r.out.contains("No file(s) was deleted"), qPrintable(r.out));
    QVERIFY(QFile::exists(game("Maps/DM-A.ut2")));
    QCOMPARE(readCalls(calls).size(), 2);
}

// On a terminal, a command waiting for the folder says for whom; it goes on once the folder is free.
void TestConventions::waitingIsSaidOnATerminal() {
    if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("script (util-linux) is not installed");
    QVERIFY(makeZip(saved("DM-A.zip"), {{"DM-A.ut2", "a"}}));
    FolderLock held = FolderLock::take(g_.programFolder, 0);
    QVERIFY(held.held());
    QProcess p;
    QVERIFY(startOnATerminal(p, "--wait=20 install DM-A"));
    QByteArray shown;
    QTRY_VERIFY_WITH_TIMEOUT((shown += p.readAllStandardOutput()).contains("waiting for"), 10000);
    const QString holder = QString("waiting for %1 (process %2) to finish with %3 ...")
                               .arg(QCoreApplication::applicationName())
                               .arg(QCoreApplication::applicationPid())
                               .arg(g_.programFolder);
    QVERIFY2(QString::fromUtf8(shown).contains(holder), shown.constData());
    held.release();
    const CliResult r = cli.finish(p);
    QCOMPARE(r.code, 0);
    QVERIFY(QFile::exists(game("Maps/DM-A.ut2")));
}

void TestConventions::passwords_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("notSaid");
    QTest::newRow("ZIP") << "CTF-Locked.zip" << "CTF-Locked.zip is encrypted: give its password with --password-file FILE"
                         << "";
    QTest::newRow("RAR") << "CTF-Locked.rar" << "CTF-Locked.rar" << "--password-file";
}

// Without a terminal an encrypted ZIP archive's message names --password-file; a RAR archive, which
// cannot be decrypted, is refused without a word about passwords.
void TestConventions::passwords() {
    QFETCH(QString, archive);
    QFETCH(QString, said);
    QFETCH(QString, notSaid);
    if (archive.endsWith(".zip"))
        QVERIFY(makeZip(saved(archive), {{"CTF-Locked.ut2", "locked"}}, "s3cret", ZIP_EM_AES_256));
    else
        QVERIFY(makeRar4(saved(archive), {{"CTF-Locked.ut2", "locked", false, true}}));
    const CliResult r = cli({"install", "CTF-Locked"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    if (!notSaid.isEmpty()) QVERIFY2(!r.err.contains(notSaid), qPrintable(r.err));
    QVERIFY(!QFile::exists(game("Maps/CTF-Locked.ut2")));
}

// On a terminal a wrong ZIP password is asked again; the right one installs the map.
void TestConventions::wrongPasswordAskedAgain() {
    if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("script (util-linux) is not installed");
    QVERIFY(makeZip(saved("CTF-Locked.zip"), {{"CTF-Locked.ut2", "locked"}}, "s3cret", ZIP_EM_AES_256));
    QProcess p;
    QVERIFY(startOnATerminal(p, "install CTF-Locked"));
    QByteArray shown;
    for (const char* typed : {"guess\n", "s3cret\n"}) {
        const qsizetype asked = shown.count("Password needed");
        QTRY_VERIFY_WITH_TIMEOUT((shown += p.readAllStandardOutput()).count("Password needed") > asked, 20000);
        p.write(typed);
    }
    const CliResult r = cli.finish(p);
    shown += r.out.toUtf8();
    QVERIFY2(r.code == 0, shown.constData());
    QVERIFY2(shown.contains("CTF-Locked.zip: wrong password"), shown.constData());
    QVERIFY2(!shown.contains("guess") && !shown.contains("s3cret"), shown.constData());   // not shown
    QCOMPARE(readBytes(game("Maps/CTF-Locked.ut2")), QByteArray("locked"));
}

void TestConventions::questionsOnATerminal_data() {
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("done");   // the texture replaced, or the archive deleted
    const QString replace = "Shared.utx already exists. Proceed anyway? [y]es, [N]o, [a]ll:";
    const QString remove = "Delete the archive(s) from the disk? [y/N]";
    QTest::newRow("replace: Enter keeps the game's file") << "install DM-A" << replace << QByteArray("\n") << false;
    QTest::newRow("replace: n") << "install DM-A" << replace << QByteArray("n\n") << false;
    QTest::newRow("replace: a") << "install DM-A" << replace << QByteArray("a\n") << true;
    QTest::newRow("replace: y after a wrong letter") << "install DM-A" << replace << QByteArray("x\ny\n") << true;
    QTest::newRow("delete: Enter keeps the archive") << "delete DM-A" << remove << QByteArray("\n") << false;
    QTest::newRow("delete: y") << "delete DM-A" << remove << QByteArray("Y\n") << true;
    const QString all = "Uninstall all 1 installed map(s)? [y/N]";
    QTest::newRow("uninstall --all: Enter keeps the maps") << "uninstall --all" << all << QByteArray("\n") << false;
    QTest::newRow("uninstall --all: y") << "uninstall --all" << all << QByteArray("y\n") << true;
}

// On a terminal a question is asked with its answers; Enter gives the safe one, as in the window.
void TestConventions::questionsOnATerminal() {
    QFETCH(QString, args);
    QFETCH(QString, asked);
    QFETCH(QByteArray, typed);
    QFETCH(bool, done);
    if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("script (util-linux) is not installed");
    QVERIFY(makeZip(saved("DM-A.zip"), {{"DM-A.ut2", "a"}, {"Textures/Shared.utx", "new tex"}}));
    QVERIFY(writeBytes(game("Textures/Shared.utx"), "game tex"));
    if (args.startsWith("uninstall")) QCOMPARE(cli({"--replace=yes", "install", "DM-A"}).code, 0);
    QProcess p;
    QVERIFY(startOnATerminal(p, args));
    QByteArray shown;
    QTRY_VERIFY_WITH_TIMEOUT((shown += p.readAllStandardOutput()).contains(asked.toUtf8()), 20000);
    p.write(typed);
    const CliResult r = cli.finish(p);
    QVERIFY2(r.code == (done ? 0 : 1), qPrintable(QString::fromUtf8(shown) + r.out));
    if (args.startsWith("install"))
        QCOMPARE(readBytes(game("Textures/Shared.utx")), done ? QByteArray("new tex") : QByteArray("game tex"));
    else if (args.startsWith("uninstall"))
        QCOMPARE(QFile::exists(game("Maps/DM-A.ut2")), !done);
    else
        QCOMPARE(QFile::exists(saved("DM-A.zip")), !done);
}

// A failure is one line, said once, without the RAR library's own debug lines.
void TestConventions::oneLinePerFailure() {
    QVERIFY(makeRar4(saved("CTF-Folder.rar"), {{"Textures", {}, true}, {"CTF-Folder.ut2", "map"}}));
    QVERIFY(makeZip(saved("CTF-Locked.zip"), {{"CTF-Locked.ut2", "locked"}}, "s3cret", ZIP_EM_AES_256));
    QVERIFY(writeBytes(tmp_.path() + "/pw", "guess\n"));
    const CliResult r = cli({"--password-file", tmp_.path() + "/pw", "install", "CTF-Folder", "CTF-Locked"});
    QCOMPARE(r.code, 1);
    QVERIFY(QFile::exists(game("Maps/CTF-Folder.ut2")));
    QVERIFY2(!r.err.contains(".c:"), qPrintable(r.err));
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.filter("CTF-Locked").size() == 1, qPrintable(r.err));
    QVERIFY2(lines.filter("CTF-Locked").first().contains("wrong password"), qPrintable(r.err));
}

// -q keeps the results and the errors and drops the rest; -y is --yes.
void TestConventions::quietAndShortOptions() {
    collection();
    CliResult r = cli({"-q", "install", "DM-Bar"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
    QVERIFY(QFile::exists(game("Maps/DM-Bar.ut2")));
    r = cli({"delete", "-y", "--quiet", "CTF-Face"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out + r.err, QString());   // the answer given by -y is a note too
    QVERIFY(!QFile::exists(saved("CTF-Face.zip")));
    QCOMPARE(cli({"list", "-q"}).out.count('\n'), 2);   // results stay
    QVERIFY(cli({"-q", "install", "Nope"}).err.contains("error: Nope"));
}

// The bar goes through the command's archives: which one of how many, each one's part as it is
// extracted, then placed.
void TestConventions::progressOverTheArchives() {
    cli::TerminalProgress bar(false);
    bar.open();
    bar.setBatch({"A.zip", "B.zip", "C.zip", "D.zip"});
    struct Step {
        const char* caption;
        int percent;
        const char* label;
    };
    const Step steps[] = {
        {"Extracting...", 0, "1/4 A.zip extracting..."},  {"Installing...", 12, "1/4 A.zip installing..."},
        {"Extracting...", 25, "2/4 B.zip extracting..."}, {"Installing...", 37, "2/4 B.zip installing..."},
        {"Extracting...", 50, "3/4 C.zip extracting..."}, {"Extracting...", 75, "4/4 D.zip extracting..."},
        {"Installing...", 87, "4/4 D.zip installing..."},
    };
    for (const Step& step : steps) {
        bar.setActionCaption(step.caption);
        bar.setActionPosition(97);   // the window's bar, stuck near its end, does not lead
        const QString shown = QString("] %1% %2").arg(step.percent, 3).arg(step.label);
        QVERIFY2(bar.text().endsWith(shown), qPrintable(bar.text()));
    }
}

// On a terminal the bar stands full before the done text, which ends the output: nothing of the bar comes
// after it (the bar runs through a filter on standard error, the text goes to standard output).
void TestConventions::barFullBeforeTheDoneText() {
    if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("script (util-linux) is not installed");
    QVERIFY(makeZip(saved("DM-A.zip"), {{"DM-A.ut2", "a"}, {"Textures/A.utx", "a"}}));
    QVERIFY(makeZip(saved("DM-B.zip"), {{"DM-B.ut2", "b"}}));
    for (const QString& args : {QString("install --all"), QString("--yes uninstall --all")}) {
        QProcess p;
        QVERIFY(startOnATerminal(p, args));
        const CliResult r = cli.finish(p);
        QCOMPARE(r.code, 0);
        const qsizetype done = r.out.indexOf(QRegularExpression("[0-9]+ [Ff]ile\\(s\\) (Installed|Uninstalled)"));
        QVERIFY2(done > 0, qPrintable(r.out));
        const QString before = r.out.left(done);
        const QString after = r.out.mid(done);
        QVERIFY2(!after.contains('%') && !after.contains('#'), qPrintable(after));
        QVERIFY2(before.contains("] 100% "), qPrintable(before));
        QVERIFY2(before.lastIndexOf('%') == before.lastIndexOf("100%") + 3, qPrintable(before));
    }
}

void TestConventions::libraryNoiseDropped_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a debug line") << QStringList{"rar.c:65: Skipping directory entry \"Maps\"\n"} << "";
    QTest::newRow("marked lines") << QStringList{"- rar.c:65: Skipping\n! uncompress.c:12: Bad\n"} << "";
    QTest::newRow("between ours") << QStringList{"error: one\nrar.c:65: x\nwarning: two\n"}
                                  << "error: one\nwarning: two\n";
    QTest::newRow("split anywhere") << QStringList{"ra", "r.c:6", "5: x\nerr", "or: a.c is bad\n"}
                                    << "error: a.c is bad\n";
    QTest::newRow("a bar without its line end") << QStringList{"\r[###   ] 3/9 DM-Foo.zip"}
                                                << "\r[###   ] 3/9 DM-Foo.zip";
    QTest::newRow("a question") << QStringList{"CTF-Foo.zip: Password needed (not shown): "}
                                << "CTF-Foo.zip: Password needed (not shown): ";
    QTest::newRow("looks like one, is not") << QStringList{"rar.cfg:65: x\n", "rar.c:sixty\n"}
                                            << "rar.cfg:65: x\nrar.c:sixty\n";
}

// The RAR library's own lines are dropped from standard error; ours pass, at once and whole.
void TestConventions::libraryNoiseDropped() {
    QFETCH(QStringList, pieces);
    QFETCH(QString, shown);
    cli::NoiseStream stream;
    QByteArray out;
    for (const QString& piece : pieces) out += stream.feed(piece.toUtf8());
    if (!shown.endsWith('\n') && !shown.isEmpty()) QCOMPARE(QString::fromUtf8(out), shown);   // not held back
    out += stream.finish();
    QCOMPARE(QString::fromUtf8(out), shown);
}

// The manual page renders without a complaint and names every command and option of --help.
void TestConventions::manualPageRenders() {
    if (QStandardPaths::findExecutable("man").isEmpty()) QSKIP("man is not installed");
    const QString page = QStringLiteral(TARROW_CLI_DOCS "/tarrow-cli.1");
    QProcess man;
    QProcessEnvironment env = cli.environment();
    env.insert("MANWIDTH", "100");
    man.setProcessEnvironment(env);
    man.start("man", {"--warnings", "-l", page});
    const CliResult r = cli.finish(man);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QString help = cli({"--help"}).out;
    const QRegularExpression commandLine("^  ([a-z][a-z -]*[a-z])(?: [A-Z\\[]|$)", QRegularExpression::MultilineOption);
    int commands = 0;
    for (auto it = commandLine.globalMatch(help); it.hasNext(); ++commands) {
        const QString name = it.next().captured(1).trimmed();
        QVERIFY2(r.out.contains(name), qPrintable(name));
    }
    QVERIFY(commands >= 17);
    for (const char* option : {"--dry-run", "--output", "--quiet", "--password-file", "--replace"})
        QVERIFY2(r.out.contains(option), option);
    QCOMPARE(readBytes(page), cli({"manual"}).out.toUtf8());   // installed as the program writes it
}

void TestConventions::completionsComplete_data() {
    QTest::addColumn<QString>("line");   // HOME stands for the program folder, SAVED for the saved-maps folder
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("notOffered");
    const QStringList shells{"bash", "zsh", "fish"};
    struct Row {
        const char* name;
        QString line;
        QStringList offered;
        QStringList notOffered;
    };
    const Row rows[] = {
        {"a command after --home DIR", "tarrow-cli --home HOME in", {"install"}, {"uninstall", "HOME"}},
        {"a command after --replace VALUE", "tarrow-cli --replace yes un", {"uninstall"}, {"yes"}},
        {"a group's commands", "tarrow-cli cache ", {"install-zip", "clear"}, {"check", "cache"}},
        {"the values of --replace", "tarrow-cli --replace ", {"ask", "all"}, {"install"}},
        {"--replace=VALUE", "tarrow-cli --replace=y", {"--replace=yes"}, {"--replace=no"}},
        {"a command's options", "tarrow-cli install --d", {"--dry-run", "--delete-archive"}, {"--json"}},
        {"archives to install", "tarrow-cli --home HOME install ", {"CTF-Face.zip", "DM-Bar", "dm-bar_v2.zip"},
         {"CTF-Foo", "CTF-Foo.zip"}},
        {"an archive by a part of its name", "tarrow-cli --home=HOME install ctf-f", {"CTF-Face.zip"}, {"CTF-Foo.zip"}},
        {"installed maps", "tarrow-cli --home HOME uninstall ", {"CTF-Foo"}, {"CTF-Face", "DM-Bar"}},
        {"cached files", "tarrow-cli --home HOME cache install DM-C", {"DM-Cached.ut2", "DM-Cached"}, {}},
        {"a path to install", "tarrow-cli --home HOME install SAVED/dm", {"dm-bar_v2.zip"}, {"DM-Bar"}},
        {"shells", "tarrow-cli completion ", {"bash", "zsh", "fish"}, {}},
        {"configuration keys", "tarrow-cli config set ", {"game", "subdirs"}, {}},
        {"a key's values", "tarrow-cli config set subdirs ", {"on", "off"}, {}},
    };
    for (const QString& shell : shells)
        for (const Row& row : rows)
            QTest::addRow("%s: %s", qPrintable(shell), row.name) << row.line << row.offered << row.notOffered;
}

// Each shell's completion, as installed, offers commands after options with values, options with their
// values, and the names of the collection the line's --home names.
void TestConventions::completionsComplete() {
    QFETCH(QString, line);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, notOffered);
    const QString shell = QString(QTest::currentDataTag()).section(':', 0, 0);
    if (QStandardPaths::findExecutable(shell).isEmpty()) QSKIP(qPrintable(shell + " is not installed: run scripts/deps.sh"));
    collection();
    QVERIFY(writeCache(game("Cache"), {{"A1B2", "DM-Cached.ut2", "x"}}));
    line.replace("HOME", g_.programFolder).replace("SAVED", g_.savedMaps);
    const QString docs = QStringLiteral(TARROW_CLI_DOCS);
    const CliRunner elsewhere{QStringLiteral(TARROW_CLI), tmp_.path(), tmp_.path(), cliFolder()};   // not in HOME
    CliResult r;
    if (shell == "bash") {
        // The words as bash splits them (at = too), the cursor at the end.
        const QString script = "source /usr/share/bash-completion/bash_completion 2>/dev/null; source '" + docs +
                               "/tarrow-cli.bash'; line=$1; COMP_LINE=$line; COMP_POINT=${#line}; "
                               "read -ra COMP_WORDS <<< \"${line//=/ = }\"; [[ $line == *[\\ =] ]] && COMP_WORDS+=(''); "
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tarrow_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
        r = elsewhere.run(QStandardPaths::findExecutable("bash"), {"-c", script, "bash", line});
    } else if (shell == "zsh") {
        r = elsewhere.run(QStandardPaths::findExecutable("zsh"),
                          {"-f", QStringLiteral(TARROW_SOURCE_DIR "/tests/cli/complete.zsh"), docs, line});
        r.out.replace(QRegularExpression("^=", QRegularExpression::MultilineOption), QString());
    } else {
        r = elsewhere.run(QStandardPaths::findExecutable("fish"),
                          {"-c", "source '" + docs + "/tarrow-cli.fish'; complete -C $argv[1]", line});
    }
    QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(r.err));
    QStringList words;   // what is offered, without fish's descriptions and the folders before a file
    for (const QString& shown : r.out.split('\n', Qt::SkipEmptyParts)) words << shown.section('\t', 0, 0).section('/', -1);
    for (QString word : offered) {
        // bash completes only what follows the = of --replace=VALUE.
        if (shell == "bash" && word.contains('=')) word = word.section('=', 1);
        QVERIFY2(words.contains(word), qPrintable(word + " is not offered: " + words.join(' ')));
    }
    for (const QString& word : notOffered) QVERIFY2(!words.contains(word), qPrintable(word + " is offered: " + words.join(' ')));
}

QTEST_GUILESS_MAIN(TestConventions)
#include "tst_conventions.moc"
