#pragma once
// The game's files: which sub-folder a file goes to by its extension, and when two names are the same
// file. The game runs on Windows, whose folders ignore letter case: Textures/Shared.utx and SHARED.UTX are
// one file. Every place that matches a game file by name (placing, the shared-files file, uninstalling,
// the cache) asks here; the names themselves keep the case they were written with.

#include "state/appstate.h"

#include <QString>

#include <span>

namespace gamefiles {

// One row of the extension table.
struct Row {
    const char16_t* extension;       // with its dot, lower case: ".ukx"
    QString FolderLayout::*folder;   // the game sub-folder the file goes to
    int group;                       // 1..8: asked about before a game file is replaced; 0: never asked
    bool counted;                    // counted as an installed file (help files are not, and stay behind)
    const char16_t* folderName;      // the sub-folder's name as the game spells it, for making it when missing
};

// The rows in the order files are checked and copied: the game's eight kinds of packages (.u and .int
// share the System folder and group 8), then the help files.
std::span<const Row> rows();

// The extension of a name from its last dot, dot included; empty when it has none.
QString extensionOf(const QString& name);

// The game sub-folder an installed file lies in and is removed from: the folder of its row, for the
// counted rows only (help files are never removed). Empty when the file has no such folder.
QString folderFor(const FolderLayout& layout, const QString& fileName);

// The game's registration lists (.int files whose names hold "xmaps", "xplayers" or "xweapons") are merged
// into the System folder's file of the same name instead of replacing it, and never removed.
bool isMergedList(const QString& name);

// Are these two names one game file? Compared ignoring letter case, the Windows-1252 letters included.
bool sameName(const QString& a, const QString& b);
// The form two names share when they are one game file (for sets and hashes).
QString nameKey(const QString& name);

}  // namespace gamefiles
