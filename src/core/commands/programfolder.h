#pragma once
// The program folder: where tarrow.ini, the map database, the shared-files file, the journals and mi_temp
// live.
//
// Each file of ours is in one of three states, told the same way by every command and by the check:
// sound; missing; or damaged (not a plain file, a link, or bytes that are not what we write). A damaged
// file is never deleted: a repair keeps it aside as NAME.damaged and rebuilds what can be rebuilt.

#include <QString>
#include <QStringList>

namespace programfolder {

// The names of the program's own files in the program folder: the records, the settings, the journals.
// A journal added to the folder is named here too, so the leftovers of its rewrites are cleared.
QStringList ownFileNames();

enum class FileState { Sound, Missing, Damaged };

// What the name alone tells of a file of ours: Missing when there is no such name, Damaged (with why)
// when it is a link (pointing anywhere or nowhere), a folder or anything else but a plain file; Sound
// otherwise (its bytes are the owner's to judge).
FileState nameState(const QString& path, QString* why = nullptr);

// Keeps a damaged file of ours aside under the first free name of NAME.damaged, NAME.damaged.2, ...: a
// link as the link itself. keptAs: the name it now has. False (with the reason) when it could not.
bool keepAside(const QString& path, QString* keptAs, QString* error);

// How a user mends a file of ours that a command found damaged or missing.
QString repairAdvice();

}  // namespace programfolder
