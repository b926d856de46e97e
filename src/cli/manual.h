#pragma once
// The manual page and the shell completions of tarrow-cli, written from the same command table and
// option lists as its --help, so the three never tell different things.

#include <QString>

namespace cli {

// The manual page tarrow-cli.1, in roff.
QString manualPage();

enum class Shell { Bash, Zsh, Fish };
// The completion script for the shell.
QString completionScript(Shell shell);

}  // namespace cli
