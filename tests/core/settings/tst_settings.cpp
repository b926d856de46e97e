// The settings file: what Save writes and what a load reads back.
#include "platform/fs.h"
#include "settings/settings.h"
#include "support/game_fixture.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {
}  // namespace

// Each `_data` slot fills rows for the slot of the same name without the suffix; most slots use a
// QTemporaryDir as the program folder, so `settingsPath()` and the `mi_temp` folder land inside it
// and vanish with it.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void saveWritesTheFileByteForByte();
    void additionalGametypes_data();
    void additionalGametypes();
    void loadReadsByPositionNotKey();
    void loadFails_data();
    void loadFails();
    void hugeFileRefusedUnread();
    void savedMapFolderList();
    void demoListMixesSystemAndDemosFolder();
    void gameFolderCheck_data();
    void gameFolderCheck();
    void previousReleaseFileIsConverted();
    void storableFolders_data();
    void storableFolders();
};

// As the expected bytes show, `fileLines` ends each line with CRLF, drops the trailing backslash
// of the maps folder, writes the subfolder flag as "False", puts a blank line between the
// sections, and follows the five fixed gametype lines with the typed one.
void TestSettings::saveWritesTheFileByteForByte() {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/tarrow.ini";
    QVERIFY(settings::write(path, settings::fileLines("C:\\UT2003", "D:\\Maps\\", "Not set", false, "VIP"), nullptr));
    QCOMPARE(readBytes(path), QByteArray("[Folders]\r\nUT2003=C:\\UT2003\r\nMaps=D:\\Maps\r\nDemos=Not set\r\nFalse\r\n\r\n"
                                       "[Gametypes]\r\nAll=All types\r\nCTF=Capture the flag\r\n"
                                       "DOM=Double Domination\r\nBR=Bombing Run\r\nDM=Death Match\r\nVIP\r\n"));
}

// Each row gives what the user typed, the lines `additionalLines` makes of it, the joined text
// shown after a load, and what those gametypes add to the filter string. The rows show that the
// piece after the last comma is trimmed, an earlier piece keeps its leading space (" VIP"), and
// two-letter pieces such as "AS" or "XY" are dropped.
void TestSettings::additionalGametypes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("shownAfterLoad");
    QTest::addColumn<QString>("filterTail");
    QTest::newRow("two, last trimmed") << "ctf4*, VIP" << QStringList{"ctf4*", "VIP"} << "ctf4*,VIP"
                                       << "|CTF4*|ctf4*|VIP|VIP";
    QTest::newRow("too short") << "AS" << QStringList{} << "" << "";
    QTest::newRow("short piece after comma dropped") << "VIP,AS" << QStringList{"VIP"} << "VIP" << "|VIP|VIP";
    QTest::newRow("piece before comma untrimmed") << "CTF4, VIP,XY" << QStringList{"CTF4", " VIP"} << "CTF4, VIP"
                                                  << "|CTF4|CTF4| VIP|VIP";
    QTest::newRow("empty") << "" << QStringList{} << "" << "";
}

// Checks the split first, then a whole write-and-load round trip, so a fault in either `write` or
// `load` fails the row.
void TestSettings::additionalGametypes() {
    QFETCH(QString, typed);
    QFETCH(QStringList, written);
    QFETCH(QString, shownAfterLoad);
    QFETCH(QString, filterTail);
    QCOMPARE(settings::additionalLines(typed), written);

    QTemporaryDir tmp;
    AppState state;
    state.programFolder = tmp.path();
    QVERIFY(settings::write(state.settingsPath(), settings::fileLines("/g", "/m", "/d", true, typed), nullptr));
    settings::Loaded loaded;
    QVERIFY(settings::load(state, loaded));
    QCOMPARE(loaded.additionalGametypes, shownAfterLoad);
    // Each gametype adds its key upper-cased, then the key as written. So "All=All types" gives
    // "ALL|All" and the typed "ctf4*" gives "CTF4*|ctf4*".
    QCOMPARE(loaded.filterString, "ALL|All|CTF|CTF|DOM|DOM|BR|BR|DM|DM" + filterTail);
    QCOMPARE(loaded.gameFolder, QString("/g"));
    QCOMPARE(loaded.savedMaps, QString("/m"));
    QCOMPARE(loaded.demos, QString("/d"));
    QVERIFY(loaded.lookInSubdirs);
}

