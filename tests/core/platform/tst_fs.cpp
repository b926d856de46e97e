// File-system semantics: names are matched the way the game's platform matches them.
#include "platform/encoding.h"
#include "platform/fs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
void touch(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
QStringList names(const QList<fs::Entry>& entries) {
    QStringList out;
    for (const fs::Entry& e : entries) out << e.name;
    return out;
}
}  // namespace

class TestFs : public QObject {
    Q_OBJECT
private slots:
    void resolvesEachComponentIgnoringCase();
    void patterns_data();
    void patterns();
    void findReturnsDotsFirstAndNameOrder();
    void copyMoveDelete();
    void linksAreNeverWrittenThrough();
    void nameIndexFollowsEveryChange();
    void nameTableAnswersAfterRemovalsAndCopies();
    void deletingByTheFolderIndex();
    void placingReplacesByRenameOrCopy();
    void placerReplacesOnlyWhatWasListed();
    void partFileTakesItsNameOnlyWhenComplete_data();
    void partFileTakesItsNameOnlyWhenComplete();
    void partFilesStayInTheFolderOpened();
    void atomicWriteKeepsOldFileOnEveryInjectedFault_data();
    void atomicWriteKeepsOldFileOnEveryInjectedFault();
    void linesAreSingleByteWithCrLf();
    void windows1252RoundTrip();
};

void TestFs::resolvesEachComponentIgnoringCase() {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    touch(root + "/Game/Maps/DM-Foo.ut2");
    touch(root + "/Game/System/xmaps.int");
    const QString s = fs::sep();
    QCOMPARE(fs::resolve(root + s + "Game" + s + "maps" + s), root + "/Game/Maps/");
    QCOMPARE(fs::resolve(root + "\\game\\MAPS\\dm-foo.UT2"), root + "/Game/Maps/DM-Foo.ut2");
    QCOMPARE(fs::resolve(root + "/Game/system/XMaps.int"), root + "/Game/System/xmaps.int");
    // A name that exists in no case is used as written; later components too.
    QCOMPARE(fs::resolve(root + "/Game/Music/New.ogg"), root + "/Game/Music/New.ogg");
    QVERIFY(fs::fileExists(root + "/GAME/maps/DM-FOO.ut2"));
    QVERIFY(!fs::fileExists(root + "/Game/maps"));       // a folder is not a file
    QVERIFY(fs::folderExists(root + "/game/MAPS"));
    QVERIFY(!fs::folderExists(root + "/Game/Maps/DM-Foo.ut2"));
}

void TestFs::patterns_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("match");
    QTest::newRow("all") << "a.b.c" << "*.*" << true;
    QTest::newRow("all, no dot") << "README" << "*.*" << true;
    QTest::newRow("no dot") << "CTF" << "*." << true;
    QTest::newRow("dot excluded") << "Old.maps" << "*." << false;
    QTest::newRow("extension any case") << "DM-X.UT2" << "*.ut2" << true;
    QTest::newRow("extension exact") << "DM-X.ut2x" << "*.ut2" << false;
    QTest::newRow("short ext not prefix") << "Engine.u" << "*.u" << true;
    QTest::newRow("u is not utx") << "Tex.utx" << "*.u" << false;
    QTest::newRow("key prefix") << "A1B2C3D4.UXX" << "a1b2*.uxx" << true;
    QTest::newRow("key other") << "FFB2C3D4.uxx" << "a1b2*.uxx" << false;
    QTest::newRow("dots") << ".." << "*.*" << true;
}

void TestFs::patterns() {
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, match);
    QCOMPARE(fs::matches(name, pattern), match);
}

void TestFs::findReturnsDotsFirstAndNameOrder() {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    touch(root + "/b.zip");
    touch(root + "/A.ZIP");
    touch(root + "/c.rar");
    touch(root + "/.hidden.zip");
    QDir().mkpath(root + "/CTF");
    QDir().mkpath(root + "/Old.maps");
    QCOMPARE(names(fs::find(root, "*.*")), QStringList({"A.ZIP", "b.zip", "c.rar"}));
    QCOMPARE(names(fs::find(root, "*.zip", fs::Hidden)), QStringList({".hidden.zip", "A.ZIP", "b.zip"}));
    QCOMPARE(names(fs::find(root, "*.*", fs::Folder)),
             QStringList({".", "..", "A.ZIP", "b.zip", "c.rar", "CTF", "Old.maps"}));
    QCOMPARE(names(fs::find(root, "*.", fs::Folder)), QStringList({"CTF"}));
    QVERIFY(fs::find(root + "/missing", "*.*").isEmpty());
}

