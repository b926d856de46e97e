#pragma once
// What starting programs asks of the operating system beyond QProcess: opening a document with the
// program its type opens with. One implementation per system (shell_posix.cpp, shell_win.cpp), chosen by
// the build. The Windows one waits for that program through waitUntil(), as run() does.
#include "platform/shell.h"

class QEventLoop;

namespace shell {

// Runs the local event loop until `ended` is set by one of the connected signals or the application
// quits. Returns false when the application quit first: the application's exit leaves every running
// event loop, this one included, without `ended` being set.
bool waitUntil(const bool& ended, QEventLoop& loop);

}  // namespace shell
