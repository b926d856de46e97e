// Our own files damaged the ways a crash, a full disk or a stray command damage them: every command says
// so the same way and fails, check names it, and check --repair leads back to a collection where install,
// uninstall and check work, without losing a game file the maps replaced. Also what commands leave behind
// (temporary files in the game, unowned backups, mi_temp): seen by check, removed by --repair and, for the
// game's temporary files, at start-up.
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

enum class Harm { Empty, Cut, Garbage, Link, Missing };
Q_DECLARE_METATYPE(Harm)

class TestOwnFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    GameFixture g_;
    CliRunner cli;

    QString game(const QString& rel) const { return g_.gameFolder + "/" + rel; }
    QString own(const QString& name) const { return g_.programFolder + "/" + name; }

    // The game's own readme, texture and map list; a map that replaces all three (merging the list), and
    // a second map. Both installed.
    void installTwoMaps() {
        QVERIFY(writeBytes(game("Help/ReadMe.txt"), "game readme"));
        QVERIFY(writeBytes(game("Textures/Shared.utx"), "game tex"));
        QVERIFY(writeBytes(game("System/XMaps.int"), "[Public]\r\nObject=(Name=DM-Stock)\r\n"));
        QVERIFY(makeZip(g_.savedMaps + "/CTF-Foo.zip", {{"Maps/CTF-Foo.ut2", "foo map"}, {"Textures/Shared.utx", "new tex"},
                                                        {"ReadMe.txt", "map readme"},
                                                        {"XMaps.int", "[Public]\r\nObject=(Name=CTF-Foo)\r\n"}}));
        QVERIFY(makeZip(g_.savedMaps + "/DM-Bar.zip", {{"DM-Bar.ut2", "bar map"}}));
        const CliResult r = cli({"install", "--all", "--replace=all"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(readBytes(game("Help/ReadMe.txt")), QByteArray("map readme"));
    }

    void gameIsAsBefore() {
        QCOMPARE(readBytes(game("Help/ReadMe.txt")), QByteArray("game readme"));
        QCOMPARE(readBytes(game("Textures/Shared.utx")), QByteArray("game tex"));
        QCOMPARE(readBytes(game("System/XMaps.int")), QByteArray("[Public]\r\nObject=(Name=DM-Stock)\r\n"));
        QVERIFY(!QFile::exists(game("Maps/CTF-Foo.ut2")));
    }

private slots:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        g_ = makeGameFixture(tmp_->path());
        cli = {QStringLiteral(TARROW_CLI), g_.programFolder, tmp_->path()};
    }
    void cleanup() { tmp_.reset(); }

    void damagedFileHasAWayForward_data();
    void damagedFileHasAWayForward();
    void leftoversAreSeenAndRemoved();
};

void TestOwnFiles::damagedFileHasAWayForward_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<Harm>("harm");
    QTest::addColumn<QString>("told");   // what check and every command say; "" when nothing is wrong
    const QList<QPair<const char*, Harm>> harms{
        {"empty", Harm::Empty}, {"cut", Harm::Cut}, {"garbage", Harm::Garbage}, {"link", Harm::Link}, {"missing", Harm::Missing}};
    for (const auto& [name, harm] : harms) {
        QTest::addRow("backups.dat %s", name) << "backups.dat" << harm
                                              << (harm == Harm::Missing ? "backups.dat is missing" : "backups.dat is ");
        // A journal is there only while a command is cut short: missing is its sound state.
        for (const char* journal : {"uninstall.undo", "sharedfiles.undo"})
            QTest::addRow("%s %s", journal, name) << journal << harm << (harm == Harm::Missing ? "" : journal);
        QTest::addRow("sharedfiles.dat %s", name) << "sharedfiles.dat" << harm
                                                  << (harm == Harm::Link ? "sharedfiles.dat is a symbolic link" : "");
        QTest::addRow("ut2k3mapsv2.dat %s", name) << "ut2k3mapsv2.dat" << harm
                                                  << (harm == Harm::Link ? "ut2k3mapsv2.dat is a symbolic link"
                                                      : harm == Harm::Cut || harm == Harm::Garbage ? "is damaged at byte"
                                                                                                     : "");
    }
}

