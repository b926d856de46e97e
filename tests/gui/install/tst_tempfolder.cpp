// The temp folder never lets anything outside it be moved, copied or deleted: links are not followed and
// names that could act as a path are left alone, by lifting files up, placement and emptying alike.
#include "placement/placement.h"
#include "commands/tempfolder.h"
#include "platform/fs.h"
#include "support/game_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/records_helpers.h"
#include "progress/progresswindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

class TestTempFolder : public QObject {
    Q_OBJECT
private slots:
    void linksAndPathLikeNamesStayPut();
};

void TestTempFolder::linksAndPathLikeNamesStayPut() {
    QTemporaryDir tmp;
    const GameFixture g = makeGameFixture(tmp.path());
    AppState state;
    QVERIFY(loadState(g, state));
    const QString temp = state.tempFolder();
    const QString outside = tmp.path() + "/Outside";
    QVERIFY(writeBytes(outside + "/Secret.utx", "secret"));
    QVERIFY(writeBytes(outside + "/leak.utx", "leak"));
    QVERIFY(writeBytes(outside + "/direct.ut2", "direct"));

    QVERIFY(QFile::link(outside, temp + "/Linked"));                       // a folder leading out
    QVERIFY(QDir().mkpath(temp + "/Real"));
    QVERIFY(QFile::link(outside + "/leak.utx", temp + "/Real/Leak.utx"));   // a file leading out
    QVERIFY(QFile::link(outside + "/direct.ut2", temp + "/Direct.ut2"));
    QVERIFY(writeBytes(temp + "/Real/Sub/..\\..\\Escape.ut2", "escape"));  // backslashes in a Linux name
    QVERIFY(writeBytes(temp + "/..\\Top.usx", "top"));
    QVERIFY(writeBytes(temp + "/Real/Sub/Fine.usx", "fine"));
    const QStringList outsideBefore = filesBelow(outside);

    fs::liftFiles(temp, temp + "/Real");   // as a flat extraction lifts the files of its work folder
    QCOMPARE(readAll(temp + "/Fine.usx"), QByteArray("fine"));
    QVERIFY(!QFileInfo::exists(temp + "/Secret.utx"));
    QVERIFY(!QFileInfo(temp + "/Leak.utx").exists());

    ScriptedDialogs dialogs;
    ProgressWindow progress;
    progress.setValue(10);
    const PlaceResult result = placeExtractedFiles(state, dialogs, progress);
    VERIFY_DIALOGS(dialogs);
    QVERIFY(result.placed);
    QCOMPARE(result.filesPlaced, 1);
    QCOMPARE(filesBelow(g.gameFolder), QStringList({"StaticMeshes/Fine.usx", "System/ut2003.exe"}));

    QVERIFY(tempfolder::empty(temp));
    QVERIFY(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(filesBelow(outside), outsideBefore);
    QCOMPARE(readAll(outside + "/Secret.utx"), QByteArray("secret"));
    QCOMPARE(readAll(outside + "/leak.utx"), QByteArray("leak"));
    QCOMPARE(readAll(outside + "/direct.ut2"), QByteArray("direct"));
    // Nothing appeared beside the temp folder or the program folder.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"Demos", "Outside", "SavedMaps", "Tarrow", "UT2003"}));
    QCOMPARE(QDir(g.programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"mi_temp", "tarrow.ini"}));
}

QTEST_MAIN(TestTempFolder)
#include "tst_tempfolder.moc"
