#include "windows/inspection.h"

#include "database/records.h"
#include "platform/fs.h"
#include "platform/rar.h"
#include "platform/zip.h"
#include "state/appstate.h"

#include <QDir>
#include <utility>

namespace inspection {

namespace {

// Puts a component's field back when the inspector is done with it.
template <typename T>
class Restore {
public:
    explicit Restore(T& field) : field_(field), saved_(field) {}
    ~Restore() { field_ = std::move(saved_); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& field_;
    T saved_;
};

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

QList<ListedFile> listZip(TZipMaster& zip, const QString& path) {
    QList<ListedFile> files;
    zip.setZipFileName(path);
    for (int i = 0; i < zip.Count(); ++i) {
        const QString stored = zip.entryName(i);
        files.append({fs::bareName(stored), stored});
    }
    return files;
}

// The RAR component's per-entry handler lists bare names into the scratch list; to open an entry later
// its stored path is needed too, so the handler is wrapped for the listing and each entry it listed is
// noted beside it.
QList<ListedFile> listRar(AppState& state, TDFUnRar& rar, const QString& path) {
    state.scratch.clear();
    state.archiveEntryCounter = 0;
    rar.prepare(path, DFRAR_LIST);
    state.extracting = false;

    QStringList stored;
    Restore<decltype(rar.OnFileProcessing)> keepHandler(rar.OnFileProcessing);
    const auto handler = rar.OnFileProcessing;
    rar.OnFileProcessing = [&state, &stored, handler](const TDFRARHeaderData& hdr, int status) {
        const qsizetype before = state.scratch.size();
        if (handler) handler(hdr, status);
        if (state.scratch.size() > before) stored.append(hdr.FileName);
    };
    rar.Extract();   // a missing or unreadable archive lists what was read before the fault

    QList<ListedFile> files;
    for (qsizetype i = 0; i < state.scratch.size() && i < stored.size(); ++i)
        files.append({state.scratch.at(i), stored.at(i)});
    return files;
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

void extractRar(AppState& state, TDFUnRar& rar, const QString& archivePath, const QString& stored,
                const QString& tempFolder, const QString& target) {
    QStringList parts;
    const bool inFolder = safeParts(stored, parts) && parts.size() > 1;   // the component refuses unsafe ones
    if (inFolder) fs::deleteFile(tempFolder + fs::sep() + parts.join(fs::sep()));

    Restore<QString> keepDirectory(rar.Directory);
    rar.FileList = QStringList{tempFolder + fs::sep() + stored};
    rar.prepare(archivePath, DFRAR_EXTRACT);
    rar.Directory = tempFolder;
    state.extracting = true;
    rar.Extract();
    rar.FileList.clear();   // later extractions take every entry

    if (inFolder) liftOut(tempFolder, parts, target);
}

void extractZip(TZipMaster& zip, const QString& archivePath, const QString& stored, const QString& tempFolder) {
    Restore<QString> keepBase(zip.ExtrBaseDir);
    zip.FSpecArgs.append(stored);
    zip.setZipFileName(archivePath);
    zip.ExtrBaseDir = tempFolder;
    zip.Extract();   // writes the entry flat under its bare name; the component reports its own errors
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

bool findFolder(const QString& databasePath, const QString& archiveName, QString& folder, QString* error) {
    QList<MapRecord> table;
    if (!records::readMaps(databasePath, table, error)) return false;
    folder.clear();
    for (const MapRecord& record : std::as_const(table)) {
        folder = record.folder;
        if (record.archive_name == archiveName) break;
    }
    return true;
}

QList<ListedFile> listArchive(AppState& state, TZipMaster& zip, TDFUnRar& rar, const QString& folder,
                              const QString& archiveName) {
    const QString ext = extension(archiveName);
    const QString path = folder + archiveName;
    QList<ListedFile> files;
    if (ext == u".zip") files = listZip(zip, path);
    else if (ext == u".rar") files = listRar(state, rar, path);
    state.scratch.clear();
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

QString extractOne(AppState& state, TZipMaster& zip, TDFUnRar& rar, const QString& archivePath,
                   const QString& stored, const QString& shown, const QString& tempFolder) {
    if (!isPlainFileName(shown) || stored.isEmpty()) return {};
    fs::makeFolders(tempFolder);
    const QString target = tempFolder + fs::sep() + shown;
    fs::deleteFile(target);   // an older copy of that name would be opened instead
    const QString ext = extension(archivePath);
    if (ext == u".zip") extractZip(zip, archivePath, stored, tempFolder);
    else if (ext == u".rar") extractRar(state, rar, archivePath, stored, tempFolder, target);
    return fs::fileExists(target) ? target : QString();
}

}  // namespace inspection
