#pragma once
// What our commands leave behind when they are killed or fail half-way, outside the files the journals
// account for: the temporary files of a rewrite or a copy in the game's sub-folders (a merged
// registration list's "XMaps.int.Ab12Cd" and "XMaps.int.old.Ab12Cd", a placed file's
// ".tarrow-place-Ab12Cd"), files in the backups folder that the backups index does not name, and whatever
// is still in mi_temp. Only names of those forms are ever taken for ours.

#include "placement/backups.h"
#include "state/appstate.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace leftovers {

// Is name a temporary file of ours in a game sub-folder?
bool isGameTemp(const QString& name);
// The paths of such files in the game's sub-folders (each folder listed once).
QStringList gameTemps(const FolderLayout& layout);
// The files of the backups folder that no entry of index names, as paths.
QStringList unownedBackups(const AppState& state, const QList<backups::Entry>& index);
// The entries of mi_temp, as names (nothing when it is a link or no folder: that is reported elsewhere).
QStringList tempFolderEntries(const AppState& state);

}  // namespace leftovers
