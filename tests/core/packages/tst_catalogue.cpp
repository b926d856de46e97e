// A map's catalogue entry and screenshot: the real map from disk and out of every kind of archive, its
// picture compared with an independent decode kept beside it; crafted maps for each picture format and
// for every way a map can lie about its properties and textures.
#include "packages/catalogue.h"
#include "packages/pngfile.h"
#include "packages/texture.h"
#include "archives/archive.h"
#include "archives/ziparchive.h"
#include "support/package_writer.h"
#include "support/rar_writer.h"
#include "support/real_map.h"
#include "support/sevenzip_writer.h"
#include "support/umod_writer.h"
#include "support/zip_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Succeeds only when the file opens for writing and every byte of data is written; a short write
// counts as failure.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The first map of an archive, streamed out of it.
catalogue::MapInfo firstMapOf(const QString& path) {
    // The zip handler is handed to Archives, which then lists and streams every archive kind in
    // realMap's rows, not only zip.
    ZipArchive zip;
    archive::Archives archives(zip);
    const archive::Listing listing = archives.list(path, archive::Reading::Quiet);
    // Only the first entry ending in .ut2, in any case, is read; a readme listed before it is
    // passed over.
    for (const archive::Entry& e : listing.entries)
        if (e.name().endsWith(".ut2", Qt::CaseInsensitive))
            return catalogue::readStreamed(e.size, [&](const std::function<bool(const char*, qint64)>& sink) {
                return archives.stream(path, e.stored, sink);
            });
    // With no map entry the result holds only an error naming the archive and any listing error,
    // so realMap's empty-error check fails with that reason.
    catalogue::MapInfo none;
    none.error = "no map in " + path + ": " + listing.error;
    return none;
}

