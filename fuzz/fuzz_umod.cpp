// The game's installers through our reader: any file lists, extracts (with folders and flat) and streams to
// a clear outcome; nothing lands outside the extraction folder, and no more bytes come out than went in.
#include "archives/umodarchive.h"

#include <QDirIterator>

#include "fuzz_support.h"

namespace {
// The bytes of every file below folder; -1 when anything there is a link or lies outside it.
qint64 bytesInside(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink()) return -1;
        if (!it.fileInfo().absoluteFilePath().startsWith(folder + QLatin1Char('/'))) return -1;
        if (it.fileInfo().isFile()) total += it.fileInfo().size();
    }
    return total;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString archive = fuzzing::writeInput(QStringLiteral("input.umod"), data, size);
    const QString withFolders = fuzzing::freshFolder(QStringLiteral("umodout/in"));
    const QString flat = fuzzing::freshFolder(QStringLiteral("umodout/flat"));
    const UmodArchive::Directory dir = UmodArchive::list(archive);
    FUZZ_CHECK(dir.ok() || dir.entries.isEmpty());
    for (const UmodArchive::Entry& e : dir.entries) {
        FUZZ_CHECK(e.offset >= 0 && e.size >= 0 && e.offset + e.size <= qint64(size));
        FUZZ_CHECK(!UmodArchive::isManifest(e.stored));
    }
    const archive::Extraction folders = UmodArchive::extract(archive, withFolders, archive::Layout::Folders);
    const archive::Extraction bare = UmodArchive::extract(archive, flat, archive::Layout::Flat);
    FUZZ_CHECK(dir.ok() || (folders.error == dir.error && bare.error == dir.error));
    if (!dir.entries.isEmpty()) {
        qint64 streamed = 0;
        const QString error = UmodArchive::streamEntry(archive, dir.entries.first().stored, [&](const char*, qint64 n) {
            streamed += n;
            return true;
        });
        FUZZ_CHECK(!error.isEmpty() || streamed == dir.entries.first().size);
    }
    // Files never share bytes, so neither layout writes more than the installer holds.
    const qint64 inFolders = bytesInside(withFolders), inFlat = bytesInside(flat);
    FUZZ_CHECK(inFolders >= 0 && inFolders <= qint64(size));
    FUZZ_CHECK(inFlat >= 0 && inFlat <= qint64(size));
    FUZZ_CHECK(QDir(fuzzing::scratch() + QStringLiteral("/umodout")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                                   QDir::Hidden)
                   == (QStringList{QStringLiteral("flat"), QStringLiteral("in")}));
    return 0;
}
