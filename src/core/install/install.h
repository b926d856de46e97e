#pragma once
// The commands of the "Install maps" page: installing saved archives and deleting them.

#include "commands/commandresult.h"
#include "install/installplan.h"
#include "state/pagecontext.h"

#include <QPair>
#include <QString>
#include <QStringList>

namespace install {

// What the install command tells its page. Nothing selected: only the warning was shown. Done: the
// progress window offers OK; the user's OK enables the main window. Failed: a file error, or an archive
// that could not be extracted (nothing of it was placed), ended the command; the progress window is
// closed. files: the map files placed into the game.
struct InstallOutcome : CommandResult {
    bool extractionFailed = false;  // the archive that ended the command could not be extracted
    QStringList installed;          // archives marked installed, in order
    QStringList deleted;            // archives deleted after installation
    // Archives left as they were because the user kept a game file they would replace: (archive, file).
    QList<QPair<QString, QString>> declined;
    // Archives that failed, each with why, in order: the one that ended the command, or (going on past
    // failures) every one.
    QList<QPair<QString, QString>> failed;
    QStringList notTried;           // archives of the selection after the one that ended the command
    QStringList needsRefused;       // archives kept out: a map needs packages found nowhere (Done)
    QStringList needsWarned;        // installed with nobody to ask, though a map needs packages found nowhere
};

// What the install command does after an archive fails: end there (the window's way, with the archives
// after it named as not tried), or go on with the next one and tell every failure at the end.
enum class AfterFailure { Stop, KeepGoing };

// Installs the selected archives (list lines of the install list, in list order). deleteArchives is the
// tick of "Delete archive after installation"; the user confirms it here. Disables the main window while
// it works and refills the map lists when the map database changed. The page then clears the list's
// selection and unticks the box (unless nothing was selected).
InstallOutcome installSavedMaps(const CommandContext& ctx, const QStringList& selection, bool deleteArchives,
                                AfterFailure afterFailure = AfterFailure::Stop);

// What the delete command tells its page: Failed when the map database could not be read or written.
// files: the archives deleted.
struct DeleteOutcome : CommandResult {
    bool clearSelection = false;    // more archives were selected than one command deletes
    QStringList deleted;            // archives deleted, in order
};

// At most this many archives are deleted by one command.
constexpr int MaxArchivesPerDelete = 20;

// Deletes the selected saved archives after a confirmation and removes their records from the map
// database. Refills the map lists when anything was deleted or the database rewritten.
DeleteOutcome deleteSavedMaps(const CommandContext& ctx, const QStringList& selection);

}  // namespace install
