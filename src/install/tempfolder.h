#pragma once
// The temp folder mi_temp, where archives and cached files are unpacked before placement.

#include <QString>
#include <functional>

namespace tempfolder {
// Moves the files of every sub-folder of the temp folder, at any depth, up into the temp folder itself,
// so the placement finds them; the emptied sub-folders are removed.
//
// - Sub-folders are taken in name order (ignoring case); in each, its files come before its own
//   sub-folders. A file whose name is already taken in the temp folder stays where it is: the first
//   one wins and nothing in the temp folder is ever overwritten. What stays behind is removed by empty().
// - Symbolic links are never followed or moved, and names that could act as a path (holding a separator
//   or a colon, or being "." or "..") are never moved: nothing outside the temp folder is touched.
// Returns false (with the reason) only when a sub-folder could not be read.
bool flatten(const QString& temp, QString* error = nullptr);

// Deletes every file, link and sub-folder in the temp folder; the folder itself stays. Links are removed,
// never followed. eachEntry, when given, is called before and after each first-level entry the folder's
// search returns, its own "." and ".." first (the install command advances its bar there).
bool empty(const QString& temp, QString* error = nullptr, const std::function<void()>& eachEntry = {});

// Is this a plain file name, safe to join to a folder (no separator, no colon, not "." or "..")?
bool isPlainName(const QString& name);
}
