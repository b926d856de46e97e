// tarrow-cli making the files of a redirect server with its own .uz2 engine, as a server admin runs it (no
// terminal): compress and decompress --native, and redirect over a collection as maps come and go.
#include "packages/uz2.h"
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/gametools_fixture.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray randomBytes(int size, quint32 seed) {
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (int i = 0; i < size; ++i) b[i] = char(g.generate());
    return b;
}

QByteArray text(int size, int seed = 0) {
    QByteArray b;
    for (int i = seed; b.size() < size; ++i) b += "Texture" + QByteArray::number(i % 977) + " Mesh Actor ";
    b.truncate(size);
    return b;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Each .uz2 of a redirect run, with its action.
QMap<QString, QString> actionsOf(const QJsonObject& report) {
    QMap<QString, QString> out;
    for (const QJsonValue& v : report.value("files").toArray())
        out.insert(v.toObject().value("file").toString(), v.toObject().value("action").toString());
    return out;
}

// The folder's files with their bytes and times: what a run that writes nothing leaves as it was.
QMap<QString, QPair<QByteArray, qint64>> stateOf(const QString& folder) {
    QMap<QString, QPair<QByteArray, qint64>> out;
    for (const QString& f : filesIn(folder)) {
        QFile file(folder + "/" + f);
        file.open(QIODevice::ReadOnly);
        out.insert(f, {file.readAll(), QFileInfo(file).lastModified().toMSecsSinceEpoch()});
    }
    return out;
}

}  // namespace

class TestRedirectCli : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    GameFixture g_;
    CliRunner cli;   // in the program folder, with no display and no terminal
    QString calls_;  // the stand-in game tool's calls: our own engine never runs it

    QString game(const QString& rel) const { return g_.gameFolder + "/" + rel; }
    QString path(const QString& rel) const { return tmp_.path() + "/" + rel; }

