// Installing saved archives into a game folder and deleting saved archives, through the real page.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "mainwindow/mainwindow.h"
#include "database/records.h"
#include "pages/installpage.h"
#include "platform/fs.h"
#include "widgets/cylinderbar.h"
#include "support/game_fixture.h"
#include "support/rar_writer.h"
#include "support/scripted_dialogs.h"
#include "support/zip_fixture.h"
#include "support/records_helpers.h"
#include "support/window_fixture.h"
#include "pages/uninstallpage.h"
#include "progress/progresswindow.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Scripted boxes that can also change the disk while a box is up (a user meddling mid-command).
class MeddlingDialogs : public ScriptedDialogs {
public:
    void whileShowing(const QString& contains, std::function<void()> action) { hooks_.append({contains, action}); }
    Button show(const BoxDialogs::Box& box) override {
        for (Hook& h : hooks_)
            if (h.action && box.text.contains(h.contains)) std::exchange(h.action, {})();
        return ScriptedDialogs::show(box);
    }

private:
    struct Hook {
        QString contains;
        std::function<void()> action;
    };
    QList<Hook> hooks_;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below root, relative to it, sorted.
// A fake installation whose game uses mixed-case folder names, and the real main window over it.
struct Bench : WindowFixture<MeddlingDialogs> {
    Bench() {
        // The layout asks for "\Textures\", "\StaticMeshes\", "\help\" and "\maps\": the game has them as
        // "textures", "staticmeshes", "HELP" and "Maps".
        for (const auto& [from, to] : {std::pair{"Textures", "textures"}, std::pair{"StaticMeshes", "staticmeshes"},
                                       std::pair{"Help", "HELP"}})
            QDir(g.gameFolder).rename(from, to);
    }
    InstallPage& page() { return installPage(); }

    void select(const QStringList& names) { ::select(control<QListWidget>(page(), "LB"), names); }
    void install(const QStringList& names, bool delZip = false) {
        select(names);
        control<QCheckBox>(page(), "DelZip")->setChecked(delZip);
        control<QPushButton>(page(), "bInstallSavedMaps")->click();
    }
    QString doneText() const { return control<CylinderBar>(form->progressWindow(), "PCyl1")->textDone(); }
    bool progressOpen() const { return form->progressWindow()->isVisible(); }
};

}  // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { fs::faults::disarm(); }

    void installsZipAndRarIntoTheGameFolders();
    void overwriteQuestions_data();
    void overwriteQuestions();
    void registrationListsAreMerged();
    void progressSteps_data();
    void progressSteps();
    void deleteAfterInstallation_data();
    void deleteAfterInstallation();
    void failedExtractionPlacesNothing_data();
    void failedExtractionPlacesNothing();
    void rarFoldersAreFlattenedAtAnyDepth();
    void hostileEntryNamesStayInside();
    void failedCopiesDoNotCount();
    void errorsCloseTheCommandCleanly_data();
    void errorsCloseTheCommandCleanly();
    void nothingSelected();
    void deleteSavedArchives_data();
    void deleteSavedArchives();
};

