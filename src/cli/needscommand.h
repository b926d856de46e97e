#pragma once
// tarrow-cli needs: what the maps of saved archives or installed maps need, and where each package is.

#include "cli/commands.h"
#include "database/records.h"

#include <QList>

namespace cli {

// The command's entry in the command table.
Command needsCommand();

// The record a name gives: an installed map (its line or its archive's name) first, then a saved archive
// of the map database; -1 when none. Names compare as spelled, then ignoring letter case.
qsizetype recordNamed(const QList<MapRecord>& table, const QString& name);

}  // namespace cli
