/*
 * Readies the program folder under its lock. It removes part files from the temp folder, converts
 * the previous version's records, creates empty record files, and finishes an interrupted
 * placement and uninstall. The errors are collected and shown only after the lock is released.
 * prepare returns false only when the lock cannot be taken, and then nothing is changed.
 */
#include "commands/programfolder.h"

#include "commands/folderlock.h"
#include "database/mapdatabase.h"
#include "database/records.h"
#include "install/placement.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "settings/settings.h"
#include "state/appstate.h"
#include "uninstall/uninstall.h"

namespace programfolder {

namespace {

// Conversion runs only when the new database is missing and ut2k3maps.dat exists, so a folder
// already converted is never converted again.
void bindRecordFiles(const AppState& state, QStringList& errors) {
    const QString folder = state.programFolder;
    const QString oldDatabase = folder + fs::sep() + QStringLiteral("ut2k3maps.dat");
    QString error;
    if (!fs::fileExists(state.mapDatabasePath()) && fs::fileExists(oldDatabase)) {
        if (!records::convertPreviousDatabase(folder, &error))
            errors << QStringLiteral("The map database of the previous version could not be converted; "
                                     "ut2k3maps.dat was left as it is.\n") + error;
        // The settings are converted even when the database conversion failed.
        if (!settings::convertPrevious(folder, &error)) errors << error;
    }
    // A record file that is missing is created empty; a file that exists is left as it is.
    for (const QString& path : {state.mapDatabasePath(), state.sharedFilesPath()})
        if (!fs::fileExists(path) && !fs::writeFileAtomic(path, QByteArray(), &error)) errors << error;
}

}  // namespace

bool prepare(const AppState& state, MapDatabase& maps, Dialogs& dialogs) {
    FolderLock lock = FolderLock::take(state);
    if (!lock.held()) {
        dialogs.error(lock.refusal());
        return false;
    }
    fs::removePartFiles(state.tempFolder());
    QStringList errors;
    bindRecordFiles(state, errors);
    QString error;
    // A failing step adds its error and the next step still runs.
    if (!finishInterruptedPlacement(state, maps, &error)) errors << error;
    if (!uninstall::finishInterruptedUninstall(state, maps, &error)) errors << error;
    // The lock is released before any error box is shown, so the folder is not held while a box
    // waits.
    lock.release();
    for (const QString& text : std::as_const(errors)) dialogs.error(text);
    return true;
}

}  // namespace programfolder
