// The one archive interface: entries come back as values whoever asks (no window wiring), some entries
// can be extracted flat or with their folders, a password (ZIP or RAR) goes to the caller's questions, what
// the ZIP component has to tell comes back as notices, and the files a listing brings.

#include "archives/archive.h"
#include "platform/fs.h"
#include "archives/rararchive.h"
#include "archives/ziparchive.h"
#include "support/rar_writer.h"
#include "support/scripted_dialogs.h"
#include "support/sevenzip_writer.h"
#include "support/umod_writer.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

class CountingQuestions : public archive::Questions {
public:
    QStringList asked;
    QString password(const QString& archivePath) override {
        asked << archivePath;
        return QStringLiteral("secret");
    }
};

struct Bench {
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    ZipArchive zip;
    CountingQuestions questions;
    archive::Archives archives{zip, &questions};
    QString path(const QString& name) const { return tmp.path() + fs::sep() + name; }
};

}  // namespace

class TestArchive : public QObject {
    Q_OBJECT

private slots:
    void formatIsTheExtensionIgnoringCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::newRow("zip") << "DM-Foo.zip" << "ZIP";
        QTest::newRow("upper rar") << "DM-FOO.RAR" << "RAR";
        QTest::newRow("path with dots") << "/maps/v1.2/CTF-X.Rar" << "RAR";
        QTest::newRow("not an archive") << "DM-Foo.ut2" << "";
        QTest::newRow("no extension") << "zip" << "";
        QTest::newRow("zip in the middle") << "DM-Foo.zip.txt" << "";
    }
    void formatIsTheExtensionIgnoringCase() {
        QFETCH(QString, name);
        QFETCH(QString, format);
        const archive::ArchiveFormat* found = archive::formatOf(name);
        QCOMPARE(found ? found->name() : QString(), format);
        QCOMPARE(archive::isArchiveName(name), !format.isEmpty());
    }

    // RAR files are the entries whose name has an extension; ZIP files every entry the component lists.
    void filesOfAListing_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("files");
        const QStringList mapArchive{"Maps\\DM-Foo.ut2", "Textures\\", "ReadMe"};
        QTest::newRow("rar map archive") << "x.rar" << mapArchive << QStringList{"DM-Foo.ut2"};
        QTest::newRow("rar dot only in a folder name")
            << "x.rar" << QStringList{"Data.v2\\Notes"} << QStringList{};
        QTest::newRow("rar trailing dot, drive colon")
            << "x.rar" << QStringList{"Maps\\Odd.", "C:Foo.utx", "a.b\\c.d\\E.uax"}
            << QStringList{"Foo.utx", "E.uax"};
        QTest::newRow("zip keeps names without extension")
            << "x.zip" << QStringList{"Maps\\DM-Foo.ut2", "ReadMe", "x\\.."}
            << QStringList{"DM-Foo.ut2", "ReadMe"};
    }
    void filesOfAListing() {
        QFETCH(QString, archive);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, files);
        archive::Listing listing;
        listing.format = archive::formatOf(archive);
        for (const QString& stored : entries) listing.entries.append({stored, 0, false, stored.endsWith(u'\\')});
        QStringList names;
        for (const archive::ListedFile& file : listing.files()) names << file.name;
        QCOMPARE(names, files);
    }

    // Nothing but the interface is set up: no handler on the components, no application state.
    void entriesComeBackAsValues_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("zip") << "DM-Foo.zip";
        QTest::newRow("rar4") << "DM-Foo.rar";
    }
    void entriesComeBackAsValues() {
        QFETCH(QString, name);
        Bench b;
        const QString path = b.path(name);
        if (name.endsWith(".zip"))
            QVERIFY(makeZip(path, {{"Maps/DM-Foo.ut2", "map"}, {"Textures/Foo.utx", "textures"}}));
        else
            QVERIFY(makeRar4(path, {{"Maps\\DM-Foo.ut2", "map"}, {"Textures", {}, true}, {"Textures\\Foo.utx", "textures"}}));

        const archive::Listing listing = b.archives.list(path);
        QVERIFY2(listing.ok(), qPrintable(listing.error));
        QStringList stored;
        for (const archive::Entry& e : listing.entries)
            if (!e.folder) stored << e.stored;
        QCOMPARE(stored, (QStringList{"Maps\\DM-Foo.ut2", "Textures\\Foo.utx"}));
        QCOMPARE(listing.files().size(), 2);
        QCOMPARE(listing.files().first().name, QString("DM-Foo.ut2"));

        // Only the entry asked for comes out, laid out as asked, whatever the format; a flat extraction
        // leaves no folder behind.
        for (const auto layout : {archive::Layout::Flat, archive::Layout::Folders}) {
            const bool flat = layout == archive::Layout::Flat;
            const QString into = b.path(flat ? "flat" : "folders");
            const archive::Extraction extracted = b.archives.extract(path, into, layout, {"Textures\\Foo.utx"});
            QVERIFY2(extracted.ok(), qPrintable(extracted.error));
            QCOMPARE(QDir(into).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{flat ? "Foo.utx" : "Textures"});
            if (!flat) QCOMPARE(QDir(into + "/Textures").entryList(QDir::Files), QStringList{"Foo.utx"});
        }
        VERIFY_DIALOGS(b.dialogs);
    }

    // Many archives at once, as the database update reads new ones: each readable archive comes back
    // under its own index, whatever thread listed it; an unreadable RAR archive says why, an unreadable
    // ZIP archive is passed over, and no box is shown.
    void listEachHandsEveryArchiveItsOwnListing() {
        Bench b;
        QStringList paths;
        for (int i = 0; i < 40; ++i) {   // enough ZIP archives for several threads
            paths << b.path(QString("DM-Zip%1.zip").arg(i));
            QVERIFY(makeZip(paths.last(), {{QString("Maps/DM-Zip%1.ut2").arg(i), "map"}}));
        }
        paths << b.path("DM-Rar.rar");
        QVERIFY(makeRar4(paths.last(), {{"Maps\\DM-Rar.ut2", "map"}}));
        paths << b.path("Bad.zip") << b.path("Bad.rar") << b.path("Notes.txt");
        for (const char* bad : {"Bad.zip", "Bad.rar", "Notes.txt"})
            QVERIFY(fs::writeFileAtomic(b.path(bad), QByteArray("no archive")));

        QList<QStringList> names(paths.size());
        QList<QString> errors(paths.size());
        QList<bool> called(paths.size(), false);
        b.archives.listEach(paths, [&](qsizetype i, const archive::Listing& listing) {
            called[i] = true;
            errors[i] = listing.error;
            for (const archive::ListedFile& file : listing.files()) names[i] << file.name;
        });
        for (int i = 0; i < 40; ++i) QCOMPARE(names[i], QStringList{QString("DM-Zip%1.ut2").arg(i)});
        QCOMPARE(names[40], QStringList{"DM-Rar.ut2"});
        QVERIFY(!called[41]);
        QVERIFY(called[42] && !errors[42].isEmpty());
        QVERIFY(!called[43]);
        VERIFY_DIALOGS(b.dialogs);
    }

    // A flat extraction of a RAR archive gives what extracting it with folders and then moving every file
    // up gives: the first file of a name wins, an existing file stays, and no folder is left behind.
    void flatRarFirstOfANameWins() {
        Bench b;
        const QString path = b.path("DM-Foo.rar");
        QVERIFY(makeRar4(path, {{"Readme.txt", "top"},
                                {"Maps\\DM-Foo.ut2", "map"},
                                {"Maps\\Readme.txt", "second"},
                                {"Maps\\Deep\\Foo.utx", "tex"},
                                {"Music\\Kept.ogg", "new"}}));
        const QString into = b.path("out");
        QVERIFY(fs::makeFolders(into));
        QVERIFY(fs::writeFileAtomic(into + "/Kept.ogg", "the user's own"));
        const archive::Extraction extracted = b.archives.extract(path, into, archive::Layout::Flat);
        QVERIFY2(extracted.ok(), qPrintable(extracted.error));
        QCOMPARE(QDir(into).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"DM-Foo.ut2", "Foo.utx", "Kept.ogg", "Readme.txt"}));
        QFile readme(into + "/Readme.txt"), kept(into + "/Kept.ogg");
        QVERIFY(readme.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
        QCOMPARE(readme.readAll(), QByteArray("top"));
        QCOMPARE(kept.readAll(), QByteArray("the user's own"));
        VERIFY_DIALOGS(b.dialogs);
    }

    // Flat, each name comes from the file that moving the extracted tree up would meet first (files before
    // sub-folders, folders in name order), whatever the archive order; a name already in the folder in
    // another case stays, and a link planted under an entry's name is neither replaced nor written through.
    void flatRarKeepsTheLiftOrderAndWhatIsThere_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("RAR 4") << 4;
        QTest::newRow("RAR 5") << 5;
    }
    void flatRarKeepsTheLiftOrderAndWhatIsThere() {
        QFETCH(int, version);
        Bench b;
        const QString path = b.path("DM-Order.rar");
        const QList<RarEntry> entries{{"Zeta\\A.utx", "zeta"},   {"beta\\A.utx", "beta"},   {"Deep\\Sub\\B.utx", "deep"},
                                      {"deep\\B.utx", "shallow"}, {"Maps\\KEPT.ut2", "new"}, {"Maps\\Planted.u", "new"}};
        QVERIFY(version == 4 ? makeRar4(path, entries) : makeRar5(path, entries));
        const QString into = b.path("out");
        QVERIFY(fs::makeFolders(into));
        QVERIFY(fs::writeFileAtomic(into + "/kept.UT2", "the user's own"));
        QVERIFY(QFile::link(b.path("outside.u"), into + "/Planted.u"));
        const archive::Extraction extracted = b.archives.extract(path, into, archive::Layout::Flat);
        QVERIFY2(extracted.ok(), qPrintable(extracted.error));
        QCOMPARE(QDir(into).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"A.utx", "B.utx", "kept.UT2"}));   // the link points nowhere: not listed
        const auto bytes = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
        };
        QCOMPARE(bytes(into + "/A.utx"), QByteArray("beta"));
        QCOMPARE(bytes(into + "/B.utx"), QByteArray("shallow"));
        QCOMPARE(bytes(into + "/kept.UT2"), QByteArray("the user's own"));
        QVERIFY(QFileInfo(into + "/Planted.u").isSymLink());
        QVERIFY(!QFile::exists(b.path("outside.u")));
        VERIFY_DIALOGS(b.dialogs);
    }

    // A ZIP archive with folders: stored paths that would leave the folder are skipped and said in the
    // warning notice; the rest keep their folders.
    void zipWithFoldersStaysInside() {
        Bench b;
        const QString path = b.path("DM-Foo.zip");
        QVERIFY(makeZip(path, {{"Maps/DM-Foo.ut2", "map"}, {"../Escape.ut2", "out"}, {"Maps/../../Up.utx", "up"}}));
        const QString into = b.path("out");
        const archive::Extraction extracted = b.archives.extract(path, into, archive::Layout::Folders);
        QVERIFY2(extracted.ok(), qPrintable(extracted.error));
        QCOMPARE(QDir(b.tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"DM-Foo.zip", "out"}));
        QCOMPARE(QDir(into).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Maps"});
        QVERIFY(fs::fileExists(into + "/Maps/DM-Foo.ut2"));
        QCOMPARE(extracted.notices.size(), 1);
        QVERIFY(extracted.notices.first().warning);
        QVERIFY(extracted.notices.first().text.contains("..\\Escape.ut2"));
        VERIFY_DIALOGS(b.dialogs);
    }

    // With folders, a folder of the extraction folder that is a link leading out is never made into nor
    // written through, whatever the archive's format: the entries below it are skipped and told.
    void plantedFolderLinkIsNeverFollowed_data() {
        QTest::addColumn<QString>("extension");
        for (const char* extension : {"zip", "rar4", "rar5", "7z", "umod"}) QTest::newRow(extension) << QString(extension);
    }
    void plantedFolderLinkIsNeverFollowed() {
        QFETCH(QString, extension);
        Bench b;
        const QString outside = b.path("outside"), into = b.path("out");
        QVERIFY(fs::makeFolders(outside) && fs::makeFolders(into));
        if (!QFile::link(outside, into + "/Textures")) QSKIP("no symbolic links here");
        const QList<QPair<QString, QByteArray>> files{
            {"Maps/DM-Foo.ut2", "map"}, {"Textures/Deep/Foo.utx", "deep"}, {"Textures/Bar.utx", "bar"}};
        const QString path = b.path("DM-Foo." + extension.left(extension.startsWith("rar") ? 3 : extension.size()));
        bool made = false;
        if (extension == "zip") {
            ZipEntries entries;
            for (const auto& [name, data] : files) entries.append({name, data});
            made = makeZip(path, entries);
        } else if (extension.startsWith("rar")) {
            QList<RarEntry> entries;
            for (const auto& [name, data] : files) entries.append({QString(name).replace(u'/', u'\\'), data});
            made = extension == "rar4" ? makeRar4(path, entries) : makeRar5(path, entries);
        } else if (extension == "7z") {
            QList<SevenZipEntry> entries;
            for (const auto& [name, data] : files) entries.append({name, data});
            made = make7z(path, entries);
        } else {
            UmodShape shape;
            for (const auto& [name, data] : files) shape.files.append({QString(name).replace(u'/', u'\\').toLatin1(), data});
            made = writeUmod(path, shape);
        }
        QVERIFY(made);
        const archive::Extraction extracted = b.archives.extract(path, into, archive::Layout::Folders);
        QVERIFY2(extracted.ok(), qPrintable(extracted.error));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(into + "/Maps").entryList(QDir::Files), QStringList{"DM-Foo.ut2"});
        QVERIFY(QFileInfo(into + "/Textures").isSymLink());
        QCOMPARE(extracted.notices.size(), 1);
        QVERIFY(extracted.notices.first().warning);
        QVERIFY2(extracted.notices.first().text.contains("Foo.utx") && extracted.notices.first().text.contains("Bar.utx"),
                 qPrintable(extracted.notices.first().text));
        VERIFY_DIALOGS(b.dialogs);
    }

    // A ZIP password is the caller's question too, asked once for the archive.
    void encryptedZipAsksTheCallersQuestion() {
        Bench b;
        const QString path = b.path("DM-Locked.zip");
        QVERIFY(makeZip(path, {{"Maps/DM-Locked.ut2", "map"}, {"Locked.utx", "tex"}}, "secret", ZIP_EM_AES_256));
        const archive::Extraction extracted = b.archives.extract(path, b.path("out"), archive::Layout::Flat);
        QVERIFY2(extracted.ok(), qPrintable(extracted.error));
        QCOMPARE(b.questions.asked, QStringList{path});
        QVERIFY(fs::fileExists(b.path("out/DM-Locked.ut2")) && fs::fileExists(b.path("out/Locked.utx")));
        QVERIFY(!b.zip.OnPassword);   // the question is not left on the component
        VERIFY_DIALOGS(b.dialogs);
    }

    // A RAR password is the caller's question; the notice then says it cannot decrypt, and the failure
    // comes back as a value.
    void encryptedRarAsksTheCallersQuestion() {
        Bench b;
        const QString path = b.path("DM-Secret.rar");
        QVERIFY(makeRar4(path, {{"Maps\\DM-Secret.ut2", "map", false, true}}));
        const archive::Extraction extracted = b.archives.extract(path, b.path("out"), archive::Layout::Folders);
        QVERIFY(!extracted.ok());
        QCOMPARE(extracted.notices.size(), 1);   // the caller shows it: encrypted RAR archives cannot be extracted
        QVERIFY(extracted.notices.first().text.contains("Encrypted RAR archives cannot be extracted"));
        QCOMPARE(b.questions.asked, QStringList{path});
        QVERIFY(!fs::fileExists(b.path("out/Maps/DM-Secret.ut2")));
        VERIFY_DIALOGS(b.dialogs);
    }

    void failuresAreValues_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("told");
        QTest::newRow("damaged zip: its notice tells") << "Bad.zip" << true;
        QTest::newRow("damaged rar: the caller tells") << "Bad.rar" << false;
    }
    void failuresAreValues() {
        QFETCH(QString, name);
        QFETCH(bool, told);
        Bench b;
        const QString path = b.path(name);
        QVERIFY(fs::writeFileAtomic(path, QByteArray("this is no archive at all, just text")));
        const archive::Extraction extracted = b.archives.extract(path, b.path("out"), archive::Layout::Flat);
        QVERIFY(!extracted.ok());
        QCOMPARE(extracted.told, told);
        QVERIFY(!extracted.error.isEmpty());
        // Once: extracting after naming it does not say it again. No box comes from the component.
        QCOMPARE(extracted.notices.size(), told ? 1 : 0);
        if (told) QVERIFY(extracted.notices.first().text.contains(name) && !extracted.notices.first().warning);
        // Another extension is no archive: nothing happens, and that is no failure.
        QVERIFY(b.archives.extract(b.path("Notes.txt"), b.path("out"), archive::Layout::Flat).ok());
        QVERIFY(b.archives.list(b.path("Notes.txt")).entries.isEmpty());
        VERIFY_DIALOGS(b.dialogs);
    }
};

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
