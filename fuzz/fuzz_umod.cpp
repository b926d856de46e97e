// The game's installers through our reader: any file lists, extracts (with folders and flat) and streams to
// a clear outcome; nothing lands outside the extraction folder, and no more bytes come out than went in.
#include "archives/umodarchive.h"

#include <QDirIterator>

#include "fuzz_support.h"

namespace {
// The bytes of every file below folder.
qint64 bytesBelow(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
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
    FUZZ_CHECK(fuzzing::onlyInside(withFolders) && fuzzing::onlyInside(flat));
    // Files never share bytes, so neither layout writes more than the installer holds.
    FUZZ_CHECK(bytesBelow(withFolders) <= qint64(size) && bytesBelow(flat) <= qint64(size));
    FUZZ_CHECK(QDir(fuzzing::scratch() + QStringLiteral("/umodout")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                                   QDir::Hidden)
                   == (QStringList{QStringLiteral("flat"), QStringLiteral("in")}));
    return 0;
}
