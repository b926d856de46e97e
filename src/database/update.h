#pragma once
// The database update: rescans the saved-map folders and rewrites the map database.

#include "state/appstate.h"

#include <QString>
#include <QStringList>

struct CommandContext;

namespace dbupdate {

struct Result {
    bool ok = true;
    QString error;              // the error's text when the map database could not be read or written
    bool folderHeld = false;    // another program holds the program folder: the user was told; nothing read
    QStringList notRecorded;    // archives that cannot be recorded, or files beyond 60
    int archivesOpened = 0;     // archives whose directory was read
};

// Runs in the command scope (the main window disabled meanwhile), which tells the user at the end which
// archives could not be recorded, or which program holds the program folder. Why the map database could
// not be read or written is left to the caller, as is refilling the map lists.
Result run(const CommandContext& ctx);

}  // namespace dbupdate
