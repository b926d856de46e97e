#include "commands/programfolder.h"

namespace programfolder {

QStringList ownFileNames() {
    return {QStringLiteral("ut2k3mapsv2.dat"), QStringLiteral("sharedfiles.dat"), QStringLiteral("tarrow.ini"),
            QStringLiteral("sharedfiles.undo"), QStringLiteral("ut2k3maps.dat"), QStringLiteral("uninstall.undo"),
            QStringLiteral("backups.dat"), QStringLiteral("mapfiles.checked"), QStringLiteral("unreadable.dat"),
            QStringLiteral("packages.idx")};
}

}  // namespace programfolder