// The file opens with a junk line before [Folders], which the load skips. The folder lines are
// read by their order, not their keys.
void TestSettings::loadReadsByPositionNotKey() {
    QTemporaryDir tmp;
    AppState state;
    state.programFolder = tmp.path();
    // Keys are ignored; one fixed gametype line is missing, so the first additional one takes its place.
    QVERIFY(writeBytes(state.settingsPath(), "junk\r\n[Folders]\r\nWhatever=/games/ut=2003\r\nMaps\r\n=/demos\r\nTrue \r\n"
                                   "[Gametypes]\r\nAll=All types\r\nCTF=Capture the flag\r\nDOM=Double Domination\r\n"
                                   "DM=Death Match\r\nAS\r\nVIP"));
    settings::Loaded loaded;
    QVERIFY(settings::load(state, loaded));
    // The value is what follows the first "=", so a later "=" stays in the path, and a line with
    // no "=" ("Maps") is taken whole.
    QCOMPARE(loaded.gameFolder, QString("/games/ut=2003"));
    QCOMPARE(loaded.savedMaps, QString("Maps"));
    QCOMPARE(loaded.demos, QString("/demos"));
    QVERIFY(!loaded.lookInSubdirs);   // only "True" exactly
    QCOMPARE(loaded.additionalGametypes, QString("VIP"));
    QCOMPARE(loaded.filterString, QString("ALL|All|CTF|CTF|DOM|DOM|DM|DM|AS|AS|VIP|VIP"));
    // Besides the values, `load` derives the layout from the game folder, using lower-case "maps"
    // and capitalised "System" joined with `fs::sep()`, and creates `mi_temp` in the program
    // folder.
    const QString s = fs::sep();
    QCOMPARE(state.layout.maps, "/games/ut=2003" + s + "maps" + s);
    QCOMPARE(state.layout.system, "/games/ut=2003" + s + "System" + s);
    QCOMPARE(state.tempFolder(), tmp.path() + s + "mi_temp");
    QVERIFY(QDir(tmp.path() + "/mi_temp").exists());
    // A long gametype line loses its "=" and the 49 characters after it.
    QCOMPARE(settings::gametypeKey("XX=" + QString(49, 'a') + "tail"), QString("XXtail"));
}

// Each row gives the file's bytes, whether the file is written at all, and a fragment the error
// must contain. The first two rows differ only in whether an empty file exists.
void TestSettings::loadFails_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("told");
    QTest::newRow("missing file") << QByteArray() << false
                                  << "Missing configuration.\nFile or directory may have been deleted";
    QTest::newRow("empty file") << QByteArray() << true << "tarrow.ini is empty: it has no [Folders] section";
    QTest::newRow("no folders section") << QByteArray("[Gametypes]\r\nAll=All types\r\n") << true
                                        << "tarrow.ini is damaged: it has no [Folders] section";
    QTest::newRow("no gametypes section") << QByteArray("[Folders]\r\nUT2003=/g\r\nMaps=/m\r\nDemos=\r\nTrue\r\n") << true
                                          << "tarrow.ini is damaged: it has no [Gametypes] section";
    QTest::newRow("truncated") << QByteArray("[Folders]\r\nUT2003=/g\r\nMa") << true << "no [Gametypes] section";
    QByteArray padded = "[Folders]\r\nUT2003=/g\r\nMaps=/m\r\nDemos=\r\nTrue\r\n[Gametypes]\r\nAll=All types\r\n";
    // Pads with exactly enough spaces that the file is one byte longer than `MaxSettingsBytes`.
    // For example, a 100-byte head gets `MaxSettingsBytes - 99` spaces.
    padded += QByteArray(settings::MaxSettingsBytes - padded.size() + 1, ' ');
    QTest::newRow("one byte over 1 MB") << padded << true << "is larger than a settings file can be (1 MB)";
}

