// Our own paths in the program folder (the record files, the settings, the undo file, the lock, mi_temp)
// are never reached through a link planted under their names: whatever the link leads to keeps its bytes,
// and is never created.
#include "commands/folderlock.h"
#include "database/records.h"
#include "commands/tempfolder.h"
#include "platform/fs.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>

#include <unistd.h>

namespace {

const QByteArray kOutside = "someone else's file";

// What is planted under one of our names.
enum class Plant { LinkToFile, DanglingLink, LinkToFolder, Folder, HardLink };

struct Planted {
    QString outsideFile;     // what a link to a file leads to (also the hard link's other name)
    QString outsideFolder;   // what a link to a folder leads to; holds one file
};

Planted plant(const QString& root, const QString& path, Plant kind) {
    Planted p{root + "/outside/file.dat", root + "/outside/folder"};
    QDir().mkpath(p.outsideFolder);
    writeBytes(p.outsideFolder + "/keep.txt", "keep");
    if (kind != Plant::DanglingLink) writeBytes(p.outsideFile, kOutside);
    switch (kind) {
    case Plant::LinkToFile:
    case Plant::DanglingLink: QFile::link(p.outsideFile, path); break;
    case Plant::LinkToFolder: QFile::link(p.outsideFolder, path); break;
    case Plant::Folder: QDir().mkpath(path); break;
    case Plant::HardLink: ::link(QFile::encodeName(p.outsideFile).constData(), QFile::encodeName(path).constData()); break;
    }
    return p;
}

// Nothing the planted name leads to changed, and the name is still what was planted.
void verifyUntouched(const Planted& p, const QString& path, Plant kind) {
    if (kind == Plant::DanglingLink) QVERIFY2(!QFileInfo::exists(p.outsideFile), "a dangling link created its target");
    else QCOMPARE(readBytes(p.outsideFile), kOutside);
    QCOMPARE(QDir(p.outsideFolder).entryList(QDir::Files), QStringList({"keep.txt"}));
    if (kind == Plant::Folder) QVERIFY(QFileInfo(path).isDir() && !QFileInfo(path).isSymLink());
    else if (kind != Plant::HardLink) QVERIFY(QFileInfo(path).isSymLink());
}

}  // namespace

class TestOwnPaths : public QObject {
    Q_OBJECT
private slots:
    void ownFilesRefuseLinks_data();
    void ownFilesRefuseLinks();
    void linksAreRemovedAsLinks();
    void lockRefusedUnlessPlainFileOfOurs_data();
    void lockRefusedUnlessPlainFileOfOurs();
    void tempFolderThatIsNoFolderOfOursIsNeverEmptied_data();
    void tempFolderThatIsNoFolderOfOursIsNeverEmptied();
    void startUpClearsLeftoversOfKilledRewrites();
};

// Every way the program reads or writes its record files, settings and undo file, over a name that is a
// link: refused with an error naming the file, nothing written through it.
void TestOwnPaths::ownFilesRefuseLinks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("kind");
    enum Op { ReadMaps, WriteMaps, ReadShared, WriteShared, InPlace, ReadAt, ReadLines, WriteOwn };
    const struct {
        const char* label;
        const char* name;
        Op op;
    } ops[] = {
        {"map database read", "ut2k3mapsv2.dat", ReadMaps},
        {"map database rewrite", "ut2k3mapsv2.dat", WriteMaps},
        {"map record in place", "ut2k3mapsv2.dat", InPlace},
        {"map record read", "ut2k3mapsv2.dat", ReadAt},
        {"shared files read", "sharedfiles.dat", ReadShared},
        {"shared files rewrite", "sharedfiles.dat", WriteShared},
        {"settings read", "tarrow.ini", ReadLines},
        {"undo file rewrite", "sharedfiles.undo", WriteOwn},
    };
    const struct {
        const char* label;
        Plant kind;
    } kinds[] = {{"link", Plant::LinkToFile}, {"dangling link", Plant::DanglingLink}, {"folder", Plant::Folder}};
    for (const auto& o : ops)
        for (const auto& k : kinds)
            QTest::addRow("%s, %s", o.label, k.label) << QString(o.name) << int(o.op) << int(k.kind);
}

