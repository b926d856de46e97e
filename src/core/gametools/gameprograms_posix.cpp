/*
 * Chooses the game or its tool outside Windows. The native port's file wins when it exists.
 * Otherwise the Windows program runs through wine, and if neither can be used, only an error is
 * returned.
 */
#include "gametools/gameprograms.h"

#include "platform/fs.h"

#include <QStandardPaths>

namespace gameprograms {

// The native port's program when it is there; otherwise the Windows program through wine.
Command find(const QString& systemFolder, Which which) {
    Command command;
    const QString native = fs::resolve(systemFolder + nativeName(which));
    if (fs::fileExists(native)) {
        command.program = native;
        return command;
    }
    const QString exe = fs::resolve(systemFolder + windowsName(which));
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    // Wine is checked before the .exe, so without wine the error names the absent native program
    // and says wine is missing, even when the .exe is there.
    if (wine.isEmpty()) {
        command.error = missing(systemFolder, nativeName(which)) +
                        QStringLiteral(", and wine is not installed to run ") + windowsName(which);
    } else if (!fs::fileExists(exe)) {
        command.error = missing(systemFolder, windowsName(which));
    } else {
        command.program = wine;
        command.leadingArguments = {exe};
        command.throughWine = true;
    }
    return command;
}

}  // namespace gameprograms