// One 16-byte DXT5 block for a 4 x 4 picture; its last 8 bytes, the colour half, are reused below
// as DXT3's colour block.
QByteArray solidDxt5Block() {
    // Alpha 128 everywhere (both end alphas 128, indexes 0); colour red 5:6:5 at both ends.
    return QByteArray("\x80\x80\0\0\0\0\0\0", 8) + QByteArray("\x00\xF8\x00\xF8\0\0\0\0", 8);
}

}  // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    // One row per way the real map reaches the reader: a plain file, or inside a zip, RAR 4, RAR
    // 5, 7z or umod archive.
    void realMap_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"file", "zip", "rar4", "rar5", "7z", "umod"}) QTest::newRow(how) << QString(how);
    }
    void realMap() {
        QFETCH(QString, how);
        const QByteArray map = realTorpedoMap();
        QCOMPARE(map.size(), 4237163);
        QTemporaryDir dir;
        catalogue::MapInfo info;
        if (how == "file") {
            QVERIFY(writeFile(dir.filePath("UWRM-Torpedo.ut2"), map));
            info = catalogue::readFile(dir.filePath("UWRM-Torpedo.ut2"));
        } else {
            // Both RAR rows use the .rar extension; each other row uses its own name, giving
            // Torpedo.zip, Torpedo.7z and Torpedo.umod.
            const QString path = dir.filePath("Torpedo." + (how.startsWith("rar") ? QString("rar") : how));
            // The zip and 7z archives list a readme before the map, so firstMapOf must skip a
            // non-map entry.
            if (how == "zip") QVERIFY(makeZip(path, {{"Readme.txt", "x"}, {"Maps/UWRM-Torpedo.ut2", map}}));
            if (how == "rar4") QVERIFY(makeRar4(path, {{"Maps\\UWRM-Torpedo.ut2", map}}));
            if (how == "rar5") QVERIFY(makeRar5(path, {{"Maps\\UWRM-Torpedo.ut2", map}}));
            if (how == "7z") QVERIFY(make7z(path, {{"Readme.txt", "x"}, {"Maps/UWRM-Torpedo.ut2", map}}));
            if (how == "umod") {
                UmodShape shape;
                shape.files = {{"Maps\\UWRM-Torpedo.ut2", map}};
                QVERIFY(writeUmod(path, shape));
            }
            // Every archive row goes through the same streamed read, so the expectations below
            // hold for all five archive kinds alike.
            info = firstMapOf(path);
        }
        // The error is checked first so a failed read reports its reason rather than a mismatch on
        // a later field.
        QCOMPARE(info.error, QString());
        QCOMPARE(info.version, 128);
        QCOMPARE(info.licensee, 29);
        QCOMPARE(info.guid.toHex(), QByteArray("545095cb16aef34a8e55b76a46cba5bb"));
        QCOMPARE(info.generations, 1u);
        QCOMPARE(info.needs, realTorpedoNeeds());
        QVERIFY(info.hasSummary);
        QCOMPARE(info.title, QString("S-Comm Outpost - Torpedo 1"));
        QCOMPARE(info.author, QString("Nicholas -ProjectX- Udell"));
        QVERIFY2(info.description.startsWith("Space Communications Outpost Torpedo 1"), qPrintable(info.description));
        QCOMPARE(info.playersMin, 4);
        QCOMPARE(info.playersMax, 6);
        QCOMPARE(info.defaultGameType, QString("UnWheel.UWGameRabbit"));
        QCOMPARE(info.screenshotError, QString());
        QCOMPARE(info.screenshot.format, int(texture::DXT1));
        QCOMPARE(info.screenshot.width, 512);
        QCOMPARE(info.screenshot.height, 256);

        // Every pixel as the independent decoder beside the fixture made it.
        QByteArray rgba;
        // decode turns the mip into RGBA bytes and returns an empty string on success.
        QCOMPARE(texture::decode(info.screenshot, rgba), QString());
        QFile reference(QString(TARROW_TEST_DATA_DIR) + "/real/UWRM-Torpedo-screenshot.png");
        QVERIFY(reference.open(QIODevice::ReadOnly));
        int width = 0, height = 0;
        QByteArray expected;
        // png::decode fills width, height and RGBA bytes; sizes are compared before bytes so a
        // size mismatch is reported as such.
        QVERIFY(png::decode(reference.readAll(), width, height, expected));
        QCOMPARE(width, 512);
        QCOMPARE(height, 256);
        QCOMPARE(rgba.size(), expected.size());
        // Byte-for-byte equality over 512 x 256 pixels of 4 bytes, 524288 bytes in all.
        QCOMPARE(rgba, expected);
    }

    // Each row pairs a crafted map, whose texts come from mapWithScreenshot, with the RGBA bytes
    // its picture must decode to.
    void formats_data() {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QByteArray>("rgba");
        const QByteArray palette("\x10\x20\x30\xFF\x40\x50\x60\x80", 8);
        // A 2 x 2 picture with indexes 0, 1, 1, 0: pixels 0 and 3 take colour 0, pixels 1 and 2
        // colour 1, so the expected bytes are colour 0, colour 1, colour 1, colour 0.
        QTest::newRow("P8 with its palette")
            << packageBytes(mapWithScreenshot(texture::P8, 2, 2, QByteArray("\x00\x01\x01\x00", 4), palette))
            << palette + palette.mid(4) + palette.left(4);
        // One pixel stored 01 02 03 04 comes out 03 02 01 04: the first and third bytes swap, the
        // second and alpha stay.
        QTest::newRow("RGBA8 stored B, G, R, A")
            << packageBytes(mapWithScreenshot(texture::RGBA8, 1, 1, QByteArray("\x01\x02\x03\x04", 4)))
            << QByteArray("\x03\x02\x01\x04", 4);
        QByteArray red;
        // A 4 x 4 DXT block decodes to 16 pixels, each full red with alpha 0x80 from the block's
        // alpha half.
        for (int i = 0; i < 16; ++i) red += QByteArray("\xFF\x00\x00\x80", 4);
        QTest::newRow("DXT5") << packageBytes(mapWithScreenshot(texture::DXT5, 4, 4, solidDxt5Block())) << red;
        QByteArray redOpaque;
        for (int i = 0; i < 16; ++i) redOpaque += QByteArray("\xFF\x00\x00\xFF", 4);
        // DXT3 keeps 4 explicit alpha bits per pixel; eight 0xFF bytes set every one to the
        // maximum, so the same red colour block decodes opaque.
        QTest::newRow("DXT3") << packageBytes(mapWithScreenshot(texture::DXT3, 4, 4,
                                                                QByteArray(8, '\xFF') + solidDxt5Block().mid(8)))
                              << redOpaque;
    }
    void formats() {
        QFETCH(QByteArray, package);
        QFETCH(QByteArray, rgba);
        const catalogue::MapInfo info = catalogue::readBytes(package);
        QCOMPARE(info.error, QString());
        QCOMPARE(info.title, QString("Foo Station"));
        QCOMPARE(info.author, QString("Ann Maker"));
        QCOMPARE(info.playersMin, 2);
        QCOMPARE(info.playersMax, 8);
        QCOMPARE(info.screenshotError, QString());
        QByteArray decoded;
        QCOMPARE(texture::decode(info.screenshot, decoded), QString());
        QCOMPARE(decoded.toHex(), rgba.toHex());
    }

    // Maps written before the two numbers say their players in one string.
    void playersAsText() {
        // The picture is built but never reached, since export 0's properties are replaced below.
        PackageShape s = mapWithScreenshot(texture::RGBA8, 1, 1, QByteArray(4, 'x'));
        s.version = 110;
        // Export 0 now holds only IdealPlayerCount as the string "4 - 12" and the end of
        // properties; the reader splits it into 4 and 12.
        s.exports[0].data = propertyTag(s, "IdealPlayerCount", 13, stringValue("4 - 12")) + propertyEnd(s);
        const catalogue::MapInfo info = catalogue::readBytes(packageBytes(s));
        QCOMPARE(info.error, QString());
        QCOMPARE(info.playersMin, 4);
        QCOMPARE(info.playersMax, 12);
        // With no Screenshot property left in export 0, no picture is found.
        QVERIFY(info.screenshot.isNull());
    }

    // A map that lies gives its texts where it can and no picture, with the reason; never a read past
    // what it holds.
    void hostile_data() {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("screenshotError");
        const QByteArray palette("\x10\x20\x30\xFF", 4);
        // Builds the standard crafted map, lets the row's change edit its shape and returns the
        // bytes; pal stays empty except in the palette row.
        const auto with = [](int format, int w, int h, const QByteArray& mip, auto change, const QByteArray& pal = {}) {
            PackageShape s = mapWithScreenshot(format, w, h, mip, pal);
            change(s);
            return packageBytes(s);
        };
        QTest::newRow("a property's size past its object") << with(texture::RGBA8, 1, 1, QByteArray(4, 'x'), [](PackageShape& s) {
            // Replaces the summary with one Title property whose 32-bit size 0x7FFFFFF0 dwarfs the
            // three bytes after it; the texts fail but the file still reads, so error stays empty.
            s.exports[0].data = compactIndex(s.name("Title")) + char(13 | 7 << 4) + le32(0x7FFFFFF0) + "Foo";
        }) << "" << "a property runs past the end of its object";
        QTest::newRow("a property naming no name") << with(texture::RGBA8, 1, 1, QByteArray(4, 'x'), [](PackageShape& s) {
            s.exports[0].data = compactIndex(5000) + char(2 | 2 << 4) + le32(1);
        }) << "" << "names name 5000";
        QTest::newRow("an object's data past the file") << with(texture::RGBA8, 1, 1, QByteArray(4, 'x'), [](PackageShape& s) {
            // Export 2, the texture, claims data near 2 GB into the file; this is the only row
            // whose whole read fails.
            s.exports[2].serialOffset = 0x7FFFFF00;
        }) << "lies outside the file" << "";
        QTest::newRow("a mip's size past the file") << with(texture::DXT1, 4, 4, QByteArray(8, 'x'), [](PackageShape& s) {
            s.exports[2].data = textureData(s, texture::DXT1, 4, 4, QByteArray(8, 'x'), 0, 0x7FFFFFF);
        }) << "" << "the texture's mip runs past the end of its object";
        // DXT1 takes 8 bytes per 4 x 4 block: 512 x 256 is 128 x 64 = 8192 blocks, 65536 bytes,
        // against the 100 given.
        QTest::newRow("DXT data short") << with(texture::DXT1, 512, 256, QByteArray(100, 'x'), [](PackageShape&) {})
                                        << "" << "holds 100 bytes, 512 x 256 takes 65536";
        QTest::newRow("a side of 100,000 pixels") << with(texture::DXT1, 100000, 4, QByteArray(8, 'x'), [](PackageShape&) {})
                                                  << "" << "not one Tarrow shows";
        QTest::newRow("a format not shown") << with(9, 4, 4, QByteArray(16, 'x'), [](PackageShape&) {}) << ""
                                            << "format 9 at 4 x 4 is not one Tarrow shows";
        QTest::newRow("a palette of 1,000 colours") << with(texture::P8, 1, 1, QByteArray(1, '\0'), [](PackageShape& s) {
            // Export 3 holds 1000 colours with all 4000 bytes present, so the rejection is of the
            // count, not of a short read.
            s.exports[3].data = propertyEnd(s) + compactIndex(1000) + QByteArray(4000, 'p');
        }, palette) << "" << "the palette holds 1000 colours";
        QTest::newRow("a screenshot in another package") << with(texture::RGBA8, 1, 1, QByteArray(4, 'x'), [](PackageShape& s) {
            // Screenshot points to object -1, a negative reference the reader takes as lying in
            // another package.
            s.exports[0].data = propertyTag(s, "Screenshot", 5, compactIndex(-1)) + propertyEnd(s);
        }) << "" << "the screenshot lies in another package";
        QTest::newRow("a sequence whose item runs on") << with(texture::RGBA8, 1, 1, QByteArray(4, 'x'), [](PackageShape& s) {
            // SequenceItems claims 3 items but holds one Time tag and no end marker, so reading
            // the items runs out of the object.
            s.exports[1].data = propertyTag(s, "SequenceItems", 9, compactIndex(3) + propertyTag(s, "Time", 4, le32(0))) +
                                propertyEnd(s);
        }) << "" << "a property runs past the end of its object";
    }
    void hostile() {
        QFETCH(QByteArray, package);
        QFETCH(QString, error);
        QFETCH(QString, screenshotError);
        const catalogue::MapInfo info = catalogue::readBytes(package);
        // An empty expected error demands an empty info.error; otherwise the message must contain
        // the expected words.
        QVERIFY2(error.isEmpty() ? info.error.isEmpty() : info.error.contains(error), qPrintable(info.error));
        // contains with an empty string always holds, so an empty expected screenshotError accepts
        // any reason.
        QVERIFY2(info.screenshotError.contains(screenshotError), qPrintable(info.screenshotError));
        QVERIFY(info.screenshot.isNull());
        // Streamed a byte at a time, the same.
        qint64 fed = 0;
        // The producer feeds one byte per call and stops as soon as the sink refuses more; the
        // empty QString it returns reports no stream error.
        const catalogue::MapInfo streamed = catalogue::readStreamed(package.size(), [&](const std::function<bool(const char*, qint64)>& sink) {
            for (qsizetype i = 0; i < package.size(); ++i, ++fed)
                if (!sink(package.constData() + i, 1)) break;
            return QString();
        });
        QCOMPARE(streamed.error, info.error);
        QCOMPARE(streamed.screenshotError, info.screenshotError);
    }

    // A palette index past the palette's colours is no picture.
    void paletteIndexOutOfRange() {
        const QByteArray palette("\x10\x20\x30\xFF\x40\x50\x60\x80", 8);
        // A 2 x 1 picture over a 2-colour palette whose second pixel uses index 0xC8, 200.
        const catalogue::MapInfo info =
            catalogue::readBytes(packageBytes(mapWithScreenshot(texture::P8, 2, 1, QByteArray("\x01\xC8", 2), palette)));
        // Reading the map does not weigh indexes against the palette, so no screenshot error is
        // given; the fault shows only at decode.
        QCOMPARE(info.screenshotError, QString());
        QByteArray rgba;
        QCOMPARE(texture::decode(info.screenshot, rgba), QString("pixel 1 uses colour 200 of a palette of 2"));
        // On failure decode leaves the output empty rather than half filled.
        QVERIFY(rgba.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
