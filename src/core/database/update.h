#pragma once
// The database update: rescans the saved-map folders and rewrites the map database.

#include "commands/commandresult.h"
#include "database/records.h"
#include "state/appstate.h"

#include <QHash>

#include <functional>
#include <QSet>
#include <QString>
#include <QStringList>

struct CommandContext;

namespace archive {
class Archives;
}

namespace dbupdate {

// Failed when the map database could not be read or written.
struct Result : CommandResult {
    QStringList notRecorded;    // archives that cannot be recorded, or files beyond 60
    int archivesOpened = 0;     // archives whose directory was read
};

// The files the archives of installed maps place, by record index in table: the keys (gamefiles::nameKey)
// of the names those records may hold. Maps from the cache, maps whose archive was deleted and archives
// that cannot be read are left out (there is nothing to compare their records with).
QHash<qsizetype, QSet<QString>> placedFiles(archive::Archives& archives, const QList<MapRecord>& table);

// Runs in the command scope (the main window disabled meanwhile), which tells the user at the end which
// archives could not be recorded, or which program holds the program folder. Why the map database could
// not be read or written is left to the caller, as is refilling the map lists.
// alsoThen: what else is brought up to date from the collection while the program folder is still held
// (the package index), after the map database was written; what it returns is a warning for the user.
Result run(const CommandContext& ctx, const std::function<QString()>& alsoThen = {});

}  // namespace dbupdate
