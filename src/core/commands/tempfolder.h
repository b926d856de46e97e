#pragma once
// The temp folder mi_temp, where archives and cached files are unpacked before placement.

#include <QString>
#include <functional>

namespace tempfolder {
// Deletes every file, link and sub-folder in the temp folder; the folder itself stays. Links are removed,
// never followed. A temp folder that is itself a link, or not a folder, is left alone and reported (false,
// the text naming it). eachEntry, when given, is called before and after each first-level entry the folder's
// search returns, its own "." and ".." first (the install command advances its bar there).
bool empty(const QString& temp, QString* error = nullptr, const std::function<void()>& eachEntry = {});
// Makes the temp folder where it is missing. False (the text naming it) when it cannot be made, or when
// it is a link or no folder: nothing may then be put into it, as it would land elsewhere.
bool ready(const QString& temp, QString* error = nullptr);
}
