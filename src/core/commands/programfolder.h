#pragma once
// The program folder: where tarrow.ini, the map database, the shared-files file, the journals and mi_temp
// live.

#include <QStringList>

namespace programfolder {

// The names of the program's own files in the program folder: the records, the settings, the journals.
// A journal added to the folder is named here too, so the leftovers of its rewrites are cleared.
QStringList ownFileNames();

}  // namespace programfolder
