/*
 * Copies archives dropped by the user into the saved-maps folder and drops the database records of
 * archives that were replaced, so the next update reads them afresh. importArchives first sorts
 * the paths into non-archives and copies, asking before each replacement. It takes the folder lock
 * only when something is to be copied, and holds it for the copies and the database change.
 * Messages come last, in this order: files left alone, failed copies, then the database error.
 */
#include "install/dropimport.h"

#include "commands/folderlock.h"
#include "database/mapdatabase.h"
#include "platform/archive.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/appstate.h"

#include <QFileInfo>

namespace dropimport {

namespace {

// One planned copy: the source path, the bare target name, and whether a file of that name was
// there when the user was asked.
struct Copy {
    QString from;
    QString name;
    bool replaces = false;
};

bool forgetReplaced(MapDatabase& maps, const QString& savedMaps, const QStringList& names, QString* error) {
    // With no names, the database is not touched and the call succeeds.
    if (names.isEmpty()) return true;
    const QString folder = savedMaps + fs::sep();
    // Removes records of this folder whose archive name is one of names (compared
    // case-sensitively); records whose installed field is 1 are kept.
    return maps.remove(
        [&](const MapRecord& r) { return r.installed != 1 && r.folder == folder && names.contains(r.archive_name); },
        error);
}

}  // namespace

Outcome importArchives(const AppState& state, MapDatabase& maps, const QStringList& paths, Dialogs& dialogs) {
    Outcome out;
    const QString savedMaps = state.layout.savedMaps;
    // An unset or missing folder ends the call before anything is copied, and the returned lists
    // are empty.
    if (savedMaps.isEmpty() || !fs::folderExists(savedMaps)) {
        dialogs.error(QStringLiteral("Set your saved-maps folder on the Config page before you add archives."));
        return out;
    }
    QStringList notArchives;
    QList<Copy> copies;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // A name that is not an archive's, or a path that is not a regular file, such as a folder,
        // is only reported.
        if (!archive::isArchiveName(name) || !QFileInfo(path).isFile()) {
            notArchives << name;
            continue;
        }
        const QString target = savedMaps + fs::sep() + name;
        // A file dropped from the saved-maps folder itself is skipped without a message.
        if (QFileInfo(fs::resolve(target)) == QFileInfo(path)) continue;   // already in its place
        const bool exists = fs::fileExists(target);
        // Any answer other than Yes skips this archive.
        if (exists && dialogs.confirm(QStringLiteral("An archive named %1 is already in your saved-maps folder.\n"
                                                     "Replace it?").arg(name),
                                      Dialogs::Yes | Dialogs::No) != Dialogs::Yes)
            continue;
        copies.append({path, name, exists});
    }

    QString databaseError;
    if (!copies.isEmpty()) {
        FolderLock lock = FolderLock::take(state);
        // A refused lock ends the call with nothing copied; the non-archives are then not
        // reported.
        if (!lock.held()) {
            dialogs.error(lock.refusal());
            out.folderHeld = true;
            return out;
        }
        for (const Copy& copy : std::as_const(copies)) {
            QString error;
            // A failed copy is reported, and the remaining copies go on.
            if (!fs::copyFile(copy.from, savedMaps + fs::sep() + copy.name, false, &error)) {
                out.failed << copy.name + QStringLiteral(": ") + error;
                continue;
            }
            out.copied << copy.name;
            // Only archives actually copied count as replaced, so a failed copy keeps its record.
            if (copy.replaces) out.replaced << copy.name;
        }
        // The result is not checked; the error text alone decides whether the user is told.
        forgetReplaced(maps, savedMaps, out.replaced, &databaseError);
    }

    if (!notArchives.isEmpty())
        dialogs.information(QStringLiteral("Only ZIP and RAR archives can be added. Left alone:\n") +
                            notArchives.join(u'\n'));
    if (!out.failed.isEmpty())
        dialogs.error(QStringLiteral("These archives could not be copied:\n") + out.failed.join(u'\n'));
    if (!databaseError.isEmpty()) dialogs.error(databaseError);
    return out;
}

}  // namespace dropimport
