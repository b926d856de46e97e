#include "platform/shell.h"

#include "platform/fs.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <memory>

#include "platform/shell_os.h"

namespace shell {

namespace {

// Lets a program that is still running go on by itself: nothing will read its end any more, and it is not
// killed when this side goes away. Its QProcess is freed when the program ends while the application
// still runs.
void letRunOn(QProcess* process) {
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

}  // namespace

bool waitUntil(const bool& ended, QEventLoop& loop) {
    if (ended) return true;
    const QMetaObject::Connection onQuit =
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, [&] { loop.quit(); });
    loop.exec(QEventLoop::AllEvents);
    QObject::disconnect(onQuit);
    return ended;
}

Result run(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    Result result;
    if (program.isEmpty()) {
        result.error = QStringLiteral("No program given");
        return result;
    }
    if (!workingFolder.isEmpty() && !fs::folderExists(workingFolder)) {
        result.error = QStringLiteral("The folder %1 does not exist").arg(QDir::toNativeSeparators(workingFolder));
        return result;
    }

    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingFolder.isEmpty()) process->setWorkingDirectory(fs::resolve(workingFolder));
    // The program's output goes where ours goes (a chatty tool never blocks on a full pipe) and it reads
    // no input from us.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());

    QEventLoop loop;
    bool ended = false;
    bool failedToStart = false;
    QObject::connect(process.get(), &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus status) {
        ended = true;
        result.exitCode = code;
        result.crashed = status == QProcess::CrashExit;
        loop.quit();
    });
    QObject::connect(process.get(), &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;   // a crash also ends through finished()
        ended = true;
        failedToStart = true;
        loop.quit();
    });

    process->start();
    if (!waitUntil(ended, loop)) {
        result.started = process->state() != QProcess::NotRunning;
        result.interrupted = true;
        letRunOn(process.release());
        return result;
    }
    if (failedToStart) {
        result.error = process->errorString();
        return result;
    }
    result.started = true;
    return result;
}

}  // namespace shell
