#include "database/mapdatabase.h"

#include "platform/fs.h"

bool MapDatabase::exists() const { return fs::fileExists(path_); }

bool MapDatabase::load(QList<MapRecord>& table, QString* error, records::MapFields fields) const {
    return records::readMaps(path_, table, error, fields);
}

bool MapDatabase::save(const QList<MapRecord>& table, QString* error) {
    if (!records::writeMaps(path_, table, error)) return false;
    emit changed();
    return true;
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
