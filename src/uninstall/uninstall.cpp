#include "uninstall/uninstall.h"

#include "database/records.h"
#include "install/placement.h"
#include "platform/fs.h"
#include "state/progress.h"

#include <QSet>

namespace uninstall {

QString folderFor(const FolderLayout& l, const QString& fileName) {
    const int dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return {};
    const QString ext = fileName.mid(dot);
    if (ext == u".ukx") return l.animations;
    if (ext == u".ka") return l.karmaData;
    if (ext == u".ut2") return l.maps;
    if (ext == u".ogg") return l.music;
    if (ext == u".uax") return l.sounds;
    if (ext == u".usx") return l.staticMeshes;
    if (ext == u".utx") return l.textures;
    if (ext == u".u" || ext == u".int") return l.system;
    return {};
}

namespace {

int findInstalled(const QList<MapRecord>& table, const QString& key, Progress& progress) {
    for (int i = 0; i < table.size(); ++i) {
        progress.advance(0.3);
        if (table[i].installed == 1 && table[i].archive_name.contains(key)) return i;
    }
    return -1;
}

// Lowers the share count of a file; true when another installed map still holds it.
bool stillShared(QList<SharedFileRecord>& shared, const QString& fileName) {
    for (SharedFileRecord& r : shared) {
        if (r.file_name != fileName) continue;
        --r.share_count;
        return r.share_count >= 1;
    }
    return false;
}

void removeFiles(const FolderLayout& layout, const MapRecord& map, QList<SharedFileRecord>& shared,
                 Progress& progress) {
    for (int i = 0; i < map.file_count && i < map.files.size(); ++i) {
        progress.advance(1);
        const QString& name = map.files[i];
        const QString folder = folderFor(layout, name);
        if (stillShared(shared, name) || folder.isEmpty()) continue;
        // A registration list was merged into the game's own list, which holds the lines of every other
        // map too: it is never deleted.
        if (isMergedList(name)) continue;
        // A bare name only: a recorded name with a path in it never reaches outside the game folder.
        if (fs::bareName(name) != name || name == u".." || name == u".") continue;
        fs::deleteFile(folder + name);
    }
}

}  // namespace

Outcome run(AppState& state, Progress& progress, const QStringList& selectedLines) {
    Outcome out;
    QList<MapRecord> maps;
    if (!records::readMaps(state.mapDatabasePath(), maps, &out.error)) return out.ok = false, out;
    progress.advance(4);
    QList<SharedFileRecord> shared;
    if (!records::readShared(state.sharedFilesPath(), shared, &out.error)) return out.ok = false, out;
    progress.advance(4);

    state.fileCounter = 0;
    state.scratch = selectedLines;
    QSet<QString> uninstalledNames;
    for (const QString& line : std::as_const(state.scratch)) {
        progress.advance(4);
        const int index = findInstalled(maps, line + u'.', progress);
        if (index < 0) {
            out.skipped << line;
            continue;
        }
        MapRecord& map = maps[index];
        state.fileCounter += map.file_count;
        removeFiles(state.layout, map, shared, progress);
        map.installed = 0;
        uninstalledNames.insert(map.archive_name);
        ++out.mapsUninstalled;
    }

    QList<MapRecord> kept;
    for (const MapRecord& r : std::as_const(maps))
        if (!(r.archive_deleted != 0 && uninstalledNames.contains(r.archive_name))) kept << r;
    if (!records::writeMaps(state.mapDatabasePath(), kept, &out.error)) return out.ok = false, out;

    QList<SharedFileRecord> stillHeld;
    for (const SharedFileRecord& r : std::as_const(shared))
        if (r.share_count > 1) stillHeld << r;
    if (!records::writeShared(state.sharedFilesPath(), stillHeld, &out.error)) return out.ok = false, out;

    progress.setDoneText(QString::number(state.fileCounter) + QStringLiteral(" file(s) Uninstalled"));
    return out;
}

}  // namespace uninstall
