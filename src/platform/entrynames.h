#pragma once
// What the two archive components refuse to write, and how they tell the user: entries that are links,
// names holding control characters (line breaks, tabs) and names longer than a file name may be. Each
// such entry is skipped, the rest of the archive is extracted, and one warning per archive lists them.

#include <QString>
#include <QStringList>

namespace entrynames {

// A character below a space, or DEL: no file in the game's folders may have it in its name.
bool hasControlCharacter(const QString& name);

// A single file or folder name longer than the file system allows (255 bytes as written to disk).
bool tooLong(const QString& bareName);

// The text of the one warning for the entries of archiveName (a file name) that were skipped.
QString skippedWarning(const QString& archiveName, const QStringList& skipped);

}  // namespace entrynames