void TestFs::copyMoveDelete() {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    touch(root + "/src.txt", "new");
    touch(root + "/Dest/Old.txt", "old");
    QVERIFY(!fs::copyFile(root + "/src.txt", root + "/dest/old.txt", true));
    QCOMPARE(QFile(root + "/Dest/Old.txt").size(), 3);
    QVERIFY(fs::copyFile(root + "/src.txt", root + "/dest/OLD.TXT", false));
    QFile replaced(root + "/Dest/Old.txt");
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    QCOMPARE(replaced.readAll(), QByteArray("new"));
    QVERIFY(!QFile::exists(root + "/Dest/OLD.TXT"));   // the existing entry was replaced, not a twin made

    QString error;
    QVERIFY(!fs::moveFile(root + "/src.txt", root + "/dest/old.txt", &error));   // never overwrites
    QVERIFY(!error.isEmpty());
    QVERIFY(fs::moveFile(root + "/src.txt", root + "/dest/moved.txt"));
    QVERIFY(!QFile::exists(root + "/src.txt"));
    QVERIFY(fs::deleteFile(root + "/DEST/MOVED.TXT"));
    QVERIFY(!fs::deleteFile(root + "/dest", &error));   // folders are not deleted as files
    QVERIFY(!fs::removeFolder(root + "/dest"));         // not empty
    touch(root + "/Dest/sub/deep.txt");
    QVERIFY(fs::emptyFolder(root + "/dest"));
    QVERIFY(QDir(root + "/Dest").isEmpty());
    QVERIFY(fs::removeFolder(root + "/dest"));
}

void TestFs::linksAreNeverWrittenThrough() {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    touch(root + "/temp/Map.ut2", "map");
    QDir().mkpath(root + "/outside");
    QVERIFY(QFile::link(root + "/outside/target.ut2", root + "/game/Dangling.ut2") ||
            (QDir().mkpath(root + "/game") && QFile::link(root + "/outside/target.ut2", root + "/game/Dangling.ut2")));
    QVERIFY(!fs::moveFile(root + "/temp/Map.ut2", root + "/game/Dangling.ut2"));
    QVERIFY(!fs::copyFile(root + "/temp/Map.ut2", root + "/game/Dangling.ut2", false));
    QVERIFY(!fs::placeFile(root + "/temp/Map.ut2", root + "/game/dangling.UT2"));
    QVERIFY(!QFileInfo::exists(root + "/outside/target.ut2"));
    QVERIFY(QFileInfo::exists(root + "/temp/Map.ut2"));
}

// Lookups ignoring case answer from an index of the folder's names: it must follow the program's own
// changes, and changes made behind its back, whenever they happen.
void TestFs::nameIndexFollowsEveryChange() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/Textures";
    for (int i = 0; i < 50; ++i) touch(dir + QString("/Old%1.utx").arg(i));
    QCOMPARE(fs::resolve(dir + "/OLD7.UTX"), dir + "/Old7.utx");   // the index is made here
    touch(dir + QString::fromUtf8("/Caf\u00e9\u0152.utx"));
    QCOMPARE(fs::resolve(dir + QString::fromUtf8("/CAF\u00c9\u0153.UTX")), dir + QString::fromUtf8("/Caf\u00e9\u0152.utx"));

    // The program's own changes.
    touch(tmp.path() + "/New.utx");
    QVERIFY(fs::moveFile(tmp.path() + "/New.utx", dir + "/New.utx"));
    QCOMPARE(fs::resolve(dir + "/new.UTX"), dir + "/New.utx");
    QVERIFY(fs::deleteFile(dir + "/old7.utx"));
    QCOMPARE(fs::resolve(dir + "/OLD7.UTX"), dir + "/OLD7.UTX");
    QVERIFY(fs::writeFileAtomic(dir + "/Written.utx", "w"));
    QVERIFY(fs::fileExists(dir + "/WRITTEN.utx"));

    // Changes behind its back, in the same moment and later.
    touch(dir + "/Outside.utx");
    QCOMPARE(fs::resolve(dir + "/OUTSIDE.utx"), dir + "/Outside.utx");
    QVERIFY(QFile::remove(dir + "/Old8.utx"));
    QVERIFY(!fs::fileExists(dir + "/old8.utx"));
    QTest::qWait(120);
    touch(dir + "/Later.utx");
    QCOMPARE(fs::resolve(dir + "/later.utx"), dir + "/Later.utx");
    QVERIFY(QFile::rename(dir + "/Later.utx", dir + "/Renamed.utx"));
    QCOMPARE(fs::resolve(dir + "/LATER.utx"), dir + "/LATER.utx");
    QCOMPARE(fs::resolve(dir + "/renamed.UTX"), dir + "/Renamed.utx");

    // A folder the program emptied: old names are gone, new ones are found.
    QVERIFY(fs::emptyFolder(dir));
    QCOMPARE(fs::resolve(dir + "/OLD9.UTX"), dir + "/OLD9.UTX");
    touch(dir + "/Fresh.utx");
    QCOMPARE(fs::resolve(dir + "/FRESH.utx"), dir + "/Fresh.utx");

    // A folder replaced by another of the same name is read anew.
    QVERIFY(QDir(dir).removeRecursively());
    touch(dir + "/Again.utx");
    QCOMPARE(fs::resolve(dir + "/AGAIN.utx"), dir + "/Again.utx");
}

