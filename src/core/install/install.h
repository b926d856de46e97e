#pragma once
// The commands of the "Install maps" page: installing saved archives and deleting them.

#include "state/pagecontext.h"

#include <QPair>
#include <QString>
#include <QStringList>

namespace install {

// What the install command tells its page.
struct InstallOutcome {
    enum class Ended {
        NothingSelected,   // only the warning was shown; nothing changed
        FolderHeld,        // another program holds the program folder: the user was told; nothing changed
        Done,              // the progress window offers OK; the user's OK enables the main window
        ExtractFailed,     // an archive could not be extracted: nothing of it was placed; the window is closed
        Failed,            // a file error ended the command; the progress window is closed
    };
    Ended ended = Ended::NothingSelected;
    QStringList installed;          // archives marked installed, in order
    int filesPlaced = 0;            // map files placed into the game
    QStringList deleted;            // archives deleted after installation
    // Archives left as they were because the user kept a game file they would replace: (archive, file).
    QList<QPair<QString, QString>> declined;
    QString error;                  // the error's text (Failed)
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

// What the delete command tells its page.
struct DeleteOutcome {
    bool clearSelection = false;    // more archives were selected than one command deletes
    bool folderHeld = false;        // another program holds the program folder: nothing was deleted
    QStringList deleted;            // archives deleted, in order
    QString error;                  // the error's text when the map database could not be read or written
};

// At most this many archives are deleted by one command.
constexpr int MaxArchivesPerDelete = 20;

// Deletes the selected saved archives after a confirmation and removes their records from the map
// database. Refills the map lists when anything was deleted or the database rewritten.
DeleteOutcome deleteSavedMaps(const CommandContext& ctx, const QStringList& selection);

}  // namespace install
