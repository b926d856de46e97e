#pragma once
// The uninstall journal. An uninstall deletes files before the map database and the shared-files file say
// so: before it deletes anything, the journal beside our files holds what it will delete, the backups it
// gives back and what changes in the record files, made durable. A command killed on the way (or a write
// that failed) leaves it, and the next start finishes the uninstall from it: no map stays recorded
// installed whose files are gone, and no count stays raised for a map that is no longer installed.
//
// The journal holds the changes, not the record files' new bytes, so its size follows the maps
// uninstalled, not the collection: finishing applies them to the record files as they are then, whether
// the killed run had written them already or not.

#include "commands/programfolder.h"
#include "database/mapdatabase.h"
#include "state/appstate.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace uninstalljournal {

struct Journal {
    QStringList remove;   // game files to delete
    QList<QPair<QString, QString>> restore;   // backups to give back: (backup, game file)
    // The map database as read: how many records it held, the records that become not installed (their
    // place and archive name) and how many records go with them (see dropsWith()).
    qsizetype mapsRead = 0;
    QList<QPair<qsizetype, QString>> uninstalled;
    qsizetype mapsDropped = 0;
    // The shared files whose count changes, with their new count (1 or less: the record goes).
    QList<SharedFileRecord> shared;
    bool indexChanged = false;
    QByteArray index;     // the backups index as it is afterwards, when it changes
    // A journal of the earlier format holds the two record files' new bytes whole instead.
    bool wholeFiles = false;
    QByteArray mapsBytes, sharedBytes;
};

// Does the record leave the map database with the uninstall of the maps of these archive names? The
// record of an uninstalled map whose archive was deleted (or that came from the cache) goes; the others
// stay, marked not installed.
bool dropsWith(const MapRecord& record, const QSet<QString>& uninstalledNames);

// What a run (or the finishing of one) did.
struct Done {
    int removed = 0;    // files deleted
    int restored = 0;   // backups given back
};

// Writes the journal and makes it durable. False (with the reason) when it could not: nothing was done.
bool write(const AppState& state, const Journal& journal, QString* error);

// Carries out what the journal says, from wherever a killed run stopped (each step may be done again):
// the files go, the backups come back, the record files take the changes, everything is made durable,
// and the journal goes last. False (with the reason, the journal kept) on a failure. The caller that
// read the record files already hands their tables over (the changes may be made in them already);
// otherwise they are read here, before anything is deleted.
bool carryOut(const AppState& state, MapDatabase& maps, const Journal& journal, Done& done, QString* error,
              QList<MapRecord>* mapTable = nullptr, QList<SharedFileRecord>* sharedTable = nullptr);

}  // namespace uninstalljournal

// An uninstall killed (or failed) after it journaled what it does is finished: the journaled files go
// and the record files take the journaled changes. Run at start-up and before each uninstall. False (with
// the reason, the journal kept) when it could not; a damaged journal is named with how to mend it.
bool finishInterruptedUninstall(const AppState& state, MapDatabase& maps, QString* error);
// Is there such a journal (whole or damaged), not yet taken care of?
bool uninstallInterrupted(const AppState& state);

namespace uninstalljournal {

QString path(const AppState& state);
// Missing (no uninstall was cut short), Sound (one was: it can be finished) or Damaged (a link, a folder,
// or bytes that are not a whole journal: nothing may be deleted on its strength). why: for people.
programfolder::FileState state(const AppState& state, QString* why = nullptr);
// Sets a damaged journal aside (kept as uninstall.undo.damaged): the uninstall it belongs to is dropped.
// listed: the game files it named to delete, as far as they can be read, for the user to look at.
bool dropDamaged(const AppState& state, QStringList& listed, QString* keptAs, QString* error);

}  // namespace uninstalljournal
