/*
 * Builds the fake installation under a root: gameFixtureAt only derives the paths, and
 * makeGameFixture makes the folders, a stub game executable and, by default, tarrow.ini through
 * writeSettings. loadState then loads those settings into an AppState, and the remaining helpers
 * read, write and identify files.
 */
#include "support/game_fixture.h"

#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <sys/stat.h>

namespace {

void makeFolder(const QString& path) {
    // qFatal ends the whole test program, not only the current test.
    if (!QDir().mkpath(path)) qFatal("game fixture: cannot make %s", qPrintable(path));
}

}  // namespace

GameFixture gameFixtureAt(const QString& root) {
    GameFixture g;
    g.root = root;
    g.programFolder = root + "/Tarrow";
    g.gameFolder = root + "/UT2003";
    g.savedMaps = root + "/SavedMaps";
    g.demos = root + "/Demos";
    return g;
}

GameFixture makeGameFixture(const QString& root, const GameFixtureOptions& options) {
    const GameFixture g = gameFixtureAt(root);
    for (const QString& folder : {g.programFolder, g.savedMaps, g.demos}) makeFolder(folder);
    for (const char* sub : {"Animations", "Maps", "Music", "KarmaData", "StaticMeshes", "Sounds", "Textures", "System",
                            "Cache", "Help"})
        makeFolder(g.gameFolder + "/" + sub);
    // The executable holds only two bytes.
    if (!writeBytes(g.gameFolder + "/System/ut2003.exe", "MZ")) qFatal("game fixture: cannot write ut2003.exe");
    if (options.writeSettings && !writeSettings(g, options)) qFatal("game fixture: cannot write tarrow.ini");
    return g;
}

bool writeSettings(const GameFixture& g, const GameFixtureOptions& options) {
    const QStringList lines = settings::fileLines(g.gameFolder, g.savedMaps, g.demos, options.lookInSubdirs,
                                                  options.additionalGametypes);
    QString error;
    // The error text is dropped; callers see only whether writing succeeded.
    return settings::write(g.programFolder + "/tarrow.ini", lines, &error);
}

bool loadState(const GameFixture& g, AppState& state) {
    // Set first, because load is given only the state, and the fixture's program folder holds
    // tarrow.ini.
    state.programFolder = g.programFolder;
    settings::Loaded loaded;
    return settings::load(state, loaded);
}

bool writeBytes(const QString& path, const QByteArray& data) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint64 fileIdentity(const QString& path) {
    struct stat st;
    // Uses the inode number from stat; 0 when stat fails, as for a missing path.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}