void TestInstall::installsZipAndRarIntoTheGameFolders() {
    Bench b;
    QVERIFY(makeZip(b.saved("CTF-Foo.zip"), {{"Maps/CTF-Foo.ut2", "ctf map"},
                                             {"Textures/CTF-Foo.utx", "ctf tex"},
                                             {"ReadMe.txt", "read me"},
                                             {"Shots/Shot.JPG", "jpg"},
                                             {"Anim.ukx", "ukx"},
                                             {"Karma.ka", "ka"},
                                             {"Music/Song.ogg", "ogg"},
                                             {"Music/Song.umx", "umx"},
                                             {"Snd.uax", "uax"}}));
    QVERIFY(makeRar4(b.saved("DM-Bar.rar"), {{"Maps\\DM-Bar.ut2", "bar map"},
                                            {"StaticMeshes\\Bar.usx", "usx"},
                                            {"System\\Bar.u", "code"},
                                            {"System\\Bar.int", "[Public]"},
                                            {"Maps", {}, true}}));
    b.start();
    QCOMPARE(b.installList(), QStringList({"CTF-Foo.zip", "DM-Bar.rar"}));

    b.install({"CTF-Foo.zip", "DM-Bar.rar"});
    VERIFY_DIALOGS(b.dialogs);

    QCOMPARE(filesBelow(b.g.gameFolder),
             QStringList({"Animations/Anim.ukx", "HELP/ReadMe.txt", "HELP/Shot.JPG", "KarmaData/Karma.ka",
                          "Maps/CTF-Foo.ut2", "Maps/DM-Bar.ut2", "Music/Song.ogg", "Sounds/Snd.uax", "System/Bar.int",
                          "System/Bar.u", "System/ut2003.exe", "staticmeshes/Bar.usx", "textures/CTF-Foo.utx"}));
    QCOMPARE(readAll(b.game("Maps/DM-Bar.ut2")), QByteArray("bar map"));
    // The counter runs across both archives; help and text files and unknown extensions do not count.
    QCOMPARE(b.doneText(), QString("10 File(s) Installed"));
    for (const QString name : {"CTF-Foo.zip", "DM-Bar.rar"}) {
        QCOMPARE(b.record(name).installed, quint8(1));
        QCOMPARE(b.record(name).archive_deleted, 0);
        QVERIFY(QFile::exists(b.saved(name)));
    }
    QVERIFY(b.installList().isEmpty());
    QCOMPARE(b.uninstallList(), QStringList({"CTF-Foo", "DM-Bar"}));
    QVERIFY(filesBelow(b.temp()).isEmpty());
    QVERIFY(QDir(b.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The progress window offers OK; the main window waits for it.
    QVERIFY(b.progressOpen());
    QVERIFY(control<QPushButton>(b.form->progressWindow(), "BitBtn1")->isVisibleTo(b.form->progressWindow()));
    QVERIFY(!b.form->isEnabled());
    b.form->progressWindow()->BitBtn1Click();
    QVERIFY(b.form->isEnabled());
    QVERIFY(!b.progressOpen());
}

void TestInstall::overwriteQuestions_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("placed");
    // The questions come in group order: the map, then textures (by name), then System.
    QTest::newRow("yes to each") << QList<int>{Dialogs::Yes, Dialogs::Yes, Dialogs::Yes, Dialogs::Yes} << true;
    QTest::newRow("yes to all") << QList<int>{Dialogs::YesToAll} << true;
    QTest::newRow("no at the third") << QList<int>{Dialogs::Yes, Dialogs::Yes, Dialogs::No} << false;
}

void TestInstall::overwriteQuestions() {
    QFETCH(QList<int>, answers);
    QFETCH(bool, placed);
    Bench b;
    const QString longName = QString(55, u'L') + ".utx";   // recorded by its first 50 characters
    QVERIFY(makeZip(b.saved("CTF-Foo.zip"), {{"CTF-Foo.ut2", "new map"},
                                             {"CTF-Foo.utx", "new tex"},
                                             {longName, "new long"},
                                             {"Foo.u", "new code"},
                                             {"New.usx", "new mesh"}}));
    QVERIFY(writeBytes(b.game("Maps/CTF-Foo.ut2"), "old map"));
    QVERIFY(writeBytes(b.game("textures/ctf-foo.utx"), "old tex"));   // found ignoring case
    QVERIFY(writeBytes(b.game("textures/" + longName), "old long"));
    QVERIFY(writeBytes(b.game("System/Foo.u"), "old code"));
    // The record of Foo.u was written in another letter case: it is the same file.
    const QList<SharedFileRecord> sharedBefore{{"FOO.U", 3}, {"Other.utx", 1}};
    QString error;
    QVERIFY(records::writeShared(b.g.programFolder + "/sharedfiles.dat", sharedBefore, &error));
    b.dialogs.expectMessage("uninstalling will leave them in the game:\n" + b.saved("CTF-Foo.zip") + " (" + longName + ")");
    b.start();
    VERIFY_DIALOGS(b.dialogs);
    b.dialogs.clear();

    const QStringList asked{"CTF-Foo.ut2", "CTF-Foo.utx", longName, "Foo.u"};
    for (int i = 0; i < answers.size(); ++i) b.dialogs.expectMessage(asked[i] + " already exists. Proceed anyway?", answers[i]);
    b.install({"CTF-Foo.zip"});
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(b.dialogs.shown().first().kind, Dialogs::Kind::Warning);
    QCOMPARE(b.dialogs.shown().first().buttons, Dialogs::Yes | Dialogs::No | Dialogs::YesToAll);
    // Enter keeps the game's file; the second line names the map and where the file lies, as on disk.
    QCOMPARE(b.dialogs.shown().first().defaultButton, int(Dialogs::No));
    QCOMPARE(b.dialogs.shown().first().text, "CTF-Foo.ut2 already exists. Proceed anyway?\nInstalling CTF-Foo.zip into " +
                                                 QDir::toNativeSeparators(b.game("Maps")));

    if (placed) {
        QCOMPARE(readAll(b.game("Maps/CTF-Foo.ut2")), QByteArray("new map"));
        QCOMPARE(readAll(b.game("textures/ctf-foo.utx")), QByteArray("new tex"));
        QVERIFY(!QFile::exists(b.game("textures/CTF-Foo.utx")));   // replaced in place, not beside it
        QCOMPARE(readAll(b.game("System/Foo.u")), QByteArray("new code"));
        QCOMPARE(readAll(b.game("staticmeshes/New.usx")), QByteArray("new mesh"));
        QCOMPARE(b.doneText(), QString("5 File(s) Installed"));
        // Every replaced file is recorded as shared, the map too: the game's copy was there first. An
        // existing record goes up by one and keeps its name, new ones start at 2.
        const QList<SharedFileRecord> expected{
            {"FOO.U", 4}, {"Other.utx", 1}, {"CTF-Foo.ut2", 2}, {"CTF-Foo.utx", 2}, {longName.left(50), 2}};
        QCOMPARE(b.shared(), expected);
        QCOMPARE(b.record("CTF-Foo.zip").installed, quint8(1));
    } else {
        // A No drops everything, even what was already answered Yes.
        QCOMPARE(readAll(b.game("Maps/CTF-Foo.ut2")), QByteArray("old map"));
        QCOMPARE(readAll(b.game("textures/ctf-foo.utx")), QByteArray("old tex"));
        QCOMPARE(readAll(b.game("System/Foo.u")), QByteArray("old code"));
        QVERIFY(!QFile::exists(b.game("staticmeshes/New.usx")));
        QCOMPARE(b.shared(), sharedBefore);
        QCOMPARE(b.doneText(), QString("0 File(s) Installed"));
        QCOMPARE(b.record("CTF-Foo.zip").installed, quint8(0));
        QCOMPARE(b.installList(), QStringList({"CTF-Foo.zip"}));
        QVERIFY(QFile::exists(b.saved("CTF-Foo.zip")));
    }
    QVERIFY(filesBelow(b.temp()).isEmpty());
}

void TestInstall::registrationListsAreMerged() {
    Bench b;
    QVERIFY(makeZip(b.saved("DM-New.zip"), {{"DM-New.ut2", "map"},
                                            {"System/XMaps.int", "[DM-New]\nName=New\n"},
                                            {"System/xweapons.int", "W1\r\nW2"},
                                            {"System/MyMod.int", "mod"}}));
    QVERIFY(writeBytes(b.game("System/XMaps.int"), "Old1\r\nOld2\r\n"));
    b.start();

    b.install({"DM-New.zip"});
    VERIFY_DIALOGS(b.dialogs);   // a registration list is never asked about
    QCOMPARE(readAll(b.game("System/XMaps.int.old")), QByteArray("Old1\r\nOld2\r\n"));
    QCOMPARE(readAll(b.game("System/XMaps.int")), QByteArray("Old1\r\nOld2\r\n\r\n[DM-New]\r\nName=New\r\n"));
    // A list the game lacks is created from the map's lines.
    QCOMPARE(readAll(b.game("System/xweapons.int")), QByteArray("W1\r\nW2\r\n"));
    QVERIFY(!QFile::exists(b.game("System/xweapons.int.old")));
    QCOMPARE(readAll(b.game("System/MyMod.int")), QByteArray("mod"));
    QCOMPARE(b.doneText(), QString("2 File(s) Installed"));   // the map and MyMod.int; merges do not count
    QCOMPARE(b.record("DM-New.zip").installed, quint8(1));
    QVERIFY(filesBelow(b.temp()).isEmpty());
}

void TestInstall::progressSteps_data() {
    QTest::addColumn<QStringList>("archives");   // each holds one map; the last one's map is in the game
    QTest::addColumn<double>("atQuestion");      // the bar when the last map's question comes
    QTest::addColumn<double>("atEnd");           // after the fill to 100
    // Every question is asked before the first archive is extracted, the bar at its start (4). Then 4, +3
    // and +3 around flattening, +4, +4 per group; +4 for the copy, +4, and +4 twice for each entry of the
    // emptied temp folder ("." and ".." too): 70; filled by 3 to 100.
    QTest::newRow("one archive") << QStringList{"DM-A"} << 4.0 << 100.0;
    // The second archive starts at 70: the placement holds the bar at 97, the command at 98.
    QTest::newRow("second archive") << QStringList{"DM-A", "DM-B"} << 4.0 << 101.0;
}

void TestInstall::progressSteps() {
    QFETCH(QStringList, archives);
    QFETCH(double, atQuestion);
    QFETCH(double, atEnd);
    Bench b;
    for (const QString& map : archives) QVERIFY(makeZip(b.saved(map + ".zip"), {{map + ".ut2", "map"}}));
    QVERIFY(writeBytes(b.game("Maps/" + archives.last() + ".ut2"), "old"));
    b.start();

    double seen = -1;
    b.dialogs.whileShowing("already exists", [&b, &seen] { seen = b.form->progressWindow()->value(); });
    b.dialogs.expectMessage(archives.last() + ".ut2 already exists. Proceed anyway?", Dialogs::Yes);
    QStringList names;
    for (const QString& map : archives) names << map + ".zip";
    b.install(names);
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(seen, atQuestion);
    QCOMPARE(b.form->progressWindow()->value(), atEnd);
}

namespace {
// Sets or clears a file's immutable flag; false where the file system or the process cannot.
bool setImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

void TestInstall::deleteAfterInstallation_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleteFails");
    QTest::newRow("yes") << int(Dialogs::Yes) << false;
    QTest::newRow("no") << int(Dialogs::No) << false;
    QTest::newRow("yes, but the archive cannot be deleted") << int(Dialogs::Yes) << true;
}

void TestInstall::deleteAfterInstallation() {
    QFETCH(int, answer);
    QFETCH(bool, deleteFails);
    Bench b;
    QVERIFY(makeZip(b.saved("CTF-Foo.zip"), {{"CTF-Foo.ut2", "map"}, {"Foo.utx", "tex"}}));
    QVERIFY(writeBytes(b.game("textures/Foo.utx"), "old"));
    b.start();

    b.dialogs.expectMessage("Are you sure you want to delete the zip-file(s) after installation?", answer);
    b.dialogs.expectMessage("Foo.utx already exists. Proceed anyway?", Dialogs::Yes);
    if (deleteFails) {
        // An immutable archive is read, but nobody deletes it (root neither).
        if (!setImmutable(b.saved("CTF-Foo.zip"), true)) QSKIP("the file system keeps no immutable files here");
        b.dialogs.expectMessage("Couldn't delete file CTF-Foo.zip");
    }
    b.install({"CTF-Foo.zip"}, true);
    if (deleteFails) setImmutable(b.saved("CTF-Foo.zip"), false);
    VERIFY_DIALOGS(b.dialogs);

    const bool deleted = answer == Dialogs::Yes && !deleteFails;
    QCOMPARE(readAll(b.game("Maps/CTF-Foo.ut2")), QByteArray("map"));
    QCOMPARE(b.record("CTF-Foo.zip").installed, quint8(1));
    QCOMPARE(b.record("CTF-Foo.zip").archive_deleted, deleted ? 1 : 0);
    QCOMPARE(QFileInfo::exists(b.saved("CTF-Foo.zip")), !deleted);
    QVERIFY(!control<QCheckBox>(b.page(), "DelZip")->isChecked());
    QCOMPARE(b.uninstallList(), QStringList({"CTF-Foo"}));
}

namespace {
enum Damage { MissingZip, WrongZipPassword, BadChecksum, BadChecksumRar5, CutShort, Encrypted, NotAnArchive };
}

void TestInstall::failedExtractionPlacesNothing_data() {
    QTest::addColumn<int>("damage");
    QTest::addColumn<bool>("delZip");
    QTest::addColumn<QString>("archive");         // the second of three archives installed in one command
    QTest::addColumn<QStringList>("atStart");     // boxes of the database update at start-up
    QTest::addColumn<QStringList>("components");  // the archive component's own boxes before the command's
    QTest::addColumn<QString>("why");             // the reason the command's box gives
    const QString unreadable = "These archives could not be read";
    QTest::newRow("zip gone") << int(MissingZip) << true << "B.zip" << QStringList{}
                              << QStringList{"Cannot open the ZIP archive"} << "No such file";
    // The password is asked over the archive's name; the ZIP component's box about the refused entry
    // comes before the command's.
    QTest::newRow("zip, wrong password") << int(WrongZipPassword) << false << "B.zip" << QStringList{}
                                         << QStringList{"DM-B1.ut2: wrong password"} << "wrong password";
    QTest::newRow("rar 4, bad checksum of the second entry") << int(BadChecksum) << false << "B.rar" << QStringList{}
                                                             << QStringList{} << "DM-B2.ut2";
    QTest::newRow("rar 4, bad checksum, delete after installation") << int(BadChecksum) << true << "B.rar"
                                                                    << QStringList{} << QStringList{} << "DM-B2.ut2";
    QTest::newRow("rar 5, bad checksum") << int(BadChecksumRar5) << true << "B.rar" << QStringList{} << QStringList{}
                                         << "DM-B2.ut2: checksum error";
    // Damaged after the update recorded it (a copy replaced, a disk gone bad): the update would not record
    // an archive it cannot read.
    QTest::newRow("rar, cut short in the second entry") << int(CutShort) << true << "B.rar" << QStringList{}
                                                         << QStringList{} << "DM-B2.ut2: the archive is damaged or incomplete";
    QTest::newRow("rar, second entry encrypted") << int(Encrypted) << true << "B.rar" << QStringList{}
                                                  << QStringList{"B.rar is password-protected"} << "B.rar is encrypted";
    QTest::newRow("text named .rar") << int(NotAnArchive) << false << "B.rar" << QStringList{} << QStringList{}
                                     << "B.rar is not a RAR archive";
}

// An archive that cannot be extracted whole places none of its files, is not marked installed and is
// never deleted; the user is told which archive and why, the same way for RAR and ZIP. What the command
// installed before it stays recorded; it ends there.
void TestInstall::failedExtractionPlacesNothing() {
    QFETCH(int, damage);
    QFETCH(bool, delZip);
    QFETCH(QString, archive);
    QFETCH(QStringList, atStart);
    QFETCH(QStringList, components);
    QFETCH(QString, why);
    Bench b;
    QVERIFY(makeZip(b.saved("A.zip"), {{"DM-A.ut2", "a"}}));
    QVERIFY(makeZip(b.saved("C.zip"), {{"DM-C.ut2", "c"}}));
    QList<RarEntry> entries{{"Maps\\DM-B1.ut2", "first map"}, {"Maps\\DM-B2.ut2", "second map"}};
    switch (damage) {
    case MissingZip: QVERIFY(makeZip(b.saved(archive), {{"DM-B1.ut2", "b"}})); break;
    case WrongZipPassword:
        QVERIFY(makeZip(b.saved(archive), {{"Maps/DM-B1.ut2", "b"}, {"Maps/DM-B2.ut2", "b"}}, "s3cret", ZIP_EM_AES_256));
        break;
    case BadChecksum: entries[1].badDataCrc = true; QVERIFY(makeRar4(b.saved(archive), entries)); break;
    case BadChecksumRar5: entries[1].badDataCrc = true; QVERIFY(makeRar5(b.saved(archive), entries)); break;
    case CutShort: case NotAnArchive: QVERIFY(makeRar4(b.saved(archive), entries)); break;
    case Encrypted: entries[1].encryptedFlag = true; QVERIFY(makeRar4(b.saved(archive), entries)); break;
    }
    for (const QString& text : atStart) b.dialogs.expectMessage(text);
    b.start();
    VERIFY_DIALOGS(b.dialogs);
    b.dialogs.clear();
    // Gone or damaged between the list and the install.
    if (damage == MissingZip) QVERIFY(QFile::remove(b.saved(archive)));
    if (damage == CutShort) QVERIFY(writeBytes(b.saved(archive), rar4Bytes(entries).chopped(7 + 4)));   // end block + 4
    if (damage == NotAnArchive) QVERIFY(writeBytes(b.saved(archive), "just some text\r\n"));

    if (delZip)
        b.dialogs.expectMessage("Are you sure you want to delete the zip-file(s) after installation?", Dialogs::Yes);
    if (damage == Encrypted) b.dialogs.expectInput({}, false, "Password needed");
    if (damage == WrongZipPassword) b.dialogs.expectInput("guess", true, "Password needed");
    for (const QString& text : components) b.dialogs.expectMessage(text);
    b.dialogs.expectMessage("Couldn't extract " + archive + ":\n");
    b.install({"A.zip", archive, "C.zip"}, delZip);
    VERIFY_DIALOGS(b.dialogs);
    const ScriptedDialogs::Box told = b.dialogs.shown().last();
    QCOMPARE(told.kind, Dialogs::Kind::Warning);
    QVERIFY2(told.text.contains(why), qPrintable(told.text));
    // The archive after it is named as not tried.
    QVERIFY2(told.text.endsWith("Nothing of it was installed.\n\nThese archives were not tried:\nC.zip"), qPrintable(told.text));

    // Not one file of the failed archive reached the game; it is not installed and is kept.
    QVERIFY(!QFile::exists(b.game("Maps/DM-B1.ut2")));
    QVERIFY(!QFile::exists(b.game("Maps/DM-B2.ut2")));
    QCOMPARE(b.record(archive).installed, quint8(0));
    QCOMPARE(b.record(archive).archive_deleted, 0);
    QCOMPARE(QFile::exists(b.saved(archive)), damage != MissingZip);
    // A was placed before: it stays recorded as installed (and went, when asked); C was never reached.
    QCOMPARE(readAll(b.game("Maps/DM-A.ut2")), QByteArray("a"));
    QCOMPARE(b.record("A.zip").installed, quint8(1));
    QCOMPARE(b.record("A.zip").archive_deleted, delZip ? 1 : 0);
    QCOMPARE(QFile::exists(b.saved("A.zip")), !delZip);
    QCOMPARE(b.record("C.zip").installed, quint8(0));
    QVERIFY(!QFile::exists(b.game("Maps/DM-C.ut2")));
    QCOMPARE(b.uninstallList(), QStringList({"A"}));

    QVERIFY(!b.progressOpen());
    QVERIFY(b.form->isEnabled());
    QVERIFY(!control<QCheckBox>(b.page(), "DelZip")->isChecked());
    QVERIFY(control<QListWidget>(b.page(), "LB")->selectedItems().isEmpty());
    QVERIFY(filesBelow(b.temp()).isEmpty());
}

void TestInstall::rarFoldersAreFlattenedAtAnyDepth() {
    Bench b;
    QVERIFY(makeRar5(b.saved("DM-Deep.rar"), {{"Textures\\A.utx", "from Textures"},
                                             {"Extra\\A.utx", "from Extra"},
                                             {"Data\\Sub\\Deeper\\B.usx", "deep mesh"},
                                             {"Maps\\DM-Deep.ut2", "deep map"}}));
    QVERIFY(makeZip(b.saved("DM-Next.zip"), {{"DM-Next.ut2", "next"}}));
    b.start();

    // Both archives in one command: the A.utx that lost to its namesake must not reach DM-Next (it would
    // raise an overwrite question there).
    b.install({"DM-Deep.rar", "DM-Next.zip"});
    VERIFY_DIALOGS(b.dialogs);
    // Sub-folders are taken in name order and the first one wins: Extra before Textures.
    QCOMPARE(readAll(b.game("textures/A.utx")), QByteArray("from Extra"));
    QCOMPARE(readAll(b.game("staticmeshes/B.usx")), QByteArray("deep mesh"));
    QCOMPARE(readAll(b.game("Maps/DM-Deep.ut2")), QByteArray("deep map"));
    QCOMPARE(readAll(b.game("Maps/DM-Next.ut2")), QByteArray("next"));
    QCOMPARE(b.doneText(), QString("4 File(s) Installed"));
    QVERIFY(QDir(b.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestInstall::hostileEntryNamesStayInside() {
    Bench b;
    QVERIFY(makeZip(b.saved("Evil.zip"), {{"../../Evil1.ut2", "1"}, {"/tmp/Evil2.utx", "2"}, {"C:\\Evil3.u", "3"}}));
    QVERIFY(makeRar4(b.saved("Evil.rar"), {{"..\\..\\Evil4.ut2", "4"},
                                          {"C:\\Evil5.utx", "5"},
                                          {"\\Evil6.usx", "6"},
                                          {"Maps\\Good.ut2", "good"}}));
    b.start();
    const QStringList before = filesBelow(b.g.root);

    b.install({"Evil.zip"});
    VERIFY_DIALOGS(b.dialogs);
    b.form->progressWindow()->BitBtn1Click();
    // The RAR component skips its unsafe entries with one warning, as ZIP does; the safe entry goes in.
    b.dialogs.expectMessage("would be written outside");
    b.install({"Evil.rar"});
    VERIFY_DIALOGS(b.dialogs);

    // ZIP entries land by their bare names; nothing is written anywhere but the game's sub-folders.
    QStringList added;
    for (const QString& f : filesBelow(b.g.root))
        if (!before.contains(f)) added << f;
    QCOMPARE(added, QStringList({"UT2003/Maps/Evil1.ut2", "UT2003/Maps/Good.ut2", "UT2003/System/Evil3.u",
                                 "UT2003/textures/Evil2.utx"}));
    QVERIFY(!QFile::exists("/tmp/Evil2.utx") || readAll("/tmp/Evil2.utx") != "2");
}

void TestInstall::failedCopiesDoNotCount() {
    Bench b;
    // The game's Music folder holds folders named like the maps' songs: they cannot be copied.
    QVERIFY(QDir().mkpath(b.game("Music/Song.ogg")) && QDir().mkpath(b.game("Music/Mixed.ogg")));
    QVERIFY(makeZip(b.saved("Song.zip"), {{"Song.ogg", "ogg"}, {"ReadMe.txt", "read"}}));
    QVERIFY(makeZip(b.saved("Mixed.zip"), {{"Mixed.ogg", "ogg"}, {"DM-Mixed.ut2", "map"}}));
    b.start();

    // Nothing countable of Song.zip reaches the game: it is not installed, its help file is taken out
    // again and its archive is kept.
    b.dialogs.expectMessage("Are you sure you want to delete the zip-file(s) after installation?", Dialogs::Yes);
    b.dialogs.expectMessage("These files could not be copied into the game folders:\nSong.ogg");
    b.install({"Song.zip"}, true);
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(b.record("Song.zip").installed, quint8(0));
    QVERIFY(QFile::exists(b.saved("Song.zip")));
    QVERIFY(!QFile::exists(b.game("HELP/ReadMe.txt")));
    QCOMPARE(b.doneText(), QString("0 File(s) Installed"));
    control<QPushButton>(b.form->progressWindow(), "BitBtn1")->click();

    // Mixed.zip placed its map but not its song: a map is installed whole or not at all, so its map is
    // taken out again, it is not recorded and its archive is kept.
    b.dialogs.expectMessage("Are you sure you want to delete the zip-file(s) after installation?", Dialogs::Yes);
    b.dialogs.expectMessage("These files could not be copied into the game folders:\nMixed.ogg");
    b.install({"Mixed.zip"}, true);
    VERIFY_DIALOGS(b.dialogs);
    QVERIFY2(b.dialogs.shown().last().text.endsWith("Nothing of it was installed."), qPrintable(b.dialogs.shown().last().text));
    QCOMPARE(b.record("Mixed.zip").installed, quint8(0));
    QVERIFY(QFile::exists(b.saved("Mixed.zip")));
    QVERIFY(!QFile::exists(b.game("Maps/DM-Mixed.ut2")));
    QVERIFY(filesBelow(b.temp()).isEmpty());
}

namespace {
enum Fault { MergeFails, SharedFilesUnwritable, DatabaseUnreadable, DatabaseUnwritable };
}

void TestInstall::errorsCloseTheCommandCleanly_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("firstInstalled");
    QTest::addColumn<bool>("secondInstalled");
    QTest::addColumn<bool>("secondMapInGame");
    QTest::addColumn<int>("failingWrite");   // each map writes its undo file, then the shared-files file or
                                             // its merged list when it has them, then the database
    // The registration list is merged after the map was copied: the map is taken out again.
    QTest::newRow("merge fails") << int(MergeFails) << true << false << false << 4;
    // The shared-files file is written before anything is copied: the second map is not placed at all.
    QTest::newRow("shared-files file unwritable") << int(SharedFilesUnwritable) << true << false << false << 4;
    QTest::newRow("map database unreadable") << int(DatabaseUnreadable) << false << false << false << 0;
    // A map the database cannot record is taken out of the game again, and the command stops.
    QTest::newRow("map database unwritable") << int(DatabaseUnwritable) << false << false << false << 2;
}

void TestInstall::errorsCloseTheCommandCleanly() {
    QFETCH(int, fault);
    QFETCH(bool, firstInstalled);
    QFETCH(bool, secondInstalled);
    QFETCH(bool, secondMapInGame);
    QFETCH(int, failingWrite);
    Bench b;
    QVERIFY(makeZip(b.saved("First.zip"), {{"DM-First.ut2", "first"}}));
    ZipEntries second{{"DM-Second.ut2", "second"}};
    if (fault == MergeFails) second.append(qMakePair(QString("XMaps.int"), QByteArray("[DM-Second]")));
    if (fault == SharedFilesUnwritable) {
        second.append(qMakePair(QString("Second.utx"), QByteArray("tex")));
        QVERIFY(writeBytes(b.game("textures/Second.utx"), "old"));
    }
    QVERIFY(writeBytes(b.game("System/XMaps.int"), "Old\r\n"));
    QVERIFY(makeZip(b.saved("Second.zip"), second));
    b.start();
    const QByteArray databaseBefore = readAll(b.g.programFolder + "/ut2k3mapsv2.dat");
    if (fault == DatabaseUnreadable) {
        QVERIFY(QFile::remove(b.g.programFolder + "/ut2k3mapsv2.dat"));
        QVERIFY(QDir().mkdir(b.g.programFolder + "/ut2k3mapsv2.dat"));
    } else {
        fs::faults::arm(fs::faults::Kind::WriteFails, failingWrite);
    }
    b.dialogs.expectMessage("Are you sure you want to delete the zip-file(s) after installation?", Dialogs::Yes);
    if (fault == SharedFilesUnwritable)
        b.dialogs.expectMessage("Second.utx already exists. Proceed anyway?", Dialogs::Yes);
    b.dialogs.expectMessage("");   // the error's text

    b.install({"First.zip", "Second.zip"}, true);
    VERIFY_DIALOGS(b.dialogs);
    const ScriptedDialogs::Box box = b.dialogs.shown().last();
    QCOMPARE(box.kind, Dialogs::Kind::Error);
    QVERIFY2(box.text.contains(fault == DatabaseUnreadable ? "ut2k3mapsv2.dat" : "Cannot write"), qPrintable(box.text));

    QVERIFY(!b.progressOpen());
    QVERIFY(b.form->isEnabled());
    QVERIFY(!control<QCheckBox>(b.page(), "DelZip")->isChecked());
    QVERIFY(QDir(b.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(readAll(b.game("System/XMaps.int")), QByteArray("Old\r\n"));
    QCOMPARE(QFile::exists(b.game("Maps/DM-Second.ut2")), secondMapInGame);
    QCOMPARE(QFile::exists(b.game("Maps/DM-First.ut2")), firstInstalled);
    if (fault == DatabaseUnreadable) return;
    QCOMPARE(b.record("First.zip").installed, quint8(firstInstalled));
    QCOMPARE(b.record("Second.zip").installed, quint8(secondInstalled));
    // Only a map that was placed and fully recorded loses its archive.
    QCOMPARE(QFile::exists(b.saved("First.zip")), !firstInstalled);
    QVERIFY(QFile::exists(b.saved("Second.zip")));
    if (fault == SharedFilesUnwritable) QCOMPARE(readAll(b.game("textures/Second.utx")), QByteArray("old"));
    if (fault == DatabaseUnwritable) QCOMPARE(readAll(b.g.programFolder + "/ut2k3mapsv2.dat"), databaseBefore);
}

void TestInstall::nothingSelected() {
    Bench b;
    QVERIFY(makeZip(b.saved("A.zip"), {{"DM-A.ut2", "a"}}));
    b.start();
    b.dialogs.expectMessage("Try to this right. Pick at least one file to install first");
    b.install({}, true);
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(b.dialogs.shown().first().kind, Dialogs::Kind::Warning);
    QVERIFY(control<QCheckBox>(b.page(), "DelZip")->isChecked());
    QVERIFY(!b.progressOpen());
    QVERIFY(b.form->isEnabled());
    QCOMPARE(b.installList(), QStringList({"A.zip"}));

    b.dialogs.expectMessage("No files selected");
    control<QPushButton>(b.page(), "bDeleteSavedMap")->click();
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(b.dialogs.shown().last().kind, Dialogs::Kind::Plain);
    QVERIFY(QFile::exists(b.saved("A.zip")));
}

void TestInstall::deleteSavedArchives_data() {
    QTest::addColumn<int>("selectCount");
    QTest::addColumn<int>("confirm");   // the answer to the question, 0 when none is asked
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("boxes");   // after the question
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("twenty") << 20 << int(Dialogs::Yes) << QString() << QStringList{"20 file(s) succesfully deleted"}
                            << 20 << 0;
    QTest::newRow("twenty-one") << 21 << 0 << QString() << QStringList{"Delete max 20 files at time"} << 0 << 0;
    QTest::newRow("answered No") << 3 << int(Dialogs::No) << QString() << QStringList{} << 0 << 3;
    QTest::newRow("one cannot be deleted")
        << 3 << int(Dialogs::Yes) << QString("M02.zip")
        << QStringList{"Couldn't delete file M02.zip", "2 file(s) succesfully deleted"} << 2 << 0;
}

void TestInstall::deleteSavedArchives() {
    QFETCH(int, selectCount);
    QFETCH(int, confirm);
    QFETCH(QString, failing);
    QFETCH(QStringList, boxes);
    QFETCH(int, deleted);
    QFETCH(int, selectedAfter);
    Bench b;
    QStringList names;
    for (int i = 1; i <= 21; ++i) {
        names << QString("M%1.zip").arg(i, 2, 10, QChar('0'));
        QVERIFY(makeZip(b.saved(names.last()), {{"DM-M.ut2", "m"}}));
    }
    b.start();
    if (!failing.isEmpty()) {   // a folder in place of the archive: no one can delete it as a file
        QVERIFY(QFile::remove(b.saved(failing)));
        QVERIFY(QDir().mkdir(b.saved(failing)));
    }
    const QStringList selected = names.mid(0, selectCount);
    b.select(selected);
    if (confirm) b.dialogs.expectMessage("Are you sure you want to delete this map(s) from your harddrive?", confirm);
    for (const QString& text : boxes) b.dialogs.expectMessage(text);
    control<QPushButton>(b.page(), "bDeleteSavedMap")->click();
    VERIFY_DIALOGS(b.dialogs);
    if (confirm) {
        QCOMPARE(b.dialogs.shown().first().kind, Dialogs::Kind::Warning);
        QCOMPARE(b.dialogs.shown().first().buttons, Dialogs::Yes | Dialogs::No);
    }
    if (!boxes.isEmpty() && boxes.last().contains("succesfully"))
        QCOMPARE(b.dialogs.shown().last().kind, Dialogs::Kind::NoIcon);

    QStringList remaining;
    for (const QString& name : names) {
        const bool gone = deleted > 0 && selected.contains(name) && name != failing;
        QCOMPARE(QFileInfo::exists(b.saved(name)), !gone);
        if (!gone) remaining << name;
    }
    QStringList recorded;
    for (const MapRecord& r : b.maps()) recorded << r.archive_name;
    QCOMPARE(recorded, remaining);
    QCOMPARE(b.installList(), remaining);
    QCOMPARE(control<QListWidget>(b.page(), "LB")->selectedItems().size(), selectedAfter);
    QVERIFY(b.form->isEnabled());
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
