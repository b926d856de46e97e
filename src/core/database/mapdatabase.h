#pragma once
// The map database (ut2k3mapsv2.dat) and its one owner. Commands read, find and change map records here;
// whoever shows the maps listens to changed() and refills its lists from the file.
//
// Another program may rewrite the file too (the command-line program, a second window), each in its turn
// while it holds the program folder. Whoever shows the maps follows that as well with followOthers().

#include "database/records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;

// The records of one table by archive name (the first record of each name): many look-ups in a table
// whose records keep their places, each a hash look-up instead of a walk of the table.
class RecordIndex {
public:
    explicit RecordIndex(const QList<MapRecord>& table) {
        at_.reserve(table.size());
        for (qsizetype i = 0; i < table.size(); ++i) if (!at_.contains(table[i].archive_name)) at_.insert(table[i].archive_name, i);
    }
    qsizetype find(const QString& archiveName) const { return at_.value(archiveName, -1); }

private:
    QHash<QString, qsizetype> at_;
};

class MapDatabase : public QObject {
    Q_OBJECT
public:
    explicit MapDatabase(const QString& path, QObject* parent = nullptr) : QObject(parent), path_(path) {}

    const QString& path() const { return path_; }
    bool exists() const;

    // The whole table (without the records' file lists when they are not needed). False (with a text
    // for the user) when the file cannot be read.
    bool load(QList<MapRecord>& table, QString* error, records::MapFields fields = records::MapFields::All) const;
    // Rewrites the whole table in one step (a crash leaves the old file or the new one) and, when it
    // was written, says the maps changed.
    bool save(const QList<MapRecord>& table, QString* error = nullptr);

    // One record changed where it lies in the file, without rewriting the others: its place (record
    // index) and its bytes before and after. An installation changes only its own map's record, so the
    // cost of recording it does not grow with the collection.
    struct RecordChange {
        qsizetype index = -1;   // -1: no change in place is possible; the caller rewrites the whole table
        QByteArray before;
        QByteArray after;
        bool possible() const { return index >= 0; }
    };
    // The change from table[index] to `record`, checked against the file: it must be whole records, and
    // the record at index must be the one the table read there. Otherwise (the file changed behind our
    // back, a trailing partial record) the change is not possible.
    RecordChange planChange(const QList<MapRecord>& table, qsizetype index, const MapRecord& record) const;
    // Writes the change in place and makes it durable, then says the maps changed. On a failure the old
    // bytes are put back; *restored tells whether they were (when not, the record may be torn and the
    // next start puts them back: see recordState()).
    bool saveRecord(const RecordChange& change, QString* error, bool* restored = nullptr);

    // What the file holds at a change's place, for finishing a command killed around the write: its new
    // bytes, its old ones, a mixture of both (a write cut short), or something else (another record, or
    // the file is no longer whole records).
    enum class RecordState { New, Old, Torn, Other };
    RecordState recordState(const RecordChange& change) const;
    // Puts a change's old bytes back in place (a torn record); false (with the reason) when it could not.
    bool undoChange(const RecordChange& change, QString* error);

    // While a batch lives, the writes say the maps changed once, when the last batch ends: a command
    // that records maps one by one has the lists refilled once, not after every map.
    class Batch {
    public:
        explicit Batch(MapDatabase& maps) : maps_(maps) { ++maps_.batches_; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        MapDatabase& maps_;
    };

    // From now on also says the maps changed when another program rewrote the file (noticed through the
    // event loop, once per rewrite).
    void followOthers();

    // The first record whose archive name is exactly archiveName (letter case counts: two archives of a
    // collection may differ in it); -1 when none has it.
    static qsizetype find(const QList<MapRecord>& table, const QString& archiveName);

    // The folder the record of archiveName keeps its archive in. When no record has that name, the folder
    // of the last record ("" for an empty database). False when the file cannot be read.
    bool folderOf(const QString& archiveName, QString& folder, QString* error) const;

    // Appends a record; false (with the reason) when the file cannot be read or written.
    bool add(const MapRecord& record, QString* error);

    // Removes the records that `drop` picks; writes (and says so) only when one went.
    template <typename Pick>
    bool remove(Pick drop, QString* error) {
        QList<MapRecord> table;
        if (!load(table, error)) return false;
        const qsizetype before = table.size();
        table.removeIf(drop);
        return table.size() == before || save(table, error);
    }

signals:
    void changed();

private:
    // What tells one version of the file from the next: a rewrite puts a new file in its place.
    struct Stamp {
        QDateTime modified;
        QDateTime metadataChanged;
        qint64 size = -1;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampNow() const;
    void written();   // after each write of ours
    void folderChanged();
    void watchFile();

    // The file's bytes at the last read (their fingerprint) and the table they gave.
    struct LastRead {
        records::Fingerprint print;
        records::MapFields fields = records::MapFields::All;
        QList<MapRecord> table;
    };
    mutable std::optional<LastRead> last_;

    QString path_;
    QFileSystemWatcher* watcher_ = nullptr;
    Stamp seen_;   // the version this program wrote or last said it changed
    int batches_ = 0;
    bool unsaid_ = false;   // written during a batch, not said yet
};
