#pragma once
// --dry-run: what install, uninstall and delete would do, read from the archives, the records and the
// game folder without changing anything.

#include "cli/session.h"
#include "database/records.h"

#include <QStringList>

namespace cli::dryrun {

// For each archive: the files it would place into the game, those it would replace (and so ask
// about), the registration lists it would add its lines to, the files it would leave out, and what
// the maps need. False when an archive could not be read (told).
// archives: full paths; those outside the saved-maps folder (copied in first) are named in copies.
bool install(Session& s, const QStringList& archives, const QStringList& copies = {});
// For each installed map: the files it would remove and those it would keep for other maps.
bool uninstall(Session& s, const QList<MapRecord>& records, const QStringList& lines);
// The archives it would delete.
bool deleteArchives(const QList<MapRecord>& records, const QStringList& archives);

}  // namespace cli::dryrun
