// Extracts one archive and does nothing else, for measuring peak memory:
//   bench_extract zip|rar ARCHIVE FOLDER
#include "support/unattended_dialogs.h"
#include "platform/rar.h"
#include "platform/zip.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exit code 2 marks a usage error and 1 a failed extraction, so a caller can tell the two
    // apart.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: bench_extract zip|rar ARCHIVE FOLDER\n");
        return 2;
    }
    // Declared before either archiver, so it outlives the one that is given its address.
    UnattendedDialogs dialogs;
    if (args[1] == "zip") {
        TZipMaster zip(&dialogs);
        zip.ExtrBaseDir = args[3];
        zip.setZipFileName(args[2]);
        return zip.Extract() == 0 ? 0 : 1;
    }
    // Any kind other than "zip" reaches here and runs a RAR extraction.
    TDFUnRar rar(&dialogs);
    rar.FileName = args[2];
    rar.Directory = args[3];
    rar.Mode = DFRAR_EXTRACT;
    return rar.Extract() ? 0 : 1;
}
