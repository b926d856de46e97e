#include "cli/session.h"

#include "cli/output.h"
#include "commands/programfolder.h"
#include "database/update.h"
#include "platform/fs.h"

namespace cli {

namespace {
AppState stateAt(const QString& programFolder) {
    AppState state;
    state.programFolder = programFolder;
    return state;
}
}  // namespace

Session::Session(const QString& programFolder, const Answers& answers, bool drawProgress)
    : state(stateAt(programFolder)), dialogs(answers), progress(drawProgress), passwords(dialogs, nullptr),
      archives(zip, rar, &this->passwords), maps(state.mapDatabasePath()) {
    setBeforePrint([this] {
        progress.clear();
        dialogs.flush();
    });
}

Session::~Session() {
    dialogs.flush();
    setBeforePrint({});
}

bool Session::start(bool prepareFolder) {
    // A folder that holds nothing of ours (a command typed in the wrong folder) is left as it is: its
    // record files are made when a configuration is saved in it.
    const bool ours = fs::fileExists(state.settingsPath()) || fs::fileExists(state.mapDatabasePath()) ||
                      fs::fileExists(state.programFolder + fs::sep() + QStringLiteral("ut2k3maps.dat"));
    if (!ours) {
        state.notConfigured = true;
        return true;
    }
    if (prepareFolder && !programfolder::prepare(state, maps, dialogs)) return false;
    if (!fs::fileExists(state.settingsPath())) {
        state.notConfigured = true;
        return true;
    }
    if (!settings::load(state, loaded)) {
        state.notConfigured = true;
        dialogs.error(QStringLiteral("Missing configuration.\nFile or directory may have been deleted"));
    }
    return true;
}

bool Session::updateDatabase(int* archivesRead) {
    const dbupdate::Result result = dbupdate::run(context());
    if (!result.ok) {
        dialogs.error(result.error);
        return false;
    }
    if (archivesRead) *archivesRead = result.archivesOpened;
    return true;
}

}  // namespace cli
