#pragma once
// What the archive inspector shows and does, without any window: listing a saved archive's files into the
// four categories, and extracting one file into the temp folder so that it can be opened.

#include "archives/archive.h"

#include <QString>
#include <QStringList>

class Dialogs;

namespace inspection {

// The categories, one grid column each.
enum Column { OtherFiles = 0, Song = 1, Text = 2, Picture = 3 };
inline constexpr int ColumnCount = 4;
inline constexpr int FileRows = 49;   // visible file rows per column

// The caption of a column.
QString caption(int column);
// The extension of a name (from its last '.' after every folder separator), in lower case; "" if none.
QString extension(const QString& name);
// The column a listed file goes to, by its lower-cased extension.
int columnFor(const QString& name);

// Lists the archive folder + archiveName: ZIP entries (folders left out), RAR entries whose name has an
// extension. Any other extension lists nothing; a missing or unreadable archive lists what could be read
// (and the user is told why it could not be read).
QList<archive::ListedFile> listArchive(archive::Archives& archives, Dialogs& dialogs, const QString& folder,
                              const QString& archiveName);

// The grid of one listing: cells[column][row - 1] for rows 1..49 (shown and stored names), and how many
// files each column took in all (more than 49 are counted but not placed).
struct Grid {
    QStringList shown[ColumnCount];
    QStringList stored[ColumnCount];
    int total = 0;
};
Grid arrange(const QList<archive::ListedFile>& files);

QString nameLine(const QString& archiveName, int fileCount);
QString locationLine(const QString& folder);   // at most 110 characters

// Extracts the one entry `stored` of the archive at archivePath into tempFolder under its bare name
// `shown`, replacing any earlier copy of that name there. Returns the extracted file's path, or "" when
// nothing could be extracted (or the name would not stay inside tempFolder); the user is told why.
QString extractOne(archive::Archives& archives, Dialogs& dialogs, const QString& archivePath, const QString& stored,
                   const QString& shown, const QString& tempFolder);

}  // namespace inspection
