#pragma once
// The consistency check of a collection: do the map database, the shared-files file and the game folder
// still tell one story? It finds what would make an uninstall take a file away from a map that still
// needs it, or leave a file behind, and mends what can be mended without guessing.
//
// What is checked:
//  - every file an installed map's record names lies in its game sub-folder (found ignoring case);
//  - no record names one game file twice (in any letter case);
//  - every shared-files count agrees with the installed maps that name the file. A file n installed maps
//    name must be counted n, or n + 1 when the game had it before a map replaced it. Which of the two is
//    right cannot be told from the files, so both pass. Anything lower makes an uninstall delete the file
//    while a map still needs it; anything higher leaves it behind when the last of them goes. A file no
//    installed map names needs no record; nor does a file only one map names (no record counts as 1);
//  - no game file has two records in the shared-files file (an earlier version matched names with their
//    letter case);
//  - every record's archive lies in a saved-maps folder, unless it was deleted after installation or the
//    map came from the cache (stray records);
//  - no archive name has two records (installing and deleting find the first one only);
//  - no installation or uninstall was left half done (its undo file or journal is still there);
//  - the map database is whole: every record complete, its lengths, counts and flags in range and its
//    names plain file names (a damaged database is not read by any other command);
//  - an installed map's record names only files its archive places (an earlier version recorded entries
//    that extraction skips, such as links, whose names an uninstall would delete from the game);
//  - every file of the backups index (see install/backups.h) is held by an installed map, its game file
//    is there, and so is its backup. A repair gives a backup back to its place when its game file is
//    gone or no installed map holds it, deletes a help file (or list) the maps created that none holds
//    any more, and drops an entry whose backup is lost; it never deletes a file the index does not name.
//  - every file of ours is sound: the backups index is there when the backups folder holds files, and
//    reads; the journals (uninstall.undo, sharedfiles.undo) read whole. A repair keeps a damaged one
//    aside as NAME.damaged (never deletes it), drops the journal (naming the files it listed) and
//    rebuilds the backups index from the backups folder and the records of installed maps;
//  - nothing of ours is left behind: temporary files of a merge or copy in the game's folders, files in
//    the backups folder the index does not name (a repair gives one back when its game file is gone,
//    and deletes it otherwise), and files in mi_temp. A repair removes them;
//  - every package an installed map imports is in the game, in its own archive or in another installed
//    map (read from the map in the game folder); a map that needs one found nowhere will not load. This
//    is only reported: what is missing can only come from the user.
// Only files an uninstall may delete take part: help files, the merged registration lists and names of
// other extensions are never removed, so their records cannot lose anything.
//
// What a repair mends: missing files are dropped from their records, a second name of one file is
// removed, a count that is certainly wrong becomes n + 1, the most that can be right (a low or missing
// count is raised that far so the file outlives its maps rather than going with the last one; a high
// one is lowered to it), an unused record is dropped, twin shared records become one, records of archives that are gone and
// were never installed are dropped (the next database update drops them too), a later not-installed twin
// of an archive record in the same folder is dropped, and a half-done installation is taken back as the
// program does at start-up. It does not guess: a stray record of an installed map, an archive that lies
// outside the saved-maps folders and installed twins are only reported. A damaged map database is
// mended first and alone: its bytes are kept aside (ut2k3mapsv2.damaged), its whole records written back
// and the damaged ones left out; nothing else is mended in that run, and no game file is touched on the
// strength of a damaged record. Names of files an archive never places are dropped from their records.
//
// The report as JSON (Report::json()):
//   {
//     "ok": true,              // no error and nothing left unmended (a check: nothing found)
//     "repair": false,         // true for the report of a repair
//     "error": "...",          // only present when the files could not be read, or a repair not written
//     "findings": [
//       { "kind": "missing-file",  // see Kind below for every value
//         "archive": "DM-Foo.zip", // the record's archive name; "" for a finding about a game file only
//         "file": "Foo.utx",       // the game file's name; "" for a finding about a record only
//         "detail": "...",         // what is wrong, for people
//         "action": "...",         // what the repair did, would do, or why it leaves it
//         "repairable": true,      // a repair mends it
//         "repaired": false,       // this repair mended it
//         "offset": 3224 }         // database-damaged only: where in the map database the damage lies
//     ],
//     "counts": { "records": 0, "installed": 0, "files": 0, "shared": 0, "findings": 0, "repaired": 0 }
//   }
// "records" and "installed" count the map records, "files" the game files that installed maps name and the
// game holds (each file once), "shared" the records of the shared-files file, all as read before a repair.
// A game folder that cannot be found is an error (every installed file would look missing): nothing is
// checked or written then.

