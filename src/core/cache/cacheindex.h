#pragma once
// The game's download cache: cache.ini in the Cache folder names each cached file (key, "=", the name it
// has in the game folders); the cached files lie beside it, named by their key with the extension .uxx.

#include <QString>
#include <QStringList>

namespace cacheindex {

inline constexpr int MaxGameNameLength = 255;

// cacheFolder ends in the separator, as the game sub-folders do.
QString indexPath(const QString& cacheFolder);

// The key of a line: the text before its first "=" (empty for a line without "=").
QString keyOf(const QString& line);
// The game file name of a line: the text after its first "=", at most 255 characters.
QString gameNameOf(const QString& line);
bool isEntry(const QString& line);

// Is this a bare file name that can be joined to a folder without leaving it (no separator, no colon,
// not "." or "..")? Names from the index are checked before they become paths.
bool isPlainName(const QString& name);
// A key that names cached files by pattern: not empty, and neither a path nor a wildcard.
bool isUsableKey(const QString& key);

// The files (not folders) in the Cache folder that match "*.uxx", read once for many questions.
class CachedFiles {
public:
    explicit CachedFiles(const QString& cacheFolder);
    // Does one of them match key + "*.uxx"? A key without wildcards costs a binary search.
    bool has(const QString& key) const;

private:
    QStringList names_;    // as on disk
    QStringList folded_;   // case-folded, in order
};

struct Listing {
    bool ok = true;
    QString error;
    QStringList shown;   // for the visible list: every game name, or those ending exactly in ".ut2"
    QStringList all;     // every game name, in index order
};

// Prunes the index of the lines whose cached file is gone (the header and other lines without "=" stay
// while any cached file exists), then lists the game names of the entries after the first line. Without
// prune, the index is listed the same way but not written (another program is changing it).
Listing list(const QString& cacheFolder, bool mapsOnly, bool prune = true);

// Removes the entry lines of the given keys (the whole key, ignoring case, as the cached files' names
// compare): exactly the lines of the files taken, never a line whose name or key merely holds another.
bool removeEntries(const QString& cacheFolder, const QStringList& keys, QString* error);

// Writes the index anew with the single line "[Cache]".
bool writeFresh(const QString& cacheFolder, QString* error);

}  // namespace cacheindex
