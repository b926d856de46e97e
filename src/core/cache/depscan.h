#pragma once
// The scan of a cached package for the names of other cached files it uses.
//
// A package's name table holds each name behind the flags of the name before it, so a name shows up as
// the byte 0x10, any byte, the byte 4 or 7, any byte, a length byte c (the name's length plus one) and
// the name's c - 1 bytes (cut at a zero byte). Every such name that equals the name of a cached file
// without its extension is collected. A length byte of 52 or more ends the scan, as does the end of the
// file; a name cut short by the end of the file is not collected.

#include <QString>
#include <QStringList>
#include <functional>

namespace depscan {

// The name a cached file's game name is compared under: `removed` characters taken out from its first "."
// (the scan takes four: the dot and a three-letter extension); a name without a dot is kept whole.
QString withoutExtension(const QString& gameName, int removed = 4);

// Scans the file at path into found: the names in the order found, a name once for every game name that
// gave it. gameNames are the game names of all cached files, in index order. False (with the reason) when
// the file could not be opened or read.
// progress is called with the search bar's shown position (a whole percent, 0..100) whenever it
// changes: the bar moves by a tenth for every 0x10 byte the scan stops at.
// The file is read in pieces of chunkSize bytes; a name that straddles two pieces is still found.
inline constexpr qint64 ChunkSize = qint64(4) << 20;
bool scan(const QString& path, const QStringList& gameNames, QStringList& found, QString* error,
          const std::function<void(int)>& progress = {}, qint64 chunkSize = ChunkSize);

}  // namespace depscan
