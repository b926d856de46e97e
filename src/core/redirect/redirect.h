#pragma once
// A redirect server's folder: one <File>.<ext>.uz2 for every package the installed maps brought, named as
// the package is spelled in the game, kept up to date from run to run.
//
// The packages are the files the installed maps' records name whose kind the game keeps in a package
// folder (maps, textures, sounds, meshes, animations, music, Karma data, code packages), found in the game
// ignoring case; never their .int files, help files or .uz2 files, never a stock file no record names.
// The folder's manifest (.tarrow-redirect, one file of ours, never reached through a link) records for
// each .uz2 we wrote its source's size, time and SHA-1 and its own. A run compresses only what is new or
// changed, removes the .uz2 of a package no installed map brings any more (only a file the manifest says
// we wrote), and never touches a file of the folder that we did not write.
//
// Each .uz2 is written to a part file, read back and inflated to its source's SHA-1, then renamed into
// place: a kill at any moment leaves the old .uz2 or the new one. Before it writes new names the run
// notes them in the manifest as pending, so a file a killed run left is known as ours the next time. A
// .uz2 that would not be smaller than its package is not written (older clients fail on such files).

#include "database/records.h"
#include "packages/uz2.h"
#include "state/appstate.h"

#include <QList>
#include <QString>

#include <functional>

namespace redirect {

// The name of the manifest in the folder.
QString manifestName();

enum class Action {
    Write,        // compressed and written (dry run: would be)
    Keep,         // up to date already
    Remove,       // no installed map brings its package any more: our .uz2 removed
    SkipLarger,   // its .uz2 would not be smaller than the package: not written
    Missing,      // an installed map names the package, but the game has no such file
    Taken,        // a file we did not write (or a link) has the .uz2's name: left alone
    Failed,       // it could not be compressed, written or checked (error says why); any old .uz2 stays
};
// "write", "keep", "remove", "skip-larger", "missing", "taken", "failed".
QString actionName(Action action);

struct Item {
    QString file;             // the .uz2's name in the folder
    QString source;           // the package's path in the game (what the record named, for a removal)
    Action action = Action::Keep;
    qint64 sourceSize = -1;   // -1 when not known
    qint64 uz2Size = -1;
    QString error;            // why it failed, is missing or taken
};

struct Request {
    QString folder;
    int level = uz2::kDefaultLevel;   // zlib's level, 1 to 9; a .uz2 written at another level is written again
    bool dryRun = false;              // plan only: nothing is compressed, written or removed
    int threads = 0;                  // at most this many files at once; 0: one per processor
    // After each file compressed: how many of how many, and its name. Called on the worker threads, one
    // call at a time.
    std::function<void(int done, int total, const QString& file)> progress;
};

struct Report {
    QList<Item> items;   // by .uz2 name, ignoring case
    QString error;       // the run could not start or end (folder, manifest): said here
    int count(Action action) const;
    // Nothing went wrong: no error, nothing failed, missing or in the way.
    bool whole() const;
};

// Brings the folder up to date with the installed maps of table (whole records, file lists included).
Report run(const FolderLayout& layout, const QList<MapRecord>& table, const Request& request);

}  // namespace redirect
