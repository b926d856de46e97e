#pragma once
// Which entries of an archive are written out, and how the user is told about the others. Extraction
// (the ZIP and RAR components) and the map database (the files a map's record names) both ask here, so a
// record never names a file that installing the archive does not place.
//
// Never written: links, folder entries, names holding control characters (line breaks, tabs) or longer
// than a file name may be, and, where the stored folders are kept, a stored path that would leave the
// extraction folder (a ".." part, an absolute path, a drive or a stream). A skipped entry does not stop
// the rest of the archive; one warning per archive lists the skipped ones.

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace entrynames {

// What an archive says an entry is.
enum class Kind {
    File,
    Folder,
    Link,         // a symbolic link (or any entry the reader cannot give as a plain file)
};

// How the component writes its entries: under their bare names straight into the folder (ZIP), or below
// it with their stored folders (RAR, and a ZIP entry lifted out with its folders).
enum class Layout { BareNames, WithFolders };

// The path an entry is written under below the extraction folder, its parts separated by '/' (just its
// bare name for BareNames), or nothing when it is never written. Stored paths use '\' or '/'.
std::optional<QString> writtenPath(const QString& stored, Kind kind, Layout layout);

// The name of the file an entry becomes (the last part of its written path); "" when it is never written.
QString writtenName(const QString& stored, Kind kind, Layout layout);

// Flat extraction of a tree: which of its files (each a written path with its folders, and the caller's
// number for it) go straight into the folder under their bare names, as if the tree had been extracted
// with its folders and its files then moved up: in each folder its files first, then its sub-folders, both
// in name order ignoring case (folders whose names differ only in case are one folder; files whose names
// differ only in case keep the caller's order). The first file of a name wins, and a name in `taken`
// (case-folded: what the folder already holds) stays as it is. Gives the numbers of the winners.
QSet<int> flatWinners(QList<QPair<QString, int>> files, QSet<QString> taken);

// A character below a space, or DEL: no file in the game's folders may have it in its name.
bool hasControlCharacter(const QString& name);

// A single file or folder name longer than the file system allows (255 bytes as written to disk).
bool tooLong(const QString& bareName);

// Does the cleaned path (separators '/') lie below folder, not on it?
bool isInside(const QString& path, const QString& folder);

// The text of the one warning for the entries of archiveName (a file name) that were skipped.
QString skippedWarning(const QString& archiveName, const QStringList& skipped);

}  // namespace entrynames
