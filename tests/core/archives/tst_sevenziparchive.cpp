// 7z archives through the archive interface: a real one made by bsdtar and ones written by libarchive
// in the test (listing, flat and with-folders extraction of all or some entries, streaming), and hostile
// ones (cut short, a directory past the end, encrypted data or directory, names leaving the folder,
// links) refused clearly without a file left under an entry's name.

#include "archives/archive.h"
#include "archives/ziparchive.h"
#include "platform/fs.h"
#include "support/game_fixture.h"
#include "support/sevenzip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <sys/resource.h>
#include <QtEndian>

namespace {

QString sample(const QString& name) { return QStringLiteral(TARROW_TEST_DATA_DIR "/7z/") + name; }

// Every entry below folder (files, folders, links, hidden part files), relative, with '/'.
QStringList everythingBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

class CountingQuestions : public archive::Questions {
public:
    int asked = 0;
    QString password(const QString&) override {
        ++asked;
        return QStringLiteral("secret");
    }
};

struct Bench {
    QTemporaryDir tmp;
    ZipArchive zip;
    CountingQuestions questions;
    archive::Archives archives{zip, &questions};
    QString path(const QString& name) const { return tmp.path() + u'/' + name; }
};

const QList<SevenZipEntry> kMap{{"Maps", {}, SevenZipEntry::Folder},
                                {"Maps/DM-Seven.ut2", "seven map"},
                                {"Textures/Seven.utx", QByteArray(70000, 'x')},
                                {"Readme.txt", "read me"}};

// The archive bytes with the directory's offset changed (the start header's checksum kept right).
QByteArray withDirectoryAt(QByteArray bytes, quint64 offset) {
    qToLittleEndian(offset, bytes.data() + 12);
    const QByteArray start = bytes.mid(12, 20);
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : start) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    qToLittleEndian(~crc, bytes.data() + 8);
    return bytes;
}

}  // namespace

class TestSevenZipArchive : public QObject {
    Q_OBJECT

private slots:
    // A 7z is a map archive by its extension and by its first bytes: one saved under another
    // archive's extension is still read as 7z.
    void sevenZipIsKnownByNameAndContent() {
        Bench b;
        QVERIFY(archive::isArchiveName("DM-Seven.7Z"));
        QCOMPARE(archive::formatOf("x.7z")->name(), QString("7z"));
        const QString misnamed = b.path("DM-Seven.zip");
        QVERIFY(make7z(misnamed, kMap));
        QCOMPARE(archive::formatOfContent(misnamed), archive::formatOf("x.7z"));
        const archive::Listing listing = b.archives.list(misnamed);
        QVERIFY2(listing.ok(), qPrintable(listing.error));
        QCOMPARE(listing.format, archive::formatOf("x.7z"));
        QCOMPARE(listing.files().size(), 3);
    }

    // Listing gives stored names in '\' form with folders marked; extraction lays out all or some
    // entries flat or with folders and never overwrites; streaming hands out one entry's data.
    void listsExtractsAndStreams() {
        Bench b;
        const QString path = b.path("DM-Seven.7z");
        QVERIFY(make7z(path, kMap));

        const archive::Listing listing = b.archives.list(path);
        QVERIFY2(listing.ok(), qPrintable(listing.error));
        QStringList stored;
        for (const archive::Entry& e : listing.entries) stored << e.stored + (e.folder ? "/folder" : "");
        // libarchive's writer puts entries without data (the folder) last.
        QCOMPARE(stored, (QStringList{"Maps\\DM-Seven.ut2", "Textures\\Seven.utx", "Readme.txt", "Maps\\/folder"}));
        QCOMPARE(listing.entries[1].size, qint64(70000));
        QStringList written;
        for (const archive::ListedFile& f : listing.writtenFiles()) written << f.name;
        QCOMPARE(written, (QStringList{"DM-Seven.ut2", "Seven.utx", "Readme.txt"}));

        QVERIFY(QDir().mkpath(b.path("flat")) && writeBytes(b.path("flat/Readme.txt"), "mine"));
        archive::Extraction x = b.archives.extract(path, b.path("flat"), archive::Layout::Flat);
        QVERIFY2(x.ok(), qPrintable(x.error));
        QVERIFY(x.notices.isEmpty());
        QCOMPARE(everythingBelow(b.path("flat")), (QStringList{"DM-Seven.ut2", "Readme.txt", "Seven.utx"}));
        QCOMPARE(readBytes(b.path("flat/DM-Seven.ut2")), QByteArray("seven map"));
        QCOMPARE(readBytes(b.path("flat/Seven.utx")), QByteArray(70000, 'x'));
        QCOMPARE(readBytes(b.path("flat/Readme.txt")), QByteArray("mine"));   // not overwritten

        x = b.archives.extract(path, b.path("folders"), archive::Layout::Folders, {"Textures\\Seven.utx"});
        QVERIFY2(x.ok(), qPrintable(x.error));
        QCOMPARE(everythingBelow(b.path("folders")), (QStringList{"Textures", "Textures/Seven.utx"}));

        QByteArray streamed;
        QCOMPARE(b.archives.stream(path, "Maps\\DM-Seven.ut2", [&](const char* d, qint64 n) {
            streamed.append(d, n);
            return true;
        }), QString());
        QCOMPARE(streamed, QByteArray("seven map"));
        QVERIFY(b.archives.stream(path, "Maps\\Nope.ut2", [](const char*, qint64) { return true; })
                    .contains("no such entry"));
        QCOMPARE(b.questions.asked, 0);
    }

