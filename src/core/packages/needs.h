#pragma once
// What a map needs and where each needed package is: in the game, in the map's own archive, brought by
// another installed map, waiting in the download cache, or nowhere (then the game will not load the map).
//
// Installed maps are read from the game folder (a seek to the import table); an archive's maps are read
// from the archive, inflated no further than their tables. Nothing here runs at start-up or at a
// database update.

#include "database/records.h"
#include "packages/packagereader.h"
#include "platform/fs.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct AppState;
struct CommandContext;
struct FolderLayout;
namespace archive {
class Archives;
}

namespace needs {

// Where a needed package is, as the JSON and the lists show it.
inline const QString Game = QStringLiteral("game");
inline const QString InArchive = QStringLiteral("archive");
inline const QString Cache = QStringLiteral("cache");
inline const QString Missing = QStringLiteral("missing");
inline QString installed(const QString& archiveName) { return QStringLiteral("installed:") + archiveName; }

struct Need {
    QString package;
    QString where;
};

// The needs of one map file.
struct MapNeeds {
    QString archive;       // the archive (or installed record) the map came with
    QString map;           // the map's name: its file name without ".ut2"
    QString file;          // the map's file name
    QString error;         // why the map could not be read; its needs are then empty
    QList<Need> needs;     // sorted by package name (ignoring case), each package once

    QStringList packagesAt(const QString& where) const;
};

// The stem of a package file name (its name without the extension), the way imports name packages.
QString packageStem(const QString& fileName);

// What the game, the installed maps and the cache hold, read once for many questions.
class Places {
public:
    // Takes the names in the game's package folders (the listings the placement shares) and the cache's
    // listing (without pruning it).
    explicit Places(const FolderLayout& layout);
    Places() = default;   // nothing anywhere: only a map's own archive counts
    // The installed maps: which package each record brings (the first record wins).
    void setInstalled(const QList<MapRecord>& table);

    // Where the package is for a map that came with ownFiles (names of the files its archive brings) from
    // ownArchive: the archive itself, another installed map, the game, the cache, or missing.
    QString where(const QString& package, const QSet<QString>& ownStems, const QString& ownArchive) const;

    // The cache's game name of a package ("FooTex.utx" for FooTex), or "".
    QString cachedName(const QString& package) const { return cached_.value(package.toCaseFolded()); }

private:
    bool inGame(const QString& package) const;   // a package file of that name in a game folder
    QList<fs::FolderIndex> game_;              // the game's package folders, as the name index lists them
    QHash<QString, QStringList> installed_;    // stem -> archives of installed records bringing it
    QHash<QString, QString> cached_;           // stem -> game name in the cache
    mutable QHash<QString, bool> inGame_;      // stem -> a package file in a game folder, as found once
};

// The package stems (case-folded) among these file names.
QSet<QString> stemsOf(const QStringList& fileNames);

// Resolves the packages a map needs against the places.
MapNeeds resolve(const QString& archiveName, const QString& mapFile, const packagereader::Needs& read,
                 const QSet<QString>& ownStems, const Places& places);

// The needs of every map an archive holds, read out of the archive. listError: why it could not be listed.
QList<MapNeeds> ofArchive(archive::Archives& archives, const QString& path, const Places& places,
                          QString* listError = nullptr);
// The needs of every map of an installed record, read from the game's Maps folder as the disk spells it
// (fs::resolve(layout.maps), found once for many records).
QList<MapNeeds> ofInstalled(const QString& mapsFolder, const MapRecord& record, const Places& places);

// The needs of every map of the archive at path, each with where it is in this program folder's game,
// installed maps (as table records them) and cache: what an install of the archive would find.
QList<MapNeeds> ofArchiveInCollection(const AppState& state, const QList<MapRecord>& table, archive::Archives& archives,
                                      const QString& path, QString* listError = nullptr);

// {"maps": [{"archive", "map", "needs": [{"package", "where"}]}]}; a map that could not be read adds "error".
QJsonObject toJson(const QList<MapNeeds>& maps);

}  // namespace needs
