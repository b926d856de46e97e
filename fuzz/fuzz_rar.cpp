// RAR archives through our RAR layer: any file lists and extracts to a clear outcome, and nothing lands
// outside the extraction folder.
#include "archives/rararchive.h"

#include <QDirIterator>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString archive = fuzzing::writeInput(QStringLiteral("input.rar"), data, size);
    const QString out = fuzzing::freshFolder(QStringLiteral("rarout/in"));
    RarArchive rar;
    rar.FileName = archive;
    rar.Directory = out;
    rar.Mode = DFRAR_LIST;
    int listed = 0;
    rar.OnFileProcessing = [&](const RarEntryHeader& h, int) {
        ++listed;
        (void)h.FileName.size();
    };
    rar.OnPassword = [](QString& password) { password.clear(); };
    (void)rar.Extract();
    rar.Mode = DFRAR_EXTRACT;
    rar.OverrideEvent = OR_EVENT;
    (void)rar.Extract();
    FUZZ_CHECK(fuzzing::onlyInside(out));
    // Nothing was written beside the extraction folder.
    FUZZ_CHECK(QDir(fuzzing::scratch() + QStringLiteral("/rarout")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                                  QDir::Hidden)
                   == QStringList{QStringLiteral("in")});
    return 0;
}