// The folder index's table: every name stays found through removals (names that probed past a removed
// one are moved back), a copy is not changed by the original, and of case twins the first in byte order
// answers.
void TestFs::nameTableAnswersAfterRemovalsAndCopies() {
    fs::NameTable table;
    const auto name = [](int i) { return QByteArray("Tex") + QByteArray::number(i) + ".UTX"; };
    for (int i = 0; i < 3000; ++i) QVERIFY(!table.add(name(i)));
    const fs::NameTable before = table;
    for (int i = 0; i < 3000; i += 3) QVERIFY(table.remove(fs::NameTable::keyOf(name(i))));
    QVERIFY(!table.remove("tex0.utx"));
    QCOMPARE(table.size(), 2000);
    for (int i = 0; i < 3000; ++i) {
        const QByteArray key = fs::NameTable::keyOf(name(i));
        QCOMPARE(table.find(key).toByteArray(), i % 3 == 0 ? QByteArray() : name(i));
        QCOMPARE(before.find(key).toByteArray(), name(i));
    }
    QCOMPARE(before.size(), 3000);

    QVERIFY(!table.add("b.utx"));
    QVERIFY(table.add("B.utx"));
    QCOMPARE(table.find("b.utx").toByteArray(), QByteArray("B.utx"));
    const QByteArray cafe = QString::fromUtf8("Caf\u00c9.utx").toUtf8();
    QVERIFY(!table.add(cafe));
    QCOMPARE(table.find(fs::NameTable::keyOf(QString::fromUtf8("caf\u00e9.UTX").toUtf8())).toByteArray(), cafe);
}

// Uninstall finds a folder's files from one listing and deletes each with one look and one unlink
// through the folder opened once: a link goes as the link; a read-only file and a folder are refused,
// and a file gone since the listing is told as not found and forgotten by the index.
void TestFs::deletingByTheFolderIndex() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/Maps";
    touch(dir + "/DM-Gone.ut2");
    touch(dir + "/DM-ReadOnly.ut2");
    touch(dir + "/DM-Vanished.ut2");
    touch(tmp.path() + "/outside.ut2", "someone else's");
    QVERIFY(QFile::link(tmp.path() + "/outside.ut2", dir + "/DM-Link.ut2"));
    QVERIFY(QFile::link(tmp.path() + "/nowhere.ut2", dir + "/DM-Dangling.ut2"));
    QVERIFY(QDir().mkpath(dir + "/DM-Folder.ut2"));
    QVERIFY(QFile::setPermissions(dir + "/DM-ReadOnly.ut2", QFileDevice::ReadOwner));

    const fs::FolderIndex index = fs::folderIndex(tmp.path() + "/maps/");
    QCOMPARE(index.onDisk("dm-gone.UT2"), QString("DM-Gone.ut2"));
    QCOMPARE(index.onDisk("DM-Missing.ut2"), QString());

    fs::FileRemover remover(dir);
    QVERIFY(remover.remove(index.onDisk("dm-gone.ut2")));
    QVERIFY(!QFileInfo::exists(dir + "/DM-Gone.ut2"));
    QCOMPARE(fs::resolve(dir + "/DM-GONE.ut2"), dir + "/DM-GONE.ut2");   // the index forgot it
    QString error;
    if (::geteuid() != 0) {   // the superuser may write anything
        QVERIFY(!remover.remove("DM-ReadOnly.ut2", &error));
        QVERIFY2(error.contains("read-only"), qPrintable(error));
        QVERIFY(QFileInfo::exists(dir + "/DM-ReadOnly.ut2"));
    }
    QVERIFY(remover.remove("DM-Link.ut2"));
    QVERIFY(!QFileInfo(dir + "/DM-Link.ut2").isSymLink());
    QVERIFY(QFileInfo::exists(tmp.path() + "/outside.ut2"));
    QVERIFY(remover.remove("DM-Dangling.ut2"));
    QVERIFY(!QFileInfo(dir + "/DM-Dangling.ut2").isSymLink());
    QVERIFY(!remover.remove("DM-Folder.ut2", &error));
    QVERIFY2(error.contains("is a folder"), qPrintable(error));
    QVERIFY(QFileInfo(dir + "/DM-Folder.ut2").isDir());
    QCOMPARE(fs::resolve(dir + "/dm-vanished.ut2"), dir + "/DM-Vanished.ut2");
    QVERIFY(QFile::remove(dir + "/DM-Vanished.ut2"));   // behind the index's back
    QVERIFY(!remover.remove("DM-Vanished.ut2", &error));
    QVERIFY2(error.startsWith("Cannot find"), qPrintable(error));
    QCOMPARE(fs::resolve(dir + "/dm-vanished.ut2"), dir + "/dm-vanished.ut2");
}