#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

struct AppState;
struct CommandContext;
class MapDatabase;

namespace archive {
class Archives;
}

namespace collectioncheck {

// The kinds of finding, with their names in the report.
enum class Kind {
    MissingFile,        // "missing-file": an installed map's file is not in the game
    NamedTwice,         // "named-twice": a record names one game file twice
    ShareMissing,       // "share-missing": two or more installed maps name a file the shared-files file lacks
    CountTooLow,        // "count-too-low": a shared count below the installed maps naming the file
    CountTooHigh,       // "count-too-high": a shared count above them plus one
    ShareUnused,        // "share-unused": a shared record of a file no installed map names
    SharedTwice,        // "shared-twice": the shared-files file holds one game file twice
    StrayRecord,        // "stray-record": the archive is neither in a saved-maps folder nor deleted
    ArchiveTwice,       // "archive-twice": two records of one archive name
    InterruptedInstall, // "interrupted-install": an installation was cut short and not taken back yet
    DatabaseDamaged,    // "database-damaged": a record of the map database is damaged or cut short
    NotPlaced,          // "not-placed": an installed map's record names a file its archive never places
    InterruptedUninstall, // "interrupted-uninstall": an uninstall was cut short and not finished yet
    BackupOriginalMissing, // "backup-original-missing": a replaced game file is gone; its backup is kept
    BackupUnowned,      // "backup-unowned": a backup of a game file no installed map holds any more
    HelpUnowned,        // "help-unowned": a help file (or list) a map brought that no installed map holds
    BackupLost,         // "backup-lost": the index names a backup the backups folder lacks
    MissingPackage,     // "missing-package": an installed map needs a package found nowhere (only reported)
    BackupsIndexMissing,  // "backups-index-missing": backups.dat is gone while the backups folder holds files
    BackupsIndexDamaged,  // "backups-index-damaged": backups.dat is a link, no plain file, or not an index
    JournalDamaged,     // "journal-damaged": uninstall.undo or sharedfiles.undo is a link, no plain file, or not whole
    RecordFileDamaged,  // "record-file-damaged": the map database or the shared-files file is a link or no plain file
    Leftover,           // "leftover": a temporary file of ours in the game, a file of the backups folder the
                        // index does not name, or something still in mi_temp
};
QString kindName(Kind kind);

struct Finding {
    Kind kind = Kind::MissingFile;
    QString archive;
    QString file;
    QString detail;
    QString action;
    bool repairable = false;
    bool repaired = false;
    qint64 offset = -1;   // database-damaged: the byte offset of the damaged record
};

struct Counts {
    int records = 0;
    int installed = 0;
    int files = 0;
    int shared = 0;
};

struct Report {
    bool repair = false;
    QString error;
    QList<Finding> findings;
    Counts counts;

    // No error, and no finding that is not mended.
    bool ok() const;
    // One line a finding: "kind: archive: file: detail; action" (empty parts left out), then the error.
    QStringList lines() const;
    QJsonDocument json() const;
};

// Reads the collection of this program folder (state.layout loaded) and reports; writes nothing. With
// archives, the records of installed maps are compared with what their archives place.
Report check(const AppState& state, const MapDatabase& maps, archive::Archives* archives = nullptr);

// Checks and mends what can be mended, in the command scope. The map database is written before the
// shared-files file, both by atomic rewrites: should the second write fail, the counts are as before
// while the records no longer name files that are gone, which can only keep a file a little longer.
Report repair(const CommandContext& ctx);

}  // namespace collectioncheck
