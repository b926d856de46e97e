/*
 * Chooses the Windows program from System: the resolved .exe when it exists, and otherwise no
 * program and an error naming it.
 */
#include "gametools/gameprograms.h"

#include "platform/fs.h"

namespace gameprograms {

Command find(const QString& systemFolder, Which which) {
    Command command;
    const QString exe = fs::resolve(systemFolder + windowsName(which));
    if (fs::fileExists(exe))
        command.program = exe;
    else
        command.error = missing(systemFolder, windowsName(which));
    return command;
}

}  // namespace gameprograms
