/*
 * Reads and rewrites cache.ini and answers which index lines still have a cached .uxx file beside
 * them. Each line splits at its first "=" into a key and a game name. CachedFiles lists the Cache
 * folder once, so list can test every line's key without touching the disk again. list drops the
 * lines with no file, writes the index back only when it shrank, and returns the game names. list,
 * removeEntries and writeFresh all refuse an empty cache folder before they touch the index.
 */
#include "cache/cacheindex.h"

#include "platform/fs.h"

#include <QSet>

#include <algorithm>

namespace cacheindex {

namespace {
const QString kUxx = QStringLiteral(".uxx");

bool hasWildcard(const QString& s) { return s.contains(u'*') || s.contains(u'?'); }

// Before the game folder is configured there is no Cache folder: never fall back on the current folder.
bool knownFolder(const QString& cacheFolder, QString* error) {
    // With an empty folder, indexPath would give a bare "cache.ini", read from whatever the
    // current folder is.
    if (!cacheFolder.isEmpty()) return true;
    if (error) *error = QStringLiteral("The game folder is not set");
    return false;
}
}  // namespace

QString indexPath(const QString& cacheFolder) { return cacheFolder + QStringLiteral("cache.ini"); }

QString keyOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString gameNameOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    // Example: "k1=DM-Foo.ut2" gives "DM-Foo.ut2"; a longer tail is cut to MaxGameNameLength
    // characters.
    return eq < 0 ? QString() : line.mid(eq + 1, MaxGameNameLength);
}

bool isEntry(const QString& line) { return line.contains(u'='); }

bool isPlainName(const QString& name) { return fs::isPlainName(name); }

bool isUsableKey(const QString& key) { return isPlainName(key) && !hasWildcard(key); }

CachedFiles::CachedFiles(const QString& cacheFolder) {
    for (const fs::Entry& e : fs::find(cacheFolder, QStringLiteral("*.uxx"), fs::Hidden | fs::System)) {
        if (e.isFolder) continue;
        names_ << e.name;
        folded_ << e.name.toCaseFolded();
    }
    // Only folded_ is sorted, for the lower_bound in has; names_ stays in disk order for pattern
    // matches.
    std::sort(folded_.begin(), folded_.end());
}

bool CachedFiles::has(const QString& key) const {
    if (hasWildcard(key)) {
        // A wildcard key cannot use the sorted search, so every on-disk name is tested against the
        // pattern.
        const fs::Pattern pattern(key + QStringLiteral("*.uxx"));
        return std::any_of(names_.cbegin(), names_.cend(), [&](const QString& name) { return pattern.matches(name); });
    }
    // Every name that starts with the key follows it directly in sorted order. All of them end in
    // ".uxx"; one long enough to hold both the key and the extension is a match.
    const QString folded = key.toCaseFolded();
    for (auto it = std::lower_bound(folded_.cbegin(), folded_.cend(), folded);
         it != folded_.cend() && it->startsWith(folded); ++it)
        if (it->size() >= folded.size() + kUxx.size()) return true;
    return false;
}

Listing list(const QString& cacheFolder, bool mapsOnly, bool prune) {
    Listing out;
    const QString path = indexPath(cacheFolder);
    QStringList lines;
    if (!knownFolder(cacheFolder, &out.error) || !fs::readLines(path, lines, &out.error)) {
        out.ok = false;
        return out;
    }
    const CachedFiles files(cacheFolder);
    QStringList kept;
    kept.reserve(lines.size());
    // A line without "=" has an empty key, which matches any cached file, so such lines survive
    // only while one exists.
    for (const QString& line : lines)
        if (files.has(keyOf(line))) kept << line;
    // Only a changed index is written back: an unchanged one stays as the game wrote it.
    if (prune && kept.size() != lines.size() && !fs::writeLinesAtomic(path, kept, &out.error)) {
        out.ok = false;
        return out;
    }
    // Starting at 1 skips the first line, normally the "[Cache]" header.
    for (qsizetype i = 1; i < kept.size(); ++i) {
        if (!isEntry(kept[i])) continue;
        const QString name = gameNameOf(kept[i]);
        const qsizetype dot = name.lastIndexOf(u'.');
        // The comparison is case-sensitive, so "DM-A.UT2" goes only into all.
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
    for (const QString& key : keys)
        if (!key.isEmpty()) gone.insert(key.toCaseFolded());
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString& line : lines)
        if (!isEntry(line) || !gone.contains(keyOf(line).toCaseFolded())) kept << line;
    return fs::writeLinesAtomic(path, kept, error);
}

bool writeFresh(const QString& cacheFolder, QString* error) {
    return knownFolder(cacheFolder, error) &&
           fs::writeLinesAtomic(indexPath(cacheFolder), {QStringLiteral("[Cache]")}, error);
}

}  // namespace cacheindex