void TestOwnPaths::ownFilesRefuseLinks() {
    QFETCH(QString, name);
    QFETCH(int, op);
    QFETCH(int, kind);
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/Tarrow";
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    const Planted planted = plant(tmp.path(), path, Plant(kind));
    if (Plant(kind) != Plant::DanglingLink) QVERIFY(writeBytes(planted.outsideFile, QByteArray(2 * MapRecord::Size, 'x')));
    const QByteArray outsideBefore = readBytes(planted.outsideFile);

    QString error;
    QList<MapRecord> maps;
    QList<SharedFileRecord> shared;
    QStringList lines;
    QByteArray bytes;
    bool ok = true;
    switch (op) {
    case 0: ok = records::readMaps(path, maps, &error); break;
    case 1: ok = records::writeMaps(path, {MapRecord{}}, &error); break;
    case 2: ok = records::readShared(path, shared, &error); break;
    case 3: ok = records::writeShared(path, {{"Shared.utx", 2}}, &error); break;
    case 4: ok = fs::writeInPlace(path, 0, QByteArray(MapRecord::Size, 'y'), &error); break;
    case 5: ok = fs::readAt(path, 0, MapRecord::Size, bytes, &error); break;
    case 6: ok = fs::readOwnLines(path, lines, &error); break;
    case 7: ok = fs::writeOwnFileAtomic(path, "undo", &error); break;
    }
    QVERIFY(!ok);
    QVERIFY2(error.contains(path), qPrintable(error));
    if (Plant(kind) != Plant::Folder) QVERIFY2(error.contains("symbolic link"), qPrintable(error));
    QCOMPARE(readBytes(planted.outsideFile), outsideBefore);
    if (Plant(kind) == Plant::DanglingLink) QVERIFY(!QFileInfo::exists(planted.outsideFile));
    QVERIFY(QFileInfo(path).isSymLink() || QFileInfo(path).isDir());
    // A rewrite leaves no temporary file behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({name}));
}

// A link is removed as the link itself, and a game file's rewrite replaces a link rather than writing
// through it.
void TestOwnPaths::linksAreRemovedAsLinks() {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/Tarrow";
    QDir().mkpath(folder);
    const Planted planted = plant(tmp.path(), folder + "/sharedfiles.undo", Plant::LinkToFile);
    QVERIFY(fs::deleteOwnFile(folder + "/sharedfiles.undo"));
    QVERIFY(!QFileInfo(folder + "/sharedfiles.undo").isSymLink());
    QCOMPARE(readBytes(planted.outsideFile), kOutside);

    QVERIFY(QFile::link(planted.outsideFile, folder + "/old.dat"));
    QString error;
    QVERIFY(!fs::renameOwnFile(folder + "/old.dat", folder + "/new.dat", &error));
    QVERIFY2(error.contains("symbolic link"), qPrintable(error));

    // cache.ini, the demo script and the registration lists are the game's: a link is replaced.
    QVERIFY(QFile::link(planted.outsideFile, folder + "/cache.ini"));
    QVERIFY(fs::writeFileAtomic(folder + "/cache.ini", "[Cache]\r\n", &error));
    QVERIFY(!QFileInfo(folder + "/cache.ini").isSymLink());
    QCOMPARE(readBytes(folder + "/cache.ini"), QByteArray("[Cache]\r\n"));
    QCOMPARE(readBytes(planted.outsideFile), kOutside);
}

void TestOwnPaths::lockRefusedUnlessPlainFileOfOurs_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("link to a file") << int(Plant::LinkToFile);
    QTest::newRow("dangling link") << int(Plant::DanglingLink);
    QTest::newRow("link to a folder") << int(Plant::LinkToFolder);
    QTest::newRow("folder") << int(Plant::Folder);
    QTest::newRow("hard link") << int(Plant::HardLink);
}

// A lock file that is not a plain file of ours is never truncated, written, created through or removed,
// and the command is refused naming it, as when another program holds the folder.
void TestOwnPaths::lockRefusedUnlessPlainFileOfOurs() {
    QFETCH(int, kind);
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/Tarrow";
    QDir().mkpath(folder);
    const QString lockFile = folder + "/tarrow.lock";
    const Planted planted = plant(tmp.path(), lockFile, Plant(kind));

    FolderLock lock = FolderLock::take(folder, 0);
    QVERIFY(!lock.held());
    QVERIFY2(lock.refusal().contains(lockFile) && lock.refusal().contains("changes nothing"), qPrintable(lock.refusal()));
    lock.release();
    verifyUntouched(planted, lockFile, Plant(kind));
    QVERIFY(!FolderLock::holderOf(folder).has_value());
}