void TestFs::placingReplacesByRenameOrCopy() {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    touch(root + "/temp/Map.ut2", "new");
    touch(root + "/game/Maps/map.UT2", "old");
    QVERIFY(fs::placeFile(root + "/temp/Map.ut2", root + "/game/maps/MAP.ut2"));
    QCOMPARE(QDir(root + "/game/Maps").entryList(QDir::Files | QDir::Hidden), QStringList{"map.UT2"});
    QFile placed(root + "/game/Maps/map.UT2");
    QVERIFY(placed.open(QIODevice::ReadOnly));
    QCOMPARE(placed.readAll(), QByteArray("new"));
    QVERIFY(!QFile::exists(root + "/temp/Map.ut2"));
    QString error;
    QVERIFY(!fs::placeFile(root + "/temp/Gone.ut2", root + "/game/Maps/Gone.ut2", &error));
    QVERIFY(error.contains("Gone.ut2"));

    // The target folder answers from its index: a file made behind the index's back in another case is
    // still the one replaced, a folder in the target's place is refused; a source named in another case
    // is found.
    touch(root + "/temp/Tex.utx", "newer");
    touch(root + "/temp/Folder.utx");
    QVERIFY(QDir().mkpath(root + "/game/Textures"));
    QTest::qWait(120);   // the folder's listing is no longer racy
    QCOMPARE(fs::resolve(root + "/game/Textures/TEX.utx"), root + "/game/Textures/TEX.utx");   // the index is made here
    touch(root + "/game/Textures/TEX.UTX", "outside");
    QVERIFY(QDir().mkpath(root + "/game/Textures/Folder.utx"));
    QVERIFY(fs::placeFile(root + "/TEMP/tex.UTX", root + "/game/Textures/Tex.utx"));
    QCOMPARE(QDir(root + "/game/Textures").entryList(QDir::Files | QDir::Hidden), QStringList{"TEX.UTX"});
    QFile replaced(root + "/game/Textures/TEX.UTX");
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    QCOMPARE(replaced.readAll(), QByteArray("newer"));
    QVERIFY(!fs::placeFile(root + "/temp/Folder.utx", root + "/game/Textures/FOLDER.utx", &error));
    QVERIFY2(error.contains("folder"), qPrintable(error));
    QVERIFY(QFileInfo::exists(root + "/temp/Folder.utx"));
    QVERIFY(fs::syncFileSystems({root + "/game/Maps/", root + "/missing/"}, &error));

    // Another file system: the file is copied, then the temp copy goes.
    struct stat a, b;
    const QString other = "/dev/shm";
    if (::stat(QFile::encodeName(root).constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        QSKIP("no second file system to place across");
    QTemporaryDir far(other + "/tarrow-place-XXXXXX");
    touch(far.path() + "/Tex.utx", "texture");
    QVERIFY(fs::placeFile(far.path() + "/Tex.utx", root + "/game/Maps/Tex.utx"));
    QVERIFY(!QFile::exists(far.path() + "/Tex.utx"));
    QCOMPARE(QDir(root + "/game/Maps").entryList(QDir::Files | QDir::Hidden), (QStringList{"map.UT2", "Tex.utx"}));
    QFile copied(root + "/game/Maps/Tex.utx");
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("texture"));
}

// A placer lists the target folder once: a name it listed (in any case) is replaced where it lies, unless
// it is a link or a folder by now; a name that came in after the listing is never replaced.
void TestFs::placerReplacesOnlyWhatWasListed() {
    QTemporaryDir tmp;
    const QString temp = tmp.path() + "/mi_temp";
    const QString game = tmp.path() + "/Textures";
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    for (const char* name : {"New.utx", "Old.utx", "Late.utx", "Linked.utx", "Twin.utx", "TWIN.utx"})
        touch(temp + "/" + name, QByteArray("from map: ") + name);
    touch(game + "/old.UTX", "the game's");
    touch(game + "/Linked.utx", "the game's");
    touch(tmp.path() + "/outside.utx", "someone else's");
    QString error;
    {
        fs::Placer placer(temp, game);
        QVERIFY(placer.place("New.utx", "New.utx"));
        QVERIFY(placer.place("Old.utx", "Old.utx"));
        QCOMPARE(contents(game + "/old.UTX"), QByteArray("from map: Old.utx"));
        QVERIFY(!QFileInfo::exists(game + "/Old.utx"));

        touch(game + "/Late.utx", "came in meanwhile");
        QVERIFY(!placer.place("Late.utx", "Late.utx", &error));
        QVERIFY2(error.contains("Late.utx"), qPrintable(error));
        QCOMPARE(contents(game + "/Late.utx"), QByteArray("came in meanwhile"));
        QVERIFY(QFileInfo::exists(temp + "/Late.utx"));

        QVERIFY(QFile::remove(game + "/Linked.utx"));
        QVERIFY(QFile::link(tmp.path() + "/outside.utx", game + "/Linked.utx"));
        QVERIFY(!placer.place("Linked.utx", "Linked.utx", &error));
        QVERIFY2(error.contains("link"), qPrintable(error));
        QCOMPARE(contents(tmp.path() + "/outside.utx"), QByteArray("someone else's"));

        // Two files of one name in the temp folder: the second replaces the first, as the game sees one.
        QVERIFY(placer.place("Twin.utx", "Twin.utx"));
        QVERIFY(placer.place("TWIN.utx", "TWIN.utx"));
        QCOMPARE(contents(game + "/Twin.utx"), QByteArray("from map: TWIN.utx"));
        QVERIFY(!QFileInfo::exists(game + "/TWIN.utx"));
        QVERIFY(!placer.place("Gone.utx", "Gone.utx", &error));
        QVERIFY2(error.contains("Gone.utx"), qPrintable(error));
    }
    // The name index knows what came and went.
    QCOMPARE(fs::resolve(game + "/NEW.utx"), game + "/New.utx");
    QVERIFY(fs::fileExists(game + "/twin.UTX"));
    QVERIFY(!fs::fileExists(temp + "/New.utx"));
}

// An extracted file shows under no name of the folder until it is complete, then takes its own in one
// step: never over an entry that is there (a link included), unless replacing is asked for.
void TestFs::partFileTakesItsNameOnlyWhenComplete_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<bool>("takesName");
    QTest::newRow("a new name") << "New.utx" << false << true << true;
    QTest::newRow("a name taken by a file") << "Taken.utx" << false << true << false;
    QTest::newRow("a name taken by a dangling link") << "Dangling.utx" << false << true << false;
    QTest::newRow("replacing a file") << "Taken.utx" << true << true << true;
    QTest::newRow("replacing a dangling link") << "Dangling.utx" << true << true << true;
    QTest::newRow("replacing where nothing is") << "New.utx" << true << true << true;
    QTest::newRow("left unfinished") << "New.utx" << false << false << false;
}

