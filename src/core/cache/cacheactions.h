#pragma once
// What the "Cached files" page does with the game's download cache: take a cached file (and the cached
// files it uses) out of the cache to install it, save it to a ZIP archive or delete it; and clear the
// whole cache.

#include <QString>
#include <QStringList>
#include <functional>

#include "commands/commandresult.h"
#include "state/pagecontext.h"

namespace cacheactions {

enum class Action { InstallOnly, InstallAndZip, ZipOnly, DeleteOnly };

struct GoRequest {
    QString selected;       // the game name selected in the list; empty when nothing is selected
    Action action = Action::InstallOnly;
    QStringList gameNames;  // the game names of all cached files, in index order
};

// Copies the selected file (and, except when deleting, every cached file its bytes name) out of the cache
// into the temp folder under their game names, then saves them to <saved maps>/<name>.zip and/or places
// them in the game as an install places an archive's files (asking before a game file is replaced,
// keeping a backup of it, counting shared files, with the undo file of a placement) and records the map
// (`folder` "cache", installed, its archive deleted). Only once the map is recorded (or, saving only, the
// archive is on disk) do the taken files and their index lines leave the cache; a decline, a failure or
// a kill before that leaves the cache whole. "Delete only" deletes the selected file and its index line.
// relist refills the page's lists from the index. Every way out ends with the temp folder empty, the
// progress window closed (unless it offers OK) and the main window enabled.
// files: the files placed into the game (what an install that took packages from the cache adds to its
// own count); saving only: the files saved; deleting: the file deleted.
CommandResult go(const CommandContext& ctx, const GoRequest& request, const std::function<void()>& relist);

// Asks, then deletes every file of the Cache folder and writes a fresh index.
CommandResult clearAll(const CommandContext& ctx, const std::function<void()>& relist);

// The name a found name is matched under: five characters taken out from the game name's first ".".
QString matchName(const QString& gameName);

}  // namespace cacheactions
