#include "session/session.h"

#include "commands/folderlock.h"
#include "commands/programfolder.h"
#include "database/records.h"
#include "placement/backups.h"
#include "placement/leftovers.h"
#include "placement/placement.h"
#include "placement/uninstalljournal.h"
#include "platform/dialogs.h"
#include "platform/fs.h"

namespace {

AppState stateAt(const QString& programFolder) {
    AppState state;
    state.programFolder = programFolder;
    return state;
}

void bindRecordFiles(const AppState& state, QStringList& errors) {
    const QString folder = state.programFolder;
    const QString oldDatabase = folder + fs::sep() + QStringLiteral("ut2k3maps.dat");
    QString error;
    if (!fs::fileExists(state.mapDatabasePath()) && fs::fileExists(oldDatabase)) {
        if (!records::convertPreviousDatabase(folder, &error))
            errors << QStringLiteral("The map database of the previous version could not be converted; "
                                     "ut2k3maps.dat was left as it is.\n") + error;
        if (!settings::convertPrevious(folder, &error)) errors << error;
    }
    for (const QString& path : {state.mapDatabasePath(), state.sharedFilesPath()}) {
        if (fs::ownFileExists(path)) continue;
        if (fs::isSymLink(path) || fs::folderExists(path)) errors << fs::ownFileRefusal(path, fs::isSymLink(path));
        else if (!fs::writeOwnFileAtomic(path, QByteArray(), &error)) errors << error;
    }
}

// Part files of a killed extraction go; a temp folder that is a link or no folder is reported instead,
// and nothing in it is touched.
void clearTempFolder(const AppState& state, QStringList& errors) {
    const QString refusal = fs::ownFolderRefusal(state.tempFolder());
    if (refusal.isEmpty()) fs::removePartFiles(state.tempFolder());
    else errors << refusal;
}

}  // namespace

Session::Session(const QString& programFolder) : state(stateAt(programFolder)), maps(state.mapDatabasePath()) {}

CommandResult Session::prepare(Dialogs& dialogs) {
    CommandResult result;
    FolderLock lock = FolderLock::take(state);
    if (!lock.held()) {
        result.ended = CommandResult::Ended::FolderHeld;
        result.error = lock.refusal();
        dialogs.error(result.error);
        return result;
    }
    QStringList errors;
    clearTempFolder(state, errors);
    // What a killed rewrite of our files left beside them.
    fs::removeLeftoverTemps(state.programFolder, programfolder::ownFileNames());
    bindRecordFiles(state, errors);
    QString error;
    if (!finishInterruptedPlacement(state, maps, &error)) errors << error;
    if (!finishInterruptedUninstall(state, maps, &error)) errors << error;
    // With no journal left to finish, nothing in mi_temp belongs to a command: what a killed extraction
    // left there goes (the part files went above in any case).
    if (!placementInterrupted(state) && !uninstallInterrupted(state) && fs::ownFolderRefusal(state.tempFolder()).isEmpty())
        fs::emptyOwnFolder(state.tempFolder());
    // An index of the backups that is missing or damaged is told now, not when an uninstall would act as
    // if no game file had been replaced.
    if (QString why; backups::indexState(state, &why) != programfolder::FileState::Sound)
        errors << why + QStringLiteral(".\n") + programfolder::repairAdvice();
    lock.release();
    for (const QString& text : std::as_const(errors)) dialogs.error(text);
    result.warnings = errors;
    return result;
}

bool Session::loadSettings(QString* error) {
    loaded = {};
    settingsError.clear();
    const bool ok = settings::load(state, loaded, &settingsError);
    if (error) *error = settingsError;
    state.notConfigured = !ok;
    if (ok) clearGameLeftovers();
    return ok;
}

void Session::clearGameLeftovers() {
    // Only while no other program works in the folder, and only what no journal may still need: a merge
    // or a copy a killed command left half-written in the game.
    const FolderLock lock = FolderLock::take(state.programFolder, 0);
    if (!lock.held() || placementInterrupted(state) || uninstallInterrupted(state)) return;
    for (const QString& path : leftovers::gameTemps(state.layout)) fs::deleteFile(path);
}

CommandContext Session::context(Dialogs& dialogs, WindowHooks& window, Progress& progress) {
    return {*this, dialogs, window, progress, state, archives, maps};
}
