#include "database/mapdatabase.h"

#include "platform/fs.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <utility>

bool MapDatabase::exists() const { return fs::fileExists(path_); }

bool MapDatabase::load(QList<MapRecord>& table, QString* error, records::MapFields fields) const {
    // The same bytes as the last read give the same table: a command that reads the file several times
    // (the start-up update, its lists, the uninstall under the folder lock) decodes it once.
    if (last_ && last_->fields == fields) {
        records::Fingerprint now;
        if (!records::fingerprintOf(path_, now, error)) return false;
        if (now == last_->print) {
            table = last_->table;
            return true;
        }
    }
    LastRead read{{}, fields, {}};
    if (!records::readMaps(path_, read.table, error, fields, &read.print)) return false;
    table = read.table;
    last_ = std::move(read);
    return true;
}

bool MapDatabase::save(const QList<MapRecord>& table, QString* error) {
    if (!records::writeMaps(path_, table, error)) return false;
    written();
    return true;
}

MapDatabase::RecordChange MapDatabase::planChange(const QList<MapRecord>& table, qsizetype index,
                                                  const MapRecord& record) const {
    const qint64 size = fs::fileSize(path_);
    const qint64 at = qint64(index) * MapRecord::Size;
    if (index < 0 || index >= table.size() || size % MapRecord::Size != 0 || at + MapRecord::Size > size) return {};
    RecordChange change;
    if (!fs::readAt(path_, at, MapRecord::Size, change.before)) return {};
    // The record there must be the one the table holds: same archive, same fields.
    if (!(records::decodeMap(change.before.constData()) == table[index])) return {};
    change.after = records::encode(record);
    change.index = index;
    return change;
}

bool MapDatabase::saveRecord(const RecordChange& change, QString* error, bool* restored) {
    const qint64 at = qint64(change.index) * MapRecord::Size;
    if (restored) *restored = true;
    if (!fs::writeInPlace(path_, at, change.after, error)) {
        // Part of it may be on disk: the old bytes go back, so the record reads as it did.
        const bool back = fs::writeInPlace(path_, at, change.before);
        if (restored) *restored = back;
        return false;
    }
    written();
    return true;
}

MapDatabase::RecordState MapDatabase::recordState(const RecordChange& change) const {
    const qint64 size = fs::fileSize(path_);
    const qint64 at = qint64(change.index) * MapRecord::Size;
    QByteArray now;
    if (!change.possible() || change.before.size() != MapRecord::Size || change.after.size() != MapRecord::Size ||
        size % MapRecord::Size != 0 || at + MapRecord::Size > size || !fs::readAt(path_, at, MapRecord::Size, now))
        return RecordState::Other;
    if (now == change.after) return RecordState::New;
    if (now == change.before) return RecordState::Old;
    // A write cut short leaves each byte old or new; any other byte means another record lies here.
    for (qsizetype i = 0; i < now.size(); ++i)
        if (now[i] != change.before[i] && now[i] != change.after[i]) return RecordState::Other;
    return RecordState::Torn;
}

bool MapDatabase::undoChange(const RecordChange& change, QString* error) {
    if (!fs::writeInPlace(path_, qint64(change.index) * MapRecord::Size, change.before, error)) return false;
    written();
    return true;
}

void MapDatabase::written() {
    if (watcher_) seen_ = stampNow();
    if (batches_ > 0) unsaid_ = true;
    else emit changed();
}

MapDatabase::Batch::~Batch() {
    if (--maps_.batches_ > 0 || !std::exchange(maps_.unsaid_, false)) return;
    emit maps_.changed();
}

MapDatabase::Stamp MapDatabase::stampNow() const {
    const QFileInfo file(fs::resolve(path_));
    if (!file.isFile()) return {};
    return {file.lastModified(), file.metadataChangeTime(), file.size()};
}

void MapDatabase::followOthers() {
    if (watcher_) return;
    // The folder, for a rewrite that renames a new file over the old one (which a watch on the file
    // itself loses), and the file, for a record changed in place (which the folder does not see).
    watcher_ = new QFileSystemWatcher(this);
    watcher_->addPath(QFileInfo(path_).absolutePath());
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &MapDatabase::folderChanged);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &MapDatabase::folderChanged);
    watchFile();
    seen_ = stampNow();
}

void MapDatabase::watchFile() {
    const QString file = fs::resolve(path_);
    if (!watcher_->files().contains(file) && QFileInfo(file).isFile()) watcher_->addPath(file);
}

void MapDatabase::folderChanged() {
    watchFile();   // a new file in its place is watched afresh
    const Stamp now = stampNow();
    if (now == seen_) return;   // another file of the folder, or this program's own rewrite
    seen_ = now;
    // A file that went away is left for the next command to tell: only a new version is shown.
    if (now.size >= 0) emit changed();
}

qsizetype MapDatabase::find(const QList<MapRecord>& table, const QString& archiveName) {
    for (qsizetype i = 0; i < table.size(); ++i)
        if (table[i].archive_name == archiveName) return i;
    return -1;
}

bool MapDatabase::folderOf(const QString& archiveName, QString& folder, QString* error) const {
    QList<MapRecord> table;
    if (!load(table, error)) return false;
    const qsizetype index = find(table, archiveName);
    folder = index >= 0 ? table[index].folder : table.isEmpty() ? QString() : table.last().folder;
    return true;
}

bool MapDatabase::add(const MapRecord& record, QString* error) {
    QList<MapRecord> table;
    if (!load(table, error)) return false;
    table.append(record);
    return save(table, error);
}
