// The package index: filled by the database update from what is new or changed, never reading an
// unchanged archive again, giving each map's texts and picture back after a restart, and rebuilt without
// a word when its file is damaged, deleted or not a plain file.
#include "packages/packageindex.h"
#include "database/mapdatabase.h"
#include "database/update.h"
#include "platform/fs.h"
#include "support/core_fixture.h"
#include "support/package_writer.h"
#include "support/zip_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

namespace {

const QByteArray Palette("\x10\x20\x30\xFF\x40\x50\x60\x80", 8);

QByteArray mapBytes(const QByteArray& title) {
    return packageBytes(mapWithScreenshot(0, 2, 1, QByteArray("\x01\x00", 2), Palette, title));
}

void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

}  // namespace

class TestPackageIndex : public QObject {
    Q_OBJECT

    std::unique_ptr<CoreFixture> f;

    QString indexPath() const { return f->state.programFolder + "/packages.idx"; }
    // The database update with the index, as both programs run it; the number of archives it read.
    int update() {
        QList<MapRecord> table;
        packageindex::Index index(f->state.programFolder);
        index.load();
        if (dbupdate::run(f->ctx()).ended == CommandResult::Ended::Failed || !f->maps->load(table, nullptr)) return -1;
        return packageindex::refresh(f->state, table, f->archives, index);
    }
    QString titleOf(const QString& archive) {
        packageindex::Index index(f->state.programFolder);
        if (!index.load()) return "(no index)";
        const packageindex::Item* item = index.current(fs::resolve(f->g.savedMaps + "/" + archive));
        return item && !item->maps.isEmpty() ? item->maps[0].title : "(not indexed)";
    }

private slots:
    void init() {
        f = std::make_unique<CoreFixture>();
        QVERIFY(f->make());
        QVERIFY(makeZip(f->g.savedMaps + "/CTF-Foo.zip", {{"Maps/CTF-Foo.ut2", mapBytes("Foo")}, {"Textures/FooTex.utx", "t"}}));
        QVERIFY(makeZip(f->g.savedMaps + "/DM-Bar.zip", {{"Maps/DM-Bar.ut2", mapBytes("Bar")}}));
    }

    // Read once; unchanged archives are not read again; a changed one is; a gone one is forgotten. The
    // picture comes back from the file after a restart, as it was read.
    void readsWhatIsNewOrChanged() {
        QCOMPARE(packageindex::updateDatabase(f->ctx()).ended, CommandResult::Ended::Done);
        QCOMPARE(titleOf("CTF-Foo.zip"), QString("Foo"));
        QCOMPARE(titleOf("DM-Bar.zip"), QString("Bar"));
        QCOMPARE(update(), 0);

        QVERIFY(makeZip(f->g.savedMaps + "/DM-Bar.zip", {{"Maps/DM-Bar.ut2", mapBytes("Bar 2")}}));
        setModified(f->g.savedMaps + "/DM-Bar.zip", QDateTime::currentDateTime().addSecs(-3600));
        QCOMPARE(update(), 1);
        QCOMPARE(titleOf("DM-Bar.zip"), QString("Bar 2"));
        QVERIFY(QFile::remove(f->g.savedMaps + "/CTF-Foo.zip"));
        QCOMPARE(update(), 0);

        packageindex::Index index(f->state.programFolder);
        QVERIFY(index.load());
        QCOMPARE(index.size(), 1);
        const packageindex::Item* item = index.current(fs::resolve(f->g.savedMaps + "/DM-Bar.zip"));
        QVERIFY(item);
        QCOMPARE(item->packages, QStringList{"DM-Bar.ut2"});
        const texture::Mip mip = index.screenshot(item->maps[0]);
        QCOMPARE(mip.format, 0);
        QCOMPARE(QSize(mip.width, mip.height), QSize(2, 1));
        QCOMPARE(mip.data, QByteArray("\x01\x00", 2));
        QCOMPARE(mip.palette, Palette);
    }

    // An installed map is indexed where the game has it, keyed by that file.
    void installedMapsFromTheGame() {
        QVERIFY(writeBytes(f->g.gameFolder + "/Maps/DM-Old.ut2", mapBytes("Old")));
        QList<MapRecord> table;
        MapRecord r;
        r.archive_name = "DM-Old.zip";
        r.folder = f->g.savedMaps + "/";
        r.installed = 1;
        r.archive_deleted = 1;
        r.files = {"DM-Old.ut2"};
        r.file_count = 1;
        table << r;
        packageindex::Index index(f->state.programFolder);
        QCOMPARE(packageindex::refresh(f->state, table, f->archives, index), 1);
        const QList<packageindex::Found> maps = packageindex::mapsOf(f->state, r, index);
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps[0].map->title, QString("Old"));
        QVERIFY(!index.screenshot(*maps[0].map).isNull());   // still only in memory: given from there
    }

    void damaged_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"deleted", "cut short", "an entry's byte changed", "garbage", "empty", "a folder"})
            QTest::newRow(how) << QString(how);
    }
    // A damaged or deleted index is read again from the archives by the next update, without a box.
    void damaged() {
        QFETCH(QString, how);
        QCOMPARE(update(), 2);
        QByteArray bytes;
        QVERIFY(fs::readFile(indexPath(), bytes));
        QVERIFY(QFile::remove(indexPath()));
        if (how == "cut short") QVERIFY(writeBytes(indexPath(), bytes.left(bytes.size() / 3)));
        if (how == "an entry's byte changed") QVERIFY(writeBytes(indexPath(), bytes.left(40) + char(bytes[40] ^ 1) + bytes.mid(41)));
        if (how == "garbage") QVERIFY(writeBytes(indexPath(), QByteArray(5000, '\xA5')));
        if (how == "empty") QVERIFY(writeBytes(indexPath(), {}));
        if (how == "a folder") QVERIFY(QDir().mkpath(indexPath()));
        QVERIFY(!packageindex::Index(f->state.programFolder).load());
        if (how == "a folder") {
            QCOMPARE(update(), 2);   // read again each time, the folder left alone
            QVERIFY(QFileInfo(indexPath()).isDir());
            return;
        }
        QCOMPARE(update(), 2);
        QCOMPARE(titleOf("CTF-Foo.zip"), QString("Foo"));
        QCOMPARE(update(), 0);
    }

    // A link in the index's place is never written through.
    void linkIsNotFollowed() {
        const QString target = f->tmp.filePath("elsewhere.idx");
        QVERIFY(writeBytes(target, "mine"));
        QVERIFY(QFile::link(target, indexPath()));
        QCOMPARE(update(), 2);
        QByteArray bytes;
        QVERIFY(fs::readFile(target, bytes));
        QCOMPARE(bytes, QByteArray("mine"));
        QVERIFY(QFileInfo(indexPath()).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestPackageIndex)
#include "tst_packageindex.moc"
