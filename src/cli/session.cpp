#include "cli/session.h"

#include "cli/output.h"
#include "packages/packageindex.h"
#include "platform/fs.h"

namespace cli {

Session::Session(const QString& programFolder, const Answers& answers, bool drawProgress)
    : ::Session(programFolder), dialogs(answers), progress(drawProgress), passwords(dialogs, nullptr) {
    archives.setQuestions(&this->passwords);
    setBeforePrint([this] { progress.clear(); });
}

Session::~Session() {
    progress.clear();   // a bar left standing at the end is no line of the output
    setBeforePrint({});
}

bool Session::start(bool prepareFolder) {
    // A folder that holds nothing of ours (a command typed in the wrong folder) is left as it is: its
    // record files are made when a configuration is saved in it.
    const bool ours = fs::fileExists(state.settingsPath()) || fs::fileExists(state.mapDatabasePath()) ||
                      fs::fileExists(state.programFolder + fs::sep() + QStringLiteral("ut2k3maps.dat"));
    if (!ours) return true;
    if (prepareFolder) {
        const CommandResult prepared = prepare(dialogs);
        if (prepared.ended == CommandResult::Ended::FolderHeld) return false;
        startedCleanly = prepared.warnings.isEmpty();
    }
    if (!fs::fileExists(state.settingsPath())) return true;
    if (!loadSettings()) dialogs.error(settingsError);
    return true;
}

dbupdate::Result Session::updateDatabase() {
    const dbupdate::Result result = packageindex::updateDatabase(context());
    if (result.ended == CommandResult::Ended::Failed) dialogs.error(result.error);
    return result;
}

}  // namespace cli
