// The record files against hand-made bytes: the map record (3224 bytes), the shared-file record (56 bytes),
// the previous release's map record (1440 bytes) and its one-time conversion.

#include "database/mapdatabase.h"
#include "database/records.h"
#include "platform/fs.h"
#include "state/gamefiles.h"
#include "support/records_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <limits>

Q_DECLARE_METATYPE(MapRecord)

namespace {

// Bytes of a record built by hand, field by field. Undefined bytes (padding, string tails) start as fill.
class Bytes {
public:
    // Every byte starts as the fill value, so any byte a test does not set stays recognisable, and
    // an encoder or decoder that depends on it shows up as a mismatch.
    Bytes(int size, char fill) : b_(size, fill) {}
    // Writes a length-prefixed string: the length goes in one byte at offset, and the characters
    // go from offset+1 on. For example, str(51, "M\\") stores 2 at byte 51 and the two characters
    // at bytes 52 and 53. A non-negative lengthByte is stored in place of the real length, so
    // str(0, "C.zip", 200) claims 200 characters but writes only 5. The caller keeps
    // offset+1+chars.size() inside the buffer.
    Bytes& str(int offset, const QByteArray& chars, int lengthByte = -1) {
        b_[offset] = static_cast<char>(lengthByte < 0 ? chars.size() : lengthByte);
        for (int i = 0; i < chars.size(); ++i) b_[offset + 1 + i] = chars[i];
        return *this;
    }
    Bytes& byte(int offset, char v) {
        b_[offset] = v;
        return *this;
    }
    // Stores v as four little-endian bytes, the byte order the records use; i32(160, 2) gives 02
    // 00 00 00 at bytes 160 to 163.
    Bytes& i32(int offset, qint32 v) {
        qToLittleEndian<qint32>(v, b_.data() + offset);
        return *this;
    }
    QByteArray bytes() const { return b_; }

private:
    QByteArray b_;
};

// A map record's bytes: name, folder, flags, count and files at their offsets.
QByteArray mapBytes(const QByteArray& name, const QByteArray& folder, char installed, qint32 deleted,
                    qint32 count, const QList<QByteArray>& files, int size = MapRecord::Size, char fill = '\xCC') {
    // The offsets written here give the map layout the tests rely on. The name length is at 0, the
    // folder length at 51, the installed byte at 152, and the archive-deleted int at 156. The file
    // count is at 160, and the file slots start at 164, each 51 bytes wide. The count is passed
    // apart from the list, so a test can state a count the list does not match.
    Bytes b(size, fill);
    b.str(0, name).str(51, folder).byte(152, installed).i32(156, deleted).i32(160, count);
    // File i starts at 164 + i * 51, so the second file starts at 215. With 60 slots the last one
    // ends at 164 + 60 * 51 = 3224, which is MapRecord::Size.
    for (int i = 0; i < files.size(); ++i) b.str(164 + i * 51, files[i]);
    return b.bytes();
}

// Only the bytes whose content the format defines: string tails and padding are zeroed.
QByteArray defined(QByteArray b, int files) {
    // Keeps a string's length byte and its first len characters and zeroes the rest of its field,
    // from offset+1+len through offset+capacity. The length is clamped to the capacity, so a
    // length byte of 200 in the 50-character name field clears nothing past byte 50. Example:
    // "CTF-Foo.zip" has length 11, so bytes 12 to 50 are zeroed.
    auto clearTail = [&b](int offset, int capacity) {
        const int len = std::min<int>(static_cast<unsigned char>(b[offset]), capacity);
        for (int i = offset + 1 + len; i <= offset + capacity; ++i) b[i] = 0;
    };
    clearTail(0, 50);
    clearTail(51, 100);
    // Bytes 153 to 155 sit between the installed byte at 152 and the int at 156, and no field owns
    // them.
    for (int i = 153; i < 156; ++i) b[i] = 0;
    // Slots at or past the record's file count are zeroed whole, length byte included. What an
    // encoder leaves in unused slots is therefore never compared.
    for (int f = 0; f < MapRecord::MaxFiles; ++f) {
        if (f < files) clearTail(164 + f * 51, 50);
        else
            for (int i = 0; i < 51; ++i) b[164 + f * 51 + i] = 0;
    }
    return b;
}

// The helper's mapRecord, as called here, sets name, folder, installed flag and files;
// archive_deleted is filled in afterwards.
MapRecord rec(const QString& name, const QString& folder, quint8 installed, qint32 deleted, const QStringList& files) {
    MapRecord r = mapRecord(name, folder, installed, files);
    r.archive_deleted = deleted;
    return r;
}

// A file that cannot be opened reads as an empty array, so comparing it against expected bytes
// fails instead of aborting the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns true only when the file opened and every byte was written.
bool writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Replaces %1 with 1 to n without padding, so ("T%1.utx", 3) gives T1.utx, T2.utx and T3.utx.
QStringList numbered(const QString& pattern, int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << pattern.arg(i);
    return out;
}

// mapBytes takes raw bytes, so names built as QStrings are converted with toLatin1 before being
// laid out.
QList<QByteArray> latin1(const QStringList& list) {
    QList<QByteArray> out;
    for (const QString& s : list) out << s.toLatin1();
    return out;
}

}  // namespace

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    // Both directions against the same hand-made bytes.
    void mapRecordMatchesItsBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<MapRecord>("record");
        // A mapRecord, when decoded, must equal the record; when encoded, it must match the
        // hand-made bytes over the defined bytes.
        QTest::newRow("installed map")
            << mapBytes("CTF-Foo.zip", "C:\\Maps\\", 1, 0, 2, {"CTF-Foo.ut2", "Foo.utx"})
            << rec("CTF-Foo.zip", "C:\\Maps\\", 1, 0, {"CTF-Foo.ut2", "Foo.utx"});
        QTest::newRow("cache map") << mapBytes("DM-Cached.ut2", "cache", 1, 1, 1, {"DM-Cached.ut2"})
                                   << rec("DM-Cached.ut2", "cache", 1, 1, {"DM-Cached.ut2"});
        // Each raw byte here pairs with the accented character at the same place in the expected
        // record. The byte 0x80 pairs with the euro sign, which Windows-1252 has and Latin-1
        // lacks.
        QTest::newRow("Windows-1252 names")
            << mapBytes("DM-Caf\xE9.zip", "D:\\Cartes \xE0 jouer\\", 0, 0, 2, {"\x80uro.utx", "Na\xEFve.uax"})
            << rec(QString::fromUtf8("DM-Café.zip"), QString::fromUtf8("D:\\Cartes à jouer\\"), 0, 0,
                   {QString::fromUtf8("€uro.utx"), QString::fromUtf8("Naïve.uax")});
        // All 60 slots are used, so the last file name ends at the record's final byte.
        QTest::newRow("all 60 files") << mapBytes("DM-Big.zip", "M\\", 0, 0, 60, latin1(numbered("T%1.utx", 60)))
                                      << rec("DM-Big.zip", "M\\", 0, 0, numbered("T%1.utx", 60));
        // All lengths and the count are zero; the other bytes keep the 0xCC fill and must not
        // reach the record.
        QTest::newRow("empty record") << mapBytes("", "", 0, 0, 0, {}) << rec("", "", 0, 0, {});
    }
    void mapRecordMatchesItsBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(MapRecord, record);
        // Decoding is compared in full, since every field of MapRecord must come from defined
        // bytes.
        QCOMPARE(records::decodeMap(bytes.constData()), record);
        const QByteArray written = records::encode(record);
        QCOMPARE(written.size(), MapRecord::Size);
        // The encoder's output is compared only over defined bytes, because the hand-made bytes
        // carry 0xCC fill in tails and padding, and what the encoder writes there is not part of
        // the format.
        QCOMPARE(defined(written, record.file_count), defined(bytes, record.file_count));
    }

    // Longer strings are cut to their field's capacity when stored; characters outside Windows-1252
    // become '?'.
    void storedStringsAreCutToCapacity() {
        // The name is 60 characters against a capacity of 50, the folder 120 against 100, and the
        // first file 70 against 50. The second file has a Greek letter, which Windows-1252 lacks.
        const MapRecord r = rec(QString(60, u'n'), QString(120, u'f'), 0, 0,
                                {QString(70, u'x'), QString::fromUtf8("DM-Ωmega.ut2")});
        const QByteArray b = records::encode(r);
        // The stored length byte is the capacity, not the original length, so a reader never goes
        // past the field.
        QCOMPARE(int(quint8(b[0])), 50);
        QCOMPARE(int(quint8(b[51])), 100);
        QCOMPARE(int(quint8(b[164])), 50);
        const MapRecord back = records::decodeMap(b.constData());
        QCOMPARE(back.archive_name, QString(50, u'n'));
        QCOMPARE(back.folder, QString(100, u'f'));
        // Only the one character is replaced by '?', and the rest of the name is kept.
        QCOMPARE(back.files, (QStringList{QString(50, u'x'), "DM-?mega.ut2"}));

        SharedFileRecord s;
        s.file_name = QString(80, u's');
        // The shared record's name field is cut to 50 just like the map record's file names.
        QCOMPARE(int(quint8(records::encode(s)[0])), 50);
    }

    // What a damaged or foreign record holds is read within the record's bounds.
    void outOfRangeLengthsAreReadAsCapacity_data() {
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("folderLength");
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<int>("name");
        QTest::addColumn<int>("folder");
        QTest::addColumn<int>("files");
        // Length bytes of 200 and 255 read as the field capacities 50 and 100; a count of 3 reads
        // three files.
        QTest::newRow("lengths past capacity") << 200 << 255 << 3 << 50 << 100 << 3;
        // A count of 99 reads only the 60 slots the record has.
        QTest::newRow("file count past 60") << 5 << 5 << 99 << 5 << 5 << 60;
        // A negative count reads as no files at all.
        QTest::newRow("negative file count") << 5 << 5 << -4 << 5 << 5 << 0;
    }
    void outOfRangeLengthsAreReadAsCapacity() {
        QFETCH(int, nameLength);
        QFETCH(int, folderLength);
        QFETCH(int, fileCount);
        QFETCH(int, name);
        QFETCH(int, folder);
        QFETCH(int, files);
        // Filling with 'A' gives every string field characters to read right up to its capacity,
        // so any overreach changes the read lengths.
        Bytes b(MapRecord::Size, 'A');
        // char(200) is stored as the byte 200; the decoder sees the length byte as unsigned.
        b.byte(0, char(nameLength)).byte(51, char(folderLength)).i32(160, fileCount);
        // Every slot gets a length of 7, so the number of files read shows exactly how the count
        // was clamped.
        for (int f = 0; f < MapRecord::MaxFiles; ++f) b.byte(164 + f * 51, 7);
        const MapRecord r = records::decodeMap(b.bytes().constData());
        QCOMPARE(r.archive_name.size(), name);
        QCOMPARE(r.folder.size(), folder);
        QCOMPARE(r.file_count, files);
        QCOMPARE(r.files.size(), files);
    }

    void sharedRecordMatchesItsBytes() {
        // The shared record is the name field (length byte at 0, capacity 50) followed by a count
        // at 52, which makes 56 bytes.
        const QByteArray bytes = Bytes(SharedFileRecord::Size, '\xCC').str(0, "Caf\xE9.utx").i32(52, 3).bytes();
        SharedFileRecord r;
        r.file_name = QString::fromUtf8("Café.utx");
        r.share_count = 3;
        QCOMPARE(records::decodeShared(bytes.constData()), r);
        const QByteArray written = records::encode(r);
        QCOMPARE(written.size(), SharedFileRecord::Size);
        // Only the length byte, the 8 characters of "Caf\xE9.utx" and the count from 52 on are
        // compared; the name's tail is fill in the hand-made bytes.
        QCOMPARE(written.left(1 + 8), bytes.left(1 + 8));
        QCOMPARE(written.mid(52), bytes.mid(52));
    }

    // Earlier versions wrote one record per letter case of a file's name: reading makes them one, under
    // the first name and in its place, with the counts added (Windows-1252 letters included).
    void sharedRecordsOfOneFileAreMerged() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("sharedfiles.dat");
        QByteArray bytes;
        // The expected sums are 2 + 3 + 1 = 6 under "Shared.utx" and 2 + 5 = 7 under "Café.u". For
        // Big, 2147483000 + 1000 = 2147484000 is past the qint32 maximum of 2147483647, and the
        // expected merged count stops at that maximum.
        const QList<std::pair<QByteArray, qint32>> written{{"Shared.utx", 2}, {"Caf\xE9.u", 2},   {"SHARED.UTX", 3},
                                                           {"Other.uax", 2},  {"CAF\xC9.U", 5},    {"shared.utx", 1},
                                                           {"Big.usx", 2147483000}, {"BIG.usx", 1000}};
        // The records are laid back to back with zero fill, each 56 bytes.
        for (const auto& [name, count] : written) bytes += Bytes(56, 0).str(0, name).i32(52, count).bytes();
        QVERIFY(writeAll(path, bytes));
        QList<SharedFileRecord> table;
        QString error;
        QVERIFY2(records::readShared(path, table, &error), qPrintable(error));
        // Records keep the order in which each name first appears; later duplicates only add their
        // counts.
        const QList<SharedFileRecord> expected{{"Shared.utx", 6},
                                               {QString::fromUtf8("Café.u"), 7},
                                               {"Other.uax", 2},
                                               {"Big.usx", std::numeric_limits<qint32>::max()}};
        QCOMPARE(table, expected);
    }

    // A damaged map database is not read: a record cut short at the end (its map would be lost for good
    // by the next rewrite), or records no version writes. The check's read keeps the whole records and
    // says where each damaged one lies. The shared-files file's partial tail is still ignored.
    void damagedMapDatabaseIsNotRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<qint64>>("offsets");
        QTest::addColumn<QString>("what");   // of the first damage
        const QByteArray a = mapBytes("A.zip", "M\\", 0, 0, 1, {"A.ut2"});
        const QByteArray b = mapBytes("B.zip", "M\\", 1, 0, 0, {});
        // S is 3224, so record k starts at byte k * S.
        const qint64 S = MapRecord::Size;
        // Two whole records are followed by 100 bytes of a third, so the damage lies at byte 2 * S
        // = 6448.
        QTest::newRow("cut mid-record") << a + b + b.left(100) << QList<qint64>{2 * S} << "100 of its 3224 bytes";
        QTest::newRow("installed flag") << a + mapBytes("C.zip", "M\\", 7, 0, 0, {}) + b << QList<qint64>{S}
                                        << "installed flag is 7";
        // A value of 256 fails the check even though its low byte is 0.
        QTest::newRow("archive-deleted flag") << mapBytes("C.zip", "M\\", 1, 256, 0, {}) + a << QList<qint64>{0}
                                              << "archive-deleted flag is 256";
        // 61 is one past the 60 slots a record has.
        QTest::newRow("file count") << a + mapBytes("C.zip", "M\\", 0, 0, 61, {}) << QList<qint64>{S} << "file count is 61";
        // A length byte of 200 in the 50-character name field; with zero fill the characters
        // themselves are harmless.
        QTest::newRow("name past its field") << Bytes(MapRecord::Size, 0).str(0, "C.zip", 200).bytes() + a
                                             << QList<qint64>{0} << "archive name is 200 characters long";
        // The row only requires the error to contain this text and the damage to be at the second
        // record.
        QTest::newRow("file name with a path") << a + mapBytes("C.zip", "M\\", 1, 0, 1, {"..\\C.ut2"}) << QList<qint64>{S}
                                               << "file name 1 holds a character";
        QTest::newRow("empty file name") << mapBytes("C.zip", "M\\", 1, 0, 2, {"C.ut2", ""}) << QList<qint64>{0}
                                         << "file name 2 is empty";
        // The generated bytes make three whole records, each expected to be damaged, and a 17-byte
        // tail at 3 * S. The empty `what` matches any message.
        QByteArray noise(3 * S + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << noise << QList<qint64>{0, S, 2 * S, 3 * S} << "";
    }
    void damagedMapDatabaseIsNotRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<qint64>, offsets);
        QFETCH(QString, what);
        QTemporaryDir tmp;
        const QString maps = tmp.filePath("ut2k3mapsv2.dat");
        QVERIFY(writeAll(maps, bytes));
        QList<MapRecord> table;
        QString error;
        QVERIFY(!records::readMaps(maps, table, &error));
        // The error names the first damage's offset, so the strict read stops at or reports the
        // earliest damaged record.
        QVERIFY2(error.contains(QString("damaged at byte %1: ").arg(offsets.first())) && error.contains(what), qPrintable(error));

        QList<records::Damage> damage;
        // This read still succeeds: it returns the undamaged whole records and lists every damaged
        // one with its offset.
        QVERIFY2(records::readMapsDamaged(maps, table, damage, &error), qPrintable(error));
        QList<qint64> found;
        for (const records::Damage& d : damage) found << d.offset;
        QCOMPARE(found, offsets);
        // The expected table holds the whole records minus the damaged ones; a partial tail is
        // listed as damage but is not a whole record. For "cut mid-record", (2S + 100) / S = 2,
        // and the offsets list (1 entry) minus the partial tail (1) removes 0, leaving 2. For the
        // generated bytes, 3 - (4 - 1) = 0.
        QCOMPARE(table.size(), bytes.size() / MapRecord::Size - (offsets.size() - (bytes.size() % MapRecord::Size ? 1 : 0)));
        QCOMPARE(readAll(maps), bytes);   // reading changes nothing
        QString dbError;
        // MapDatabase::load refuses the same file and gives the same message as the strict read.
        QVERIFY(!MapDatabase(maps).load(table, &dbError));
        QVERIFY2(dbError.contains(QString("damaged at byte %1: ").arg(offsets.first())) && dbError.contains(what),
                 qPrintable(dbError));

        const QString shared = tmp.filePath("sharedfiles.dat");
        // One whole shared record plus 55 bytes, one short of another record; that tail is skipped
        // rather than treated as damage.
        QVERIFY(writeAll(shared, Bytes(56, 0).str(0, "X.utx").i32(52, 2).bytes() + QByteArray(55, 'z')));
        QList<SharedFileRecord> sharedTable;
        QVERIFY2(records::readShared(shared, sharedTable, &error), qPrintable(error));
        QCOMPARE(sharedTable, (QList<SharedFileRecord>{{"X.utx", 2}}));
    }

    // A collection of thousands round-trips whole (read and written a few hundred records at a time);
    // the map lists' read gives the same records without their file lists.
    void largeDatabaseRoundTrips() {
        QTemporaryDir tmp;
        const QString maps = tmp.filePath("ut2k3mapsv2.dat");
        QList<MapRecord> written;
        // 777 records make a file much larger than the few hundred records read or written at a
        // time, so more than one batch is needed.
        for (int i = 0; i < 777; ++i) {
            MapRecord r;
            r.archive_name = QString("DM-Map%1.zip").arg(i);
            r.folder = "C:\\Maps\\";
            // The installed flag alternates between 0 and 1, so a batch boundary that shifted
            // records would change the compared values.
            r.installed = quint8(i % 2);
            r.file_count = 2;
            r.files = {QString("DM-Map%1.ut2").arg(i), QString("Tex%1.utx").arg(i)};
            written << r;
        }
        QString error;
        QVERIFY2(records::writeMaps(maps, written, &error), qPrintable(error));
        // There is no header and no trailer, only 777 back-to-back records.
        QCOMPARE(QFileInfo(maps).size(), 777 * MapRecord::Size);
        QList<MapRecord> table;
        QVERIFY2(records::readMaps(maps, table, &error), qPrintable(error));
        QCOMPARE(table, written);
        // This read leaves the file lists empty but fills every other field.
        QVERIFY(records::readMaps(maps, table, &error, records::MapFields::WithoutFiles));
        QCOMPARE(table.size(), written.size());
        QCOMPARE(table[500].archive_name, written[500].archive_name);
        QCOMPARE(table[500].installed, written[500].installed);
        QVERIFY(table[500].files.isEmpty());
    }

    // The database decodes a file it read before only when its bytes are the same: a record changed in
    // place (same size, same modification time) is seen by the next read, and a read without the file
    // lists never answers one that wants them.
    void databaseReadsWhatTheFileHoldsNow() {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("ut2k3mapsv2.dat");
        const QList<MapRecord> written{rec("A.zip", "M\\", 1, 0, {"A.ut2"}), rec("B.zip", "M\\", 1, 0, {"B.ut2", "B.utx"})};
        QString error;
        QVERIFY2(records::writeMaps(path, written, &error), qPrintable(error));
        MapDatabase db(path);
        QList<MapRecord> table;
        // The first load skips the file lists; the next load wants them, so it must not reuse this
        // result.
        QVERIFY2(db.load(table, &error, records::MapFields::WithoutFiles), qPrintable(error));
        QVERIFY(table[1].files.isEmpty());
        QVERIFY2(db.load(table, &error), qPrintable(error));
        QCOMPARE(table, written);

        const QDateTime modified = QFileInfo(path).lastModified();
        QList<MapRecord> changed = written;
        changed[1].installed = 0;
        // Rewrites only the second record, which starts at byte MapRecord::Size, so the file keeps
        // its size.
        QVERIFY(fs::writeInPlace(path, MapRecord::Size, records::encode(changed[1])));
        QFile file(path);
        // Restores the earlier modification time, so size and time both match the previous read
        // and only the bytes differ.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        QVERIFY2(db.load(table, &error), qPrintable(error));
        QCOMPARE(table, changed);

        // Ten extra bytes leave a partial record at the end, which load refuses.
        QVERIFY(writeAll(path, readAll(path) + QByteArray(10, 'x')));
        QVERIFY(!db.load(table, &error));
        QVERIFY2(error.contains("cut short"), qPrintable(error));
    }

    // A game file's identity ignores letter case as the game folder does, the fast way for plain names
    // and Qt's folding for the others.
    void nameKeyFoldsLikeTheGameFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("mixed") << "DM-Bar_V2.UT2";
        QTest::newRow("lower") << "dm-bar.ut2";
        // Each character lies just outside A-Z or a-z: '@' before 'A', '[' after 'Z', '`' before
        // 'a', '{' after 'z'. Folding must leave these four unchanged.
        QTest::newRow("edges of A-Z") << "@AZ[`az{";
        QTest::newRow("empty") << "";
        QTest::newRow("Windows-1252 letters") << QString::fromUtf8("CAFÉ-Šoß.utx");
        // A single non-ASCII letter at the end, after three plain ones.
        QTest::newRow("one letter past ASCII") << QString::fromUtf8("Abc\u00C0");
    }
    void nameKeyFoldsLikeTheGameFolder() {
        QFETCH(QString, name);
        // Whatever path nameKey takes, its result must equal Qt's case folding of the whole name.
        QCOMPARE(gamefiles::nameKey(name), name.toCaseFolded());
        // The key must count as the same name as the string it was made from.
        QVERIFY(gamefiles::sameName(gamefiles::nameKey(name), name));
    }

    void oldRecordIsReadWithItsTwentyFiveFiles() {
        // A 25-file old record built with the same field offsets as the current one, sized
        // MapRecord::OldSize.
        const QByteArray bytes = mapBytes("DM-Old.zip", "C:\\Maps\\", 1, 1, 25, latin1(numbered("F%1.utx", 25)),
                                          MapRecord::OldSize);
        QCOMPARE(records::decodeMap(bytes.constData(), MapRecord::OldSize),
                 rec("DM-Old.zip", "C:\\Maps\\", 1, 1, numbered("F%1.utx", 25)));
        // A count past 25 must not read into the next record.
        QByteArray twoRecords = bytes + mapBytes("Next.zip", "", 0, 0, 0, {}, MapRecord::OldSize);
        // Sets the first old record's count (at byte 160) to 40, past its 25 slots.
        qToLittleEndian<qint32>(40, twoRecords.data() + 160);
        const QList<MapRecord> table = records::decodeMaps(twoRecords, MapRecord::OldSize);
        // Still two records: the clamped count keeps the first record's read inside its 1440
        // bytes, and the second is read from its own offset.
        QCOMPARE(table.size(), 2);
        QCOMPARE(table[0].file_count, 25);
        QCOMPARE(table[1].archive_name, QString("Next.zip"));
    }

    void previousDatabaseIsConverted() {
        QTemporaryDir tmp;
        const QString oldPath = tmp.filePath("ut2k3maps.dat");
        const QByteArray oldBytes =
            mapBytes("CTF-One.zip", "C:\\Maps\\", 1, 0, 2, {"CTF-One.ut2", "One.utx"}, MapRecord::OldSize) +
            mapBytes("DM-Caf\xE9.zip", "cache", 1, 1, 1, {"DM-Caf\xE9.ut2"}, MapRecord::OldSize) +
            mapBytes("BR-Three.rar", "C:\\Maps\\Sub\\", 0, 0, 25, latin1(numbered("B%1.usx", 25)), MapRecord::OldSize);
        QVERIFY(writeAll(oldPath, oldBytes));
        QString error;
        // The conversion is given only the folder and finds ut2k3maps.dat there itself.
        QVERIFY2(records::convertPreviousDatabase(tmp.path(), &error), qPrintable(error));

        // After the conversion the old file is gone under its old name, kept byte for byte as
        // .old, and the new file holds three current-size records.
        QVERIFY(!QFile::exists(oldPath));
        QCOMPARE(readAll(tmp.filePath("ut2k3maps.old")), oldBytes);
        QCOMPARE(QFileInfo(tmp.filePath("ut2k3mapsv2.dat")).size(), 3 * MapRecord::Size);
        QList<MapRecord> table;
        QVERIFY(records::readMaps(tmp.filePath("ut2k3mapsv2.dat"), table, &error));
        const QList<MapRecord> expected{
            rec("CTF-One.zip", "C:\\Maps\\", 1, 0, {"CTF-One.ut2", "One.utx"}),
            rec(QString::fromUtf8("DM-Café.zip"), "cache", 1, 1, {QString::fromUtf8("DM-Café.ut2")}),
            rec("BR-Three.rar", "C:\\Maps\\Sub\\", 0, 0, numbered("B%1.usx", 25))};
        QCOMPARE(table, expected);

        // A second conversion never replaces the first one's .old.
        QVERIFY(writeAll(oldPath, oldBytes.left(MapRecord::OldSize)));
        QFile::remove(tmp.filePath("ut2k3mapsv2.dat"));
        QVERIFY2(records::convertPreviousDatabase(tmp.path(), &error), qPrintable(error));
        QCOMPARE(readAll(tmp.filePath("ut2k3maps.old")), oldBytes);
        // The second original goes to .old.2 while the first .old keeps the first conversion's
        // bytes.
        QCOMPARE(readAll(tmp.filePath("ut2k3maps.old.2")), oldBytes.left(MapRecord::OldSize));
    }

    // An old database that cannot be read stays where and what it is.
    void unreadablePreviousDatabaseIsLeftAlone() {
        QTemporaryDir tmp;
        const QString oldPath = tmp.filePath("ut2k3maps.dat");
        // /proc/self/mem opens but every read at its start fails, even for root.
        QVERIFY(QFile::link("/proc/self/mem", oldPath));
        QString error;
        QVERIFY(!records::convertPreviousDatabase(tmp.path(), &error));
        QVERIFY(!error.isEmpty());
        // The link itself is unchanged, and no .old is created.
        QCOMPARE(QFileInfo(oldPath).symLinkTarget(), QString("/proc/self/mem"));
        QVERIFY(!QFileInfo::exists(tmp.filePath("ut2k3maps.old")));
    }
};

// Builds main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
