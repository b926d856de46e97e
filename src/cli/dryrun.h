#pragma once
// --dry-run: the plan install and uninstall would carry out, printed instead of carried out; delete's
// archives. The same plan the command computes, its questions answered as the run would answer them
// (those the run would ask on the terminal are taken as yes), nothing asked and nothing changed.

#include "cli/session.h"
#include "database/records.h"

#include <QStringList>

namespace cli::dryrun {

// The install's plan of the selected list lines and of the archives from elsewhere (full paths, copied
// into the saved-maps folder first by the run). False when an archive could not be read or the map
// database not read (told).
bool install(Session& s, const QStringList& lines, const QStringList& copies, bool json);
// The uninstall's plan of the selected lines.
bool uninstall(Session& s, const QStringList& lines, bool json);
// The archives it would delete.
bool deleteArchives(const QList<MapRecord>& records, const QStringList& archives);

}  // namespace cli::dryrun
