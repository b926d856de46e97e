#pragma once
// Archives dropped onto the install list: copied into the saved-maps folder, so the next database update
// finds them.

#include <QString>
#include <QStringList>

class Dialogs;
class MapDatabase;

namespace dropimport {

struct Outcome {
    QStringList copied;     // bare names now in the saved-maps folder
    QStringList replaced;   // of these, the ones that replaced an archive of the same name
    QStringList failed;     // "name: reason"
};

// Copies the archives among paths into savedMaps, asking before it replaces an archive of the same name.
// Files that are not archives are left alone; the user is told about them and about failed copies.
Outcome importArchives(const QStringList& paths, const QString& savedMaps, Dialogs& dialogs);

// A replaced archive may hold other files than the one recorded: its record is dropped (unless its map
// is installed) so the database update reads it afresh.
bool forgetReplaced(MapDatabase& maps, const QString& savedMaps, const QStringList& names, QString* error);

}  // namespace dropimport
