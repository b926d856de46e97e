#pragma once
// The uninstall journal. An uninstall deletes files before the map database and the shared-files file say
// so: before it deletes anything, the journal beside our files holds what it will delete, the backups it
// gives back and the record files' new bytes, made durable. A command killed on the way (or a write that
// failed) leaves it, and the next start finishes the uninstall from it: no map stays recorded installed
// whose files are gone, and no count stays raised for a map that is no longer installed.

#include "database/mapdatabase.h"
#include "state/appstate.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace uninstalljournal {

struct Journal {
    QStringList remove;   // game files to delete
    QList<QPair<QString, QString>> restore;   // backups to give back: (backup, game file)
    QByteArray maps;      // the map database as it is once the maps are uninstalled
    QByteArray shared;    // the shared-files file likewise
    bool indexChanged = false;
    QByteArray index;     // the backups index likewise, when it changes
};

// What a run (or the finishing of one) did.
struct Done {
    int removed = 0;    // files deleted
    int restored = 0;   // backups given back
};

// Writes the journal and makes it durable. False (with the reason) when it could not: nothing was done.
bool write(const AppState& state, const Journal& journal, QString* error);

// Carries out what the journal says, from wherever a killed run stopped (each step may be done again):
// the files go, the backups come back, the record files get their new bytes, everything is made
// durable, and the journal goes last. False (with the reason, the journal kept) on a failure.
bool carryOut(const AppState& state, MapDatabase& maps, const Journal& journal, Done& done, QString* error);

}  // namespace uninstalljournal

// An uninstall killed (or failed) after it journaled what it does is finished: the journaled files go
// and the record files get their journaled bytes. Run at start-up and before each uninstall. False (with
// the reason, the journal kept) when it could not.
bool finishInterruptedUninstall(const AppState& state, MapDatabase& maps, QString* error);
// Is there such a journal, not yet taken care of?
bool uninstallInterrupted(const AppState& state);
