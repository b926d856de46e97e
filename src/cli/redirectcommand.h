#pragma once
// tarrow-cli redirect: a redirect server's folder of .uz2 files for the packages the installed maps brought.

#include "cli/commands.h"

namespace cli {

// The command's entry in the command table.
Command redirectCommand();

}  // namespace cli
