#pragma once
// tarrow-cli needs: what the maps of saved archives or installed maps need, and where each package is.

#include "cli/commands.h"
#include "database/records.h"

#include <QList>

namespace cli {

// The command's entry in the command table.
Command needsCommand();

// The record of an archive the name resolver gave (Takes::InstalledOrSaved): its installed one first, else
// the one whose archive is still on the disk; -1 when none.
qsizetype recordOf(const QList<MapRecord>& table, const QString& archive);

}  // namespace cli
