// The database update: which archives get records, with which files, which records survive the rewrite,
// the limits of the record file, and what happens when the map database cannot be read or written.

#include "database/records.h"
#include "database/update.h"
#include "state/pagecontext.h"
#include "database/mapdatabase.h"
#include "platform/fs.h"
#include "session/session.h"
#include "settings/settings.h"
#include "support/fake_window.h"
#include "support/game_fixture.h"
#include "support/quiet_progress.h"
#include "support/rar_writer.h"
#include "support/sevenzip_writer.h"
#include "support/scripted_dialogs.h"
#include "support/umod_writer.h"
#include "support/zip_fixture.h"
#include "support/records_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A program folder and a saved-maps folder, with the components bound the way the main window binds them.
struct Env {
    // tmp is declared first, so it exists before g is built from its path and is removed only
    // after the other members are gone.
    QTemporaryDir tmp;
    GameFixture g = makeGameFixture(tmp.path());
    Session session{g.programFolder};
    AppState& state = session.state;
    ScriptedDialogs dialogs;
    bool lookInSubdirs = false;

    Env() { state.layout.savedMaps = g.savedMaps; }
    // Records hold folders with a trailing separator, so archive paths are this plus a name, and
    // expected records use this value as their folder.
    QString maps() const { return g.savedMaps + fs::sep(); }    // the folder as records hold it
    QString db() const { return state.mapDatabasePath(); }

    // The scanned folder list is rebuilt from g.savedMaps and lookInSubdirs on every call, so
    // changing either between updates takes effect.
    dbupdate::Result update() {
        state.layout.lookInSubdirs = lookInSubdirs;
        state.layout.savedMapFolders = settings::savedMapFolders(g.savedMaps, lookInSubdirs);
        FakeWindow window;
        QuietProgress progress;
        return dbupdate::run(session.context(dialogs, window, progress));
    }
    // A failed read logs its error and yields an empty list, so the test's comparison fails rather
    // than the helper aborting.
    QList<MapRecord> table() const {
        QList<MapRecord> t;
        QString error;
        if (!records::readMaps(db(), t, &error)) qWarning("%s", qPrintable(error));
        return t;
    }
    // Replaces the whole map database with t, in order.
    void setTable(const QList<MapRecord>& t) const {
        QString error;
        QVERIFY2(records::writeMaps(db(), t, &error), qPrintable(error));
    }
    // Archive names in the order the database holds them.
    QStringList names() const {
        QStringList out;
        for (const MapRecord& r : table()) out << r.archive_name;
        return out;
    }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class Kind { Zip, Rar4, Rar5, SevenZip, Umod };

// Writes an archive of the given kind; ZIP and 7z names are given with '/' (as their tools store them),
// RAR and UMOD names with '\\'.
bool makeArchive(Kind kind, const QString& path, const QStringList& storedNames) {
    // Parent folders are created first, so paths such as Sub/Deeper/DM-Lost.rar can be written.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    if (kind == Kind::SevenZip) {
        QList<SevenZipEntry> entries;
        for (const QString& n : storedNames)
            entries.append(n.endsWith(u'/') ? SevenZipEntry{n.chopped(1), {}, SevenZipEntry::Folder}
                                            : SevenZipEntry{n, "data"});
        return make7z(path, entries);
    }
    if (kind == Kind::Zip) {
        ZipEntries entries;
        // A ZIP name ending in '/' is stored as given with no data, as a folder entry.
        for (const QString& n : storedNames) entries.append({n, n.endsWith(u'/') ? QByteArray() : QByteArray("data")});
        return makeZip(path, entries);
    }
    if (kind == Kind::Umod) {
        UmodShape shape;
        // UMOD names are stored as Latin-1 bytes, and every entry is a file.
        for (const QString& n : storedNames) shape.files.append(UmodShape::File(n.toLatin1(), "data"));
        return writeUmod(path, shape);
    }
    QList<RarEntry> entries;
    for (const QString& n : storedNames) {
        RarEntry e;
        // A RAR name ending in '\\' is a folder; the backslash is removed from its stored name.
        e.storedName = n.endsWith(u'\\') ? n.chopped(1) : n;
        e.isFolder = n.endsWith(u'\\');
        e.data = e.isFolder ? QByteArray() : QByteArray("data");
        entries << e;
    }
    return kind == Kind::Rar4 ? makeRar4(path, entries) : makeRar5(path, entries);
}