void TestSettings::loadFails() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, told);
    QTemporaryDir tmp;
    AppState state;
    state.programFolder = tmp.path();
    // With `exists` false nothing is written, so `load` meets no file at all.
    if (exists) QVERIFY(writeBytes(state.settingsPath(), content));
    settings::Loaded loaded;
    QString error;
    QVERIFY(!settings::load(state, loaded, &error));
    QVERIFY2(error.contains(told), qPrintable(error));
    if (exists) QCOMPARE(readBytes(state.settingsPath()), content);   // the user's file is never touched by a load
}

// A settings file padded to hundreds of megabytes is refused at once, without reading it.
void TestSettings::hugeFileRefusedUnread() {
    // The file has a valid start, so only its size can make the load fail.
    QTemporaryDir tmp;
    AppState state;
    state.programFolder = tmp.path();
    QFile f(state.settingsPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write("[Folders]\r\n") > 0);
    QVERIFY(f.resize(600LL * 1024 * 1024));   // sparse: no disk is spent on it
    f.close();
    QElapsedTimer timer;
    timer.start();
    settings::Loaded loaded;
    QString error;
    QVERIFY(!settings::load(state, loaded, &error));
    // The one-second bound is what shows the size was checked before the 600 MiB were read.
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY2(error.contains("larger than a settings file can be"), qPrintable(error));
}

// With subfolders on, the list holds the base folder and "CTF", and also the plain file "README".
// "Old.maps" and ".hidden" are left out, and each entry ends in the separator.
void TestSettings::savedMapFolderList() {
    QTemporaryDir tmp;
    const QString maps = tmp.path() + "/Maps";
    for (const char* d : {"CTF", "Old.maps", ".hidden"}) QDir().mkpath(maps + "/" + d);
    QVERIFY(writeBytes(maps + "/README", "a plain file without a dot"));
    const QString s = fs::sep();
    QCOMPARE(settings::savedMapFolders(maps, true), QStringList({maps + s, maps + s + "CTF" + s, maps + s + "README" + s}));
    QCOMPARE(settings::savedMapFolders(maps, false), QStringList({maps + s}));
    // The forty zero-padded folders `sub00` to `sub39` push the total past the cap. The list then
    // stops at 35 entries, none longer than 150 characters.
    for (int i = 0; i < 40; ++i) QDir().mkpath(maps + QString("/sub%1").arg(i, 2, 10, QChar('0')));
    const QStringList many = settings::savedMapFolders(maps, true);
    QCOMPARE(many.size(), 35);
    for (const QString& f : many) QVERIFY(f.size() <= 150);
}

// `deriveFolders` runs before the folders exist, so it works from the path alone. From System only
// the .DEM file comes, not Core.u. From the demos folder come .DEM and .zip files, but not the
// folder "folder.dem" or ".hidden.dem".
void TestSettings::demoListMixesSystemAndDemosFolder() {
    QTemporaryDir tmp;
    FolderLayout layout;
    layout.gameFolder = tmp.path() + "/Game";
    settings::deriveFolders(layout);
    QDir().mkpath(tmp.path() + "/Game/System");
    QDir().mkpath(tmp.path() + "/Demos/folder.dem");
    QVERIFY(writeBytes(tmp.path() + "/Game/System/Match One.DEM", "d"));
    QVERIFY(writeBytes(tmp.path() + "/Game/System/Core.u", "u"));
    QVERIFY(writeBytes(tmp.path() + "/Demos/Match One.DEM", "d"));
    QVERIFY(writeBytes(tmp.path() + "/Demos/zipped.zip", "z"));
    QVERIFY(writeBytes(tmp.path() + "/Demos/.hidden.dem", "h"));
    layout.demos = tmp.path() + "/Demos";
    QStringList list = settings::demoList(layout);
    // Sorted because the test does not rely on the listing order. The same name from both folders
    // stays twice.
    list.sort(Qt::CaseInsensitive);
    QCOMPARE(list, QStringList({"Match One.DEM", "Match One.DEM", "zipped.zip"}));
    // A demos folder of "Not set" leaves only System's demo.
    layout.demos = "Not set";
    QCOMPARE(settings::demoList(layout), QStringList({"Match One.DEM"}));
}

