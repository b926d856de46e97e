#include "platform/shell.h"

#include "platform/fs.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <memory>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace shell {

namespace {

// Runs the local event loop until `ended` is set by one of the connected signals or the application
// quits. Returns false when the application quit first: the application's exit leaves every running
// event loop, this one included, without `ended` being set.
bool waitUntil(const bool& ended, QEventLoop& loop) {
    if (ended) return true;
    const QMetaObject::Connection onQuit =
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, [&] { loop.quit(); });
    loop.exec(QEventLoop::AllEvents);
    QObject::disconnect(onQuit);
    return ended;
}

// Lets a program that is still running go on by itself: nothing will read its end any more, and it is not
// killed when this side goes away. Its QProcess is freed when the program ends while the application
// still runs.
void letRunOn(QProcess* process) {
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

}  // namespace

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

#ifdef Q_OS_WIN

Result openDocument(const QString& path) {
    Result result;
    const std::wstring file = QDir::toNativeSeparators(fs::resolve(path)).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        result.error = qt_error_string(static_cast<int>(GetLastError()));
        return result;
    }
    result.started = true;
    if (!info.hProcess) return result;   // handed to a program that was already running

    QEventLoop loop;
    bool ended = false;
    QWinEventNotifier notifier(info.hProcess);
    QObject::connect(&notifier, &QWinEventNotifier::activated, &loop, [&] {
        ended = true;
        loop.quit();
    });
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0) ended = true;
    if (!waitUntil(ended, loop)) {
        result.interrupted = true;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        result.exitCode = static_cast<int>(code);
    }
    notifier.setEnabled(false);
    CloseHandle(info.hProcess);
    return result;
}

#else

Result openDocument(const QString& path) {
    const QString file = fs::resolve(path);
    if (!QFileInfo::exists(file)) {
        Result result;
        result.error = QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(file));
        return result;
    }
#ifdef Q_OS_MACOS
    return run(QStringLiteral("open"), {QStringLiteral("-W"), file});
#else
    return run(QStringLiteral("xdg-open"), {file});
#endif
}

#endif

}  // namespace shell
