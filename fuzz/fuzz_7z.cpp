// 7z archives through the archive front: any file lists, streams and extracts (flat and with folders) to a
// clear outcome, and nothing lands outside the extraction folder; flat extraction writes plain files only.
#include "archives/archive.h"
#include "archives/ziparchive.h"

#include <QDirIterator>

#include "fuzz_support.h"

namespace {
bool onlyPlainFiles(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isFile() || it.fileInfo().isSymLink()) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString archivePath = fuzzing::writeInput(QStringLiteral("input.7z"), data, size);
    const QString flat = fuzzing::freshFolder(QStringLiteral("7zout/flat"));
    const QString folders = fuzzing::freshFolder(QStringLiteral("7zout/folders"));
    ZipArchive zip;
    archive::Archives archives(zip);
    const archive::Listing listing = archives.list(archivePath, archive::Reading::Quiet);
    FUZZ_CHECK(listing.ok() || !listing.error.isEmpty());
    for (const archive::ListedFile& f : listing.writtenFiles()) {
        (void)archives.stream(archivePath, f.stored, [](const char*, qint64 n) { return n > 0; });
        break;
    }
    const archive::Extraction flatOut = archives.extract(archivePath, flat, archive::Layout::Flat);
    FUZZ_CHECK(flatOut.ok() || !flatOut.error.isEmpty());
    FUZZ_CHECK(onlyPlainFiles(flat));
    (void)archives.extract(archivePath, folders, archive::Layout::Folders);
    FUZZ_CHECK(fuzzing::onlyInside(folders));
    // Nothing was written beside the extraction folders.
    FUZZ_CHECK(QDir(fuzzing::scratch() + QStringLiteral("/7zout")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                                 QDir::Hidden)
                   == (QStringList{QStringLiteral("flat"), QStringLiteral("folders")}));
    return 0;
}
