#pragma once
// The install list (archives not installed) and the uninstall list (installed maps), drawn from the map
// database and narrowed by the gametype filters.

#include "database/records.h"

#include <QString>
#include <QStringList>

namespace maplists {

// Does a map line pass a filter whose selected entry has this mask?
bool passesGametype(const QString& line, const QString& mask);

// The uninstall-list line of an installed map: its archive name less the extension of its archive format
// (".zip", ".rar", ".7z"...), or, for a map from the cache, less its last 4 characters (".ut2" and the
// like). A line names exactly the records that give it this way.
QString uninstallLine(const QString& archiveName);

struct Lists {
    QStringList install;     // archive names, in database order (the list box sorts them)
    QStringList uninstall;   // archive names less their last 4 characters
};

// Builds both lists from the records. savedMapsFolder is the saved-maps folder without its separator.
Lists build(const QList<MapRecord>& table, const QString& installMask, const QString& uninstallMask,
            bool lookInSubdirs, const QString& savedMapsFolder);

}  // namespace maplists
