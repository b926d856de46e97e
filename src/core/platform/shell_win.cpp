/*
 * Opens a document through the Windows shell and, when the shell reports a started process, waits
 * for it through waitUntil while the window's events go on. A QWinEventNotifier on the process
 * handle sets the shared ended flag when the process ends. The handle is closed whether the wait
 * ended or was interrupted.
 */
#include "platform/shell_os.h"

#include "platform/fs.h"

#include <QDir>
#include <QEventLoop>
#include <QWinEventNotifier>
#include <qt_windows.h>
#include <shellapi.h>

namespace shell {

Result openDocument(const QString& path) {
    Result result;
    const std::wstring file = QDir::toNativeSeparators(fs::resolve(path)).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Asks the shell to return the started process's handle in hProcess; this function must close
    // it.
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
    // A process that has already ended is caught by this zero-timeout check, so waitUntil returns
    // at once without running the loop.
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0) ended = true;
    if (!waitUntil(ended, loop)) {
        result.interrupted = true;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        result.exitCode = static_cast<int>(code);
    }
    // The notifier stops watching before the handle it watches is closed.
    notifier.setEnabled(false);
    CloseHandle(info.hProcess);
    return result;
}

}  // namespace shell
