/*
 * Works out where each package a map needs can be found: in its own archive, in another installed
 * archive, in the game's package folders, in the download cache, or nowhere. Places indexes the
 * game folders and cache names when built; setInstalled adds which installed archives hold which
 * package stems and must come before where can name them. resolve turns the needs read from one
 * map into a MapNeeds, ofArchive streams each map entry of an archive to read them, ofInstalled
 * reads installed map files, and toJson reports the result. Package names are compared case-folded
 * throughout.
 */
#include "packages/needs.h"

#include "cache/cacheindex.h"
#include "archives/archive.h"
#include "platform/fs.h"
#include "state/appstate.h"
#include "state/gamefiles.h"

#include <QJsonArray>

#include <algorithm>

namespace needs {

QStringList MapNeeds::packagesAt(const QString& where) const {
    QStringList out;
    for (const Need& n : needs)
        if (n.where == where) out << n.package;
    return out;
}

// Only the last dot is cut: "a.b.ut2" gives "a.b", and a name without a dot stays whole.
QString packageStem(const QString& fileName) {
    const QString bare = fs::bareName(fileName);
    const qsizetype dot = bare.lastIndexOf(u'.');
    return dot < 0 ? bare : bare.left(dot);
}

QSet<QString> stemsOf(const QStringList& fileNames) {
    QSet<QString> stems;
    for (const QString& name : fileNames)
        if (packagereader::isPackageName(name)) stems.insert(packageStem(name).toCaseFolded());
    return stems;
}

Places::Places(const FolderLayout& layout) {
    // The game's package folders: those the extension table sends package files to.
    QSet<QString> folders;
    for (const gamefiles::Row& row : gamefiles::rows()) {
        // The extension is tested by putting a name before it; folders are gathered in a set so
        // each shared folder is indexed once.
        const QString folder = layout.*row.folder;
        if (!folder.isEmpty() && packagereader::isPackageName(QStringLiteral("x") + QString::fromUtf16(row.extension)))
            folders.insert(folder);
    }
    for (const QString& folder : std::as_const(folders)) game_ << fs::folderIndex(folder);
    // Without a cache folder nothing is ever found in the cache.
    if (layout.cache.isEmpty()) return;
    const cacheindex::Listing listing = cacheindex::list(layout.cache, false, false);
    for (const QString& name : listing.all) {
        if (!packagereader::isPackageName(name) || !cacheindex::isPlainName(name)) continue;
        const QString key = packageStem(name).toCaseFolded();
        // Of several cached files with the same stem, the first the listing gives is kept.
        if (!cached_.contains(key)) cached_.insert(key, name);
    }
}

void Places::setInstalled(const QList<MapRecord>& table) {
    installed_.clear();
    for (const MapRecord& r : table) {
        // Only records marked installed (1) count, and each archive is listed once per stem.
        if (r.installed != 1) continue;
        for (const QString& stem : stemsOf(r.files)) {
            QStringList& holders = installed_[stem];
            if (!holders.contains(r.archive_name)) holders << r.archive_name;
        }
    }
}

bool Places::inGame(const QString& package) const {
    // Many maps need the same packages: each is looked for once per command.
    const QString key = package.toCaseFolded();
    // inGame_ keeps each answer, found or not, so a later call for the same package skips the
    // folder lookups.
    if (const auto known = inGame_.constFind(key); known != inGame_.cend()) return *known;
    bool found = false;
    // Each package extension is tried in turn, stopping at the first that any game folder holds.
    for (const QStringView ext : packagereader::packageExtensions()) {
        const QString name = package + ext.toString();
        for (const fs::FolderIndex& folder : game_)
            if (folder.holdsFile(name)) found = true;
        if (found) break;
    }
    inGame_.insert(key, found);
    return found;
}

QString Places::where(const QString& package, const QSet<QString>& ownStems, const QString& ownArchive) const {
    const QString key = package.toCaseFolded();
    // The order sets the answer: the map's own archive first, then another installed archive (the
    // map's own record is skipped), then the game, then the cache.
    if (ownStems.contains(key)) return InArchive;
    for (const QString& holder : installed_.value(key))
        if (holder != ownArchive) return installed(holder);
    if (inGame(package)) return Game;
    if (cached_.contains(key)) return Cache;
    return Missing;
}

MapNeeds resolve(const QString& archiveName, const QString& mapFile, const packagereader::Needs& read,
                 const QSet<QString>& ownStems, const Places& places) {
    MapNeeds out;
    out.archive = archiveName;
    out.map = packageStem(mapFile);
    out.file = fs::bareName(mapFile);
    // On a read error the map has no needs, and the error is prefixed with the map file's name.
    if (!read.ok()) {
        out.error = mapFile + QStringLiteral(": ") + read.error;
        return out;
    }
    for (const QString& package : read.packages) out.needs.append({package, places.where(package, ownStems, archiveName)});
    return out;
}

QList<MapNeeds> ofArchive(archive::Archives& archives, const QString& path, const Places& places, QString* listError) {
    const archive::Listing listing = archives.list(path, archive::Reading::Quiet);
    // listError gets the listing's error even when empty, and the entries listed are still worked
    // through.
    if (listError) *listError = listing.error;
    QStringList names;
    QList<const archive::Entry*> maps;
    for (const archive::Entry& e : listing.entries) {
        if (e.folder) continue;
        names << e.name();
        if (packagereader::isMapName(e.name())) maps << &e;
    }
    // Own stems come from every file of the archive, so a package beside the map counts as in the
    // archive.
    const QSet<QString> own = stemsOf(names);
    const QString archiveName = fs::bareName(path);
    QList<MapNeeds> out;
    for (const archive::Entry* e : std::as_const(maps)) {
        packagereader::StreamCollector collector(e->size);
        const QString error = archives.stream(path, e->stored, [&](const char* data, qint64 n) {
            return collector.take(data, n);
        });
        packagereader::Needs read;
        // A failed stream becomes that map's error rather than ending the whole archive.
        if (!error.isEmpty()) read.error = error;
        else read = packagereader::needsOf(*collector.source());
        out << resolve(archiveName, e->name(), read, own, places);
    }
    return out;
}

QList<MapNeeds> ofInstalled(const QString& mapsFolder, const MapRecord& record, const Places& places) {
    const QSet<QString> own = stemsOf(record.files);
    QList<MapNeeds> out;
    QSet<QString> seen;
    for (const QString& file : record.files) {
        // Names with folders are skipped, and a map listed twice under the same name key is read
        // once.
        if (!packagereader::isMapName(file) || !fs::isPlainName(file)) continue;
        if (seen.contains(gamefiles::nameKey(file))) continue;
        seen.insert(gamefiles::nameKey(file));
        out << resolve(record.archive_name, file, packagereader::needsOfFile(mapsFolder + file), own, places);
    }
    return out;
}

QList<MapNeeds> ofArchiveInCollection(const AppState& state, const QList<MapRecord>& table, archive::Archives& archives,
                                      const QString& path, QString* listError) {
    // A fresh Places is built for each call, so its inGame cache lasts only for this archive.
    Places places(state.layout);
    places.setInstalled(table);
    return ofArchive(archives, path, places, listError);
}

QJsonObject toJson(const QList<MapNeeds>& maps) {
    QJsonArray list;
    for (const MapNeeds& m : maps) {
        QJsonArray needs;
        for (const Need& n : m.needs)
            needs.append(QJsonObject{{QStringLiteral("package"), n.package}, {QStringLiteral("where"), n.where}});
        QJsonObject entry{{QStringLiteral("archive"), m.archive}, {QStringLiteral("map"), m.map},
                          {QStringLiteral("needs"), needs}};
        // The error key is written only for a map whose needs could not be read.
        if (!m.error.isEmpty()) entry.insert(QStringLiteral("error"), m.error);
        list.append(entry);
    }
    return {{QStringLiteral("maps"), list}};
}

}  // namespace needs
