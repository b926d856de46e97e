#pragma once
// A fake installation for tests: a program folder, a game folder with System/ut2003.exe and the game's
// sub-folders, a saved-maps folder and a demos folder, all under one root, and a tarrow.ini in the
// program folder pointing at them.
//
//   QTemporaryDir tmp;
//   const GameFixture g = makeGameFixture(tmp.path());
//   writeBytes(g.savedMaps + "/notes.txt", "x");
//   MainWindow form(&dialogs, g.programFolder);

#include "state/appstate.h"

#include <QByteArray>
#include <QString>

struct GameFixture {
    QString root;
    QString programFolder;   // root/Tarrow
    QString gameFolder;      // root/UT2003
    QString savedMaps;       // root/SavedMaps (no trailing separator)
    QString demos;           // root/Demos
};

struct GameFixtureOptions {
    bool lookInSubdirs = false;
    QString additionalGametypes;   // as typed into Addgt, e.g. "CTF*"
    bool writeSettings = true;     // false: a first run (no tarrow.ini)
};

// The paths of the fixture under root, without making anything (for a fixture made earlier).
GameFixture gameFixtureAt(const QString& root);

// Builds the folders under root (which must exist) and, unless told otherwise, writes tarrow.ini.
// Aborts the test program (qFatal) when a folder or file cannot be made.
GameFixture makeGameFixture(const QString& root, const GameFixtureOptions& options = {});

// Rewrites tarrow.ini of the fixture (after changing its folders or options).
bool writeSettings(const GameFixture& g, const GameFixtureOptions& options = {});

// An AppState as start-up leaves it: program folder set and the settings loaded. False when the settings
// could not be loaded.
bool loadState(const GameFixture& g, AppState& state);

// Writes a file with its folders; false when it cannot.
bool writeBytes(const QString& path, const QByteArray& data);

// The whole file, or nothing when it cannot be read.
QByteArray readBytes(const QString& path);

// Which file a path names now (0 when none): a file rewritten whole is a new file, one changed in place
// is not.
quint64 fileIdentity(const QString& path);
