#include "mainwindow/mainwindow.h"
#include "archives/ziparchive.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// What a terminal user asks of the program: answered before any window opens or any file is touched.
// Returns true when the program should end.
bool answerCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("Tarrow %s\n", TARROW_VERSION);
            return true;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf(
                "Usage: tarrow [--help | --version]\n"
                "\n"
                "Tarrow installs, uninstalls and rescues custom maps for UT2003.\n"
                "It keeps its settings (tarrow.ini) and map database (ut2k3mapsv2.dat, sharedfiles.dat) in the\n"
                "folder it is started in. Start it with tarrow-launcher, which starts it in\n"
                "~/.local/share/tarrow (or $TARROW_HOME) and creates that folder when it is missing.\n"
                "\n"
                "  -h, --help     show this text and end\n"
                "  -v, --version  show the version and end\n");
            return true;
        }
    }
    return false;
}

// Without a display Qt's desktop plugins end the program with an abort and a page of plugin names. Said
// in one line instead, before any window is made. Another platform asked for (offscreen, vnc, a
// -platform argument) is left to Qt.
bool displayMissing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-platform") || !std::strncmp(argv[i], "-platform=", 10)) return false;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
    const QString platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (const QString& platform : platforms.split(u';', Qt::SkipEmptyParts))
        if (platform != u"xcb" && !platform.startsWith(u"wayland")) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (answerCommandLine(argc, argv)) return 0;
    if (displayMissing(argc, argv)) {
        std::fprintf(stderr, "tarrow: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                             "tarrow-cli works without one\n");
        return 1;
    }
    settleTimeZoneForArchives();
    QApplication app(argc, argv);
    // The application title. No display name: the desktop would append it to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Tarrow"));
    MainWindow form;
    form.startUp();
    form.show();
    return QApplication::exec();
}
