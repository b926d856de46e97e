#include "database/mapdatabase.h"

#include "platform/fs.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

bool MapDatabase::exists() const { return fs::fileExists(path_); }

bool MapDatabase::load(QList<MapRecord>& table, QString* error, records::MapFields fields) const {
    return records::readMaps(path_, table, error, fields);
}

bool MapDatabase::save(const QList<MapRecord>& table, QString* error) {
    if (!records::writeMaps(path_, table, error)) return false;
    if (watcher_) seen_ = stampNow();
    emit changed();
    return true;
}

MapDatabase::Stamp MapDatabase::stampNow() const {
    const QFileInfo file(fs::resolve(path_));
    if (!file.isFile()) return {};
    return {file.lastModified(), file.metadataChangeTime(), file.size()};
}

void MapDatabase::followOthers() {
    if (watcher_) return;
    // The folder, not the file: a rewrite renames a new file over the old one, which a watch on the
    // file itself would lose.
    watcher_ = new QFileSystemWatcher(this);
    watcher_->addPath(QFileInfo(path_).absolutePath());
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &MapDatabase::folderChanged);
    seen_ = stampNow();
}

void MapDatabase::folderChanged() {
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
