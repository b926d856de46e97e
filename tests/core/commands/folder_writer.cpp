// A second program on a program folder, for the tests of one writer at a time: it holds the folder, or
// tries to take it, or installs maps through the same command as the window, and says on standard
// output what it did.
//
//   folder_writer hold FOLDER [MS]          holds the folder until its input closes (or for MS ms);
//                                           prints "held" once it has it
//   folder_writer take FOLDER WAIT_MS       takes and lets go at once; exit 3 (refusal on stderr) when
//                                           another program held it the whole wait
//   folder_writer install FOLDER LINE...    waits for a line on its input, then installs the archives
//                                           of those install-list lines; exit 0 when installed

#include "commands/folderlock.h"
#include "install/install.h"
#include "session/session.h"
#include "support/fake_window.h"
#include "support/quiet_progress.h"
#include "support/unattended_dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kRefused = 3;

QByteArray readLine() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return {};
    return in.readLine();
}

void say(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int hold(const QString& folder, int ms) {
    const FolderLock lock = FolderLock::take(folder, 30000);
    if (!lock.held()) {
        std::fprintf(stderr, "%s\n", qPrintable(lock.refusal()));
        return kRefused;
    }
    say("held");
    if (ms > 0) QThread::msleep(ulong(ms));
    else readLine();   // until the test says so, closes the input, or kills this program
    return 0;
}

int take(const QString& folder, int waitMs) {
    const FolderLock lock = FolderLock::take(folder, waitMs);
    if (lock.held()) return 0;
    std::fprintf(stderr, "%s\n", qPrintable(lock.refusal()));
    return kRefused;
}

int installMaps(const QString& folder, const QStringList& lines) {
    Session session(folder);
    session.state.folderLockWaitMs = 60000;
    QString error;
    if (!session.loadSettings(&error)) {
        std::fprintf(stderr, "settings: %s\n", qPrintable(error));
        return 1;
    }
    UnattendedDialogs dialogs;
    FakeWindow window;
    QuietProgress progress;
    say("ready");
    readLine();   // the go: both writers start together
    const install::InstallOutcome outcome =
        install::installSavedMaps(session.context(dialogs, window, progress), lines, false);
    if (outcome.ended == install::InstallOutcome::Ended::FolderHeld) return kRefused;
    return outcome.ended == install::InstallOutcome::Ended::Done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("folder-writer"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() >= 2 && args[0] == u"hold") return hold(args[1], args.value(2).toInt());
    if (args.size() == 3 && args[0] == u"take") return take(args[1], args[2].toInt());
    if (args.size() >= 3 && args[0] == u"install") return installMaps(args[1], args.mid(2));
    std::fprintf(stderr, "usage: folder_writer hold|take|install FOLDER ...\n");
    return 2;
}
