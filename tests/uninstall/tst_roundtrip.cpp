// Install two maps that share a texture package (one ZIP, one RAR), uninstall one, then the other: the game
// folder ends as it began, apart from the merged registration list and the help files, which stay by design.
#include "app/mainwindow.h"
#include "database/records.h"
#include "install/installpage.h"
#include "support/game_fixture.h"
#include "support/rar_writer.h"
#include "support/scripted_dialogs.h"
#include "support/zip_fixture.h"
#include "uninstall/uninstallpage.h"
#include "windows/pbars.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every file below the game folder with the MD5 of its contents.
QMap<QString, QByteArray> snapshot(const QString& game) {
    QMap<QString, QByteArray> out;
    QDirIterator it(game, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // Keys are paths relative to the game folder. A file that cannot be opened is left out, so
        // it looks removed.
        if (f.open(QIODevice::ReadOnly))
            out.insert(QDir(game).relativeFilePath(path), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5));
    }
    return out;
}

void select(QListWidget* list, const QString& line) {
    list->clearSelection();
    const auto items = list->findItems(line, Qt::MatchExactly);
    // QVERIFY2 returns only from this helper: a missing line fails the test, but the caller
    // carries on.
    QVERIFY2(!items.isEmpty(), qPrintable(line + " is not listed"));
    items.first()->setSelected(true);
}

QStringList lines(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

}  // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void installTwoUninstallTwoLeavesTheGameAsItWas();
};

void TestRoundTrip::installTwoUninstallTwoLeavesTheGameAsItWas() {
    QTemporaryDir tmp;
    const GameFixture g = makeGameFixture(tmp.path());
    // The game's own files, in the letter case a Linux install may have.
    QVERIFY(writeBytes(g.gameFolder + "/Maps/DM-Antalus.ut2", "antalus"));
    QVERIFY(writeBytes(g.gameFolder + "/Textures/AntalusTex.utx", "antalus textures"));
    QVERIFY(writeBytes(g.gameFolder + "/System/Core.u", "core"));
    QVERIFY(writeBytes(g.gameFolder + "/System/XMaps.int", "[Public]\r\nObject=(Name=DM-Antalus)\r\n"));
    const QMap<QString, QByteArray> before = snapshot(g.gameFolder);

    // 23 characters repeated 500 times gives 11,500 bytes, identical in both archives.
    const QByteArray shared = QByteArray("shared texture package ").repeated(500);
    QVERIFY(makeZip(g.savedMaps + "/CTF-Alpha.zip",
                    {{"Maps/CTF-Alpha.ut2", "alpha map"},
                     {"Textures/SharedTex.utx", shared},
                     {"Sounds/Alpha.uax", "alpha sounds"},
                     {"System/XMaps.int", "Object=(Name=CTF-Alpha)"},
                     {"Alpha readme.txt", "read me"}}));
    // The RAR wraps everything in a DM-Beta top folder with backslash paths, unlike the flat ZIP.
    QVERIFY(makeRar4(g.savedMaps + "/DM-Beta.rar",
                     {{"DM-Beta", {}, true},
                      {"DM-Beta\\Maps\\DM-Beta.ut2", "beta map"},
                      {"DM-Beta\\Textures\\SharedTex.utx", shared},
                      {"DM-Beta\\StaticMeshes\\Beta.usx", "beta meshes"},
                      {"DM-Beta\\shot.jpg", "picture"}}));

    ScriptedDialogs dialogs;
    TForm1 form(&dialogs, g.programFolder);
    form.startUp();
    QCOMPARE(lines(form.TabSheet1->LB), QStringList({"CTF-Alpha.zip", "DM-Beta.rar"}));

    select(form.TabSheet1->LB, "CTF-Alpha.zip");
    form.TabSheet1->bInstallSavedMaps->click();
    form.Pbars()->BitBtn1->click();
    // Queued only before the second install: the first install must raise no box, and the second
    // must ask about the package the first already placed.
    dialogs.expectMessage("SharedTex.utx already exists", Dialogs::Yes);
    select(form.TabSheet1->LB, "DM-Beta.rar");
    form.TabSheet1->bInstallSavedMaps->click();
    form.Pbars()->BitBtn1->click();
    VERIFY_DIALOGS(dialogs);
    QVERIFY(form.isEnabled());
    // The uninstall list shows names without the archive extension, and installed archives leave
    // the install list.
    QCOMPARE(lines(form.TabSheet4->LBun), QStringList({"CTF-Alpha", "DM-Beta"}));
    QVERIFY(form.TabSheet1->LB->count() == 0);
    const QMap<QString, QByteArray> installed = snapshot(g.gameFolder);
    for (const char* file : {"Maps/CTF-Alpha.ut2", "Maps/DM-Beta.ut2", "Textures/SharedTex.utx", "Sounds/Alpha.uax",
                             "StaticMeshes/Beta.usx"})
        QVERIFY2(installed.contains(file), file);

    // Uninstalled in install order, so the first uninstall must leave alone the package both maps
    // share.
    select(form.TabSheet4->LBun, "CTF-Alpha");
    form.TabSheet4->bUninstallMaps->click();
    form.Pbars()->BitBtn1->click();
    QVERIFY(QFileInfo::exists(g.gameFolder + "/Textures/SharedTex.utx"));   // DM-Beta still uses it
    QVERIFY(!QFileInfo::exists(g.gameFolder + "/Maps/CTF-Alpha.ut2"));

    select(form.TabSheet4->LBun, "DM-Beta");
    form.TabSheet4->bUninstallMaps->click();
    form.Pbars()->BitBtn1->click();
    // The queue is empty here, so any box raised by either uninstall has already failed the test.
    VERIFY_DIALOGS(dialogs);

    QMap<QString, QByteArray> after = snapshot(g.gameFolder);
    // By design the merged registration list keeps the map's lines, and help files stay.
    QVERIFY(after.contains("System/XMaps.int"));
    // The merged list must differ from the original. It and its .old copy are then dropped from
    // the comparison.
    QVERIFY(after.value("System/XMaps.int") != before.value("System/XMaps.int"));
    after.remove("System/XMaps.int");
    after.remove("System/XMaps.int.old");
    // Help files are dropped regardless of letter case; removing while looping is fine because
    // keys() returns a copy.
    for (const QString& key : after.keys())
        if (key.startsWith("Help/", Qt::CaseInsensitive)) after.remove(key);
    QMap<QString, QByteArray> expected = before;
    expected.remove("System/XMaps.int");
    QCOMPARE(after, expected);
    // Both archives are offered for installing again.
    QCOMPARE(lines(form.TabSheet1->LB), QStringList({"CTF-Alpha.zip", "DM-Beta.rar"}));
    QVERIFY(form.TabSheet4->LBun->count() == 0);
    QList<SharedFileRecord> sharedRecords;
    QVERIFY(records::readShared(g.programFolder + "/sharedfiles.dat", sharedRecords, nullptr));
    // With both maps gone, no shared-file record may remain.
    QVERIFY(sharedRecords.isEmpty());
}

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
