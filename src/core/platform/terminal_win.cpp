/*
 * Tells terminals with _isatty and hides typing by clearing ENABLE_ECHO_INPUT in the console's
 * input mode. The destructor restores the saved mode.
 */
#include "platform/terminal_os.h"

#include <io.h>
#include <windows.h>

namespace terminal::os {

bool isTerminal(FILE* file) { return _isatty(_fileno(file)) != 0; }

struct HiddenEcho::Saved {
    HANDLE handle = nullptr;
    DWORD mode = 0;
};

HiddenEcho::HiddenEcho() {
    auto saved = std::make_unique<Saved>();
    saved->handle = GetStdHandle(STD_INPUT_HANDLE);
    // Both calls fail when standard input is no console. saved_ then stays empty, so active() is
    // false and nothing is restored.
    if (GetConsoleMode(saved->handle, &saved->mode) &&
        SetConsoleMode(saved->handle, saved->mode & ~DWORD(ENABLE_ECHO_INPUT)))
        saved_ = std::move(saved);
}

HiddenEcho::~HiddenEcho() {
    if (saved_) SetConsoleMode(saved_->handle, saved_->mode);
}

bool HiddenEcho::active() const { return saved_ != nullptr; }

}  // namespace terminal::os
