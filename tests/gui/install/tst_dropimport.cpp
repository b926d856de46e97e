// Archives dropped onto the install list land in the saved-maps folder and are listed.
#include "archives/archiveformat.h"
#include "support/sevenzip_writer.h"
#include "support/umod_writer.h"
#include "support/window_fixture.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// Sends a drag-enter carrying the files as local URLs, then a drop at the same point of the list's
// viewport. It returns false when the enter is refused, and then no drop is sent. True means only
// that the drop was delivered, not that anything was imported.
bool drop(QListWidget* list, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    // The viewport's centre is inside the list however many items it shows.
    const QPoint at = list->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &dropped);
    return true;
}

}  // namespace

class TestDropImport : public QObject {
    Q_OBJECT
private slots:
    void droppedArchivesAreCopiedAndListed();
    void onlyArchivesAreTaken();
    void namesakeInASubFolder();
    void newerFormatsAreTaken_data();
    void newerFormatsAreTaken();
};

// The extension picks how the test builds the file: .7z through make7z, anything else as a game
// installer through writeUmod.
void TestDropImport::newerFormatsAreTaken_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("7z") << "DM-Seven.7z";
    QTest::newRow("game installer") << "DM-Seven.ut2mod";
}

// A 7z or an installer of the game is a map archive like the others: accepted at the door, copied, listed
// and recorded.
void TestDropImport::newerFormatsAreTaken() {
    QFETCH(QString, name);
    WindowFixture<> b;
    const QString dropped = b.tmp.path() + "/" + name;
    if (name.endsWith(".7z")) {
        QVERIFY(make7z(dropped, {{"Maps/DM-Seven.ut2", "map"}, {"Textures/Seven.utx", "tex"}}));
    } else {
        UmodShape shape;
        // Installer entries use backslash paths. The record should still hold the bare names
        // DM-Seven.ut2 and Seven.utx.
        shape.files = {{"Maps\\DM-Seven.ut2", "map"}, {"Textures\\Seven.utx", "tex"}};
        QVERIFY(writeUmod(dropped, shape));
    }
    b.start();
    QVERIFY(drop(control<QListWidget>(b.installPage(), "LB"), {dropped}));
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(b.installList(), QStringList{name});
    QCOMPARE(b.record(name).files, QStringList({"DM-Seven.ut2", "Seven.utx"}));
}

void TestDropImport::droppedArchivesAreCopiedAndListed() {
    WindowFixture<> b;
    const QTemporaryDir& tmp = b.tmp;
    QVERIFY(makeZip(b.saved("CTF-Old.zip"), {{"CTF-Old.ut2", "old"}}));
    // When the first write fails, the Downloads folder is created and the write tried again. The
    // DM-New.zip write below relies on that folder existing.
    QVERIFY(makeZip(tmp.path() + "/Downloads/CTF-Old.zip", {{"CTF-Old.ut2", "new"}, {"OldTex.utx", "tex"}}) ||
            (QDir().mkpath(tmp.path() + "/Downloads") &&
             makeZip(tmp.path() + "/Downloads/CTF-Old.zip", {{"CTF-Old.ut2", "new"}, {"OldTex.utx", "tex"}})));
    QVERIFY(makeZip(tmp.path() + "/Downloads/DM-New.zip", {{"DM-New.ut2", "map"}}));
    b.start();
    QListWidget* list = control<QListWidget>(b.installPage(), "LB");
    QCOMPARE(b.installList(), QStringList{"CTF-Old.zip"});
    // The saved bytes are kept so that declining can be shown to leave the archive untouched.
    const QByteArray oldBytes = readBytes(b.saved("CTF-Old.zip"));

    // Declining the replacement keeps the saved archive; the new one is still added.
    b.dialogs.expectMessage("An archive named CTF-Old.zip is already in your saved-maps folder.", Dialogs::No);
    // Both files go in one drop: only the namesake raises a question, and DM-New.zip is imported
    // whatever the answer.
    QVERIFY(drop(list, {tmp.path() + "/Downloads/CTF-Old.zip", tmp.path() + "/Downloads/DM-New.zip"}));
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(readBytes(b.saved("CTF-Old.zip")), oldBytes);
    QCOMPARE(b.installList(), QStringList({"CTF-Old.zip", "DM-New.zip"}));
    QVERIFY(QFileInfo::exists(tmp.path() + "/Downloads/DM-New.zip"));   // copied, not moved

    // Replacing it: the record is read afresh from the new archive.
    b.dialogs.expectMessage("CTF-Old.zip", Dialogs::Yes);
    QVERIFY(drop(list, {tmp.path() + "/Downloads/CTF-Old.zip"}));
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(readBytes(b.saved("CTF-Old.zip")), readBytes(tmp.path() + "/Downloads/CTF-Old.zip"));
    // OldTex.utx is only in the dropped archive, so its presence shows the record was re-read
    // rather than kept.
    QCOMPARE(b.record("CTF-Old.zip").files, QStringList({"CTF-Old.ut2", "OldTex.utx"}));
    QCOMPARE(b.installList(), QStringList({"CTF-Old.zip", "DM-New.zip"}));
}

