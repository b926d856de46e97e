#pragma once
// The package index: what Tarrow knows of every map package in the collection — in a saved archive or
// installed in the game — so that nothing is read from an archive again while it is unchanged. For each
// archive or map file (keyed by its path, size and modification time): each map's header, needs and
// catalogue entry (title, author, description, players, game type) and its screenshot's first picture.
//
// It is one file of ours in the program folder, packages.idx: the entries, their checksum, then the
// pictures, which are read from the file only when one is shown. A damaged or missing file is an empty
// index: the next database update reads the collection again, without a word.

#include "database/records.h"
#include "packages/catalogue.h"
#include "packages/texture.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct AppState;
struct CommandContext;
namespace archive {
class Archives;
}
namespace dbupdate {
struct Result;
}

namespace packageindex {

QString fileName();   // "packages.idx"

// One map package, as the index keeps it.
struct Map {
    QString file;              // its file name ("CTF-Foo.ut2")
    QString error;             // why it could not be read as a package
    int version = 0, licensee = 0;
    QByteArray guid;
    quint32 generations = 0;
    QStringList needs;
    bool hasSummary = false;
    QString title, author, description, decoText, defaultGameType;
    int playersMin = 0, playersMax = 0;
    // The screenshot's first picture: its format and size; its bytes (mip, then palette) lie in the file.
    int shotFormat = -1, shotWidth = 0, shotHeight = 0;
    qint64 shotOffset = -1;    // in the file's picture area; -1: not yet saved
    qint32 shotLength = 0, shotPalette = 0;
    QByteArray shotHash;       // MD5 of its bytes
    QString screenshotError;

    bool hasScreenshot() const { return shotFormat >= 0; }
    QString name() const;      // the file name less ".ut2"
};

// One archive or map file.
struct Item {
    QString path;
    qint64 size = -1;
    qint64 modified = 0;       // milliseconds since 1970
    QString error;             // why the archive could not be read
    QStringList packages;      // an archive's package files (names), which its maps find in it
    QList<Map> maps;
};

// The size and modification time of a file now; false when it is not there.
bool stampOf(const QString& path, qint64& size, qint64& modified);

// One map's entry from what the catalogue read (its picture given back in *picture, mip then palette).
Map fromInfo(const QString& file, const catalogue::MapInfo& info, QByteArray* picture);

// Reads every map of an archive (streamed out of it) or a map file on disk; the pictures are not kept.
Item readArchive(archive::Archives& archives, const QString& path);
Item readMapFile(const QString& path);

class Index {
public:
    explicit Index(const QString& programFolder);

    // Reads the file: false (and an empty index) when it is missing or damaged.
    bool load();
    QString path() const { return path_; }

    // The item of path when its size and time are still those indexed, else nullptr.
    const Item* current(const QString& path) const;
    // The item of path as indexed, unchanged or not, or nullptr.
    const Item* find(const QString& path) const;
    qsizetype size() const { return items_.size(); }

    // Puts an item in (its pictures, in the order of its maps that have one, are kept until save()).
    void put(Item item, const QList<QByteArray>& pictures);
    // Keeps only the items of these paths.
    void keepOnly(const QSet<QString>& paths);
    bool changed() const { return changed_; }
    // Writes the file (atomic, never through a link) when anything changed.
    bool save(QString* error = nullptr);
    // Why the last write of the file failed (a write when the pictures read add up included), or "".
    QString saveError() const { return saveError_; }

    // The screenshot of a map of this index as stored, or a null mip when it has none or its bytes
    // cannot be read back.
    texture::Mip screenshot(const Map& map) const;

private:
    QString path_;
    QHash<QString, Item> items_;
    QHash<QString, QByteArray> pending_;   // pictures not yet in the file: by path + '\n' + map file
    qint64 pendingBytes_ = 0;
    qint64 pictureBase_ = 0;               // where the picture area starts in the file as loaded
    bool changed_ = false;
    QString saveError_;
};

// The paths the index keeps for a collection: each saved archive of a record not installed, and each
// installed map's file in the game's Maps folder.
QStringList collectionPaths(const AppState& state, const QList<MapRecord>& table);

// A map of the collection as the index knows it, with where it came from.
struct Found {
    QString archive;           // the record's archive name
    QString path;              // the indexed archive or map file
    const Map* map = nullptr;
};
// The maps of a record: an installed map's files in the game, else its saved archive's maps (empty when
// the index does not hold them).
QList<Found> mapsOf(const AppState& state, const MapRecord& record, const Index& index);

// Brings the index of the program folder up to date with the map database: reads what is new or changed
// (archives side by side), forgets what is gone, and saves. Returns the number of archives and files read;
// index.saveError() says when the file could not be written.
int refresh(const AppState& state, const QList<MapRecord>& table, archive::Archives& archives, Index& index);

// The database update, then the index brought up to date in the same run.
dbupdate::Result updateDatabase(const CommandContext& ctx);

// The game type a map's name says through the gametype filters' table ("CTF" for CTF-Foo, "CTF4" for
// CTF4-Bar with CTF4*), else the default game type its level names ("XGame.xCTFGame"), else "".
QString gametype(const QString& filterString, const Map& map);

}  // namespace packageindex