void TestOwnFiles::damagedFileHasAWayForward() {
    QFETCH(QString, file);
    QFETCH(Harm, harm);
    QFETCH(QString, told);
    installTwoMaps();
    const QString path = own(file);
    // A journal to damage: the start of a real one.
    if (file == "uninstall.undo")
        QVERIFY(writeBytes(path, "tarrow uninstall 2\nremove 1\n" + game("Maps/CTF-Foo.ut2").toUtf8() + "\nrestore 0\nmaps 2 0 1\n"));
    if (file == "sharedfiles.undo") QVERIFY(writeBytes(path, "tarrow undo\narchive CTF-Foo.zip\n"));
    QByteArray bytes = readBytes(path);
    switch (harm) {
    case Harm::Empty: QVERIFY(writeBytes(path, "")); break;
    case Harm::Cut: QVERIFY(writeBytes(path, bytes.left(std::max<qsizetype>(1, bytes.size() / 3)))); break;
    case Harm::Garbage: QVERIFY(writeBytes(path, QByteArray(700, '\xa5') + "\x01\x02 not ours")); break;
    case Harm::Link:
        QFile::remove(path);
        QVERIFY(QFile::link(tmp_->path() + "/nowhere/" + file, path));
        break;
    case Harm::Missing: QFile::remove(path); break;
    }

    if (!told.isEmpty()) {
        // Every command says what is wrong and fails; check names it.
        for (const QStringList& command : {QStringList{"list"}, QStringList{"uninstall", "DM-Bar"}, QStringList{"check"}}) {
            const CliResult r = cli(command);
            QVERIFY2(r.code == 1, qPrintable(command.join(' ') + ": " + r.out + r.err));
            QVERIFY2((r.out + r.err).contains(told), qPrintable(command.join(' ') + ": " + r.out + r.err));
        }
        QVERIFY(QFile::exists(game("Maps/DM-Bar.ut2")));   // the refused uninstall touched nothing
    }
    // A repair (twice for a damaged map database, whose records are mended first and alone) leads back.
    CliResult r = cli({"check", "--repair"});
    if (r.code != 0) r = cli({"check", "--repair"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    if (harm != Harm::Missing && !told.isEmpty())
        QVERIFY2(QFileInfo(path + ".damaged").isSymLink() || QFileInfo::exists(path + ".damaged") ||
                     QFileInfo::exists(own("ut2k3mapsv2.damaged")),
                 "the damaged file is kept aside");
    r = cli({"check"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    // Nothing the maps replaced is lost: with the maps uninstalled, the game is as it was.
    r = cli({"uninstall", "--all"});
    QVERIFY2(r.code == 0 || r.out.contains("Nothing to uninstall"), qPrintable(r.out + r.err));
    QFile::remove(game("Maps/CTF-Foo.ut2"));   // a map whose record a damaged database lost stays
    QFile::remove(game("Maps/DM-Bar.ut2"));
    gameIsAsBefore();
    // And everything works again.
    r = cli({"install", "--all", "--replace=all"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    r = cli({"check"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    r = cli({"uninstall", "--all"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    gameIsAsBefore();
}

void TestOwnFiles::leftoversAreSeenAndRemoved() {
    installTwoMaps();
    // What a kill during a merge, a failed installation and a kill during extraction leave.
    QVERIFY(writeBytes(game("System/XMaps.int.Ab12Cd"), "half a list"));
    QVERIFY(writeBytes(game("System/XMaps.int.old.Zz99yY"), "half a copy"));
    QVERIFY(writeBytes(game("Textures/.tarrow-place-q1W2e3"), "half a texture"));
    QVERIFY(writeBytes(g_.programFolder + "/backups/7-Shared.utx", "game tex"));   // the game now has the map's
    QVERIFY(writeBytes(g_.programFolder + "/backups/8-Gone.utx", "a texture the game lost"));
    QVERIFY(writeBytes(g_.programFolder + "/mi_temp/Maps/DM-Half.ut2", "extracted"));
    // Names that only look like ours stay.
    QVERIFY(writeBytes(game("System/User.ini.Ab12Cd"), "not ours"));
    QVERIFY(writeBytes(game("System/XMaps.int.toolong7"), "not ours"));

    // The start of any command clears the game's temporary files of ours and mi_temp (no journal is left
    // to finish); check sees the rest.
    CliResult r = cli({"check"});
    QCOMPARE(r.code, 1);
    for (const char* gone : {"System/XMaps.int.Ab12Cd", "System/XMaps.int.old.Zz99yY", "Textures/.tarrow-place-q1W2e3"})
        QVERIFY2(!QFile::exists(game(gone)), gone);
    QCOMPARE(QDir(g_.programFolder + "/mi_temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    for (const char* name : {"8-Gone.utx", "7-Shared.utx"})
        QVERIFY2(r.out.contains(QString("leftover: ") + g_.programFolder + "/backups/" + name), qPrintable(QString(name) + "\n" + r.out));
    QVERIFY(QFile::exists(game("System/User.ini.Ab12Cd")));
    QVERIFY(QFile::exists(game("System/XMaps.int.toolong7")));

    r = cli({"check", "--repair"});
    QVERIFY2(r.out.contains("8-Gone.utx: a backup the backups index does not name; its game file"), qPrintable(r.out));
    // A backup other than the game's file may be its only copy: only reported.
    QVERIFY2(r.out.contains("7-Shared.utx: a backup the backups index does not name, other than the game's file"), qPrintable(r.out));
    QCOMPARE(r.code, 1);
    QCOMPARE(readBytes(game("Textures/Gone.utx")), QByteArray("a texture the game lost"));
    QVERIFY(QFile::remove(g_.programFolder + "/backups/7-Shared.utx"));
    QCOMPARE(cli({"check"}).code, 0);

    // While a journal is left to finish (here one that cannot be, damaged), the start leaves them, and
    // check sees them; the repair removes them.
    QVERIFY(writeBytes(own("uninstall.undo"), "tarrow uninstall 2\nremove"));
    QVERIFY(writeBytes(game("System/XMaps.int.Ab12Cd"), "half a list"));
    QVERIFY(writeBytes(g_.programFolder + "/mi_temp/DM-Half.ut2", "extracted"));
    r = cli({"check"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains("leftover: " + game("System/XMaps.int.Ab12Cd")) && r.out.contains("mi_temp/DM-Half.ut2"), qPrintable(r.out));
    QCOMPARE(cli({"check", "--repair"}).code, 0);
    QVERIFY(!QFile::exists(game("System/XMaps.int.Ab12Cd")));
    QVERIFY(!QFile::exists(g_.programFolder + "/mi_temp/DM-Half.ut2"));
    QCOMPARE(cli({"check"}).code, 0);
}

QTEST_GUILESS_MAIN(TestOwnFiles)
#include "tst_ownfiles.moc"