    // The archive bsdtar made: compressed entries come out byte for byte.
    void realArchiveComesOutWhole() {
        Bench b;
        const archive::Listing listing = b.archives.list(sample("DM-Bsdtar.7z"));
        QVERIFY2(listing.ok(), qPrintable(listing.error));
        QStringList names;
        for (const archive::ListedFile& f : listing.files()) names << f.stored;
        names.sort();
        QCOMPARE(names, (QStringList{"Maps\\DM-Bsdtar.ut2", "Readme.txt", "Textures\\Bsdtar.utx"}));
        const archive::Extraction x = b.archives.extract(sample("DM-Bsdtar.7z"), b.path("out"), archive::Layout::Folders);
        QVERIFY2(x.ok(), qPrintable(x.error));
        QCOMPARE(readBytes(b.path("out/Maps/DM-Bsdtar.ut2")), QByteArray("a map made for the 7z test\n"));
        QCOMPARE(readBytes(b.path("out/Textures/Bsdtar.utx")), QByteArray(3000, 'T'));
        QCOMPARE(readBytes(b.path("out/Readme.txt")), QByteArray("Readme of the 7z test map\n"));
    }

    // Hostile archives: each is refused (or its bad entries skipped) with a text that says why, and
    // nothing lands outside the folder or stays behind as a part file.
    void hostileArchivesAreRefusedClearly_data() {
        QTest::addColumn<QByteArray>("bytes");          // empty: written by make7z from entries
        QTest::addColumn<QList<SevenZipEntry>>("entries");
        QTest::addColumn<QString>("listError");         // "" when the listing is whole
        QTest::addColumn<QString>("extractError");
        QTest::addColumn<QString>("notice");            // in the extraction's notices; "" for none
        QTest::addColumn<QStringList>("written");

        const QList<SevenZipEntry> two{{"Maps/DM-A.ut2", "map a"}, {"Readme.txt", "read me"}};
        const QByteArray plain = sevenZipBytes(two);
        QTest::newRow("cut short") << plain.left(plain.size() - 20) << QList<SevenZipEntry>{}
                                   << "DM-X.7z: " << "DM-X.7z: " << "" << QStringList{};
        QTest::newRow("directory past the end") << withDirectoryAt(plain, quint64(1) << 40) << QList<SevenZipEntry>{}
                                                << "DM-X.7z: " << "DM-X.7z: " << "" << QStringList{};
        QByteArray damaged = plain;
        damaged[32] = damaged[32] ^ 0x55;   // the first entry's data: its checksum no longer matches
        QTest::newRow("damaged data") << damaged << QList<SevenZipEntry>{} << ""
                                      << "DM-X.7z: Maps\\DM-A.ut2: " << "" << QStringList{};
        QTest::newRow("more folders than its directory holds") << readBytes(sample("folders-oom.7z")) << QList<SevenZipEntry>{}
                                                               << "DM-X.7z: the archive's directory declares 50437409 folders"
                                                               << "DM-X.7z: the archive's directory declares 50437409 folders"
                                                               << "" << QStringList{};
        QTest::newRow("not a 7z") << QByteArray("7z but not really") << QList<SevenZipEntry>{}
                                  << "DM-X.7z: " << "DM-X.7z: " << "" << QStringList{};
        QTest::newRow("encrypted data") << sevenZipBytes(two, SevenZipSealing::EncryptedData) << QList<SevenZipEntry>{}
                                        << "" << "DM-X.7z is encrypted" << "DM-X.7z is password-protected"
                                        << QStringList{};
        QTest::newRow("encrypted directory") << sevenZipBytes(two, SevenZipSealing::EncryptedDirectory)
                                             << QList<SevenZipEntry>{} << "DM-X.7z is encrypted"
                                             << "DM-X.7z is encrypted" << "DM-X.7z is password-protected"
                                             << QStringList{};
        QTest::newRow("names leaving the folder, a link")
            << QByteArray() << QList<SevenZipEntry>{{"../Escape.ut2", "out"}, {"/tmp/Abs.ut2", "abs"},
                                                     {"Maps/../../Up.ut2", "up"}, {"Maps/Link.ut2", "/etc/passwd", SevenZipEntry::Link},
                                                     {"Maps/DM-Safe.ut2", "safe"}}
            << "" << "" << "they were skipped" << QStringList{"DM-Safe.ut2"};
    }
    void hostileArchivesAreRefusedClearly() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<SevenZipEntry>, entries);
        QFETCH(QString, listError);
        QFETCH(QString, extractError);
        QFETCH(QString, notice);
        QFETCH(QStringList, written);
        Bench b;
        const QString path = b.path("DM-X.7z");
        QVERIFY(bytes.isEmpty() ? make7z(path, entries) : writeBytes(path, bytes));

        const archive::Listing listing = b.archives.list(path, archive::Reading::Quiet);
        if (listError.isEmpty()) QVERIFY2(listing.ok(), qPrintable(listing.error));
        else QVERIFY2(listing.error.startsWith(listError), qPrintable(listing.error));
        // Quiet leaves telling to the caller; told, an archive that cannot be listed gives its notice.
        QVERIFY(listing.notices.isEmpty());
        QCOMPARE(b.archives.list(path).notices.size(), listError.isEmpty() ? 0 : 1);

        for (const auto layout : {archive::Layout::Flat, archive::Layout::Folders}) {
            const QString out = b.path(layout == archive::Layout::Flat ? "flat/in" : "folders/in");
            const archive::Extraction x = b.archives.extract(path, out, layout);
            if (extractError.isEmpty()) QVERIFY2(x.ok(), qPrintable(x.error));
            else QVERIFY2(x.error.startsWith(extractError), qPrintable(x.error));
            QString notices;
            for (const archive::Notice& n : x.notices) notices += n.text;
            if (notice.isEmpty()) QVERIFY2(notices.isEmpty(), qPrintable(notices));
            else QVERIFY2(notices.contains(notice), qPrintable(notices));
            QStringList files;
            for (const QString& f : everythingBelow(out))
                if (QFileInfo(out + u'/' + f).isFile()) files << QFileInfo(f).fileName();
            QCOMPARE(files, written);
            QCOMPARE(everythingBelow(QFileInfo(out).path()), QStringList{"in"} + [&] {
                QStringList below;
                for (const QString& f : everythingBelow(out)) below << "in/" + f;
                return below;
            }());
        }
        QCOMPARE(b.questions.asked, 0);   // nothing can decrypt 7z: no password is asked
    }

    // A directory that declares more than it can hold costs a listing next to nothing: refused before the
    // reader sizes its tables by it.
    void hostileDirectoryCostsLittle() {
        Bench b;
        const QString path = b.path("DM-X.7z");
        QVERIFY(writeBytes(path, readBytes(sample("folders-oom.7z"))));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 10; ++i) QVERIFY(!b.archives.list(path, archive::Reading::Quiet).ok());
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        rusage usage{};
        QCOMPARE(getrusage(RUSAGE_SELF, &usage), 0);
        QVERIFY2(usage.ru_maxrss < 300 * 1024, qPrintable(QString::number(usage.ru_maxrss)));   // kB
    }
};

QTEST_GUILESS_MAIN(TestSevenZipArchive)
#include "tst_sevenziparchive.moc"