private slots:
    void init() {
        QVERIFY(tmp_.isValid());
        g_ = makeGameFixture(tmp_.path());
        cli = {QStringLiteral(TARROW_CLI), g_.programFolder, tmp_.path()};
        calls_ = path("ucc-calls");
        QVERIFY(writeStandIn(game("System/ucc-bin"), calls_));
    }
    void cleanup() { QVERIFY(QDir(tmp_.path()).removeRecursively() && QDir().mkpath(tmp_.path())); }

    // compress --native writes FILE.uz2 into --output (the game untouched), decompress --native gives the
    // very bytes back; the game's tool never runs.
    void nativeRoundTrip() {
        const QByteArray map = text(200000), tex = randomBytes(50000, 3);
        QVERIFY(writeBytes(game("Maps/DM-A.ut2"), map) && writeBytes(game("Textures/T.utx"), tex));
        const auto gameBefore = snapshot(g_.gameFolder);
        CliResult r = cli({"compress", "--native", "--output", path("redirect"), game("Maps/DM-A.ut2"), game("Textures/T.utx")});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("2 file(s)  compressed successfully"), qPrintable(r.out));
        QCOMPARE(filesIn(path("redirect")), QStringList({"DM-A.ut2.uz2", "T.utx.uz2"}));
        QByteArray back;
        QVERIFY(uz2::decode(readBytes(path("redirect/DM-A.ut2.uz2")), back, nullptr));
        QVERIFY(back == map);
        QCOMPARE(snapshot(g_.gameFolder), gameBefore);

        // --level: 1 is quicker and larger than the default 9 on text.
        r = cli({"compress", "--native", "--level", "1", "--output", path("fast"), game("Maps/DM-A.ut2")});
        QCOMPARE(r.code, 0);
        QVERIFY(QFileInfo(path("fast/DM-A.ut2.uz2")).size() > QFileInfo(path("redirect/DM-A.ut2.uz2")).size());

        r = cli({"decompress", "--native", "--output", path("back"), path("redirect/DM-A.ut2.uz2"), path("redirect/T.utx.uz2")});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY(readBytes(path("back/DM-A.ut2")) == map);
        QVERIFY(readBytes(path("back/T.utx")) == tex);
        // Beside the file when no folder is given, replacing a file of that name.
        QVERIFY(writeBytes(path("redirect/T.utx"), "old"));
        QCOMPARE(cli({"decompress", "--native", path("redirect/T.utx.uz2")}).code, 0);
        QVERIFY(readBytes(path("redirect/T.utx")) == tex);
        QCOMPARE(readCalls(calls_).size(), 0);
    }

    // A damaged .uz2 is named with what is wrong, nothing of it is written, and the rest of the batch runs.
    void nativeDamagedFile() {
        QVERIFY(writeBytes(path("in/Good.utx.uz2"), uz2::encode(text(1000))));
        QByteArray cut = uz2::encode(text(100000));
        cut.chop(10);
        QVERIFY(writeBytes(path("in/Cut.utx.uz2"), cut));
        QVERIFY(writeBytes(path("in/Plain.utx"), "not compressed"));
        const CliResult r = cli({"decompress", "--native", "--output", path("out"), path("in/Cut.utx.uz2"),
                                 path("in/Plain.utx"), path("in/Good.utx.uz2")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("Cut.utx.uz2 -> not Decompressed successfully"), qPrintable(r.out));
        QVERIFY2(r.out.contains("damaged .uz2 file: the file ends inside a block"), qPrintable(r.out));
        QVERIFY2(r.out.contains("Plain.utx is not a .uz2 file"), qPrintable(r.out));
        QVERIFY2(r.out.contains("1 file(s)  Decompressed successfully"), qPrintable(r.out));
        QCOMPARE(filesIn(path("out")), QStringList({"Good.utx"}));
    }

    // A table of runs over one collection as its maps come and go: each run's actions, and what the
    // folder holds after it. Every .uz2 written inflates, read by the reference decoder written from the
    // block format alone, to the bytes of its package in the game.
    void redirectAsMapsComeAndGo() {
        const QString dir = path("redirect");
        QVERIFY(writeBytes(game("Textures/Stock.utx"), text(50000, 5)));   // the game's own: never compressed
        QVERIFY(makeZip(g_.savedMaps + "/CTF-Foo.zip",
                        {{"Maps/CTF-Foo.ut2", text(120000, 1)}, {"Textures/FooTex.utx", text(80000, 2)},
                         {"System/FooMod.u", text(20000, 3)}, {"System/FooMod.int", text(900, 4)},
                         {"Music/FooSong.ogg", randomBytes(30000, 9)}, {"ReadMe.txt", text(700, 6)}}));
        QVERIFY(makeZip(g_.savedMaps + "/DM-Bar.zip", {{"DM-Bar.ut2", text(90000, 7)}, {"FooTex.utx", text(80000, 2)}}));
        QVERIFY(makeZip(g_.savedMaps + "/DM-New.zip", {{"DM-New.ut2", text(60000, 8)}, {"NewTex.utx", text(40000, 10)}}));
        QCOMPARE(cli({"--replace=yes", "install", "CTF-Foo", "DM-Bar"}).code, 0);
        QVERIFY(writeBytes(dir + "/Stranger.utx.uz2", "a file Tarrow did not write"));
        QVERIFY(writeBytes(dir + "/Taken.ut2.uz2", "someone else's"));

        const auto redirect = [&](const QStringList& more = {}) {
            const CliResult r = cli(QStringList{"redirect", dir, "--json"} + more);
            if (r.code != 0) qWarning("%s", qPrintable(r.out + r.err));
            return QPair<int, QJsonObject>(r.code, jsonOf(r));
        };
        using Actions = QMap<QString, QString>;
        const Actions first{{"CTF-Foo.ut2.uz2", "write"}, {"DM-Bar.ut2.uz2", "write"}, {"FooMod.u.uz2", "write"},
                            {"FooSong.ogg.uz2", "skip-larger"}, {"FooTex.utx.uz2", "write"}};
        auto [code, report] = redirect();
        QCOMPARE(code, 0);
        QCOMPARE(actionsOf(report), first);   // no .int, no help file, no stock file
        QCOMPARE(filesIn(dir), QStringList({".tarrow-redirect", "CTF-Foo.ut2.uz2", "DM-Bar.ut2.uz2", "FooMod.u.uz2",
                                            "FooTex.utx.uz2", "Stranger.utx.uz2", "Taken.ut2.uz2"}));
        QCOMPARE(readBytes(dir + "/Stranger.utx.uz2"), QByteArray("a file Tarrow did not write"));
        const QString python = QStandardPaths::findExecutable("python3");
        QVERIFY2(!python.isEmpty(), "python3 is needed by this test (scripts/deps.sh installs it)");
        for (const auto& [file, source] : {std::pair{"CTF-Foo.ut2.uz2", "Maps/CTF-Foo.ut2"}, {"DM-Bar.ut2.uz2", "Maps/DM-Bar.ut2"},
                                           {"FooMod.u.uz2", "System/FooMod.u"}, {"FooTex.utx.uz2", "Textures/FooTex.utx"}}) {
            QCOMPARE(QProcess::execute(python, {QStringLiteral(TARROW_TEST_DATA_DIR "/../support/uz2_reference.py"),
                                                "decode", dir + "/" + file, path("inflated")}), 0);
            QVERIFY2(readBytes(path("inflated")) == readBytes(game(source)), file);
        }

        // Nothing changed: nothing written, the folder as it was to the millisecond.
        const auto before = stateOf(dir);
        std::tie(code, report) = redirect();
        QCOMPARE(code, 0);
        Actions kept = first;
        for (auto& a : kept)
            if (a == "write") a = "keep";
        QCOMPARE(actionsOf(report), kept);
        QCOMPARE(stateOf(dir), before);

        // One map installed: its packages only.
        QCOMPARE(cli({"install", "DM-New"}).code, 0);
        std::tie(code, report) = redirect();
        Actions expected = kept;
        expected.insert("DM-New.ut2.uz2", "write");
        expected.insert("NewTex.utx.uz2", "write");
        QCOMPARE(actionsOf(report), expected);

        // One map uninstalled: its own .uz2 goes, the texture another installed map brings stays, and the
        // stranger's files are untouched.
        QCOMPARE(cli({"uninstall", "DM-Bar"}).code, 0);
        std::tie(code, report) = redirect();
        expected = kept;
        expected.insert("DM-New.ut2.uz2", "keep");
        expected.insert("NewTex.utx.uz2", "keep");
        expected["DM-Bar.ut2.uz2"] = "remove";
        QCOMPARE(actionsOf(report), expected);
        QVERIFY(!QFile::exists(dir + "/DM-Bar.ut2.uz2") && QFile::exists(dir + "/FooTex.utx.uz2"));
        QCOMPARE(readBytes(dir + "/Stranger.utx.uz2"), QByteArray("a file Tarrow did not write"));
        expected.remove("DM-Bar.ut2.uz2");

        // A package replaced: written again; the same bytes written anew (a new time only): kept.
        QVERIFY(writeBytes(game("Textures/FooTex.utx"), text(85000, 11)));
        QFile same(game("Maps/DM-New.ut2"));
        QVERIFY(same.open(QIODevice::ReadWrite) && same.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        same.close();
        std::tie(code, report) = redirect();
        expected["FooTex.utx.uz2"] = "write";
        QCOMPARE(actionsOf(report), expected);
        QByteArray inflated;
        QVERIFY(uz2::decode(readBytes(dir + "/FooTex.utx.uz2"), inflated, nullptr) && inflated == text(85000, 11));

        // --level other than the files': written again at that level.
        std::tie(code, report) = redirect({"--level", "1", "--dry-run"});
        QCOMPARE(report.value("counts").toObject().value("write").toInt(), 6);

        // A name someone else's file has: named, left alone, exit 1.
        QVERIFY(makeZip(g_.savedMaps + "/DM-Taken.zip", {{"Taken.ut2", text(50000, 12)}}));
        QCOMPARE(cli({"install", "DM-Taken"}).code, 0);
        const CliResult taken = cli({"redirect", dir});
        QCOMPARE(taken.code, 1);
        QVERIFY2(taken.err.contains("error: Taken.ut2.uz2: Taken.ut2.uz2 is not a file Tarrow wrote: left alone"),
                 qPrintable(taken.err));
        QCOMPARE(readBytes(dir + "/Taken.ut2.uz2"), QByteArray("someone else's"));
        QVERIFY2(taken.out.contains("RedirectToURL="), qPrintable(taken.out));

        // --dry-run after the last map with the texture goes: says what it would remove, removes nothing.
        QCOMPARE(cli({"uninstall", "CTF-Foo", "DM-Taken"}).code, 0);
        const auto kept2 = stateOf(dir);
        const CliResult dry = cli({"redirect", dir, "--dry-run"});
        QCOMPARE(dry.code, 0);
        QVERIFY2(dry.out.contains("would remove FooTex.utx.uz2") && dry.out.contains("3 to remove"), qPrintable(dry.out));
        QCOMPARE(stateOf(dir), kept2);
        std::tie(code, report) = redirect();
        QCOMPARE(code, 0);
        QCOMPARE(filesIn(dir), QStringList({".tarrow-redirect", "DM-New.ut2.uz2", "NewTex.utx.uz2", "Stranger.utx.uz2",
                                            "Taken.ut2.uz2"}));
    }

    // A package an installed map brought that the game no longer has is named; its .uz2 stays.
    void redirectNamesAMissingPackage() {
        QVERIFY(makeZip(g_.savedMaps + "/DM-Gone.zip", {{"DM-Gone.ut2", text(50000)}, {"GoneTex.utx", text(40000, 3)}}));
        QCOMPARE(cli({"install", "DM-Gone"}).code, 0);
        QCOMPARE(cli({"redirect", path("r")}).code, 0);
        QVERIFY(QFile::remove(game("Textures/GoneTex.utx")));
        const CliResult r = cli({"redirect", path("r")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("an installed map brought GoneTex.utx, but the game has no such file"), qPrintable(r.err));
        QVERIFY(QFile::exists(path("r/GoneTex.utx.uz2")));
    }

    void nativeUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("--level without --native") << QStringList{"compress", "--level", "5", "X"} << "only with --native";
        QTest::newRow("--level 0") << QStringList{"compress", "--native", "--level", "0", "X"} << "--level takes 1 to 9";
        QTest::newRow("--level not a number") << QStringList{"compress", "--native", "--level", "best", "X"}
                                              << "--level takes 1 to 9";
    }
    void nativeUsage() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const CliResult r = cli(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestRedirectCli)
#include "tst_redirect_cli.moc"