// The rows accept either case of "System" and the native binary, and refuse another program or an
// empty folder.
void TestSettings::gameFolderCheck_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("windows layout") << "System/UT2003.exe" << true;
    QTest::newRow("lower case system") << "system/ut2003.exe" << true;
    QTest::newRow("native port") << "System/ut2003-bin" << true;
    QTest::newRow("other program") << "System/ucc.exe" << false;
    QTest::newRow("nothing") << "" << false;
}

void TestSettings::gameFolderCheck() {
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    QTemporaryDir tmp;
    // The parent folder is made first, since `writeBytes` is given a path inside it.
    if (!file.isEmpty()) {
        QDir().mkpath(QFileInfo(tmp.path() + "/" + file).path());
        QVERIFY(writeBytes(tmp.path() + "/" + file, "exe"));
    }
    QCOMPARE(settings::isGameFolder(tmp.path()), accepted);
    // An empty path is refused whatever the temporary folder holds.
    QVERIFY(!settings::isGameFolder(""));
}

// The earlier format holds bare values with no keys and no demos line. Conversion adds the keys
// and an empty "Demos=" line before the flag.
void TestSettings::previousReleaseFileIsConverted() {
    QTemporaryDir tmp;
    QVERIFY(writeBytes(tmp.path() + "/tarrow.ini", "[Folders]\r\nC:\\UT2003\r\nD:\\Maps\r\nTrue\r\n\r\n[Gametypes]\r\nAll=All types\r\n"));
    QVERIFY(settings::convertPrevious(tmp.path(), nullptr));
    QCOMPARE(readBytes(tmp.path() + "/tarrow.ini"),
             QByteArray("[Folders]\r\nUT2003=C:\\UT2003\r\nMaps=D:\\Maps\r\nDemos=\r\nTrue\r\n\r\n[Gametypes]\r\n"
                        "All=All types\r\n"));
    // No backup or part file is left beside the converted one.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"tarrow.ini"});
}

// The rows accept accented Latin letters and the euro sign, but refuse Cyrillic. Either line break
// is refused, since the file is read line by line.
void TestSettings::storableFolders_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("storable");
    QTest::newRow("windows path") << "C:\\Games\\UT2003" << true;
    QTest::newRow("latin accents") << QString::fromUtf8("/home/jos\u00e9/\u00c4pfel") << true;
    QTest::newRow("euro sign") << QString::fromUtf8("/maps/\u20ac") << true;
    QTest::newRow("cyrillic") << QString::fromUtf8("/home/\u0414\u043c\u0438\u0442\u0440\u0438\u0439") << false;
    QTest::newRow("line feed") << "/maps/a\nb" << false;
    QTest::newRow("carriage return") << "/maps/a\rb" << false;
}

// Rows that are not storable stop after the check; the rest must come back unchanged as both game
// and demos folder.
void TestSettings::storableFolders() {
    QFETCH(QString, folder);
    QFETCH(bool, storable);
    QCOMPARE(settings::storable(folder), storable);
    if (!storable) return;
    // A storable folder comes back from the file unchanged.
    QTemporaryDir tmp;
    AppState state;
    state.programFolder = tmp.path();
    QVERIFY(settings::write(state.settingsPath(), settings::fileLines(folder, folder, folder, false, ""), nullptr));
    settings::Loaded loaded;
    QVERIFY(settings::load(state, loaded));
    QCOMPARE(loaded.gameFolder, folder);
    QCOMPARE(loaded.demos, folder);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
