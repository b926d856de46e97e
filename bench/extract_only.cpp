// Extracts one archive and does nothing else, for measuring peak memory:
//   bench_extract zip|rar ARCHIVE FOLDER
#include "platform/dialogs.h"
#include "platform/rar.h"
#include "platform/zip.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
class QuietDialogs : public Dialogs {
public:
    int message(Kind, const QString&, const QString& text, int buttons) override {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return buttons & Cancel ? Cancel : buttons & No ? No : Ok;
    }
    QString input(const QString&, const QString&, const QString&, bool* accepted) override {
        if (accepted) *accepted = false;
        return {};
    }
    QString browseFolder(const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: bench_extract zip|rar ARCHIVE FOLDER\n");
        return 2;
    }
    QuietDialogs dialogs;
    if (args[1] == "zip") {
        TZipMaster zip(&dialogs);
        zip.ExtrBaseDir = args[3];
        zip.setZipFileName(args[2]);
        return zip.Extract() == 0 ? 0 : 1;
    }
    TDFUnRar rar(&dialogs);
    rar.FileName = args[2];
    rar.Directory = args[3];
    rar.Mode = DFRAR_EXTRACT;
    return rar.Extract() ? 0 : 1;
}
