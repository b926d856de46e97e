#pragma once
// Archives dropped onto the install list: copied into the saved-maps folder, so the next database update
// finds them.

#include "commands/commandresult.h"

#include <QString>
#include <QStringList>

class Dialogs;
class MapDatabase;
struct AppState;

namespace dropimport {

// files: the archives copied.
struct Outcome : CommandResult {
    QStringList copied;     // bare names now in the saved-maps folder
    QStringList replaced;   // of these, the ones that replaced an archive of the same name
    QStringList failed;     // "name: reason"
};

// Copies the archives among paths into the saved-maps folder, asking first before it replaces an archive
// of the same name (one in a sub-folder the lists take in is replaced where it lies), then holding the
// program folder while it copies. A replaced archive may hold other
// files than the one recorded: its record is dropped (unless its map is installed) so the database
// update reads it afresh. Files that are not archives are left alone; the user is told about them, about
// failed copies and about a database that could not be written.
Outcome importArchives(const AppState& state, MapDatabase& maps, const QStringList& paths, Dialogs& dialogs);

}  // namespace dropimport
