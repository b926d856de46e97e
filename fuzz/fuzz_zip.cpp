// ZIP archives through our ZIP layer: any file lists and extracts to a clear outcome, and nothing lands
// outside the extraction folder or in a sub-folder of it.
#include "platform/fs.h"
#include "archives/ziparchive.h"

#include <QDirIterator>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString archive = fuzzing::writeInput(QStringLiteral("input.zip"), data, size);
    const QString out = fuzzing::freshFolder(QStringLiteral("zipout/in"));
    ZipArchive zip;
    zip.setZipFileName(archive);
    for (int i = 0; i < zip.Count(); ++i) (void)zip.entryName(i);
    zip.ExtrBaseDir = out;
    const int code = zip.Extract();
    FUZZ_CHECK(code == 0 || code >= 10);
    // Flat extraction: only plain files directly in the folder.
    QDirIterator it(out, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        FUZZ_CHECK(it.fileInfo().isFile() && !it.fileInfo().isSymLink());
    }
    // Nothing was written beside the extraction folder.
    FUZZ_CHECK(QDir(fuzzing::scratch() + QStringLiteral("/zipout")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                                  QDir::Hidden)
                   == QStringList{QStringLiteral("in")});
    return 0;
}
