#pragma once
// The temp folder mi_temp, where archives and cached files are unpacked before placement.

#include <QString>

namespace tempfolder {
// Moves the files of every first-level sub-folder (and deeper) up into the temp folder itself, so the
// placement finds them; sub-folders are removed afterwards.
bool flatten(const QString& temp, QString* error = nullptr);
// Deletes every file (and sub-folder) in the temp folder; the folder itself stays.
bool empty(const QString& temp, QString* error = nullptr);
}
