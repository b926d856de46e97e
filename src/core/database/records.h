#pragma once
// The map database (ut2k3mapsv2.dat, 3224-byte records), the shared-files file (sharedfiles.dat,
// 56-byte records) and the previous release's map database (ut2k3maps.dat, 1440-byte records).
// Little-endian 32-bit integers; strings are a length byte and Windows-1252 characters in a field of
// fixed capacity. A trailing partial record is ignored; a length byte past the capacity is read as the
// capacity. Whole files are read into tables and rewritten atomically.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct MapRecord {
    static constexpr int Size = 3224;
    static constexpr int OldSize = 1440;
    static constexpr int MaxFiles = 60;
    static constexpr int OldMaxFiles = 25;
    static constexpr int NameCapacity = 50;
    static constexpr int FolderCapacity = 100;

    QString archive_name;
    QString folder;
    quint8 installed = 0;
    qint32 archive_deleted = 0;
    qint32 file_count = 0;
    QStringList files;   // entries 1..file_count (index 0..file_count-1)

    bool operator==(const MapRecord&) const = default;
};

struct SharedFileRecord {
    static constexpr int Size = 56;
    static constexpr int NameCapacity = 50;

    QString file_name;
    qint32 share_count = 0;

    bool operator==(const SharedFileRecord&) const = default;
};

namespace records {

QByteArray encode(const MapRecord& r);
// What a read of the map database decodes: whole records, or all but their file lists (the map lists
// show names only, and a collection of thousands holds a hundred thousand file names).
enum class MapFields { All, WithoutFiles };

MapRecord decodeMap(const char* data, int recordSize = MapRecord::Size, MapFields fields = MapFields::All);
QByteArray encode(const SharedFileRecord& r);
SharedFileRecord decodeShared(const char* data);

QList<MapRecord> decodeMaps(const QByteArray& bytes, int recordSize = MapRecord::Size);
QList<SharedFileRecord> decodeShared(const QByteArray& bytes);

// A place where the map database is damaged: the byte offset of a record that no version of the
// program writes (lengths or counts out of range, flags other than 0 and 1, names that are no plain file
// names), or of a record cut short at the end of the file; and what is wrong there.
struct Damage {
    qint64 offset = 0;
    QString what;
    bool operator==(const Damage&) const = default;
};
// What is wrong with the map record at data; "" when nothing is.
QString mapRecordDamage(const char* data);

// Whole-file read and atomic rewrite. On failure *error holds a text for the user. A damaged map
// database is not read (a command would act on garbage, and its rewrite would lose the records cut
// short): the error says where the damage lies.
// What tells one version of a file's bytes from another: their count and a hash of them.
struct Fingerprint {
    qint64 size = 0;
    size_t hash = 0;
    void add(const char* bytes, qint64 n);
    bool operator==(const Fingerprint&) const = default;
};
// seen: the fingerprint of the bytes the table was read from.
bool readMaps(const QString& path, QList<MapRecord>& table, QString* error, MapFields fields = MapFields::All,
              Fingerprint* seen = nullptr);
// The fingerprint of a file of ours as it is now.
bool fingerprintOf(const QString& path, Fingerprint& print, QString* error);
// Reads the whole records that are not damaged, and where the others lie (for the check, which reports
// them, and its repair, which keeps the rest).
bool readMapsDamaged(const QString& path, QList<MapRecord>& table, QList<Damage>& damage, QString* error);
bool writeMaps(const QString& path, const QList<MapRecord>& table, QString* error);
// Records of one game file under names that differ only in letter case are merged as they are read
// (counts added); the next rewrite stores the one record.
bool readShared(const QString& path, QList<SharedFileRecord>& table, QString* error);
// The same for the bytes of the file, already read.
QList<SharedFileRecord> sharedTable(const QByteArray& bytes);
bool writeShared(const QString& path, const QList<SharedFileRecord>& table, QString* error);

// Converts the previous release's ut2k3maps.dat in folder into ut2k3mapsv2.dat and renames the old file
// to ut2k3maps.old. Returns false (with the reason) when it could not; the old file is then kept.
bool convertPreviousDatabase(const QString& folder, QString* error);

}  // namespace records