void TestFs::partFileTakesItsNameOnlyWhenComplete() {
    QFETCH(QString, name);
    QFETCH(bool, replace);
    QFETCH(bool, commit);
    QFETCH(bool, takesName);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/mi_temp";
    touch(dir + "/Taken.utx", "old");
    QVERIFY(QFile::link(tmp.path() + "/nowhere.utx", dir + "/Dangling.utx"));
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString target = dir + "/" + name;
    {
        fs::EntryFolder folder;
        QVERIFY(folder.open(dir));
        fs::PartFile part;
        QVERIFY(part.open(folder, name));
        QVERIFY(part.write("data", 4));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
        if (commit) {
            bool taken = false;
            QString error;
            QCOMPARE(replace ? part.commitReplace(&error) : part.commitNoReplace(&taken, &error), takesName);
            QCOMPARE(taken, !takesName);
            QVERIFY2(takesName || error.contains(name), qPrintable(error));
        }
    }
    QStringList after = before;
    if (takesName && !after.contains(name)) after << name;
    after.sort();
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), after);
    QVERIFY(!QFileInfo::exists(tmp.path() + "/nowhere.utx"));
    QFile f(target);
    if (takesName || name == "Taken.utx") {
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(takesName ? "data" : "old"));
    }
}

// The folder is opened once for a whole extraction: a link put in its place meanwhile leads no file
// elsewhere, whether it takes a new name or replaces one.
void TestFs::partFilesStayInTheFolderOpened() {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/mi_temp";
    touch(dir + "/Old.utx", "old");
    QVERIFY(QDir().mkpath(tmp.path() + "/elsewhere"));
    fs::EntryFolder folder;
    QVERIFY(folder.open(dir));
    QVERIFY(QDir().rename(dir, tmp.path() + "/moved"));
    QVERIFY(QFile::link(tmp.path() + "/elsewhere", dir));
    for (const QString name : {"New.utx", "Old.utx"}) {
        fs::PartFile part;
        QVERIFY(part.open(folder, name));
        QVERIFY(part.write("data", 4));
        QString error;
        QVERIFY2(name == "New.utx" ? part.commitNoReplace(nullptr, &error) : part.commitReplace(&error), qPrintable(error));
    }
    QCOMPARE(QDir(tmp.path() + "/elsewhere").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(tmp.path() + "/moved").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"New.utx", "Old.utx"}));
    QFile replaced(tmp.path() + "/moved/Old.utx");
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    QCOMPARE(replaced.readAll(), QByteArray("data"));
}

