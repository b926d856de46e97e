#pragma once
// What the maps did to game files the map database does not account for, so that uninstalling them gives
// the game back exactly what it had:
//  - a game file a map replaced (the user answered Yes) that was the game's own: its original bytes are
//    kept in the backups folder of the program folder until the last map holding it is uninstalled,
//    then they go back in its place;
//  - the help files (.txt .jpg .gif .hlp in Help), which the map records never name: each is held by
//    the maps that brought it, removed with the last of them, or given back when it replaced one;
//  - the registration lists a map merged into (and their .old copies), given back likewise.
// The index (backups.dat beside the map database) names each such game file, its backup (none when the
// game had no file of that name) and the archives of the maps that hold it. The map database and the
// shared-files file are not touched by any of this.

#include "commands/programfolder.h"
#include "state/appstate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace backups {

struct Entry {
    QString path;          // the game file (sub-folder + name)
    QString backup;        // its backup's name in the backups folder; empty when the game had no such file
    QStringList holders;   // archive names of the maps that hold it
    bool operator==(const Entry&) const = default;
};

QString folderPath(const AppState& state);   // the backups folder
QString indexPath(const AppState& state);    // the index
QString backupPath(const AppState& state, const Entry& entry);

QByteArray encode(const QList<Entry>& index);
// False when the bytes are not an index.
bool decode(const QByteArray& bytes, QList<Entry>& index);

// The index's state. Sound: it reads, or there is none and the backups folder holds no file (nothing was
// ever kept). Missing: there is none, yet the backups folder holds files only it could give back.
// Damaged: a link (to anything or nothing), a folder, or bytes that are not an index. why: for people.
programfolder::FileState indexState(const AppState& state, QString* why = nullptr);
// The index as it is on disk (empty when there is none and nothing was kept); false (with the reason and
// how to mend it) when it is missing or damaged: no command may then act as if no game file had been
// replaced.
bool read(const AppState& state, QList<Entry>& index, QString* error);

// The game sub-folder a file of this name is placed in (help files included; a merged list's .old copy
// beside its list); empty when no folder takes it.
QString gameFolderOf(const FolderLayout& layout, const QString& name);
// The game file a backup ("N-name") was taken of; empty when its name tells none.
QString gameFileOf(const AppState& state, const QString& backupName);

// The plain files of the backups folder, by name.
QStringList files(const AppState& state);

// An index made again from the backups folder, for one that is missing or damaged. Each backup
// ("N-name", the lowest N where a name has several) is the game file name in its sub-folder; it is held
// by the installed maps that name it (holdersOf: the archive names of the installed maps whose records
// or archives hold that name key). What no installed map holds gets no holder: a repair then gives it
// back. Files the maps created without replacing one (help files, lists) have no backup and cannot be
// told from the game's own: they are not in the rebuilt index, and stay in the game when their maps go.
QList<Entry> rebuilt(const AppState& state, const std::function<QStringList(const QString& key)>& holdersOf);

// The form two paths of one game file share: compared ignoring case, as the game's folders are.
QString pathKey(const QString& path);
// The entry of a game file; -1 when none.
qsizetype find(const QList<Entry>& index, const QString& path);

// A name for a new backup of the game file `name` that no file in the backups folder has yet, nor any
// given in `taken`.
QString freeName(const AppState& state, const QString& name, const QStringList& taken);

// Keeps the game file at original as backup: renamed where both lie on one file system, copied
// otherwise, or copied in any case with keepOriginal (a registration list the merge still reads). The
// caller syncs.
bool take(const QString& original, const QString& backup, bool keepOriginal, QString* error);

// The backups folder's files and their size in bytes.
struct Usage {
    int files = 0;
    qint64 bytes = 0;
};
Usage usage(const AppState& state);

}  // namespace backups
