#pragma once
// tarrow-cli needs: what the maps of saved archives or installed maps need, and where each package is.

#include "cli/commands.h"

namespace cli {

// The command's entry in the command table.
Command needsCommand();

}  // namespace cli
