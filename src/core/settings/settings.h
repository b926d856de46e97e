#pragma once
// The settings file tarrow.ini and the folder layout derived from it.

#include "state/appstate.h"

#include <QString>
#include <QStringList>

class Dialogs;

namespace settings {

// What the Config page shows for a folder not chosen yet.
inline const QString NotSet = QStringLiteral("Not set");

// A configuration as the Config page (or the command line) shows and saves it.
struct Configuration {
    QString gameFolder;
    QString savedMaps;
    QString demos;
    bool lookInSubdirs = true;
    QString additionalGametypes;  // as shown in Addgt
};

// What a load gives the window to show: the configuration read, and what it derives.
struct Loaded : Configuration {
    QString filterString;         // "ALL|All|CTF|CTF|..." for both gametype filters
    QStringList demoList;
    bool foldersRead = false;     // the [Folders] section was found
};

// The most a settings file can hold: Save writes a few hundred bytes. A larger one is refused unread.
constexpr qint64 MaxSettingsBytes = 1024 * 1024;

// Reads the settings file and derives the folder layout into state.layout. Returns false on a failed
// load; whatever was read stays in `out`. The error is the one line the user is shown: "Missing
// configuration..." only when there is no such file, otherwise what is wrong with it (a link, larger
// than MaxSettingsBytes, empty or without its sections) and how to mend it.
bool load(AppState& state, Loaded& out, QString* error = nullptr);

// The gametype key of a line: the line less its "=" and the 49 characters after it.
QString gametypeKey(const QString& line);
// The entries of a filter string, as (shown name, mask) pairs.
QList<QPair<QString, QString>> filterEntries(const QString& filterString);
// The additional gametype lines written for the text of Addgt.
QStringList additionalLines(const QString& addgt);


// Save: refuses (with the box) a configuration that lacks the game or saved-maps folder while the
// program is not configured yet, or a folder the file cannot hold, or while another program holds the
// program folder; otherwise writes the settings file (an error box when it cannot). True when written;
// the program counts as configured once the settings are loaded again.
bool save(AppState& state, Dialogs& dialogs, const Configuration& configuration);

// The whole file as Save writes it.
QStringList fileLines(const QString& gameFolder, const QString& savedMaps, const QString& demos, bool lookInSubdirs,
                      const QString& addgt);
bool write(const QString& path, const QStringList& lines, QString* error);

// Derives the game sub-folders from the game folder.
void deriveFolders(FolderLayout& layout);
// The name of a game sub-folder of the layout ("maps", "KarmaData"), as it is made when missing.
QString subFolderName(QString FolderLayout::*folder);
// The saved-map folder list: the saved-maps folder and (when ticked) its sub-folders, at most 35.
QStringList savedMapFolders(const QString& savedMaps, bool lookInSubdirs);
QStringList demoList(const FolderLayout& layout);

// Can a line of the settings file hold this folder? Its characters must exist in Windows-1252 and it
// must not break the line.
bool storable(const QString& folder);

// The files that mark a game folder, each a path below it starting with the separator: the Windows
// game's system\ut2003.exe, and elsewhere also the native port's System/ut2003-bin and a Linux
// dedicated server's System/ucc-bin.
QStringList gameFolderMarks();
// Is this a game folder (one of the marks is there)?
bool isGameFolder(const QString& folder);
// The nearest folder above this one that is a game folder ("" when none is): a user who picked the
// game's System or Maps folder is told which one to pick.
QString gameFolderAbove(const QString& folder);
// What the user is told of a chosen folder that is no game folder, with the game folder above it when
// there is one.
QString wrongGameFolderText(const QString& chosen);

// Rewrites a previous-release settings file (folders as bare lines, no demos folder).
bool convertPrevious(const QString& programFolder, QString* error);

}  // namespace settings