void TestOwnPaths::tempFolderThatIsNoFolderOfOursIsNeverEmptied_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("link to a folder") << int(Plant::LinkToFolder);
    QTest::newRow("link to a file") << int(Plant::LinkToFile);
    QTest::newRow("dangling link") << int(Plant::DanglingLink);
}

// mi_temp that is a link, or no folder, is reported naming it, and what it leads to keeps every file:
// by emptying, by the start-up's clean-up and by an install alike.
void TestOwnPaths::tempFolderThatIsNoFolderOfOursIsNeverEmptied() {
    QFETCH(int, kind);
    CoreFixture c;
    QVERIFY(c.make());
    const QString temp = c.state.tempFolder();
    QVERIFY(QDir(temp).removeRecursively());
    const Planted planted = plant(c.tmp.path(), temp, Plant(kind));
    QVERIFY(writeBytes(planted.outsideFolder + "/.tarrow-1-1.part", "part"));

    QString error;
    QVERIFY(!tempfolder::empty(temp, &error));
    QVERIFY2(error.contains(temp), qPrintable(error));

    c.dialogs.expectMessage("mi_temp is a symbolic link");
    QVERIFY(c.session.prepare(c.dialogs).done());
    VERIFY_DIALOGS(c.dialogs);
    QVERIFY(QFileInfo::exists(planted.outsideFolder + "/.tarrow-1-1.part"));
    QVERIFY(QFile::remove(planted.outsideFolder + "/.tarrow-1-1.part"));
    verifyUntouched(planted, temp, Plant(kind));

    // Inside a real temp folder, a sub-folder that is a link is removed as the link, not descended.
    QVERIFY(QFile::remove(temp));
    QVERIFY(QDir().mkpath(temp + "/Work"));
    QVERIFY(QFile::link(planted.outsideFolder, temp + "/Work/Textures"));
    QVERIFY(QFile::link(planted.outsideFolder, temp + "/Maps"));
    QVERIFY(tempfolder::empty(temp, &error));
    QVERIFY(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QCOMPARE(QDir(planted.outsideFolder).entryList(QDir::Files), QStringList({"keep.txt"}));
}

// A kill during a rewrite leaves the temporary file beside our file: the next start removes it, and
// nothing else, not even a link under such a name.
void TestOwnPaths::startUpClearsLeftoversOfKilledRewrites() {
    CoreFixture c;
    QVERIFY(c.make());
    const QString folder = c.g.programFolder;
    const QStringList ours = {"ut2k3mapsv2.dat.Ab12Cd", "sharedfiles.dat.x9Y8z7", "tarrow.ini.q1w2e3",
                              "sharedfiles.undo.ZZZZZZ"};
    const QStringList others = {"notes.txt.Ab12Cd", "ut2k3mapsv2.dat.Ab12", "ut2k3mapsv2.dat.Ab12Cd7",
                                "ut2k3mapsv2.dat.Ab-2Cd", "Ut2k3mapsv2.datXAb12Cd"};
    for (const QString& name : ours + others) QVERIFY(writeBytes(folder + "/" + name, "left"));
    QVERIFY(writeBytes(c.tmp.path() + "/outside.dat", kOutside));
    QVERIFY(QFile::link(c.tmp.path() + "/outside.dat", folder + "/sharedfiles.dat.L1nk00"));

    QVERIFY(c.session.prepare(c.dialogs).done());
    VERIFY_DIALOGS(c.dialogs);
    for (const QString& name : ours) QVERIFY2(!QFileInfo::exists(folder + "/" + name), qPrintable(name));
    for (const QString& name : others) QVERIFY2(QFileInfo::exists(folder + "/" + name), qPrintable(name));
    QVERIFY(QFileInfo(folder + "/sharedfiles.dat.L1nk00").isSymLink());
    QCOMPARE(readBytes(c.tmp.path() + "/outside.dat"), kOutside);
}

QTEST_MAIN(TestOwnPaths)
#include "tst_ownpaths.moc"