void TestFs::atomicWriteKeepsOldFileOnEveryInjectedFault_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("write fails") << int(fs::faults::Kind::WriteFails);
    QTest::newRow("disk full") << int(fs::faults::Kind::DiskFull);
    QTest::newRow("rename fails") << int(fs::faults::Kind::RenameFails);
}

void TestFs::atomicWriteKeepsOldFileOnEveryInjectedFault() {
    QFETCH(int, kind);
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/ut2k3mapsv2.dat";
    QVERIFY(fs::writeFileAtomic(path, QByteArray(3224, 'o')));
    fs::faults::arm(static_cast<fs::faults::Kind>(kind), 2);
    QVERIFY(fs::writeFileAtomic(path, QByteArray(3224, 'a')));   // the first write goes through
    QString error;
    QVERIFY(!fs::writeFileAtomic(path, QByteArray(6448, 'b'), &error));
    fs::faults::disarm();
    QVERIFY(error.contains("ut2k3mapsv2.dat"));
    QByteArray data;
    QVERIFY(fs::readFile(path, data));
    QCOMPARE(data, QByteArray(3224, 'a'));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"ut2k3mapsv2.dat"});   // no temp file left
}

void TestFs::linesAreSingleByteWithCrLf() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/XMaps.int";
    QVERIFY(fs::writeLinesAtomic(path, {"[Public]", "Caf\u00e9", ""}));
    QByteArray raw;
    QVERIFY(fs::readFile(path, raw));
    QCOMPARE(raw, QByteArray("[Public]\r\nCaf\xe9\r\n\r\n"));
    QStringList lines;
    QVERIFY(fs::readLines(path, lines));
    QCOMPARE(lines, QStringList({"[Public]", "Caf\u00e9", ""}));
    touch(path, "a\nb\r\nc");   // mixed line ends and no final line end
    QVERIFY(fs::readLines(path, lines));
    QCOMPARE(lines, QStringList({"a", "b", "c"}));
}

void TestFs::windows1252RoundTrip() {
    const QString text = QString::fromUtf8("DM-\xe2\x82\xac\xc3\xa9\xc5\x93");   // €, é, œ
    QCOMPARE(cp1252::encode(text), QByteArray("DM-\x80\xe9\x9c"));
    QCOMPARE(cp1252::decode(cp1252::encode(text)), text);
    QCOMPARE(cp1252::encode(QString::fromUtf8("\xe6\x97\xa5")), QByteArray("?"));   // not in the character set
}

QTEST_GUILESS_MAIN(TestFs)
#include "tst_fs.moc"
