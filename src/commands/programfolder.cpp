#include "commands/programfolder.h"

#include "database/mapdatabase.h"
#include "database/records.h"
#include "install/placement.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "settings/settings.h"
#include "state/appstate.h"

namespace programfolder {

namespace {

void bindRecordFiles(const AppState& state, Dialogs& dialogs) {
    const QString folder = state.programFolder;
    const QString oldDatabase = folder + fs::sep() + QStringLiteral("ut2k3maps.dat");
    QString error;
    if (!fs::fileExists(state.mapDatabasePath()) && fs::fileExists(oldDatabase)) {
        if (!records::convertPreviousDatabase(folder, &error))
            dialogs.error(QStringLiteral("The map database of the previous version could not be converted; "
                                         "ut2k3maps.dat was left as it is.\n") + error);
        if (!settings::convertPrevious(folder, &error)) dialogs.error(error);
    }
    for (const QString& path : {state.mapDatabasePath(), state.sharedFilesPath()})
        if (!fs::fileExists(path) && !fs::writeFileAtomic(path, QByteArray(), &error)) dialogs.error(error);
}

}  // namespace

void prepare(const AppState& state, const MapDatabase& maps, Dialogs& dialogs) {
    fs::removePartFiles(state.tempFolder());
    bindRecordFiles(state, dialogs);
    QString error;
    if (!finishInterruptedPlacement(state, maps, &error)) dialogs.error(error);
}

}  // namespace programfolder
