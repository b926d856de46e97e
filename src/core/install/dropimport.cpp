#include "install/dropimport.h"

#include "commands/folderlock.h"
#include "database/mapdatabase.h"
#include "archives/archive.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/appstate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace dropimport {

namespace {

struct Copy {
    QString from;
    QString name;
    QString folder;   // of the saved-map folders, the one it goes to (ends in the separator)
    bool replaces = false;
};

// The saved-map folder that already holds an archive of this name (the top folder first), or "".
QString holderOf(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders)
        if (fs::fileExists(folder + name)) return folder;
    return {};
}

bool forgetReplaced(MapDatabase& maps, const QList<Copy>& replaced, QString* error) {
    if (replaced.isEmpty()) return true;
    return maps.remove(
        [&](const MapRecord& r) {
            return r.installed != 1 && std::any_of(replaced.begin(), replaced.end(), [&](const Copy& c) {
                       return r.folder == c.folder && r.archive_name == c.name;
                   });
        },
        error);
}

}  // namespace

Outcome importArchives(const AppState& state, MapDatabase& maps, const QStringList& paths, Dialogs& dialogs) {
    Outcome out;
    const QString savedMaps = state.layout.savedMaps;
    if (savedMaps.isEmpty() || !fs::folderExists(savedMaps)) {
        dialogs.error(QStringLiteral("Set your saved-maps folder on the Config page before you add archives."));
        return out;
    }
    // The folders the map lists are made of: the saved-maps folder, and its sub-folders when they count.
    QStringList folders = state.layout.savedMapFolders;
    if (folders.isEmpty()) folders << savedMaps + fs::sep();
    QStringList notArchives;
    QList<Copy> copies;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (!archive::isArchiveName(name) || !QFileInfo(path).isFile()) {
            notArchives << name;
            continue;
        }
        // A namesake in a sub-folder is the same map for the lists: it is replaced where it lies, never
        // joined by a second copy in the top folder.
        const QString holder = holderOf(folders, name);
        const QString folder = holder.isEmpty() ? folders.first() : holder;
        if (QFileInfo(fs::resolve(folder + name)) == QFileInfo(path)) continue;   // already in its place
        const bool exists = !holder.isEmpty();
        const QString inSubFolder =
            holder == folders.first() ? QString()
                                      : QStringLiteral(" It lies in %1.").arg(QDir::toNativeSeparators(QDir::cleanPath(holder)));
        if (exists && dialogs.confirm(QStringLiteral("An archive named %1 is already in your saved-maps folder.%2\n"
                                                     "Replace it?").arg(name, inSubFolder),
                                      Dialogs::Yes | Dialogs::No | Dialogs::byDefault(Dialogs::No)) != Dialogs::Yes)
            continue;
        copies.append({path, name, folder, exists});
    }

    QString databaseError;
    if (!copies.isEmpty()) {
        FolderLock lock = FolderLock::take(state);
        if (!lock.held()) {
            dialogs.error(lock.refusal());
            out.folderHeld = true;
            return out;
        }
        QList<Copy> replaced;
        for (const Copy& copy : std::as_const(copies)) {
            QString error;
            if (!fs::copyFile(copy.from, copy.folder + copy.name, false, &error)) {
                out.failed << copy.name + QStringLiteral(": ") + error;
                continue;
            }
            out.copied << copy.name;
            if (copy.replaces) {
                out.replaced << copy.name;
                replaced << copy;
            }
        }
        forgetReplaced(maps, replaced, &databaseError);
    }

    if (!notArchives.isEmpty())
        dialogs.information(QStringLiteral("Only %1 archives can be added. Left alone:\n").arg(archive::formatNames()) +
                            notArchives.join(u'\n'));
    if (!out.failed.isEmpty())
        dialogs.error(QStringLiteral("These archives could not be copied:\n") + out.failed.join(u'\n'));
    if (!databaseError.isEmpty()) dialogs.error(databaseError);
    return out;
}

}  // namespace dropimport
