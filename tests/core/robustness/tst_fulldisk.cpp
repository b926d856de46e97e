// A full disk, wherever a write meets it: extracting a ZIP or RAR archive, copying a file into the game,
// rewriting one of our own files. Each ends as a failure whose text says "not enough space on the disk"
// with the path, and leaves neither a partial file nor a part file behind. Once on a real small disk (a
// tmpfs of its own, when this machine lets the test mount one), and once with the write cut short on
// purpose.
#include "archives/archive.h"
#include "platform/fs.h"
#include "archives/rararchive.h"
#include "archives/ziparchive.h"
#include "support/rar_writer.h"
#include "support/scripted_dialogs.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

QByteArray noise(int size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char& c : data) c = static_cast<char>(gen.bounded(256));
    return data;
}

// A write of 1 MiB that does not compress, of the given kind, into dest. Returns whether it
// succeeded; *error holds the failure's text; *target the path the user should be told.
bool writeInto(const QString& kind, const QString& scratch, const QString& dest, QString* error, QString* target) {
    const QByteArray data = noise(1 << 20);
    if (kind == "zip") {
        makeZip(scratch + "/big.zip", {{"Maps/DM-Big.ut2", data}}, {}, ZIP_EM_NONE, ZIP_CM_STORE);
        ScriptedDialogs dialogs;
        dialogs.expectMessage("not enough space on the disk");
        ZipArchive zip;
        zip.ExtrBaseDir = dest;
        zip.setZipFileName(scratch + "/big.zip");
        const int code = zip.Extract();
        archive::tell(dialogs, zip.takeNotices());
        *error = zip.ErrMessage();
        *target = dest + "/DM-Big.ut2";
        return code == 0 && dialogs.allAnswered();
    }
    if (kind == "rar4" || kind == "rar5") {
        const QString archive = scratch + "/big.rar";
        kind == "rar4" ? makeRar4(archive, {{"Maps\\DM-Big.ut2", data}}) : makeRar5(archive, {{"Maps\\DM-Big.ut2", data}});
        RarArchive rar;
        rar.prepare(archive, DFRAR_EXTRACT);
        rar.Directory = dest;
        const bool ok = rar.Extract();
        *error = rar.lastError();
        *target = dest + "/Maps/DM-Big.ut2";
        return ok;
    }
    *target = dest + "/DM-Big.ut2";
    if (kind == "copy into the game" || kind == "placing from another disk") {
        QFile source(scratch + "/DM-Big.ut2");
        if (!source.open(QIODevice::WriteOnly) || source.write(data) != data.size()) return false;
        source.close();
        if (kind == "placing from another disk") return fs::placeFile(source.fileName(), *target, error);
        return fs::copyFile(source.fileName(), *target, false, error);
    }
    return fs::writeFileAtomic(*target, data, error);
}

void addKinds() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"zip", "rar4", "rar5", "copy into the game", "our own file"}) QTest::newRow(kind) << kind;
}

void verifyFullDiskFailure(const QString& kind, const QString& scratch, const QString& dest) {
    QString error;
    QString target;
    QVERIFY2(!writeInto(kind, scratch, dest, &error, &target), "the write did not fail");
    QVERIFY2(error.contains(QDir::toNativeSeparators(target) + ": not enough space on the disk"), qPrintable(error));
    // No file at all, hidden part files included; an empty folder made for an entry may stay.
    QDirIterator files(dest, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QVERIFY2(!files.hasNext(), qPrintable("left behind: " + files.next()));
}

}  // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { fs::faults::disarm(); }

    void realFullDisk_data() {
        addKinds();
        // Placing within one disk is a rename; from another disk it is a copy that can meet the full disk.
        QTest::newRow("placing from another disk") << QString("placing from another disk");
    }
    void realFullDisk() {
        QFETCH(QString, kind);
        QTemporaryDir scratch;
        QTemporaryDir disk;
#ifdef Q_OS_LINUX
        // A disk of 256 KiB, mounted where only this test process sees it.
        static const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!mounted || mount("tmpfs", QFile::encodeName(disk.path()).constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("no small disk of our own can be mounted here");
        verifyFullDiskFailure(kind, scratch.path(), disk.path());
        umount(QFile::encodeName(disk.path()).constData());
#else
        QSKIP("no small disk of our own can be mounted here");
#endif
    }

    void injectedShortWrite_data() { addKinds(); }
    void injectedShortWrite() {
        QFETCH(QString, kind);
        QTemporaryDir scratch;
        QTemporaryDir dest;
        fs::faults::fillDiskAt(1);   // the first piece written meets a full disk
        verifyFullDiskFailure(kind, scratch.path(), dest.path());
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
