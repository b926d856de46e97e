#pragma once
// The database update: rescans the saved-map folders and rewrites the map database.

#include "state/appstate.h"

#include <QString>
#include <QStringList>

class Dialogs;
class MapDatabase;

namespace archive {
class Archives;
}

namespace dbupdate {

struct Result {
    bool ok = true;
    QString error;              // the error's text when the map database could not be read or written
    QStringList notRecorded;    // archives that cannot be recorded, or files beyond 60
    int archivesOpened = 0;     // archives whose directory was read
};

Result run(AppState& state, archive::Archives& archives, MapDatabase& maps, Dialogs& dialogs);

}  // namespace dbupdate
