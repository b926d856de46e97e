#include "database/records.h"

#include "platform/encoding.h"
#include "platform/fs.h"
#include "state/gamefiles.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <vector>

namespace records {

namespace {

QString readString(const char* field, int capacity) {
    const int len = std::min<int>(static_cast<unsigned char>(field[0]), capacity);
    return cp1252::decode(field + 1, len);
}

void writeString(char* field, int capacity, const QString& text) {
    const QByteArray bytes = cp1252::encode(cp1252::cut(text, capacity));
    field[0] = static_cast<char>(bytes.size());
    std::copy(bytes.cbegin(), bytes.cend(), field + 1);
}

qint32 readInt(const char* p) { return qFromLittleEndian<qint32>(p); }
void writeInt(char* p, qint32 v) { qToLittleEndian<qint32>(v, p); }

// Fills a record's bytes, already zeroed (what no field covers stays zero).
void encodeInto(char* p, const MapRecord& r) {
    writeString(p, MapRecord::NameCapacity, r.archive_name);
    writeString(p + 51, MapRecord::FolderCapacity, r.folder);
    p[152] = static_cast<char>(r.installed);
    writeInt(p + 156, r.archive_deleted);
    const int count = std::clamp<int>(r.file_count, 0, std::min<int>(MapRecord::MaxFiles, r.files.size()));
    writeInt(p + 160, count);
    for (int i = 0; i < count; ++i) writeString(p + 164 + i * 51, MapRecord::NameCapacity, r.files[i]);
}

void encodeInto(char* p, const SharedFileRecord& r) {
    writeString(p, SharedFileRecord::NameCapacity, r.file_name);
    writeInt(p + 52, r.share_count);
}

}  // namespace

QByteArray encode(const MapRecord& r) {
    QByteArray out(MapRecord::Size, '\0');
    encodeInto(out.data(), r);
    return out;
}

MapRecord decodeMap(const char* p, int recordSize, MapFields fields) {
    const int maxFiles = recordSize == MapRecord::OldSize ? MapRecord::OldMaxFiles : MapRecord::MaxFiles;
    MapRecord r;
    r.archive_name = readString(p, MapRecord::NameCapacity);
    r.folder = readString(p + 51, MapRecord::FolderCapacity);
    r.installed = static_cast<quint8>(p[152]);
    r.archive_deleted = readInt(p + 156);
    r.file_count = std::clamp<qint32>(readInt(p + 160), 0, maxFiles);
    if (fields == MapFields::WithoutFiles) return r;
    for (int i = 0; i < r.file_count; ++i) r.files << readString(p + 164 + i * 51, MapRecord::NameCapacity);
    return r;
}

QByteArray encode(const SharedFileRecord& r) {
    QByteArray out(SharedFileRecord::Size, '\0');
    encodeInto(out.data(), r);
    return out;
}

SharedFileRecord decodeShared(const char* p) {
    SharedFileRecord r;
    r.file_name = readString(p, SharedFileRecord::NameCapacity);
    r.share_count = readInt(p + 52);
    return r;
}

QList<MapRecord> decodeMaps(const QByteArray& bytes, int recordSize) {
    QList<MapRecord> out;
    for (qsizetype off = 0; off + recordSize <= bytes.size(); off += recordSize)
        out.append(decodeMap(bytes.constData() + off, recordSize));
    return out;
}

QList<SharedFileRecord> decodeShared(const QByteArray& bytes) {
    QList<SharedFileRecord> out;
    for (qsizetype off = 0; off + SharedFileRecord::Size <= bytes.size(); off += SharedFileRecord::Size)
        out.append(decodeShared(bytes.constData() + off));
    return out;
}

// A collection of thousands of maps is read and written a few hundred records at a time, so its
// database never sits in memory as bytes beside its records.
constexpr int kRecordsPerPiece = 256;

namespace {

// A byte no name of a file (or folder) the program records may hold: control characters, and in a bare
// file name the separators and the drive colon.
bool badNameByte(unsigned char c, bool bareName) {
    if (c < 0x20 || c == 0x7F) return true;
    return bareName && (c == '/' || c == '\\' || c == ':');
}

// What is wrong with a string field holding a name ("" when nothing is): more than its capacity, empty
// where a name must be, or characters no such name has.
QString nameProblem(const char* field, int capacity, bool bareName, bool mayBeEmpty) {
    const int len = static_cast<unsigned char>(field[0]);
    if (len > capacity) return QStringLiteral("is %1 characters long, at most %2 fit").arg(len).arg(capacity);
    if (len == 0 && !mayBeEmpty) return QStringLiteral("is empty");
    for (int i = 1; i <= len; ++i)
        if (badNameByte(static_cast<unsigned char>(field[i]), bareName))
            return QStringLiteral("holds a character no file name has (byte %1)").arg(int(static_cast<unsigned char>(field[i])));
    if (bareName && ((len == 1 && field[1] == '.') || (len == 2 && field[1] == '.' && field[2] == '.')))
        return QStringLiteral("is no file name");
    return {};
}

QString cutShort(qint64 bytes) {
    return QStringLiteral("the last record is cut short: %1 of its %2 bytes are there").arg(bytes).arg(MapRecord::Size);
}

// Reads the map database piece by piece. Without `damage`, the first damage ends the read (with the
// error); with it, damaged records are left out and noted there.
bool readMapsFrom(const QString& path, QList<MapRecord>& table, QString* error, MapFields fields,
                  QList<Damage>* damage, Fingerprint* seen = nullptr) {
    fs::InputFile in;
    if (!in.openOwn(path, error)) return false;
    QList<MapRecord> read;
    QByteArray piece(qsizetype(kRecordsPerPiece) * MapRecord::Size, Qt::Uninitialized);
    qint64 at = 0;   // the offset of the piece in the file
    Fingerprint print;
    const auto damaged = [&](qint64 offset, const QString& what) {
        if (damage) {
            damage->append({offset, what});
            return true;
        }
        if (error)
            *error = QStringLiteral("The map database %1 is damaged at byte %2: %3. It was left as it is; "
                                    "tarrow-cli check --repair keeps its whole records and sets the rest aside.")
                         .arg(path).arg(offset).arg(what);
        return false;
    };
    for (;;) {
        const qint64 n = in.read(piece.data(), piece.size(), error);
        if (n < 0) return false;
        print.add(piece.constData(), n);
        qint64 off = 0;
        for (; off + MapRecord::Size <= n; off += MapRecord::Size) {
            const char* record = piece.constData() + off;
            if (const QString what = mapRecordDamage(record); !what.isEmpty()) {
                if (!damaged(at + off, what)) return false;
                continue;
            }
            read.append(decodeMap(record, MapRecord::Size, fields));
        }
        if (n < piece.size()) {   // the end
            if (off < n && !damaged(at + off, cutShort(n - off))) return false;
            break;
        }
        at += n;
    }
    table = std::move(read);
    if (seen) *seen = print;
    return true;
}

}  // namespace

void Fingerprint::add(const char* bytes, qint64 n) {
    size += n;
    hash = qHashBits(bytes, size_t(n), hash);
}

bool fingerprintOf(const QString& path, Fingerprint& print, QString* error) {
    fs::InputFile in;
    if (!in.openOwn(path, error)) return false;
    QByteArray piece(qsizetype(kRecordsPerPiece) * MapRecord::Size, Qt::Uninitialized);
    print = {};
    for (;;) {
        const qint64 n = in.read(piece.data(), piece.size(), error);
        if (n < 0) return false;
        print.add(piece.constData(), n);
        if (n < piece.size()) return true;
    }
}

QString mapRecordDamage(const char* p) {
    if (QString d = nameProblem(p, MapRecord::NameCapacity, true, false); !d.isEmpty()) return QStringLiteral("the archive name ") + d;
    if (QString d = nameProblem(p + 51, MapRecord::FolderCapacity, false, true); !d.isEmpty()) return QStringLiteral("the folder ") + d;
    const int installed = static_cast<unsigned char>(p[152]);
    if (installed > 1) return QStringLiteral("the installed flag is %1, not 0 or 1").arg(installed);
    const qint32 deleted = readInt(p + 156);
    if (deleted != 0 && deleted != 1) return QStringLiteral("the archive-deleted flag is %1, not 0 or 1").arg(deleted);
    const qint32 count = readInt(p + 160);
    if (count < 0 || count > MapRecord::MaxFiles)
        return QStringLiteral("the file count is %1, not 0 to %2").arg(count).arg(MapRecord::MaxFiles);
    for (int i = 0; i < count; ++i)
        if (QString d = nameProblem(p + 164 + i * 51, MapRecord::NameCapacity, true, false); !d.isEmpty())
            return QStringLiteral("file name %1 ").arg(i + 1) + d;
    return {};
}

bool readMaps(const QString& path, QList<MapRecord>& table, QString* error, MapFields fields, Fingerprint* seen) {
    return readMapsFrom(path, table, error, fields, nullptr, seen);
}

bool readMapsDamaged(const QString& path, QList<MapRecord>& table, QList<Damage>& damage, QString* error) {
    damage.clear();
    return readMapsFrom(path, table, error, MapFields::All, &damage);
}

bool writeMaps(const QString& path, const QList<MapRecord>& table, QString* error) {
    // One buffer, sized once, holds each piece in turn: every piece is written out before the next is
    // asked for, so the bytes handed over are only borrowed from it.
    const qsizetype perPiece = std::min<qsizetype>(kRecordsPerPiece, table.size());
    std::vector<char> buffer(std::size_t(perPiece) * MapRecord::Size);
    qsizetype next = 0;
    return fs::writeOwnFileAtomic(
        path,
        [&] {
            const qsizetype end = std::min(next + kRecordsPerPiece, table.size());
            const std::size_t bytes = std::size_t(end - next) * MapRecord::Size;
            std::fill_n(buffer.data(), bytes, '\0');
            for (char* p = buffer.data(); next < end; ++next, p += MapRecord::Size) encodeInto(p, table[next]);
            return QByteArray::fromRawData(buffer.data(), qsizetype(bytes));
        },
        error);
}

namespace {

// Earlier versions compared the names in the shared-files file with their letter case, so one game file
// may have several records (Shared.utx and SHARED.utx). They become one, under the first record's name
// and in its place, holding the counts added: the file then stays while any of its holders is installed.
QList<SharedFileRecord> mergeSameFiles(const QList<SharedFileRecord>& read) {
    QList<SharedFileRecord> merged;
    merged.reserve(read.size());
    QHash<QString, qsizetype> at;
    for (const SharedFileRecord& r : read) {
        const QString key = gamefiles::nameKey(r.file_name);
        const auto it = at.constFind(key);
        if (it == at.constEnd()) {
            at.insert(key, merged.size());
            merged.append(r);
            continue;
        }
        qint32& count = merged[*it].share_count;
        count = static_cast<qint32>(std::clamp<qint64>(qint64(count) + r.share_count,
                                                       std::numeric_limits<qint32>::min(),
                                                       std::numeric_limits<qint32>::max()));
    }
    return merged;
}

}  // namespace

QList<SharedFileRecord> sharedTable(const QByteArray& bytes) { return mergeSameFiles(decodeShared(bytes)); }

bool readShared(const QString& path, QList<SharedFileRecord>& table, QString* error) {
    QByteArray bytes;
    if (!fs::readOwnFile(path, bytes, error)) return false;
    table = sharedTable(bytes);
    return true;
}

bool writeShared(const QString& path, const QList<SharedFileRecord>& table, QString* error) {
    QByteArray bytes(table.size() * SharedFileRecord::Size, '\0');
    for (qsizetype i = 0; i < table.size(); ++i) encodeInto(bytes.data() + i * SharedFileRecord::Size, table[i]);
    return fs::writeOwnFileAtomic(path, bytes, error);
}

bool convertPreviousDatabase(const QString& folder, QString* error) {
    const QString oldPath = folder + fs::sep() + QStringLiteral("ut2k3maps.dat");
    const QString newPath = folder + fs::sep() + QStringLiteral("ut2k3mapsv2.dat");
    const QString donePath = folder + fs::sep() + QStringLiteral("ut2k3maps.old");
    QByteArray bytes;
    if (!fs::readOwnFile(oldPath, bytes, error)) return false;
    const QList<MapRecord> table = decodeMaps(bytes, MapRecord::OldSize);
    if (!writeMaps(newPath, table, error)) return false;
    // The old file keeps its bytes under its new name. A .old from an earlier conversion is never
    // replaced: the old file then takes the first free name ut2k3maps.old.2, .3, ...
    QString target = donePath;
    for (int n = 2; fs::fileExists(target) || fs::isSymLink(target); ++n)
        target = donePath + QStringLiteral(".%1").arg(n);
    return fs::renameOwnFile(oldPath, target, error);
}

}  // namespace records
