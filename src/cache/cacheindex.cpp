/*
 * Reads and prunes the game's cache.ini in a Cache folder. list reads the index, keeps each line
 * whose key matches a .uxx file present in the folder, writes the index back only when lines were
 * dropped, and returns the game names of the kept entries after the first line. removeEntries
 * drops entries by key, ignoring case. writeFresh resets the index to a single [Cache] line. The
 * index path is the folder with "cache.ini" appended, so callers pass the folder with a trailing
 * separator, and an empty folder makes all three calls fail with a reason.
 */
#include "cache/cacheindex.h"

#include "platform/fs.h"

#include <QSet>

namespace cacheindex {

namespace {
const QString kUxx = QStringLiteral(".uxx");

bool hasWildcard(const QString& s) { return s.contains(u'*') || s.contains(u'?'); }

// Before the game folder is configured there is no Cache folder: never fall back on the current folder.
bool knownFolder(const QString& cacheFolder, QString* error) {
    if (!cacheFolder.isEmpty()) return true;
    if (error) *error = QStringLiteral("The game folder is not set");
    return false;
}
}  // namespace

QString indexPath(const QString& cacheFolder) { return cacheFolder + QStringLiteral("cache.ini"); }

// The text before the first '='; a line with no '=' gives an empty key.
QString keyOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString gameNameOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    // At most MaxGameNameLength characters after the first '=', so "A1B2=DM-Foo.ut2" gives
    // "DM-Foo.ut2".
    return eq < 0 ? QString() : line.mid(eq + 1, MaxGameNameLength);
}

bool isEntry(const QString& line) { return line.contains(u'='); }

bool isPlainName(const QString& name) {
    // Rejects empty names, "." and "..", and any name with a separator, a drive colon or a NUL, so
    // a plain name stays a single entry inside the folder.
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == QChar(0)) return false;
    return true;
}

bool isUsableKey(const QString& key) { return isPlainName(key) && !hasWildcard(key); }

QStringList cachedFiles(const QString& cacheFolder) {
    QStringList names;
    for (const fs::Entry& e : fs::find(cacheFolder, QStringLiteral("*.uxx"), fs::Hidden | fs::System))
        if (!e.isFolder) names << e.name;
    return names;
}

// A wildcard key is matched as key + "*.uxx". Any other key matches case-insensitively by prefix:
// "A1B2" matches "a1b2.uxx" and "A1B2x.uxx". An empty key matches any .uxx file, so lines without
// '=', such as a section line, are kept while the folder holds one.
bool hasCachedFile(const QStringList& cachedFiles, const QString& key) {
    if (hasWildcard(key)) {
        const QString pattern = key + QStringLiteral("*.uxx");
        for (const QString& name : cachedFiles)
            if (fs::matches(name, pattern)) return true;
        return false;
    }
    for (const QString& name : cachedFiles)
        if (name.size() >= key.size() + kUxx.size() && name.startsWith(key, Qt::CaseInsensitive) &&
            name.endsWith(kUxx, Qt::CaseInsensitive))
            return true;
    return false;
}

Listing list(const QString& cacheFolder, bool mapsOnly) {
    Listing out;
    const QString path = indexPath(cacheFolder);
    QStringList lines;
    if (!knownFolder(cacheFolder, &out.error) || !fs::readLines(path, lines, &out.error)) {
        out.ok = false;
        return out;
    }
    const QStringList files = cachedFiles(cacheFolder);
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString& line : lines)
        if (hasCachedFile(files, keyOf(line))) kept << line;
    // Only a changed index is written back: an unchanged one stays as the game wrote it.
    if (kept.size() != lines.size() && !fs::writeLinesAtomic(path, kept, &out.error)) {
        out.ok = false;
        return out;
    }
    // The first kept line gives no name, and neither does any line without '='.
    for (qsizetype i = 1; i < kept.size(); ++i) {
        if (!isEntry(kept[i])) continue;
        const QString name = gameNameOf(kept[i]);
        const qsizetype dot = name.lastIndexOf(u'.');
        // mapsOnly shows only names whose last extension is exactly ".ut2" (case-sensitive), while
        // all still takes every name.
        if (!mapsOnly || (dot >= 0 && name.mid(dot) == u".ut2")) out.shown << name;
        out.all << name;
    }
    return out;
}

bool removeEntries(const QString& cacheFolder, const QStringList& keys, QString* error) {
    const QString path = indexPath(cacheFolder);
    QStringList lines;
    if (!knownFolder(cacheFolder, error) || !fs::readLines(path, lines, error)) return false;
    QSet<QString> gone;
    // Keys are case-folded so "a1b2" removes "A1B2=…". Empty keys are dropped, and lines without
    // '=' are always kept.
    for (const QString& key : keys)
        if (!key.isEmpty()) gone.insert(key.toCaseFolded());
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString& line : lines)
        if (!isEntry(line) || !gone.contains(keyOf(line).toCaseFolded())) kept << line;
    // Written back even when no key matched.
    return fs::writeLinesAtomic(path, kept, error);
}

bool writeFresh(const QString& cacheFolder, QString* error) {
    return knownFolder(cacheFolder, error) &&
           fs::writeLinesAtomic(indexPath(cacheFolder), {QStringLiteral("[Cache]")}, error);
}

}  // namespace cacheindex
