#pragma once
// tarrow-cli info: what maps say of themselves (title, author, description, players, game type) and
// their screenshots, from the package index.

#include "cli/commands.h"

namespace cli {

// The command's entry in the command table.
Command infoCommand();

}  // namespace cli
