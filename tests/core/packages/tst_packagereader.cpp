// Reading what a package needs: the real map as the game's editor wrote it, from disk and through each
// kind of archive; crafted packages for nesting and for every way a file can lie about its tables.
#include "packages/needs.h"
#include "packages/packagereader.h"
#include "archives/archive.h"
#include "archives/rararchive.h"
#include "archives/ziparchive.h"
#include "support/package_writer.h"
#include "support/rar_writer.h"
#include "support/real_map.h"
#include "support/zip_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Succeeds only when the file opens and every byte is written.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

}  // namespace

class TestPackageReader : public QObject {
    Q_OBJECT

private slots:
    // One row per source; the tag in the second column picks the branch in realMap.
    void realMap_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("file on disk") << "file";
        QTest::newRow("zip") << "zip";
        QTest::newRow("rar 4") << "rar4";
        QTest::newRow("rar 5") << "rar5";
    }
    void realMap() {
        QFETCH(QString, how);
        const QByteArray map = realTorpedoMap();
        QCOMPARE(map.size(), 4237163);
        QTemporaryDir dir;
        packagereader::Needs read;
        if (how == "file") {
            const QString path = dir.filePath("UWRM-Torpedo.ut2");
            QVERIFY(writeFile(path, map));
            read = packagereader::needsOfFile(path);
        } else {
            // Both RAR rows share the .rar name; inside them the map's path uses backslashes.
            const QString path = dir.filePath(how == "zip" ? "Torpedo.zip" : "Torpedo.rar");
            if (how == "zip") QVERIFY(makeZip(path, {{"Maps/UWRM-Torpedo.ut2", map}, {"Readme.txt", "x"}}));
            if (how == "rar4") QVERIFY(makeRar4(path, {{"Maps\\UWRM-Torpedo.ut2", map}}));
            if (how == "rar5") QVERIFY(makeRar5(path, {{"Maps\\UWRM-Torpedo.ut2", map}}));
            // The zip handler is handed to Archives, which opens the RAR rows as well.
            ZipArchive zip;
            archive::Archives archives(zip);
            // Default Places know no game, installed map or cache, so every need comes back
            // Missing.
            const QList<needs::MapNeeds> maps = needs::ofArchive(archives, path, needs::Places());
            QCOMPARE(maps.size(), 1);
            QCOMPARE(maps[0].map, QString("UWRM-Torpedo"));
            QCOMPARE(maps[0].error, QString());
            // Names are copied into read so the final comparison covers both branches; read.error
            // stays empty here, the archive's error being checked above.
            for (const needs::Need& n : maps[0].needs) {
                read.packages << n.package;
                QCOMPARE(n.where, needs::Missing);   // no game, no installed maps, no cache here
            }
        }
        QCOMPARE(read.error, QString());
        QCOMPARE(read.packages, realTorpedoNeeds());
    }

    // The stream stops once both tables are in: nothing behind the import table is inflated.
    void streamStopsAfterTheTables() {
        PackageShape shape = mapNeeding({"FooTex"});
        // Pads the package with 4096 filler bytes, and a 1 MiB tail of X follows it.
        shape.filler = 4096;
        QByteArray bytes = packageBytes(shape) + QByteArray(1 << 20, 'X');
        packagereader::StreamCollector collector(bytes.size());
        qint64 fed = 0;
        // Fed in 1000-byte chunks until take returns false, once it holds both tables.
        while (fed < bytes.size()) {
            const qint64 n = std::min<qint64>(1000, bytes.size() - fed);
            fed += n;
            if (!collector.take(bytes.constData() + fed - n, n)) break;
        }
        // Stopping under 8192 bytes shows the collector quit long before the 1 MiB tail.
        QVERIFY2(fed < 8192, qPrintable(QString::number(fed)));
        const packagereader::Needs read = packagereader::needsOf(*collector.source());
        QCOMPARE(read.error, QString());
        // mapNeeding's package also needs Engine, listed with FooTex in sorted order.
        QCOMPARE(read.packages, (QStringList{"Engine", "FooTex"}));
    }

    // A table may start in the header's own bytes (a writer that packs it close): streamed past the
    // collector, its first bytes are the header's.
    void tableInsideTheHeader() {
        PackageShape shape = mapNeeding({"FooTex"});
        QByteArray bytes = packageBytes(shape);
        // One import record: class package Core, class Package, outer 0, object FooTex.
        const QByteArray record = compactIndex(shape.name("Core")) + compactIndex(shape.name("Package")) + le32(0) +
                                  compactIndex(shape.name("FooTex"));
        // Written over the header's last bytes, so the record starts at 52 and runs past byte 56.
        bytes.replace(52, record.size(), record);
        bytes.replace(28, 8, le32(1) + le32(52));   // one import, at 52: across the end of the header's 56 bytes
        QCOMPARE(packagereader::needsOfBytes(bytes).packages, QStringList{"FooTex"});
        packagereader::StreamCollector collector(bytes.size());
        // Fed a byte at a time until the first refusal; the collector must still give back the
        // header bytes under the table's start.
        for (qsizetype i = 0; i < bytes.size() && collector.take(bytes.constData() + i, 1); ++i) {}
        QCOMPARE(packagereader::needsOf(*collector.source()).packages, QStringList{"FooTex"});
    }

    void whatCounts_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("packages");
        // FooTex and footex differ only in case and are listed once; Engine comes from mapNeeding.
        PackageShape nested = mapNeeding({"FooTex", "footex", "BarSounds"});
        QTest::newRow("nested imports, a name in two cases once")
            << packageBytes(nested) << QStringList{"BarSounds", "Engine", "FooTex"};

        // A top-level import of another class is no package; an import inside one of the file's own
        // objects needs nothing.
        PackageShape other;
        // Names 1 to 6 are Core, Package, Class, Foo, Bar and Baz; each import reads class
        // package, class name, outer, object name.
        other.names = {"None", "Core", "Package", "Class", "Foo", "Bar", "Baz"};
        // Foo is of class Class, no package; Bar is a top-level Package and counts; Baz sits
        // inside object 5, one of the file's own, and needs nothing.
        other.imports = {{1, 3, 0, 4}, {1, 2, 0, 5}, {1, 3, 5, 6}};
        QTest::newRow("only packages count") << packageBytes(other) << QStringList{"Bar"};

        // A package with one name and no imports needs nothing and is no error.
        PackageShape none;
        none.names = {"None"};
        QTest::newRow("no imports") << packageBytes(none) << QStringList{};
    }
    void whatCounts() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, packages);
        const packagereader::Needs read = packagereader::needsOfBytes(bytes);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.packages, packages);
    }

    void hostile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Starts from a map needing FooTex and lets the row change its shape before writing.
        const auto with = [](auto change) {
            PackageShape s = mapNeeding({"FooTex"});
            change(s);
            return packageBytes(s);
        };
        QTest::newRow("not a package") << QByteArray("PK\x03\x04 just a zip") << "not a package of the game";
        // Twenty bytes, fewer than the header holds.
        QTest::newRow("cut in the header") << packageBytes(mapNeeding({})).left(20) << "header runs past the end";
        QTest::newRow("version of another game") << with([](PackageShape& s) { s.version = 69; })
                                                 << "package version 69";
        // Counts are shown unsigned: 0x80000000 reads as 2147483648.
        QTest::newRow("2^31 names") << with([](PackageShape& s) { s.nameCount = 0x80000000u; })
                                    << "name table claims 2147483648 entries";
        QTest::newRow("2^31 imports") << with([](PackageShape& s) { s.importCount = 0x80000000u; })
                                      << "import table claims 2147483648 entries";
        QTest::newRow("name table past the end") << with([](PackageShape& s) { s.nameOffset = 0x7FFFFFF0u; })
                                                 << "name table starts at 2147483632, outside the file";
        // 0xFFFFFFFF is reported as 4294967295, not as -1.
        QTest::newRow("import table past the end") << with([](PackageShape& s) { s.importOffset = 0xFFFFFFFFu; })
                                                   << "import table starts at 4294967295, outside the file";
        // One name claiming 50 bytes with only 5 behind it; with no filler, cutting 64 bytes off
        // the end leaves the name table past the file's end.
        QTest::newRow("cut inside a name") << with([](PackageShape& s) {
            s.nameTable = compactIndex(50) + "short";
            s.nameCount = 1;
            s.imports = {{0, 0, 0, 0}};
            s.filler = 0;
        }).chopped(64) << "name table runs past the end of the file";
        QTest::newRow("name length 0")
            << with([](PackageShape& s) { s.nameTable = compactIndex(0) + le32(0); s.nameCount = 1; s.imports = {{0, 0, 0, 0}}; })
            << "name 0 has the length 0";
        // A length of 10^9 with three bytes behind it.
        QTest::newRow("name length 10^9")
            << with([](PackageShape& s) { s.nameTable = compactIndex(1000000000) + "Foo"; s.nameCount = 1; s.imports = {{0, 0, 0, 0}}; })
            << "name 0 has the length 1000000000";
        // A compact index spread over six bytes, one more than the reader allows.
        QTest::newRow("compact index of 6 bytes")
            << with([](PackageShape& s) { s.nameTable = QByteArray("\x41\x81\x81\x81\x81\x01", 6); s.nameCount = 1; s.imports = {{0, 0, 0, 0}}; })
            << "a number in the name table is longer than 5 bytes";
        QTest::newRow("name index out of range")
            << with([](PackageShape& s) { s.imports[0].objectName = 500; }) << "import 0 names name 500";
        // An outer of -n names import n - 1, so -100 names import 99 of a far shorter table.
        QTest::newRow("outer import that does not exist")
            << with([](PackageShape& s) { s.imports[1].outer = -100; }) << "import 1 lies inside import 99, which does not exist";
        // By the same rule, -5 names import 4.
        QTest::newRow("a cycle of imports") << with([](PackageShape& s) {
            s.imports[2].outer = -5;   // FooTex lies in Tex, which lies in Group, which lies in FooTex
        }) << "go round in a circle";
        // -4 names import 3, the import's own index.
        QTest::newRow("an import inside itself") << with([](PackageShape& s) { s.imports[3].outer = -4; })
                                                 << "import 3 lies inside itself";
    }
    // Each row must fail with the expected words and no packages, and the same error must come
    // from a file and from a byte-at-a-time stream.
    void hostile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const packagereader::Needs read = packagereader::needsOfBytes(bytes);
        QVERIFY2(read.error.contains(error), qPrintable(read.error));
        QVERIFY(read.packages.isEmpty());
        // The same file on disk, and streamed past the collector a byte at a time, gives the same.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("x.ut2"), bytes));
        QCOMPARE(packagereader::needsOfFile(dir.filePath("x.ut2")).error, read.error);
        packagereader::StreamCollector collector(bytes.size());
        for (qsizetype i = 0; i < bytes.size() && collector.take(bytes.constData() + i, 1); ++i) {}
        QCOMPARE(packagereader::needsOf(*collector.source()).error, read.error);
    }
};

QTEST_GUILESS_MAIN(TestPackageReader)
#include "tst_packagereader.moc"
