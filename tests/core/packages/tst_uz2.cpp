// The .uz2 form: what we write inflates, read by a second implementation written from the block format
// alone (tests/support/uz2_reference.py, Python's zlib), to the exact bytes of its source; files made the
// way the game's tool makes them are read back by ours; and every way a file can lie about its blocks
// ends the reading with a clear error, with nothing written.
#include "packages/uz2.h"
#include "platform/fs.h"
#include "support/real_map.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

namespace {

// True only when the file opened and every byte went out, so a short write fails the caller's
// QVERIFY rather than leaving a silently truncated input.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // An unreadable file gives a marker rather than an empty array, so the "empty file" row cannot
    // pass by comparing two empty results.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Seeded, so each run produces the same bytes; each generated 32-bit value contributes only its
// low byte.
QByteArray randomBytes(int size, quint32 seed) {
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (int i = 0; i < size; ++i) b[i] = char(g.generate());
    return b;
}

QByteArray text(int size) {
    QByteArray b;
    // Numbers cycle through 977 values, so the text compresses well without being one repeated
    // run; the loop overshoots and the truncate trims it to exactly size bytes.
    for (int i = 0; b.size() < size; ++i) b += "Texture" + QByteArray::number(i % 977) + " Mesh Actor ";
    b.truncate(size);
    return b;
}

// Runs the reference script; its error line in *error when it refuses.
bool reference(const QString& mode, const QString& in, const QString& out, QString* error = nullptr) {
    const QString python = QStandardPaths::findExecutable("python3");
    // qFatal stops the whole test run instead of failing one row, since no reference comparison
    // can be made without the interpreter.
    if (python.isEmpty()) qFatal("python3 is needed by this test (scripts/deps.sh installs it)");
    QProcess p;
    p.start(python, {QStringLiteral(TARROW_TEST_DATA_DIR "/../support/uz2_reference.py"), mode, in, out});
    p.waitForFinished(60000);
    if (error) *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // Success needs both a normal exit and code 0; the trimmed stderr is captured first, so a
    // refusal still reports the script's reason.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Little-endian: le(0x01020304) is the bytes 04 03 02 01, the order a block's two sizes are read
// in.
QByteArray le(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
    return b;
}

QByteArray zlibOf(const QByteArray& data) {
    // compressBound is the most compress can need; compress lowers size to what it used, and the
    // truncate keeps just the stream.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()));
    out.truncate(int(size));
    return out;
}

// A block as a writer might make it: its two sizes as given, then the bytes.
QByteArray block(quint32 packed, quint32 unpacked, const QByteArray& bytes) { return le(packed) + le(unpacked) + bytes; }
// Both sizes agree with the stream, so the damaged cases can pair a valid block with a broken one.
QByteArray goodBlock(const QByteArray& data) {
    const QByteArray z = zlibOf(data);
    return block(quint32(z.size()), quint32(data.size()), z);
}

// name becomes the test row's name, file is the whole .uz2 content, and says is text the error
// must contain.
struct Damaged {
    const char* name;
    QByteArray file;
    QString says;
};

QList<Damaged> damagedFiles() {
    const QByteArray hundred = text(100);
    const QByteArray z = zlibOf(hundred);
    // good holds exactly one full block, so the truncated cases cut only after a valid first
    // block, and the last case expects its fault at good.size(), the first block's 8 size bytes
    // plus its stream.
    const QByteArray good = goodBlock(text(uz2::kBlock));
    const QByteArray big = text(uz2::kBlock + 1);
    // 1u << 31 prints as 2147483648 in the expected text; good.left(5) leaves 5 of the 8 size
    // bytes of a second block.
    return {
        {"a block of no bytes", block(quint32(z.size()), 0, z), "a block of 0 bytes"},
        {"a block over 32,768", block(quint32(zlibOf(big).size()), quint32(big.size()), zlibOf(big)), "a block of 32769 bytes"},
        {"no compressed bytes", block(0, 100, {}), "0 compressed bytes"},
        {"a compressed size past any block", block(1u << 31, 100, z), "2147483648 compressed bytes"},
        {"inflates to more than it says", block(quint32(z.size()), 99, z), "more than the 99 bytes"},
        {"inflates to less than it says", block(quint32(z.size()), 101, z), "100 bytes, not the 101"},
        {"bytes after its zlib stream", block(quint32(z.size() + 2), 100, z + "xx"), "2 bytes follow"},
        {"a broken zlib stream", block(8, 100, "garbage!"), "broken"},
        {"a zlib stream cut short", block(quint32(z.size() - 3), 100, z.left(z.size() - 3)), "ends early"},
        {"cut in the sizes", good + good.left(5), "ends inside a block (5 of its 8 size bytes"},
        {"cut in the stream", good + good.left(good.size() - 1), "ends inside a block"},
        {"the second block damaged, found where it lies", good + block(quint32(z.size()), 99, z),
         QStringLiteral("at byte %1").arg(good.size())},
    };
}

}  // namespace

class TestUz2 : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("level");
        QTest::newRow("empty file") << QByteArray() << 9;
        QTest::newRow("one byte") << QByteArray("x") << 9;
        // This row and the next sit on either side of the block size, giving one full block, then
        // a full block plus a one-byte block.
        QTest::newRow("exactly one block") << text(uz2::kBlock) << 9;
        QTest::newRow("one block and a byte") << text(uz2::kBlock + 1) << 9;
        QTest::newRow("text, many blocks, level 1") << text(300000) << 1;
        QTest::newRow("incompressible") << randomBytes(100000, 7) << 9;
        QTest::newRow("zeros (high ratio)") << QByteArray(1 << 20, '\0') << 9;
        QTest::newRow("real map") << realTorpedoMap() << 9;
    }
    // Written through a part file, read back before it takes its name, then read by the reference.
    void roundTrip() {
        QFETCH(QByteArray, source);
        QFETCH(int, level);
        QTemporaryDir dir;
        const QString src = dir.filePath("Pack.utx");
        QVERIFY(writeFile(src, source));
        fs::EntryFolder folder;
        QVERIFY(folder.open(fs::resolve(dir.path())));
        fs::PartFile part;
        QVERIFY(part.open(folder, "Pack.utx.uz2"));
        // The output goes only to the part file; it has no name in the folder until commitReplace.
        const uz2::FileResult made = uz2::compressInto(src, part, level);
        QVERIFY2(made.ok, qPrintable(made.error));
        QCOMPARE(made.sourceSize, qint64(source.size()));
        QCOMPARE(made.sha1, QCryptographicHash::hash(source, QCryptographicHash::Sha1));
        QByteArray uz2Sha1;
        // Reads the uncommitted part back and also returns the SHA-1 of the .uz2 bytes, which is
        // later checked against the file on disk.
        const uz2::FileResult back = uz2::verifyPart(part, &uz2Sha1);
        QVERIFY2(back.ok, qPrintable(back.error));
        QCOMPARE(back.sha1, made.sha1);
        QVERIFY(part.commitReplace());
        const QByteArray written = readFile(dir.filePath("Pack.utx.uz2"));
        QCOMPARE(written.size(), made.outputSize);
        QCOMPARE(uz2Sha1, QCryptographicHash::hash(written, QCryptographicHash::Sha1));
        // The in-memory encoder must give byte for byte what the file path wrote at the same
        // level.
        QCOMPARE(written, uz2::encode(source, level));

        QString error;
        QVERIFY2(reference("decode", dir.filePath("Pack.utx.uz2"), dir.filePath("ref.out"), &error), qPrintable(error));
        QVERIFY(readFile(dir.filePath("ref.out")) == source);

        // Ours reads it back whatever the pieces it is fed in (byte by byte where that stays quick).
        uz2::Decoder decoder;
        QByteArray inflated;
        // Under 100,000 bytes every byte is fed alone; otherwise 4093 is odd, so piece edges keep
        // falling at different offsets within the 8-byte size headers.
        const qsizetype piece = written.size() < 100000 ? 1 : 4093;
        for (qsizetype at = 0; at < written.size(); at += piece)
            QVERIFY(decoder.feed(written.constData() + at, std::min(piece, written.size() - at), [&](const char* p, qint64 n) {
                inflated.append(p, n);
                return true;
            }));
        // Feeding every piece is not enough; finish must also report success.
        QVERIFY(decoder.finish());
        QVERIFY(inflated == source);
    }

    // Files in the game's tool's form (zlib's default level, blocks of 32,768) are read by ours.
    void readsTheGameToolsForm_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("real map") << realTorpedoMap();
        QTest::newRow("text") << text(100000);
    }
    void readsTheGameToolsForm() {
        QFETCH(QByteArray, source);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("in"), source));
        // The reference's encode mode makes the file in the game tool's form, not in ours.
        QVERIFY(reference("encode", dir.filePath("in"), dir.filePath("Map.ut2.uz2")));
        fs::EntryFolder folder;
        QVERIFY(folder.open(fs::resolve(dir.path())));
        fs::PartFile part;
        QVERIFY(part.open(folder, "Map.ut2"));
        const uz2::FileResult r = uz2::decompressInto(dir.filePath("Map.ut2.uz2"), part);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(part.commitReplace());
        QVERIFY(readFile(dir.filePath("Map.ut2")) == source);
        // r.sha1 is the hash of the inflated output, not of the .uz2 file.
        QCOMPARE(r.sha1, QCryptographicHash::hash(source, QCryptographicHash::Sha1));
    }

    void damaged_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("says");
        // Rows come from damagedFiles, so damagedForTheReferenceToo checks exactly the same files.
        for (const Damaged& d : damagedFiles()) QTest::newRow(d.name) << d.file << d.says;
    }
    // A clear error, and decompressing the file leaves nothing behind.
    void damaged() {
        QFETCH(QByteArray, file);
        QFETCH(QString, says);
        QByteArray out;
        QString error;
        QVERIFY(!uz2::decode(file, out, &error));
        QVERIFY2(error.contains(says), qPrintable(error));
        // A failed decode must leave out empty, not hold the blocks inflated before the fault.
        QVERIFY(out.isEmpty());

        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("Bad.utx.uz2"), file));
        // A separate output folder, so the final listing sees only what decompressing left there.
        QDir(dir.path()).mkdir("out");
        {
            fs::EntryFolder folder;
            QVERIFY(folder.open(fs::resolve(dir.filePath("out"))));
            fs::PartFile part;
            QVERIFY(part.open(folder, "Bad.utx"));
            const uz2::FileResult r = uz2::decompressInto(dir.filePath("Bad.utx.uz2"), part);
            QVERIFY(!r.ok);
            // The error must also name the .uz2 file, not only the fault.
            QVERIFY2(r.error.contains(says) && r.error.contains("Bad.utx.uz2"), qPrintable(r.error));
        }
        // Hidden is included so a leftover hidden part file also fails the comparison.
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Each damaged file above breaks the format for the reference too: the cases are real faults.
    void damagedForTheReferenceToo() {
        QTemporaryDir dir;
        // check mode takes every file in one run, so one interpreter start covers all cases.
        QStringList args{QStringLiteral(TARROW_TEST_DATA_DIR "/../support/uz2_reference.py"), "check"};
        const QList<Damaged> files = damagedFiles();
        for (qsizetype i = 0; i < files.size(); ++i) {
            args << dir.filePath(QString::number(i));
            QVERIFY(writeFile(args.last(), files[i].file));
        }
        QProcess p;
        p.start(QStandardPaths::findExecutable("python3"), args);
        QVERIFY(p.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
        // One output line per file, in argument order, so line i belongs to files[i].
        QCOMPARE(lines.size(), files.size());
        // Any line other than "ok" counts as the reference refusing that file.
        for (qsizetype i = 0; i < files.size(); ++i) QVERIFY2(lines[i] != u"ok", files[i].name);
    }
};

// Runs without a GUI application.
QTEST_GUILESS_MAIN(TestUz2)
#include "tst_uz2.moc"
