// Archives dropped onto the install list land in the saved-maps folder and are listed.
#include "app/mainwindow.h"
#include "database/records.h"
#include "install/installpage.h"
#include "support/game_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/zip_fixture.h"
#include "support/window_helpers.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Sends a drag-enter with the paths as file URLs to the centre of the list's viewport; when the
// list refuses it, returns false without sending the drop, so a false result means nothing was
// dropped at all.
bool drop(QListWidget* list, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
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
};

void TestDropImport::droppedArchivesAreCopiedAndListed() {
    QTemporaryDir tmp;
    const GameFixture g = makeGameFixture(tmp.path());
    QVERIFY(makeZip(g.savedMaps + "/CTF-Old.zip", {{"CTF-Old.ut2", "old"}}));
    // If writing this archive fails, the Downloads folder is made and the write is tried once
    // more; the folder then also serves the makeZip call after it.
    QVERIFY(makeZip(tmp.path() + "/Downloads/CTF-Old.zip", {{"CTF-Old.ut2", "new"}, {"OldTex.utx", "tex"}}) ||
            (QDir().mkpath(tmp.path() + "/Downloads") &&
             makeZip(tmp.path() + "/Downloads/CTF-Old.zip", {{"CTF-Old.ut2", "new"}, {"OldTex.utx", "tex"}})));
    QVERIFY(makeZip(tmp.path() + "/Downloads/DM-New.zip", {{"DM-New.ut2", "map"}}));
    ScriptedDialogs dialogs;
    TForm1 form(&dialogs, g.programFolder);
    form.startUp();
    // At start-up the list shows the one archive already in the saved-maps folder.
    QCOMPARE(lines(form.TabSheet1->LB), QStringList{"CTF-Old.zip"});
    // Kept to prove that answering No leaves the saved archive byte for byte as it was.
    const QByteArray oldBytes = readBytes(g.savedMaps + "/CTF-Old.zip");

    // Declining the replacement keeps the saved archive; the new one is still added.
    dialogs.expectMessage("An archive named CTF-Old.zip is already in your saved-maps folder.", Dialogs::No);
    QVERIFY(drop(form.TabSheet1->LB, {tmp.path() + "/Downloads/CTF-Old.zip", tmp.path() + "/Downloads/DM-New.zip"}));
    VERIFY_DIALOGS(dialogs);
    QCOMPARE(readBytes(g.savedMaps + "/CTF-Old.zip"), oldBytes);
    QCOMPARE(lines(form.TabSheet1->LB), QStringList({"CTF-Old.zip", "DM-New.zip"}));
    QVERIFY(QFileInfo::exists(tmp.path() + "/Downloads/DM-New.zip"));   // copied, not moved

    // Replacing it: the record is read afresh from the new archive.
    dialogs.expectMessage("CTF-Old.zip", Dialogs::Yes);
    QVERIFY(drop(form.TabSheet1->LB, {tmp.path() + "/Downloads/CTF-Old.zip"}));
    VERIFY_DIALOGS(dialogs);
    // After Yes the saved copy holds the dropped archive's bytes.
    QCOMPARE(readBytes(g.savedMaps + "/CTF-Old.zip"), readBytes(tmp.path() + "/Downloads/CTF-Old.zip"));
    QList<MapRecord> table;
    // The map table in the program folder is read back to show that the record came from the new
    // archive: it lists both entries, where the old archive held only CTF-Old.ut2.
    QVERIFY(records::readMaps(g.programFolder + "/ut2k3mapsv2.dat", table, nullptr));
    const auto it = std::find_if(table.cbegin(), table.cend(), [](const MapRecord& r) { return r.archive_name == "CTF-Old.zip"; });
    QVERIFY(it != table.cend());
    QCOMPARE(it->files, QStringList({"CTF-Old.ut2", "OldTex.utx"}));
    // Replacing keeps one line per archive; the name is not listed twice.
    QCOMPARE(lines(form.TabSheet1->LB), QStringList({"CTF-Old.zip", "DM-New.zip"}));
}

void TestDropImport::onlyArchivesAreTaken() {
    QTemporaryDir tmp;
    const GameFixture g = makeGameFixture(tmp.path());
    QVERIFY(QDir().mkpath(tmp.path() + "/Downloads"));
    QVERIFY(writeBytes(tmp.path() + "/Downloads/notes.txt", "notes"));
    QVERIFY(makeZip(tmp.path() + "/Downloads/BR-Mixed.ZIP", {{"BR-Mixed.ut2", "map"}}));
    ScriptedDialogs dialogs;
    TForm1 form(&dialogs, g.programFolder);
    form.startUp();
    // The drag-enter is refused when no dropped path is an archive, so no message box is expected
    // yet.
    QVERIFY(!drop(form.TabSheet1->LB, {tmp.path() + "/Downloads/notes.txt"}));   // refused at the door
    // The expectation is set only now: a mixed drop takes the archive and names the file it left
    // alone.
    dialogs.expectMessage("Only ZIP and RAR archives can be added. Left alone:\nnotes.txt");
    QVERIFY(drop(form.TabSheet1->LB, {tmp.path() + "/Downloads/notes.txt", tmp.path() + "/Downloads/BR-Mixed.ZIP"}));
    VERIFY_DIALOGS(dialogs);
    // The upper-case .ZIP extension is still taken as an archive.
    QCOMPARE(lines(form.TabSheet1->LB), QStringList{"BR-Mixed.ZIP"});
    // The text file was not copied into the saved-maps folder.
    QVERIFY(!QFileInfo::exists(g.savedMaps + "/notes.txt"));
}

QTEST_MAIN(TestDropImport)
#include "tst_dropimport.moc"