void TestDropImport::onlyArchivesAreTaken() {
    WindowFixture<> b;
    const QTemporaryDir& tmp = b.tmp;
    QVERIFY(QDir().mkpath(tmp.path() + "/Downloads"));
    QVERIFY(writeBytes(tmp.path() + "/Downloads/notes.txt", "notes"));
    QVERIFY(makeZip(tmp.path() + "/Downloads/BR-Mixed.ZIP", {{"BR-Mixed.ut2", "map"}}));
    b.start();
    QListWidget* list = control<QListWidget>(b.installPage(), "LB");
    // A drop made only of a text file is refused at drag-enter, so drop returns false and no box
    // is expected.
    QVERIFY(!drop(list, {tmp.path() + "/Downloads/notes.txt"}));   // refused at the door
    // The text names every format of the table.
    QCOMPARE(archive::formatNames(), "ZIP, RAR, 7z and UMOD");
    b.dialogs.expectMessage("Only " + archive::formatNames() + " archives can be added. Left alone:\nnotes.txt");
    // A mixed drop passes the door. The text file is named in one box and left behind, while
    // BR-Mixed.ZIP is imported despite its upper-case extension.
    QVERIFY(drop(list, {tmp.path() + "/Downloads/notes.txt", tmp.path() + "/Downloads/BR-Mixed.ZIP"}));
    VERIFY_DIALOGS(b.dialogs);
    QCOMPARE(b.installList(), QStringList{"BR-Mixed.ZIP"});
    QVERIFY(!QFileInfo::exists(b.saved("notes.txt")));
}

// An archive of that name in a sub-folder of the saved maps is asked about as one in the top folder, and
// replaced where it lies: the lists never get a second copy.
void TestDropImport::namesakeInASubFolder() {
    WindowFixture<> b;
    const QTemporaryDir& tmp = b.tmp;
    QVERIFY(QDir().mkpath(b.saved("CTF")) && QDir().mkpath(tmp.path() + "/Downloads"));
    QVERIFY(makeZip(b.saved("CTF/CTF-Sub.zip"), {{"CTF-Sub.ut2", "old"}}));
    const QString download = tmp.path() + "/Downloads/CTF-Sub.zip";
    QVERIFY(makeZip(download, {{"CTF-Sub.ut2", "new"}, {"SubTex.utx", "tex"}}));
    GameFixtureOptions subdirs;
    // The settings are written before start, so the window reads them when it starts and lists
    // archives in sub-folders.
    subdirs.lookInSubdirs = true;   // the sub-folder's archives are in the lists
    QVERIFY(writeSettings(b.g, subdirs));
    b.start();
    QListWidget* list = control<QListWidget>(b.installPage(), "LB");
    // The archive in the CTF sub-folder is listed by its bare name.
    QCOMPARE(b.installList(), QStringList{"CTF-Sub.zip"});
    const QByteArray oldBytes = readBytes(b.saved("CTF/CTF-Sub.zip"));

    // The question gives the sub-folder's path with native separators.
    const QString asked = "An archive named CTF-Sub.zip is already in your saved-maps folder. It lies in " +
                          QDir::toNativeSeparators(b.saved("CTF")) + ".\nReplace it?";
    b.dialogs.expectMessage(asked, Dialogs::No);
    QVERIFY(drop(list, {download}));
    VERIFY_DIALOGS(b.dialogs);
    // No is the default button, so pressing Enter keeps the existing archive.
    QCOMPARE(b.dialogs.shown().last().defaultButton, int(Dialogs::No));
    QVERIFY(!QFileInfo::exists(b.saved("CTF-Sub.zip")));
    QCOMPARE(readBytes(b.saved("CTF/CTF-Sub.zip")), oldBytes);

    b.dialogs.expectMessage(asked, Dialogs::Yes);
    QVERIFY(drop(list, {download}));
    VERIFY_DIALOGS(b.dialogs);
    // After Yes, the file is replaced inside the sub-folder, no copy appears in the top folder,
    // and the list still holds one entry.
    QVERIFY(!QFileInfo::exists(b.saved("CTF-Sub.zip")));
    QCOMPARE(readBytes(b.saved("CTF/CTF-Sub.zip")), readBytes(download));
    QCOMPARE(b.record("CTF-Sub.zip").files, QStringList({"CTF-Sub.ut2", "SubTex.utx"}));
    QCOMPARE(b.installList(), QStringList{"CTF-Sub.zip"});
}

// QTEST_MAIN runs every private slot, and each _data function feeds its rows to the slot of the
// same name.
QTEST_MAIN(TestDropImport)
#include "tst_dropimport.moc"