QStringList numbered(const QString& pattern, int n) {
    QStringList out;
    // Pads to three digits, so ("T%1.utx", 65) gives T001.utx to T065.utx.
    for (int i = 1; i <= n; ++i) out << pattern.arg(i, 3, 10, QLatin1Char('0'));
    return out;
}

}  // namespace

// Registers both enums so they can be QTest data columns.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(fs::faults::Kind)

class TestUpdate : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this after each test function, so an armed filesystem failure cannot carry into
    // the next test.
    void cleanup() { fs::faults::disarm(); }

    void newArchiveIsRecordedWithItsMapFiles_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("files");
        // The expected files are base names without folders; readme.txt is left out.
        QTest::newRow("zip: read-me left out") << Kind::Zip << "CTF-Foo.zip"
                                               << QStringList{"Maps/CTF-Foo.ut2", "Textures/Foo.utx", "readme.txt"}
                                               << QStringList{"CTF-Foo.ut2", "Foo.utx"};
        // README.TXT, Shot.JPG, DM-Bar.HLP and logo.GiF are left out whatever their case.
        // Notes.txt2 stays because its extension is txt2, not txt.
        QTest::newRow("zip: extensions compared in lower case")
            << Kind::Zip << "DM-Bar.ZIP"
            << QStringList{"README.TXT", "Shot.JPG", "Maps/DM-Bar.ut2", "Help/DM-Bar.HLP", "logo.GiF", "Notes.txt2"}
            << QStringList{"DM-Bar.ut2", "Notes.txt2"};
        QTest::newRow("zip: folder entries out, names without extension in")
            << Kind::Zip << "DM-Plain.zip" << QStringList{"Maps/", "Maps/DM-Plain.ut2", "LICENSE"}
            << QStringList{"DM-Plain.ut2", "LICENSE"};
        // Each path keeps only its last part. The entries ".." and "x/." have no file name left
        // and are dropped.
        QTest::newRow("zip: hostile paths keep only their file names")
            << Kind::Zip << "DM-Evil.zip" << QStringList{"../../Evil.u", "/etc/Evil.int", "C:\\Win\\Evil.utx", "..", "x/."}
            << QStringList{"Evil.u", "Evil.int", "Evil.utx"};
        // Unlike the ZIP rows, README.TXT stays while readme.txt is left out, and the
        // extension-less ReadMe is left out too.
        QTest::newRow("rar 4: letter case of the extension kept")
            << Kind::Rar4 << "BR-Rar.rar"
            << QStringList{"Maps\\BR-Rar.ut2", "README.TXT", "readme.txt", "Textures\\", "ReadMe", "shot.jpg"}
            << QStringList{"BR-Rar.ut2", "README.TXT"};
        // Extra\\a.UTX names the same file as Textures\\A.utx when case is ignored, so only the
        // first spelling is recorded.
        QTest::newRow("rar 4: one file in two folders recorded once")
            << Kind::Rar4 << "DM-Twice.rar" << QStringList{"Textures\\A.utx", "Maps\\DM-Twice.ut2", "Extra\\a.UTX"}
            << QStringList{"A.utx", "DM-Twice.ut2"};
        QTest::newRow("rar 5, upper-case archive extension")
            << Kind::Rar5 << "DOM-Five.RAR" << QStringList{"Maps\\DOM-Five.ut2", "Sounds\\Five.uax", "Help\\x.hlp"}
            << QStringList{"DOM-Five.ut2", "Five.uax"};
        QTest::newRow("umod: its manifest left out, extensions in any case")
            << Kind::Umod << "DM-Mod.ut2mod"
            << QStringList{"Maps\\DM-Mod.ut2", "Textures\\Mod.UTX", "Help\\ReadMe.txt", "System\\Mod.int"}
            << QStringList{"DM-Mod.ut2", "Mod.UTX", "Mod.int"};
        // Unlike the ZIP row, ../Evil.u is dropped entirely instead of being cut to its file name.
        QTest::newRow("7z: folders and read-me out, names without extension in, paths leaving the folder out")
            << Kind::SevenZip << "DM-Seven.7z"
            << QStringList{"Maps/", "Maps/DM-Seven.ut2", "Textures/Seven.UTX", "README.TXT", "../Evil.u", "LICENSE"}
            << QStringList{"DM-Seven.ut2", "Seven.UTX", "LICENSE"};
    }
    void newArchiveIsRecordedWithItsMapFiles() {
        QFETCH(Kind, kind);
        QFETCH(QString, archive);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, files);
        Env env;
        QVERIFY(makeArchive(kind, env.maps() + archive, stored));

        const dbupdate::Result result = env.update();
        QVERIFY2(result.done(), qPrintable(result.error));
        QCOMPARE(result.archivesOpened, 1);
        // A new archive gets exactly one record, in the saved-maps folder, marked not installed.
        QCOMPARE(env.table(), QList<MapRecord>{mapRecord(archive, env.maps(), 0, files)});
        VERIFY_DIALOGS(env.dialogs);
    }

    // Only .zip and .rar files are archives; a database missing at the start is created.
    void otherEntriesAreIgnoredAndMissingDatabaseIsCreated() {
        Env env;
        // Passes whether or not the fixture made a database.
        QVERIFY(fs::deleteFile(env.db()) || !QFile::exists(env.db()));
        QVERIFY(writeBytes(env.maps() + "notes.txt", "x"));
        // A file named just "zip" and a folder named Pack.zip must not count as archives.
        QVERIFY(writeBytes(env.maps() + "zip", "x"));
        QVERIFY(fs::makeFolder(env.maps() + "Pack.zip"));
        const dbupdate::Result result = env.update();
        QVERIFY(result.done());
        QCOMPARE(result.archivesOpened, 0);
        QVERIFY(QFile::exists(env.db()));
        // The created database is empty: no header, no records.
        QCOMPARE(QFileInfo(env.db()).size(), 0);
        VERIFY_DIALOGS(env.dialogs);
    }

    // Known archives are never opened again: garbage in their place shows no box and changes no record.
    // Names are compared with their exact letter case.
    void knownArchiveIsNotReadAgain() {
        Env env;
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "CTF-Foo.zip", {"Maps/CTF-Foo.ut2"}));
        QVERIFY(makeArchive(Kind::Rar4, env.maps() + "DM-Bar.rar", {"Maps\\DM-Bar.ut2"}));
        QVERIFY(env.update().done());
        QList<MapRecord> before = env.table();
        QCOMPARE(before.size(), 2);
        // The first record is edited, so a re-read of its archive would show as a change.
        before[0].installed = 1;
        before[0].files = {"Edited.ut2"};
        env.setTable(before);
        QVERIFY(writeBytes(env.maps() + "CTF-Foo.zip", "garbage, not a zip"));
        QVERIFY(writeBytes(env.maps() + "DM-Bar.rar", "garbage, not a rar"));
        // On a case-sensitive file system this is a second file; its name differs from the known
        // one only in case, so it counts as new and is the one archive opened.
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "ctf-foo.zip", {"Maps/Other.ut2"}));

        const dbupdate::Result result = env.update();
        QVERIFY(result.done());
        QCOMPARE(result.archivesOpened, 1);
        // Known records stay exactly as stored, and the new record is appended after them.
        QCOMPARE(env.table(), before + QList<MapRecord>{mapRecord("ctf-foo.zip", env.maps(), 0, {"Other.ut2"})});
        VERIFY_DIALOGS(env.dialogs);
    }

    // An archive still being copied (or on a drive that went away) is not recorded, and the update says
    // which and why; once it is whole, the next update records its files. A record left without files by
    // an earlier version is read again the same way.
    void incompleteArchiveIsRecordedOnceWhole_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("emptyRecordBefore");
        QTest::newRow("zip") << Kind::Zip << false;
        QTest::newRow("rar 4") << Kind::Rar4 << false;
        QTest::newRow("rar 5") << Kind::Rar5 << false;
        QTest::newRow("zip, empty record of an earlier update") << Kind::Zip << true;
        QTest::newRow("rar 5, empty record of an earlier update") << Kind::Rar5 << true;
    }
    void incompleteArchiveIsRecordedOnceWhole() {
        QFETCH(Kind, kind);
        QFETCH(bool, emptyRecordBefore);
        Env env;
        const QString name = kind == Kind::Zip ? "DM-Late.zip" : "DM-Late.rar";
        const QString path = env.maps() + name;
        const QStringList entries = kind == Kind::Zip ? QStringList{"Maps/DM-Late.ut2", "Textures/Late.utx"}
                                                      : QStringList{"Maps\\DM-Late.ut2", "Textures\\Late.utx"};
        QVERIFY(makeArchive(kind, path, entries));
        const QByteArray whole = readAll(path);
        // Keeps the first two thirds of the archive, so it cannot be read whole.
        QVERIFY(writeBytes(path, whole.left(whole.size() * 2 / 3)));
        // A record with only name and folder, no files.
        if (emptyRecordBefore) env.setTable({mapRecord(name, env.maps())});

        env.dialogs.expectMessage("could not be read and were not recorded");
        const dbupdate::Result first = env.update();
        VERIFY_DIALOGS(env.dialogs);
        QVERIFY(first.done());
        QVERIFY(env.dialogs.shown().last().text.contains(QDir::toNativeSeparators(path) + ": ") ||
                env.dialogs.shown().last().text.contains(path + ": "));
        QCOMPARE(env.dialogs.shown().size(), 1);
        // No record is left, not even the file-less one written before the update.
        QCOMPARE(env.table(), QList<MapRecord>{});

        QVERIFY(writeBytes(path, whole));
        QVERIFY(env.update().done());
        QCOMPARE(env.table(), QList<MapRecord>{mapRecord(name, env.maps(), 0, {"DM-Late.ut2", "Late.utx"})});
        VERIFY_DIALOGS(env.dialogs);
    }

    // An archive that cannot be read is remembered with its size and time: later updates name it in one
    // line without reading it again, until it changes; once gone, it is forgotten.
    void unreadableArchiveIsNotReadAgainUntilItChanges() {
        Env env;
        const QString path = env.maps() + "DM-Hostile.7z";
        // An archive from the test data that the update cannot read.
        QVERIFY(writeBytes(path, readAll(QStringLiteral(TARROW_TEST_DATA_DIR "/7z/folders-oom.7z"))));
        // The update remembers unreadable archives in this file in the program folder.
        const QString memory = env.g.programFolder + "/unreadable.dat";

        env.dialogs.expectMessage("could not be read and were not recorded; they are not read again until they change");
        dbupdate::Result r = env.update();
        QVERIFY(r.done());
        QCOMPARE(r.archivesOpened, 1);
        QVERIFY(QFile::exists(memory));

        env.dialogs.expectMessage("could not be read before and have not changed since; they were not read again");
        r = env.update();
        QCOMPARE(r.archivesOpened, 0);
        QCOMPARE(r.notRecorded.size(), 1);
        // The second report still gives the reason stored from the first reading, without opening
        // the archive.
        QVERIFY2(env.dialogs.shown().last().text.contains("DM-Hostile.7z: the archive's directory declares"),
                 qPrintable(env.dialogs.shown().last().text));

        // Changed (here: made whole), it is read again and recorded.
        QVERIFY(make7z(path, {{"Maps/DM-Hostile.ut2", "a map"}}));
        r = env.update();
        QCOMPARE(r.archivesOpened, 1);
        QCOMPARE(env.names(), QStringList{"DM-Hostile.7z"});
        QVERIFY(!QFile::exists(memory));
        VERIFY_DIALOGS(env.dialogs);

        // Gone: forgotten.
        const QString other = env.maps() + "DM-Cut.zip";
        // The first four bytes of a ZIP header followed by text, which cannot be read as a whole
        // archive.
        QVERIFY(writeBytes(other, "PK\x03\x04 not whole"));
        env.dialogs.expectMessage("they are not read again until they change");
        QVERIFY(env.update().done());
        QVERIFY(QFile::exists(memory));
        QVERIFY(QFile::remove(other));
        // With the archive removed, the update opens nothing and drops its entry, and the file is
        // deleted once empty.
        QCOMPARE(env.update().archivesOpened, 0);
        QVERIFY(!QFile::exists(memory));
        VERIFY_DIALOGS(env.dialogs);
    }

    void rewriteKeepsOrDropsRecords_data() {
        QTest::addColumn<QString>("folder");     // "maps", "cache" or "elsewhere"
        QTest::addColumn<bool>("archiveThere");
        QTest::addColumn<int>("installed");
        QTest::addColumn<bool>("kept");
        // A record is dropped only when its archive is gone and its map is not installed. Cache
        // records stay whatever their flag, and a folder no longer scanned still keeps a record
        // whose archive exists.
        QTest::newRow("archive in place") << "maps" << true << 0 << true;
        QTest::newRow("archive gone") << "maps" << false << 0 << false;
        QTest::newRow("archive gone, map installed") << "maps" << false << 1 << true;
        QTest::newRow("cache map") << "cache" << false << 1 << true;
        QTest::newRow("cache map, not installed") << "cache" << false << 0 << true;
        QTest::newRow("folder no longer scanned, archive there") << "elsewhere" << true << 0 << true;
        QTest::newRow("folder no longer scanned, archive gone") << "elsewhere" << false << 0 << false;
    }
    void rewriteKeepsOrDropsRecords() {
        QFETCH(QString, folder);
        QFETCH(bool, archiveThere);
        QFETCH(int, installed);
        QFETCH(bool, kept);
        Env env;
        // Cache records hold the word "cache" as their folder; "elsewhere" is a folder outside the
        // scanned list.
        const QString path = folder == u"maps" ? env.maps() : folder == u"cache" ? QStringLiteral("cache")
                                                                                  : env.g.root + "/Old/";
        const MapRecord old = mapRecord("DM-Old.zip", path, static_cast<quint8>(installed), {"DM-Old.ut2"});
        const MapRecord neighbour = mapRecord("DM-Next.zip", env.maps(), 0, {"DM-Next.ut2"});
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "DM-Next.zip", {"Maps/DM-Next.ut2"}));
        if (archiveThere) QVERIFY(makeArchive(Kind::Zip, path + "DM-Old.zip", {"Maps/DM-Old.ut2"}));
        env.setTable({old, neighbour});

        QVERIFY(env.update().done());
        // Kept records keep their order. The neighbour's archive is already known, so the update
        // adds nothing new.
        const QList<MapRecord> expected = kept ? QList<MapRecord>{old, neighbour} : QList<MapRecord>{neighbour};
        QCOMPARE(env.table(), expected);
    }

    // The archive's name in the record and on disk differ only in letter case: the file system still finds
    // it, while the name counts as new.
    void existenceIgnoresLetterCaseLikeTheFileSystem() {
        Env env;
        // The file on disk is lower case; both records spell it with other cases.
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "dm-case.zip", {"Maps/DM-Case.ut2"}));
        const MapRecord old = mapRecord("DM-Case.zip", env.maps(), 0, {"DM-Case.ut2"});
        const MapRecord notInstalled = mapRecord("DM-CASE.ZIP", env.maps(), 0, {"DM-Case.ut2"});
        env.setTable({old, notInstalled});
        QVERIFY(env.update().done());
        // Both old records stay, the not-installed one included, so each counted as present. The
        // disk name, being a new spelling, is appended as a third record.
        QCOMPARE(env.names(), (QStringList{"DM-Case.zip", "DM-CASE.ZIP", "dm-case.zip"}));
    }

    void subFoldersAreScannedWhenTicked_data() {
        QTest::addColumn<bool>("lookInSubdirs");
        QTest::addColumn<QStringList>("folders");   // relative to the saved-maps folder, per record
        // With the box ticked, the top folder and Sub/ are scanned (Sub/ gives two records), but
        // nothing is recorded from Sub/Deeper.
        QTest::newRow("ticked") << true << QStringList{"", "Sub/", "Sub/"};
        QTest::newRow("not ticked") << false << QStringList{""};
    }
    void subFoldersAreScannedWhenTicked() {
        QFETCH(bool, lookInSubdirs);
        QFETCH(QStringList, folders);
        Env env;
        env.lookInSubdirs = lookInSubdirs;
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "CTF-Top.zip", {"Maps/CTF-Top.ut2"}));
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "Sub/CTF-Deep.zip", {"Maps/CTF-Deep.ut2"}));
        QVERIFY(makeArchive(Kind::Rar5, env.maps() + "Sub/Deeper/DM-Lost.rar", {"Maps\\DM-Lost.ut2"}));
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "Sub/CTF-Top.zip", {"Maps/CTF-Top.ut2"}));
        QVERIFY(env.update().done());
        QStringList got;
        // Folders are made relative to the saved-maps folder with '/' separators, so the rows can
        // list them portably.
        for (const MapRecord& r : env.table()) got << r.folder.mid(env.maps().size()).replace(fs::sep(), "/");
        QCOMPARE(got, folders);
        // The same name in two folders gives two records; a later update adds no third.
        QVERIFY(env.update().done());
        QCOMPARE(env.table().size(), folders.size());
    }

    // Moving an archive to another scanned folder: its record is dropped first (the name is known, the
    // old place empty), and the next update finds it again as new.
    void movedArchiveIsFoundAgainOneUpdateLater() {
        Env env;
        env.lookInSubdirs = true;
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "CTF-Move.zip", {"Maps/CTF-Move.ut2"}));
        QVERIFY(env.update().done());
        QVERIFY(fs::makeFolder(env.maps() + "Sub"));
        QVERIFY(fs::moveFile(env.maps() + "CTF-Move.zip", env.maps() + "Sub/CTF-Move.zip"));
        // The first update after the move drops the record: the name is known, so it is not new,
        // and its old place is empty.
        QVERIFY(env.update().done());
        QCOMPARE(env.table().size(), 0);
        QVERIFY(env.update().done());
        QCOMPARE(env.table(), QList<MapRecord>{mapRecord("CTF-Move.zip", env.maps() + "Sub" + fs::sep(), 0, {"CTF-Move.ut2"})});
    }

    void archiveWithMoreThan60FilesIsCutAndReported_data() {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("zip") << Kind::Zip;
        QTest::newRow("rar") << Kind::Rar4;
    }
    void archiveWithMoreThan60FilesIsCutAndReported() {
        QFETCH(Kind, kind);
        Env env;
        const QString sep = kind == Kind::Zip ? "/" : "\\";
        // 65 texture files, zero-padded so they sort as T001 to T065.
        QStringList stored = numbered("Textures" + sep + "T%1.utx", 65);
        // readme.txt is left out, so it does not push a texture past the 60 kept.
        stored.insert(3, "readme.txt");   // not counted, so it takes no place among the 60
        const QString name = kind == Kind::Zip ? "DM-Big.zip" : "DM-Big.rar";
        QVERIFY(makeArchive(kind, env.maps() + name, stored));
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "DM-Small.zip", {"Maps/DM-Small.ut2"}));
        env.dialogs.expectMessage(name + " (65 files)");

        const dbupdate::Result result = env.update();
        QVERIFY(result.done());
        // The cut archive is reported as not recorded even though its record, holding the first 60
        // files, is written.
        QCOMPARE(result.notRecorded, QStringList{env.maps() + name});
        const QList<MapRecord> t = env.table();
        QCOMPARE(t.size(), 2);
        // DM-Big comes before DM-Small, and it holds T001.utx to T060.utx, the first 60 texture
        // files.
        QCOMPARE(t[0].file_count, 60);
        QCOMPARE(t[0].files, numbered("T%1.utx", 60));
        QCOMPARE(env.dialogs.shown().size(), 1);
        QCOMPARE(env.dialogs.shown().first().kind, Dialogs::Kind::Warning);
        VERIFY_DIALOGS(env.dialogs);
    }

    // A collection of thousands: the database has no record limit, so every new archive is recorded
    // (after the kept records, in folder order, each with its own files, however many are read at
    // once) and no box is shown.
    void largeCollectionIsRecordedWhole() {
        Env env;
        QList<MapRecord> many;
        for (int i = 1; i <= 2999; ++i) many << mapRecord(QString("Cached%1.ut2").arg(i), "cache", 1);
        // This record's archive does not exist; mapRecord's defaults here give a record the update
        // drops.
        many << mapRecord("DM-Gone.zip", env.maps());   // its archive is gone: dropped
        env.setTable(many);
        constexpr int kNew = 60;
        for (int i = 0; i < kNew; ++i) {
            const QString map = QString("DM-New%1").arg(i, 2, 10, QChar('0'));
            QVERIFY(makeArchive(Kind::Zip, env.maps() + map + ".zip", {"Maps/" + map + ".ut2", "Textures/" + map + ".utx"}));
        }

        const dbupdate::Result result = env.update();
        QVERIFY(result.done());
        QCOMPARE(result.archivesOpened, kNew);
        QVERIFY(result.notRecorded.isEmpty());
        const QList<MapRecord> t = env.table();
        // All 2999 cache records stay, the dropped record is gone, and the 60 new records follow.
        QCOMPARE(t.size(), 2999 + kNew);
        // Index 2998 is the last kept record, so the new ones start at 2999.
        QCOMPARE(t[2998].archive_name, QString("Cached2999.ut2"));
        for (int i = 0; i < kNew; ++i) {
            const QString map = QString("DM-New%1").arg(i, 2, 10, QChar('0'));
            QCOMPARE(t[2999 + i].archive_name, map + ".zip");
            QCOMPARE(t[2999 + i].files, (QStringList{map + ".ut2", map + ".utx"}));
        }
        VERIFY_DIALOGS(env.dialogs);
    }

    // Archives whose record could never lead back to them (a folder longer than the record's folder field,
    // a name longer than its field, a character outside Windows-1252) are reported, not recorded.
    void archiveARecordCannotHoldIsReported_data() {
        QTest::addColumn<QString>("folder");   // below the fixture root
        QTest::addColumn<QString>("archive");
        // The folder alone is 110 characters, which makes the saved-maps path longer than the
        // folder field, so no archive in it can be recorded.
        QTest::newRow("folder too long") << QString(110, u'm') << "DM-Far.zip";
        // The name "DM-" + 50 + ".zip" is 57 characters, over the name field's 50.
        QTest::newRow("name too long") << "SavedMaps" << "DM-" + QString(50, u'n') + ".zip";
        QTest::newRow("name outside Windows-1252") << "SavedMaps" << QString::fromUtf8("DM-Ωmega.zip");
    }
    void archiveARecordCannotHoldIsReported() {
        QFETCH(QString, folder);
        QFETCH(QString, archive);
        Env env;
        // Changed after Env is built; update() and maps() read g.savedMaps on each call, so the
        // new folder is the one scanned.
        env.g.savedMaps = env.g.root + "/" + folder;
        QVERIFY(makeArchive(Kind::Zip, env.maps() + archive, {"Maps/DM-Far.ut2"}));
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "DM-Near.zip", {"Maps/DM-Near.ut2"}));
        env.dialogs.expectMessage(archive);
        const dbupdate::Result result = env.update();
        QVERIFY(result.done());
        QCOMPARE(result.notRecorded.first(), env.maps() + archive);
        // A later update reports it again and still records nothing for it.
        env.dialogs.expectMessage(archive);
        QVERIFY(env.update().done());
        // Only when the folder fits can DM-Near be recorded; with the 110-character folder it is
        // reported too.
        const bool nearFits = folder.size() < 100;
        QCOMPARE(env.names(), nearFits ? QStringList{"DM-Near.zip"} : QStringList{});
        // Checks the first update's result: one report, or two when DM-Near could not be recorded
        // either.
        QCOMPARE(result.notRecorded.size(), nearFits ? 1 : 2);
        VERIFY_DIALOGS(env.dialogs);
    }

    // A map database that exists but cannot be read is never overwritten.
    void unreadableDatabaseIsAnErrorAndLeftAlone() {
        Env env;
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "CTF-Foo.zip", {"Maps/CTF-Foo.ut2"}));
        QFile::remove(env.db());
        // /proc/self/mem opens but every read at its start fails, even for root.
        QVERIFY(QFile::link("/proc/self/mem", env.db()));
        const dbupdate::Result result = env.update();
        QVERIFY(!result.done());
        QVERIFY2(result.error.contains("ut2k3mapsv2.dat"), qPrintable(result.error));
        QCOMPARE(QFileInfo(env.db()).symLinkTarget(), QString("/proc/self/mem"));
        // The database read fails before any archive is opened, and the link is left as it was.
        QCOMPARE(result.archivesOpened, 0);
        VERIFY_DIALOGS(env.dialogs);
    }

    void failedRewriteKeepsTheOldDatabase_data() {
        QTest::addColumn<fs::faults::Kind>("fault");
        QTest::newRow("write fails") << fs::faults::Kind::WriteFails;
        QTest::newRow("disk full") << fs::faults::Kind::DiskFull;
        QTest::newRow("rename fails") << fs::faults::Kind::RenameFails;
    }
    void failedRewriteKeepsTheOldDatabase() {
        QFETCH(fs::faults::Kind, fault);
        Env env;
        // One record whose archive is gone and a cache record, with a new archive added below: a
        // completed rewrite would change the bytes.
        env.setTable({mapRecord("DM-Gone.zip", env.maps()), mapRecord("Cached.ut2", "cache", 1)});
        const QByteArray before = readAll(env.db());
        QVERIFY(makeArchive(Kind::Zip, env.maps() + "CTF-New.zip", {"Maps/CTF-New.ut2"}));
        // Arms the chosen failure for the next filesystem operation the rewrite performs.
        fs::faults::arm(fault, 1);
        const dbupdate::Result result = env.update();
        QVERIFY(!result.done());
        QVERIFY(!result.error.isEmpty());
        // The database file keeps exactly the bytes it had before the failed update.
        QCOMPARE(readAll(env.db()), before);
        VERIFY_DIALOGS(env.dialogs);
    }
};

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
