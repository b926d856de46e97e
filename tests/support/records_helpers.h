#pragma once
// Map records and game files as tests write and compare them.

#include "database/records.h"

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

// A map record as the database holds it.
inline MapRecord mapRecord(const QString& name, const QString& folder, quint8 installed = 0,
                           const QStringList& files = {}) {
    MapRecord r;
    r.archive_name = name;
    r.folder = folder;
    r.installed = installed;
    r.file_count = static_cast<qint32>(files.size());
    r.files = files;
    return r;
}

// Every file below root (hidden ones included), relative to it, in name order.
inline QStringList filesBelow(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}
