// The scan of a cached package for the names of other cached files, over crafted bytes.
#include "cache/depscan.h"
#include "support/cache_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each int is cast to char, so values above 127 such as the marker bytes go in unchanged.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list) out += char(b);
    return out;
}

// 0x10, 0, flag, 0, length, name bytes (no zero byte).
QByteArray record(const QByteArray& name, int flag = 7, int length = -1) {
    // When no length is given it is the name size plus one, counting a zero byte that record does
    // not append; callers add '\0' when they want it. record("Foo") is 10 00 07 00 04 'F' 'o' 'o',
    // eight bytes.
    return bytes({0x10, 0, flag, 0, length < 0 ? int(name.size()) + 1 : length}) + name;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

}  // namespace

class TestDepScan : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the package bytes, the names of the cached files as the game lists them, and
    // the names the scan should report, in order.
    void names_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("gameNames");
        QTest::addColumn<QStringList>("found");
        const QStringList foo{"Foo.utx"};
        // A name read is one byte shorter than its length byte, so name50 under length 51 is the
        // longest name accepted, and name51 under length 52 ends the scan.
        const QByteArray name50(50, 'N');
        const QByteArray name51(51, 'N');

        QTest::newRow("name behind flags 7") << record("Foo") + '\0' << foo << QStringList{"Foo"};
        QTest::newRow("name behind flags 4") << record("Foo", 4) + '\0' << foo << QStringList{"Foo"};
        QTest::newRow("other flag byte") << record("Foo", 5) + '\0' << foo << QStringList{};
        QTest::newRow("package as the game writes it")
            << packageNaming({"Engine", "Foo", "myLevel", "DM-Foo"}) << QStringList{"DM-Foo.ut2", "Foo.utx", "Bar.usx"}
            << QStringList{"Foo", "DM-Foo"};
        QTest::newRow("scan goes on after a wrong flag byte")
            << bytes({0x10, 0x10, 5}) + record("Foo") << foo << QStringList{"Foo"};
        QTest::newRow("a marker read as a flag byte is not looked at again")
            << bytes({0x10, 0x10}) + record("Foo").mid(1) << foo << QStringList{};
        QTest::newRow("length 0 passes over") << record("", 7, 0) + record("Foo") << foo << QStringList{"Foo"};
        QTest::newRow("length 1 passes over") << record("", 7, 1) + record("Foo") << foo << QStringList{"Foo"};
        QTest::newRow("length 51 reads 50 bytes")
            << record(name50) + record("Foo") << QStringList{QString(name50) + ".utx", "Foo.utx"}
            << QStringList{QString(name50), "Foo"};
        QTest::newRow("length 52 ends the scan")
            << record(name51) + record("Foo") << QStringList{QString(name51) + ".utx", "Foo.utx"} << QStringList{};
        // Seven bytes leave only "Fo" of the three name bytes, so no name is reported.
        QTest::newRow("name cut short by the end") << record("Foo").left(7) << foo << QStringList{};
        // Three bytes end at the flag byte.
        QTest::newRow("flags cut short by the end") << record("Foo").left(3) << foo << QStringList{};
        QTest::newRow("length byte is the last byte") << record("Foo").left(5) << foo << QStringList{};
        // Without a zero byte, length 4 still reads exactly the three name bytes, so the next
        // record starts right after them and Bar is found too.
        QTest::newRow("name without its zero byte")
            << record("Foo") + record("Bar") << QStringList{"Foo.utx", "Bar.usx"} << QStringList{"Foo", "Bar"};
        // Length 7 would cover "Foo\0Xy", but the name stops at the zero byte.
        QTest::newRow("name ends at a zero byte")
            << record(QByteArray("Foo\0Xy", 6)) << foo << QStringList{"Foo"};
        QTest::newRow("names compare with case") << record("foo") << foo << QStringList{};
        // A match is reported once for each cached file with that base name.
        QTest::newRow("a name of two cached files is found twice")
            << record("Foo") << QStringList{"Foo.utx", "Foo.uax"} << QStringList{"Foo", "Foo"};
        QTest::newRow("a game name without a dot") << record("Readme") << QStringList{"Readme"}
                                                   << QStringList{"Readme"};
        // Removing four characters at the first dot turns "Foo.utx.bar" into "Foo.bar", so "Foo"
        // alone does not match.
        QTest::newRow("four characters go from the first dot")
            << record("Foo.bar") + record("Foo") << QStringList{"Foo.utx.bar"} << QStringList{"Foo.bar"};
        QTest::newRow("empty file") << QByteArray() << foo << QStringList{};
        // Byte 0xE9 must decode to é to equal the game's name.
        QTest::newRow("Windows-1252 name")
            << record("Caf\xE9") << QStringList{QString::fromUtf8("Caf\u00e9.utx")} << QStringList{QString::fromUtf8("Caf\u00e9")};
    }

    // Every case gives the same names whatever the size of the pieces the file is read in, so a record
    // that straddles two pieces is read whole.
    void names() {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, gameNames);
        QFETCH(QStringList, found);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/pkg.uxx";
        QVERIFY(writeFile(path, data));
        // Chunk sizes down to a single byte put record boundaries at every position within the
        // read pieces.
        for (qint64 chunk : {depscan::ChunkSize, qint64(1), qint64(2), qint64(5), qint64(9), qint64(56), qint64(64)}) {
            QStringList scanned;
            QString error;
            QVERIFY2(depscan::scan(path, gameNames, scanned, &error, {}, chunk), qPrintable(error));
            QVERIFY2(scanned == found, qPrintable(QString("chunk %1: %2").arg(chunk).arg(scanned.join(','))));
        }
    }

    // A record across the boundary of the real 4 MiB pieces, at every offset of its bytes.
    void recordAcrossTheBoundary() {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/big.uxx";
        // Five header bytes, fourteen name bytes and a zero make 20 bytes, so offsets 1, 4, …, 19
        // place the boundary at seven different points inside the record.
        const QByteArray rec = record("TexturePackage") + '\0';
        for (int offset = 1; offset < rec.size(); offset += 3) {
            QByteArray data(depscan::ChunkSize - offset, '\x55');
            data += rec;
            data += QByteArray(100, '\x55');
            QVERIFY(writeFile(path, data));
            QStringList found;
            QVERIFY(depscan::scan(path, {"TexturePackage.utx"}, found, nullptr));
            QCOMPARE(found, QStringList{"TexturePackage"});
        }
    }

    // The bar moves a tenth per marker, and is told only when its whole percent changes.
    void searchBarPositions() {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/pkg.uxx";
        QByteArray data;
        // Flag 5 never leads to a name read, so only the marker count moves the bar, and each
        // whole percent from 1 to 100 must be reported once, in order.
        for (int i = 0; i < 2000; ++i) data += bytes({0x10, 0, 5});
        QVERIFY(writeFile(path, data));
        QList<int> shown;
        QStringList found;
        depscan::scan(path, {"Foo.utx"}, found, nullptr, [&](int percent) { shown << percent; });
        QList<int> expected;
        for (int i = 1; i <= 100; ++i) expected << i;
        QCOMPARE(shown, expected);

        shown.clear();
        QVERIFY(writeFile(path, bytes({0x10, 0, 5, 0x10, 0, 5, 0x10, 0, 5, 0x10, 0, 5, 0x10, 0, 5, 0x10, 0, 5})));
        depscan::scan(path, {"Foo.utx"}, found, nullptr, [&](int percent) { shown << percent; });
        QCOMPARE(shown, QList<int>{1});  // 0.5 shows 0 (a tie goes to the even neighbour), 0.6 shows 1
    }

    void missingFile() {
        QStringList found;
        QString error;
        // Failure returns false and the error text names the file.
        QVERIFY(!depscan::scan("/nonexistent/pkg.uxx", {"Foo.utx"}, found, &error));
        QVERIFY(error.contains("pkg.uxx"));
    }
};

QTEST_GUILESS_MAIN(TestDepScan)
#include "tst_depscan.moc"
