/*
 * Backs the archive inspector without a window. listArchive's files go to arrange, which sorts
 * them into four columns by extension and places at most 49 per column while counting them all.
 * extractOne then takes one shown and stored name pair and puts that entry into the temp folder
 * for opening.
 */
#include "inspection/inspection.h"

#include "commands/tempfolder.h"
#include "platform/fs.h"

namespace inspection {

QString caption(int column) {
    switch (column) {
    case Song: return QStringLiteral("Song");
    case Text: return QStringLiteral("Text");
    case Picture: return QStringLiteral("Picture");
    default: return QStringLiteral("Files other");
    }
}

QString extension(const QString& name) {
    // The scan runs backwards so the last dot wins, but it stops at a separator or drive colon:
    // "a.b/c" gives "" and "Map.TXT" gives ".txt".
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == u'.') return name.mid(i).toLower();
        if (c == u'\\' || c == u'/' || c == u':') break;
    }
    return {};
}

int columnFor(const QString& name) {
    const QString ext = extension(name);
    if (ext == u".ogg") return Song;
    if (ext == u".txt") return Text;
    if (ext == u".jpg" || ext == u".gif") return Picture;
    return OtherFiles;
}

QList<archive::ListedFile> listArchive(archive::Archives& archives, Dialogs& dialogs, const QString& folder,
                                       const QString& archiveName) {
    const archive::Listing listing = archives.list(folder + archiveName);
    archive::tell(dialogs, listing.notices);
    return listing.files();
}

Grid arrange(const QList<archive::ListedFile>& files) {
    Grid grid;
    for (const archive::ListedFile& file : files) {
        const int column = columnFor(file.name);
        // Cells past row 49 are dropped, yet total still counts every file, so 60 text entries
        // show 49 rows and add 60 to total.
        if (grid.shown[column].size() < FileRows) {
            grid.shown[column].append(file.name);
            grid.stored[column].append(file.stored);
        }
        ++grid.total;
    }
    return grid;
}

QString nameLine(const QString& archiveName, int fileCount) {
    return QStringLiteral("Name: ") + archiveName + QStringLiteral("   Number of files in archive: ") +
           QString::number(fileCount);
}

QString locationLine(const QString& folder) { return (QStringLiteral("Location: ") + folder).left(110); }

QString extractOne(archive::Archives& archives, Dialogs& dialogs, const QString& archivePath, const QString& stored,
                   const QString& shown, const QString& tempFolder) {
    // Only a plain name is taken, so the target stays directly inside tempFolder. An empty stored
    // name extracts nothing.
    if (!fs::isPlainName(shown) || stored.isEmpty()) return {};
    if (!tempfolder::ready(tempFolder)) return {};   // a temp folder that is a link is never used
    const QString target = tempFolder + fs::sep() + shown;
    fs::deleteFile(target);   // an older copy of that name would be opened instead
    // What the archive has to tell is shown; an entry that could not be extracted leaves no file.
    archive::tell(dialogs, archives.extract(archivePath, tempFolder, archive::Layout::Flat, {stored}).notices);
    // Success is judged by the file being there afterwards, which holds only because any older
    // copy was deleted first.
    return fs::fileExists(target) ? target : QString();
}

}  // namespace inspection
