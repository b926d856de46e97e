// tarrow-cli making the files of a redirect server with its own .uz2 engine, as a server admin runs it (no
// terminal): compress and decompress --native.
#include "packages/uz2.h"
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/gametools_fixture.h"

#include <QDir>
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
