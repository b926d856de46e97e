// The cache index: pruning of entries whose cached file is gone, the lists drawn from it, entry removal.
#include "cache/cacheindex.h"
#include "platform/fs.h"
#include "support/cache_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes the bytes exactly as given, with none of the CR LF joining that fs::writeLinesAtomic
// applies, so a test can lay out an index with the game's own line endings and later check it byte
// for byte; true only when the open succeeds and every byte is written.
bool writeRaw(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

}  // namespace

// Each test builds a cache folder in a fresh QTemporaryDir, so no run sees files from another.
class TestCacheIndex : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the index lines, the files beside cache.ini (a trailing '/' makes a folder
    // instead), the maps-only flag, the index lines expected after listing, and the expected shown
    // and all lists.
    void listing_data() {
        QTest::addColumn<QStringList>("index");
        QTest::addColumn<QStringList>("files");   // what lies in the Cache folder besides cache.ini
        QTest::addColumn<bool>("mapsOnly");
        QTest::addColumn<QStringList>("indexAfter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("all");

        // Only B2.uxx exists, so A1's line is pruned from the file and Foo.utx is the only name in
        // both lists.
        QTest::newRow("entry whose cached file is gone")
            << QStringList{"[Cache]", "A1=DM-Foo.ut2", "B2=Foo.utx"} << QStringList{"B2.uxx"} << false
            << QStringList{"[Cache]", "B2=Foo.utx"} << QStringList{"Foo.utx"} << QStringList{"Foo.utx"};
        // A1.ut2 and notes.txt are not .uxx files, so nothing counts as cached and even the header
        // line goes; compare the next row.
        QTest::newRow("no cached file at all: the index is emptied")
            << QStringList{"[Cache]", "A1=DM-Foo.ut2"} << QStringList{"A1.ut2", "notes.txt"} << false
            << QStringList{} << QStringList{} << QStringList{};
        // ZZ.uxx matches no key, yet as a .uxx file it is enough to keep the header.
        QTest::newRow("header alone stays while a cached file exists")
            << QStringList{"[Cache]"} << QStringList{"ZZ.uxx"} << false << QStringList{"[Cache]"} << QStringList{}
            << QStringList{};
        // With mapsOnly, shown keeps the names ending in .ut2 while all still lists every live
        // entry.
        QTest::newRow("maps only")
            << QStringList{"[Cache]", "A1=DM-Foo.ut2", "B2=Foo.utx"} << QStringList{"A1.uxx", "B2.uxx"} << true
            << QStringList{"[Cache]", "A1=DM-Foo.ut2", "B2=Foo.utx"} << QStringList{"DM-Foo.ut2"}
            << QStringList{"DM-Foo.ut2", "Foo.utx"};
        // The .ut2 test is case sensitive, unlike the key and extension match.
        QTest::newRow("maps only: .UT2 in capitals is no map")
            << QStringList{"[Cache]", "A1=DM-Foo.UT2", "B2=DM-Bar.ut2"} << QStringList{"A1.uxx", "B2.uxx"} << true
            << QStringList{"[Cache]", "A1=DM-Foo.UT2", "B2=DM-Bar.ut2"} << QStringList{"DM-Bar.ut2"}
            << QStringList{"DM-Foo.UT2", "DM-Bar.ut2"};
        QTest::newRow("a line without = is kept and not listed")
            << QStringList{"[Cache]", "junk", "B2=Foo.utx"} << QStringList{"B2.uxx"} << false
            << QStringList{"[Cache]", "junk", "B2=Foo.utx"} << QStringList{"Foo.utx"} << QStringList{"Foo.utx"};
        QTest::newRow("key and extension match ignoring case")
            << QStringList{"[Cache]", "a1b2=Foo.utx"} << QStringList{"A1B2.UXX"} << false
            << QStringList{"[Cache]", "a1b2=Foo.utx"} << QStringList{"Foo.utx"} << QStringList{"Foo.utx"};
        QTest::newRow("a key's file with another extension does not count")
            << QStringList{"[Cache]", "A1=Foo.utx", "B2=Bar.utx"} << QStringList{"A1.tmp", "B2.uxx"} << false
            << QStringList{"[Cache]", "B2=Bar.utx"} << QStringList{"Bar.utx"} << QStringList{"Bar.utx"};
        // A key matches a file whose base name starts with it: "a1" matches A1B9.uxx. "B2C3" is
        // longer than B2, so B2.uxx does not match it. C.uxx.tmp does not end in .uxx. A0.uxx
        // matches no key.
        QTest::newRow("a key names every file it begins, not files that begin it")
            << QStringList{"[Cache]", "a1=Foo.utx", "B2C3=Bar.utx", "C=Baz.utx"}
            << QStringList{"A0.uxx", "A1B9.uxx", "B2.uxx", "C.uxx.tmp"} << false
            << QStringList{"[Cache]", "a1=Foo.utx"} << QStringList{"Foo.utx"} << QStringList{"Foo.utx"};
        // "A?" matches AX9.uxx as a prefix; "B*Z" needs a Z that B1.uxx lacks.
        QTest::newRow("a key with a wildcard")
            << QStringList{"[Cache]", "A?=Foo.utx", "B*Z=Bar.utx"} << QStringList{"AX9.uxx", "B1.uxx"} << false
            << QStringList{"[Cache]", "A?=Foo.utx"} << QStringList{"Foo.utx"} << QStringList{"Foo.utx"};
        QTest::newRow("a folder is no cached file")
            << QStringList{"[Cache]", "A1=Foo.utx", "B2=Bar.utx"} << QStringList{"A1.uxx/", "B2.uxx"} << false
            << QStringList{"[Cache]", "B2=Bar.utx"} << QStringList{"Bar.utx"} << QStringList{"Bar.utx"};
        // The first line is never read as an entry, so A1=First.utx is neither listed nor pruned
        // even though its file exists.
        QTest::newRow("the first line is passed over whatever it holds")
            << QStringList{"A1=First.utx", "B2=Second.utx"} << QStringList{"A1.uxx", "B2.uxx"} << false
            << QStringList{"A1=First.utx", "B2=Second.utx"} << QStringList{"Second.utx"}
            << QStringList{"Second.utx"};
        QTest::newRow("game name after the first =")
            << QStringList{"[Cache]", "A1=Foo=Bar.utx"} << QStringList{"A1.uxx"} << false
            << QStringList{"[Cache]", "A1=Foo=Bar.utx"} << QStringList{"Foo=Bar.utx"} << QStringList{"Foo=Bar.utx"};
    }

    // Checks the three results of one list call: the two lists it returns and the index it leaves
    // on disk.
    void listing() {
        QFETCH(QStringList, index);
        QFETCH(QStringList, files);
        QFETCH(bool, mapsOnly);
        QFETCH(QStringList, indexAfter);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, all);
        QTemporaryDir tmp;
        const QString cache = tmp.path() + "/Cache/";
        QVERIFY(QDir().mkpath(cache));
        // writeLinesAtomic writes CR LF line endings, so a pruned rewrite must produce the same
        // joining for the byte comparison at the end.
        QVERIFY(fs::writeLinesAtomic(cache + "cache.ini", index));
        for (const QString& f : files)
            QVERIFY(f.endsWith('/') ? QDir().mkpath(cache + f) : writeRaw(cache + f, "x"));

        // With the third argument left out, listing also rewrites the index without the pruned
        // lines, and indexAfter checks that rewrite.
        const cacheindex::Listing l = cacheindex::list(cache, mapsOnly);
        QVERIFY2(l.ok, qPrintable(l.error));
        QCOMPARE(l.shown, shown);
        QCOMPARE(l.all, all);
        QCOMPARE(fileLines(cache + "cache.ini"), indexAfter);
        QCOMPARE(fileBytes(cache + "cache.ini"), fs::joinLines(indexAfter));  // CR LF, nothing else
    }

    // An index with nothing to prune stays as the game wrote it.
    void unchangedIndexIsNotRewritten() {
        QTemporaryDir tmp;
        const QString cache = tmp.path() + "/";
        // Bare LF endings: a rewrite would come out as CR LF, so equal bytes afterwards show that
        // no write took place.
        QVERIFY(writeRaw(cache + "cache.ini", "[Cache]\nA1=Foo.utx\n"));
        QVERIFY(writeRaw(cache + "A1.uxx", "x"));
        QCOMPARE(cacheindex::list(cache, false).all, QStringList{"Foo.utx"});
        QCOMPARE(fileBytes(cache + "cache.ini"), QByteArray("[Cache]\nA1=Foo.utx\n"));
    }

    // Listed while another program changes the cache: the lines of gone files are left out of the list,
    // not out of the file.
    void listedWithoutPruning() {
        QTemporaryDir tmp;
        const QString cache = tmp.path() + "/";
        // B2's file is missing, so pruning would change this index.
        QVERIFY(writeRaw(cache + "cache.ini", "[Cache]\nA1=Foo.utx\nB2=Gone.utx\n"));
        QVERIFY(writeRaw(cache + "A1.uxx", "x"));
        QCOMPARE(cacheindex::list(cache, false, false).all, QStringList{"Foo.utx"});
        QCOMPARE(fileBytes(cache + "cache.ini"), QByteArray("[Cache]\nA1=Foo.utx\nB2=Gone.utx\n"));
    }

    // With no cache.ini, listing fails and returns empty lists rather than partial ones.
    void listingFailures() {
        QTemporaryDir tmp;
        const QString cache = tmp.path() + "/";
        cacheindex::Listing l = cacheindex::list(cache, false);
        QVERIFY(!l.ok);
        QVERIFY(l.all.isEmpty() && l.shown.isEmpty());

        QVERIFY(writeCache(tmp.path(), {{"A1", "Foo.utx", "x", false}, {"B2", "Bar.utx"}}));
        // With WriteFails armed for a count of 1, the listing fails with empty lists while the
        // index file keeps all three of its lines.
        fs::faults::arm(fs::faults::Kind::WriteFails, 1);
        l = cacheindex::list(cache, false);
        // Disarmed straight away so the checks that follow read the file without injected faults.
        fs::faults::disarm();
        QVERIFY(!l.ok);
        QVERIFY(l.all.isEmpty());
        QCOMPARE(fileLines(cache + "cache.ini").size(), 3);  // the old index is whole
    }

    // Before the game folder is set, the current folder's files are never taken for the cache.
    void noCacheFolderYet() {
        QTemporaryDir tmp;
        const QString before = QDir::currentPath();
        // The process is moved into a temporary folder that holds its own cache.ini, so a call
        // that resolved the empty cache path against the current folder would act on that file.
        QVERIFY(QDir::setCurrent(tmp.path()));
        QVERIFY(writeRaw("cache.ini", "[Cache]\r\nA1=Foo.utx\r\n"));
        const cacheindex::Listing l = cacheindex::list(QString(), false);
        const bool removed = cacheindex::removeEntries(QString(), {"Foo.utx"}, nullptr);
        const bool fresh = cacheindex::writeFresh(QString(), nullptr);
        const QByteArray after = fileBytes("cache.ini");
        // The old folder is restored before any QVERIFY, because a failing check returns early and
        // would leave the process inside a temporary folder that is about to be deleted.
        QDir::setCurrent(before);
        QVERIFY(!l.ok && !removed && !fresh);
        QCOMPARE(after, QByteArray("[Cache]\r\nA1=Foo.utx\r\n"));
    }

    // Exactly the lines of the keys given go (the whole key, in any letter case): never a line whose key
    // or name merely holds one of them, nor the header.
    void removeEntries() {
        QTemporaryDir tmp;
        const QString cache = tmp.path() + "/";
        QVERIFY(fs::writeLinesAtomic(cache + "cache.ini", {"[Cache]", "A1=DM-Foo.ut2", "A1X=DM-Foo.ut2", "B2=XA1.utx",
                                                          "XA1=Other.utx", "c3=Bar.usx", "D4=dm-foo.ut2"}));
        // "C3" removes c3 because keys compare without case; the empty key and "[Cache]" remove
        // nothing. D4 keeps its line although its name is the same as A1's.
        QVERIFY(cacheindex::removeEntries(cache, {"A1", "C3", "", "[Cache]"}, nullptr));
        QCOMPARE(fileLines(cache + "cache.ini"),
                 (QStringList{"[Cache]", "A1X=DM-Foo.ut2", "B2=XA1.utx", "XA1=Other.utx", "D4=dm-foo.ut2"}));
        QCOMPARE(fileBytes(cache + "cache.ini"),
                 QByteArray("[Cache]\r\nA1X=DM-Foo.ut2\r\nB2=XA1.utx\r\nXA1=Other.utx\r\nD4=dm-foo.ut2\r\n"));

        QString error;
        // A cache folder that does not exist makes removal fail and fill the error text.
        QVERIFY(!cacheindex::removeEntries(tmp.path() + "/missing/", {"x"}, &error));
        QVERIFY(!error.isEmpty());
    }

    // More lines than the old fixed table held are all kept and listed.
    void longIndex() {
        QTemporaryDir tmp;
        const QString cache = tmp.path() + "/";
        QStringList index{"[Cache]"};
        // Each of the 700 entries gets a K<i>.uxx file, so all of them survive pruning. Only GONE,
        // added after the loop, has no file.
        for (int i = 0; i < 700; ++i) {
            index << QString("K%1=Map%1.ut2").arg(i);
            QVERIFY(writeRaw(cache + QString("K%1.uxx").arg(i), "x"));
        }
        index << "GONE=Gone.utx";
        QVERIFY(fs::writeLinesAtomic(cache + "cache.ini", index));
        const cacheindex::Listing l = cacheindex::list(cache, false);
        // 700 listed names, and 701 lines on disk (the header plus 700 entries) once GONE's line
        // is pruned.
        QCOMPARE(l.all.size(), 700);
        QCOMPARE(l.all.last(), QString("Map699.ut2"));
        QCOMPARE(fileLines(cache + "cache.ini").size(), 701);
    }
};

QTEST_GUILESS_MAIN(TestCacheIndex)
#include "tst_cacheindex.moc"
