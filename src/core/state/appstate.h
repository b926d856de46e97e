#pragma once
// Application-wide state, alive for the whole run on the window thread. Only data: the procedures
// that fill and use it live in their own folders.

#include <QString>
#include <QStringList>

// The folders derived from the settings file. Game sub-folders end in the separator; the saved-maps and
// demos folders do not.
struct FolderLayout {
    QString gameFolder;
    QString animations, maps, music, karmaData, staticMeshes, sounds, textures, system, cache, help;
    QString savedMaps;
    QString demos;
    bool lookInSubdirs = true;
    QStringList savedMapFolders;   // at most 35 entries of at most 150 characters, each ending in the separator
    QString additionalGametypes;   // as shown in Addgt
};

// The window's configuration states.
enum class WindowState { FirstRun, Configured, LoadFailed, Saved };

struct AppState {
    QString programFolder;         // the current folder at start-up
    FolderLayout layout;
    // No settings loaded yet, or the last load failed (the session sets it when it loads the settings).
    bool notConfigured = true;
    // How long a command waits for another program to let go of the program folder before it gives up.
    int folderLockWaitMs = 5000;

    QString mapDatabasePath() const { return programFolder + sep() + QStringLiteral("ut2k3mapsv2.dat"); }
    QString sharedFilesPath() const { return programFolder + sep() + QStringLiteral("sharedfiles.dat"); }
    QString settingsPath() const { return programFolder + sep() + QStringLiteral("tarrow.ini"); }
    // The one temp folder, mi_temp, where archives and cached files are unpacked before placement.
    QString tempFolder() const { return programFolder + sep() + QStringLiteral("mi_temp"); }

private:
    static QString sep();
};
