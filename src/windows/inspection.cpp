#include "windows/inspection.h"

#include "platform/archive.h"
#include "platform/fs.h"

#include <QDir>

namespace inspection {

namespace {

// A bare file name that names a file directly inside a folder: no separator, drive or dot folder.
bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':');
}

// The folders of a stored RAR path, when it stays inside the extraction folder ("" parts, "." and ".."
// and drive letters make it unsafe: such entries are never written there).
bool safeParts(const QString& stored, QStringList& parts) {
    parts = QString(stored).replace(u'\\', u'/').split(u'/');
    if (parts.size() < 1 || parts.first().isEmpty()) return false;
    for (const QString& part : std::as_const(parts))
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(u':')) return false;
    return true;
}

// Moves an entry extracted below tempFolder with its stored folders up to tempFolder/shown and removes
// the folders that held it when they are empty.
void liftOut(const QString& tempFolder, const QStringList& parts, const QString& target) {
    const QString source = tempFolder + fs::sep() + parts.join(fs::sep());
    if (!fs::fileExists(source)) return;
    fs::moveFile(source, target);
    for (qsizetype depth = parts.size() - 1; depth >= 1; --depth)
        fs::removeFolder(tempFolder + fs::sep() + parts.mid(0, depth).join(fs::sep()));
}

// A RAR entry comes out below tempFolder with its stored folders; it is lifted out to tempFolder/shown.
void extractInFolders(archive::Archives& archives, const QString& archivePath, const QString& stored,
                      const QString& tempFolder, const QString& target) {
    QStringList parts;
    const bool inFolder = safeParts(stored, parts) && parts.size() > 1;   // the component refuses unsafe ones
    if (inFolder) fs::deleteFile(tempFolder + fs::sep() + parts.join(fs::sep()));
    archives.extract(archivePath, tempFolder, {stored});   // the components report their own errors
    if (inFolder) liftOut(tempFolder, parts, target);
}

}  // namespace

QString caption(int column) {
    switch (column) {
    case Song: return QStringLiteral("Song");
    case Text: return QStringLiteral("Text");
    case Picture: return QStringLiteral("Picture");
    default: return QStringLiteral("Files other");
    }
}

QString extension(const QString& name) {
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

QList<ListedFile> listArchive(archive::Archives& archives, const QString& folder, const QString& archiveName) {
    QList<ListedFile> files;
    for (const archive::ListedFile& file : archives.list(folder + archiveName).files())
        files.append({file.name, file.stored});
    return files;
}

Grid arrange(const QList<ListedFile>& files) {
    Grid grid;
    for (const ListedFile& file : files) {
        const int column = columnFor(file.shown);
        if (grid.shown[column].size() < FileRows) {
            grid.shown[column].append(file.shown);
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

QString extractOne(archive::Archives& archives, const QString& archivePath, const QString& stored,
                   const QString& shown, const QString& tempFolder) {
    if (!isPlainFileName(shown) || stored.isEmpty()) return {};
    fs::makeFolders(tempFolder);
    const QString target = tempFolder + fs::sep() + shown;
    fs::deleteFile(target);   // an older copy of that name would be opened instead
    extractInFolders(archives, archivePath, stored, tempFolder, target);
    return fs::fileExists(target) ? target : QString();
}

}  // namespace inspection
