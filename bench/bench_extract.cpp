// Extraction alone, in a process that loads the program's core and nothing of its window, so that it
// starts as cheaply as the standard tool it is timed against.
//
//   bench_extract zip|rar ARCHIVE FOLDER   every entry of ARCHIVE into FOLDER (ZIP flat, RAR with folders)
#include "archives/rararchive.h"
#include "archives/ziparchive.h"

#include <QString>

#include <cstdio>

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "bench_extract: %s\n", qPrintable(text));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail(QStringLiteral("usage: bench_extract zip|rar ARCHIVE FOLDER"));
    settleTimeZoneForArchives();   // as the program does
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString archive = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    if (kind == u"zip") {
        ZipArchive zip;
        zip.ExtrBaseDir = folder;
        zip.setZipFileName(archive);
        return zip.Extract() == 0 ? 0 : fail(QStringLiteral("ZIP extraction failed"));
    }
    if (kind != u"rar") return fail(QStringLiteral("unknown kind ") + kind);
    RarArchive rar;
    rar.FileName = archive;
    rar.Directory = folder;
    rar.Mode = DFRAR_EXTRACT;
    return rar.Extract() ? 0 : fail(QStringLiteral("RAR extraction failed: ") + rar.lastError());
}
