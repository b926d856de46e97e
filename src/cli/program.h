#pragma once
// tarrow-cli as a whole: reads the command line, runs the command on the program folder and gives the
// exit status (0 done, 1 failed or done in part, 2 wrong usage).

#include <QStringList>

namespace cli {

// args: the command line without the program's name.
int run(const QStringList& args);

}  // namespace cli
