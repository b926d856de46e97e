// The game's installers: a made map listed, extracted flat and with folders, streamed; damaged and hostile
// installers refused with one clear error; hostile paths skipped; links and existing files left alone.

#include "archives/umodarchive.h"
#include "support/game_fixture.h"
#include "support/records_helpers.h"
#include "support/umod_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

using archive::Layout;

// Every entry below dir (hidden ones too), as paths relative to dir, sorted.
QStringList everythingIn(const QString& dir) {
    QStringList out;
    // Hidden and System widen the walk so that dot files and entries that are neither plain files
    // nor folders, such as the dangling link checked in linksAndExistingFilesAreLeftAlone, are
    // counted too. Any leftover then fails the comparisons, and sorting makes them independent of
    // the order the file system returns entries in.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Seeded, so the same size and seed always give the same bytes: the writer and the checks see
// identical data, and each file gets its own seed so no two files match by chance.
QByteArray noise(int size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : data) c = static_cast<char>(gen.bounded(256));
    return data;
}

// A map as its maker packs it: the map larger than one read piece, so it is copied in several.
UmodShape madeMap() {
    UmodShape shape;
    // Separators are mixed: "System/FooActors.u" uses '/' and is listed back as
    // "System\\FooActors.u", so stored names come out in '\' form. "Help\\Empty.txt" has no bytes
    // and must still be listed and written.
    shape.files = {{"Maps\\DM-Foo.ut2", noise(2'500'000, 1)},
                   {"Textures\\FooTex.utx", noise(70'000, 2)},
                   {"System/FooActors.u", noise(5'000, 3)},
                   {"Help\\DM-Foo.txt", "A map.\r\n"},
                   {"Help\\Empty.txt", ""}};
    return shape;
}

// Keeps the entries' order, so comparisons also check that listing follows the archive's order.
QStringList storedNames(const QList<UmodArchive::Entry>& entries) {
    QStringList out;
    for (const UmodArchive::Entry& e : entries) out << e.stored;
    return out;
}

}  // namespace

// Every slot makes its own QTemporaryDir, so no slot sees another's files.
class TestUmod : public QObject {
    Q_OBJECT

private slots:
    void aMadeMapListsWithoutItsManifest() {
        QTemporaryDir tmp;
        UmodShape shape = madeMap();
        // The installer's own files in other spellings are its own files still.
        shape.files.prepend(UmodShape::File("system/MANIFEST.INT", "x", 3));
        shape.files.prepend(UmodShape::File("SYSTEM\\manifest.ini", "x", 3));
        const QString path = tmp.filePath("DM-Foo.ut2mod");
        QVERIFY(writeUmod(path, shape));

        // Both manifests are dropped whatever their case or separator, the other five keep archive
        // order, and sizes come from the directory: entry 0 is the 2,500,000-byte map and entry 4
        // the empty help file.
        const UmodArchive::Directory dir = UmodArchive::list(path);
        QVERIFY2(dir.ok(), qPrintable(dir.error));
        QCOMPARE(storedNames(dir.entries), (QStringList{"Maps\\DM-Foo.ut2", "Textures\\FooTex.utx",
                                                        "System\\FooActors.u", "Help\\DM-Foo.txt", "Help\\Empty.txt"}));
        QCOMPARE(dir.entries[0].size, 2'500'000);
        QCOMPARE(dir.entries[4].size, 0);
    }

    void aMadeMapExtractsWhole_data() {
        QTest::addColumn<Layout>("layout");
        // Each row's paths follow madeMap()'s file order, so written[i] is compared with
        // shape.files[i].data below.
        QTest::addColumn<QStringList>("written");   // relative paths, in the order of madeMap()'s files
        QTest::newRow("with folders") << Layout::Folders
                                      << QStringList{"Maps/DM-Foo.ut2", "Textures/FooTex.utx", "System/FooActors.u",
                                                     "Help/DM-Foo.txt", "Help/Empty.txt"};
        QTest::newRow("flat") << Layout::Flat
                              << QStringList{"DM-Foo.ut2", "FooTex.utx", "FooActors.u", "DM-Foo.txt", "Empty.txt"};
    }
    void aMadeMapExtractsWhole() {
        QFETCH(Layout, layout);
        QFETCH(QStringList, written);
        QTemporaryDir tmp;
        const UmodShape shape = madeMap();
        const QString path = tmp.filePath("DM-Foo.umod");
        QVERIFY(writeUmod(path, shape));
        const QString out = tmp.filePath("out");

        const archive::Extraction x = UmodArchive::extract(path, out, layout);
        QVERIFY2(x.ok(), qPrintable(x.error));
        QVERIFY(x.notices.isEmpty());
        for (int i = 0; i < written.size(); ++i) QCOMPARE(readBytes(out + u'/' + written[i]), shape.files[i].data);
        // Nothing else: no manifest, no part file.
        written.sort();
        // Sorted first, so that the comparison with filesBelow(out) checks only which files exist
        // and not their order.
        QCOMPARE(filesBelow(out), written);
    }

    void someFilesAndOneStream() {
        QTemporaryDir tmp;
        const UmodShape shape = madeMap();
        const QString path = tmp.filePath("DM-Foo.ut2mod");
        QVERIFY(writeUmod(path, shape));
        const QString out = tmp.filePath("out");

        // Only what is asked for, by its stored name as listed; the manifest is no file of the map.
        const archive::Extraction x = UmodArchive::extract(path, out, Layout::Flat,
                                                               {"System\\FooActors.u", "System\\Manifest.int"});
        QVERIFY2(x.ok(), qPrintable(x.error));
        // Asking for the manifest is not an error (x is ok) but writes nothing, so only the one
        // real file appears.
        QCOMPARE(everythingIn(out), QStringList{"FooActors.u"});

        QByteArray streamed;
        QCOMPARE(UmodArchive::streamEntry(path, "Maps\\DM-Foo.ut2",
                                          [&](const char* p, qint64 n) { streamed.append(p, n); return true; }),
                 QString());
        QCOMPARE(streamed, shape.files[0].data);
        // Stopped after the first piece: the rest is never read.
        int pieces = 0;
        // The first call makes pieces 1, and 1 < 1 is false, so the callback stops the stream
        // after one piece. An empty result shows that stopping early counts as success, not as a
        // failure.
        QCOMPARE(UmodArchive::streamEntry(path, "Maps\\DM-Foo.ut2", [&](const char*, qint64) { return ++pieces < 1; }),
                 QString());
        QCOMPARE(pieces, 1);
        // Manifests can't be streamed either: by stored name they are not entries of the map.
        QVERIFY(UmodArchive::streamEntry(path, "System\\Manifest.ini", [](const char*, qint64) { return true; })
                    .contains("no such entry"));
    }

    void damagedInstallersAreRefusedWhole_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray good = umodBytes(madeMap());
        // Each row starts from the good madeMap() installer and changes exactly one field of its
        // shape before writing it.
        const auto with = [](const std::function<void(UmodShape&)>& change) {
            UmodShape shape = madeMap();
            change(shape);
            return umodBytes(shape);
        };
        // One text covers an empty file, random bytes without a trailer and a file cut short,
        // since none of them can be read as an installer at all.
        const QString notUmod = "DM-Foo.umod is not a UMOD installer, or it is incomplete";
        QTest::newRow("empty") << QByteArray() << notUmod;
        QTest::newRow("no trailer") << noise(4000, 9) << notUmod;
        QTest::newRow("cut short") << good.left(good.size() - 1000) << notUmod;
        QTest::newRow("other size") << with([](UmodShape& s) { s.fileSize = 1234; })
                                    << "DM-Foo.umod is damaged: it should be 1234 bytes long but is";
        QTest::newRow("directory past the end")
            << with([](UmodShape& s) { s.directoryOffset = 0xFFFFFFF0u; }) << "directory would start past the end";
        // 2^31 no longer fits a signed 32-bit count and is refused as out of range, while 2^31 - 1
        // in the next row fits and is refused only because the file is far too small for that many
        // files.
        QTest::newRow("count of 2^31") << with([](UmodShape& s) { s.count = qint64(1) << 31; })
                                       << "a number in its directory is out of range";
        QTest::newRow("count of 2^31 - 1") << with([](UmodShape& s) { s.count = 0x7FFFFFFF; })
                                           << "its directory counts 2147483647 files, more than it can hold";
        QTest::newRow("negative count") << with([](UmodShape& s) { s.count = -1; })
                                        << "its directory counts -1 files";
        // Five real files but eight counted: reading runs off the end of the directory.
        QTest::newRow("more files counted than there are") << with([](UmodShape& s) { s.count = 8; })
                                                           << "its directory is cut short";
        QTest::newRow("six-byte number") << with([](UmodShape& s) { s.directory = QByteArray("\x41\x80\x80\x80\x80\x01", 6); })
                                         << "longer than 5 bytes";
        QTest::newRow("name of no bytes") << with([](UmodShape& s) { s.files[1].nameLength = 0; })
                                          << "file 4 of its directory has a name of 0 bytes (1 to 1024 expected)";
        QTest::newRow("name of 2^31 - 1 bytes") << with([](UmodShape& s) { s.files[0].nameLength = 0x7FFFFFFF; })
                                                << "has a name of 2147483647 bytes";
        // A 600-byte name on the last entry reaches past the directory's end, which is reported as
        // a cut-short directory rather than a bad name.
        QTest::newRow("name past the directory") << with([](UmodShape& s) { s.files.last().nameLength = 600; })
                                                 << "its directory is cut short";
        QTest::newRow("name without its zero") << with([](UmodShape& s) { s.files[0].nameLength = 15; })
                                               << "the name of file 3 of its directory does not end in a zero byte";
        QTest::newRow("size past the files") << with([](UmodShape& s) { s.files[2].size = 0xFFFFFFFFu; })
                                             << "the bytes of System\\FooActors.u lie past the end of its files";
        // 2,575,100 is a little more than the 2,575,008 bytes madeMap's five files hold together
        // (2,500,000 + 70,000 + 5,000 + 8 + 0), so the 8-byte help text cannot lie among them.
        QTest::newRow("offset into the directory") << with([](UmodShape& s) { s.files[3].offset = quint32(2'575'100); })
                                                   << "the bytes of Help\\DM-Foo.txt lie past the end of its files";
        // At offset 1000 the texture's 70,000 bytes fall inside the map's 2,500,000, and the error
        // names both files.
        QTest::newRow("files sharing bytes") << with([](UmodShape& s) { s.files[1].offset = 1000; })
                                             << "the bytes of Maps\\DM-Foo.ut2 and Textures\\FooTex.utx overlap";
        // The line break in the name is shown as '?' in the error, so the message stays on one
        // line.
        QTest::newRow("line break in a name shown") << with([](UmodShape& s) {
            s.files[0].name = "Maps\\A\nB.ut2";
            s.files[1].offset = 1000;
        }) << "the bytes of Maps\\A?B.ut2 and Textures\\FooTex.utx overlap";
    }
    void damagedInstallersAreRefusedWhole() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir tmp;
        const QString path = tmp.filePath("DM-Foo.umod");
        QVERIFY(writeBytes(path, bytes));

        const UmodArchive::Directory dir = UmodArchive::list(path);
        // A damaged installer yields only an error: no entries, none partly listed.
        QVERIFY2(dir.error.contains(error), qPrintable(dir.error));
        QVERIFY(dir.entries.isEmpty());
        const QString out = tmp.filePath("out");
        // Extraction in both layouts must repeat the listing's error word for word and leave out
        // empty or absent, so nothing is started before the check fails.
        for (const Layout layout : {Layout::Flat, Layout::Folders}) {
            const archive::Extraction x = UmodArchive::extract(path, out, layout);
            QCOMPARE(x.error, dir.error);
            QVERIFY(everythingIn(out).isEmpty());
        }
        // Streaming is refused with the same text, so all three ways in share one check of the
        // directory.
        QCOMPARE(UmodArchive::streamEntry(path, "Maps\\DM-Foo.ut2", [](const char*, qint64) { return true; }), dir.error);
    }

    void hostilePathsAreSkippedAndTold_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("good");
        QTest::newRow("with folders") << Layout::Folders << "in/Maps/DM-Good.ut2";
        QTest::newRow("flat") << Layout::Flat << "in/DM-Good.ut2";
    }
    void hostilePathsAreSkippedAndTold() {
        QFETCH(Layout, layout);
        QFETCH(QString, good);
        QTemporaryDir tmp;
        UmodShape shape;
        // Parent steps, a leading '\' or '/', a drive letter, control characters and a
        // 300-character name: every one must be skipped, and the good file must still be written.
        const QList<QByteArray> hostile{"..\\..\\evil.ut2", "Maps\\..\\..\\evil2.ut2", "\\evil3.ut2", "/evil4.ut2",
                                        "C:\\evil5.ut2", "Maps\\evil\r\n6.ut2", QByteArray(300, 'x') + ".ut2"};
        for (const QByteArray& name : hostile) shape.files.append(UmodShape::File(name, "evil"));
        shape.files.append(UmodShape::File("Maps\\DM-Good.ut2", "good"));
        const QString path = tmp.filePath("DM-Evil.umod");
        QVERIFY(writeUmod(path, shape));

        const archive::Extraction x = UmodArchive::extract(path, tmp.filePath("in"), layout);
        QVERIFY2(x.ok(), qPrintable(x.error));
        // All seven skipped names go into a single warning rather than one notice each.
        QCOMPARE(x.notices.size(), 1);
        QVERIFY(x.notices[0].warning);
        QVERIFY(x.notices[0].text.startsWith("DM-Evil.umod holds entries that would be written outside"));
        // In the last name, '\r' and '\n' each show as '?', so the warning text stays on one line.
        for (const char* shown : {"..\\..\\evil.ut2", "Maps\\..\\..\\evil2.ut2", "C:\\evil5.ut2", "Maps\\evil??6.ut2"})
            QVERIFY2(x.notices[0].text.contains(QLatin1String(shown)), shown);
        // The whole temporary folder is checked, not just "in", so an escape through "..", an
        // absolute path or a drive letter would show up as an extra entry.
        QStringList expected{"DM-Evil.umod", good};
        if (layout == Layout::Folders) expected << "in/Maps";
        expected << "in";
        expected.sort();
        QCOMPARE(everythingIn(tmp.path()), expected);
        QCOMPARE(readBytes(tmp.filePath(good)), "good");
    }

    void linksAndExistingFilesAreLeftAlone() {
        QTemporaryDir tmp;
        const QString in = tmp.filePath("in"), outside = tmp.filePath("outside");
        QVERIFY(QDir().mkpath(in + "/Maps") && QDir().mkpath(outside + "/System"));
        // The same map already sits here under another case; it is neither overwritten nor joined
        // by a second copy.
        QVERIFY(writeBytes(in + "/Maps/dm-foo.UT2", "mine"));
        // "Textures" is a link to a folder outside; the entry "textures\\Foo.utx" would go through
        // it despite the different case, and it is refused and named in the notice.
        QVERIFY(QFile::link(outside, in + "/Textures"));                        // a folder leading out
        QVERIFY(QDir().mkpath(in + "/System"));
        // A dangling link where "System\\Foo.u" would go; writing through it would create
        // planted.u outside.
        QVERIFY(QFile::link(outside + "/System/planted.u", in + "/System/Foo.u"));   // a file name pointing out
        UmodShape shape;
        shape.files = {{"Maps\\DM-Foo.ut2", "new map"}, {"textures\\Foo.utx", "tex"}, {"System\\Foo.u", "code"},
                       {"Sounds\\Foo.uax", "snd"}};
        const QString path = tmp.filePath("Foo.umod");
        QVERIFY(writeUmod(path, shape));

        const archive::Extraction x = UmodArchive::extract(path, in, Layout::Folders);
        QVERIFY2(x.ok(), qPrintable(x.error));
        QCOMPARE(readBytes(in + "/Maps/dm-foo.UT2"), "mine");
        QCOMPARE(readBytes(in + "/Sounds/Foo.uax"), "snd");
        QCOMPARE(everythingIn(outside), QStringList{"System"});   // nothing through either link
        // exists() follows the link, so false means planted.u was never created and the link is
        // still dangling.
        QVERIFY(!QFileInfo::exists(in + "/System/Foo.u"));      // still the dangling link
        QVERIFY(QFileInfo(in + "/System/Foo.u").isSymLink());
        QCOMPARE(x.notices.size(), 1);
        QVERIFY(x.notices[0].text.contains("textures\\Foo.utx"));
        QCOMPARE(everythingIn(in), (QStringList{"Maps", "Maps/dm-foo.UT2", "Sounds", "Sounds/Foo.uax", "System",
                                                "System/Foo.u", "Textures"}));

        // Flat: a name the folder holds in any case stays as it is.
        const archive::Extraction flat = UmodArchive::extract(path, in + "/Maps", Layout::Flat, {"Maps\\DM-Foo.ut2"});
        QVERIFY2(flat.ok(), qPrintable(flat.error));
        // In flat layout too, the existing name in another case blocks the write: one file, its
        // old bytes.
        QCOMPARE(everythingIn(in + "/Maps"), QStringList{"dm-foo.UT2"});
        QCOMPARE(readBytes(in + "/Maps/dm-foo.UT2"), "mine");
    }

    void flatTakesTheFirstOfANameAsIfMovedUp() {
        QTemporaryDir tmp;
        UmodShape shape;
        // Files before sub-folders, folders in name order ignoring case, archive order within a folder.
        shape.files = {{"Textures\\Foo.utx", "textures"}, {"maps\\b\\Foo.utx", "maps/b"}, {"Maps\\A\\foo.UTX", "maps/a"},
                       {"Bar.ut2", "root 1"}, {"Maps\\Bar.ut2", "maps"}, {"BAR.ut2", "root 2"}};
        const QString path = tmp.filePath("Foo.umod");
        QVERIFY(writeUmod(path, shape));
        const QString out = tmp.filePath("out");
        // Flat keeps the first file of each name, case ignored, in this order: root files first,
        // so Bar.ut2 ("root 1") beats BAR.ut2. Then Maps comes before Textures; inside it
        // Maps\\Bar.ut2 loses to the root file, and subfolder A comes before b, so foo.UTX from
        // Maps\\A wins over maps\\b and Textures.
        const archive::Extraction x = UmodArchive::extract(path, out, Layout::Flat);
        QVERIFY2(x.ok(), qPrintable(x.error));
        QCOMPARE(everythingIn(out), (QStringList{"Bar.ut2", "foo.UTX"}));
        QCOMPARE(readBytes(out + "/Bar.ut2"), "root 1");
        QCOMPARE(readBytes(out + "/foo.UTX"), "maps/a");
    }
};

// Runs the slots as a test program with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestUmod)
#include "tst_umodarchive.moc"
