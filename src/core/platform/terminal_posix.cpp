/*
 * Tells terminals with isatty and hides typing by clearing ECHO in the terminal's local modes. The
 * saved modes are kept until the destructor puts them back.
 */
#include "platform/terminal_os.h"

#include <termios.h>
#include <unistd.h>

namespace terminal::os {

bool isTerminal(FILE* file) { return isatty(fileno(file)) != 0; }

struct HiddenEcho::Saved {
    termios mode{};
};

HiddenEcho::HiddenEcho() {
    auto saved = std::make_unique<Saved>();
    if (tcgetattr(STDIN_FILENO, &saved->mode) != 0) return;
    termios quiet = saved->mode;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // saved_ is set only when the change took, so active() is false and nothing is restored if
    // either call fails. TCSAFLUSH also drops typed input not yet read.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) saved_ = std::move(saved);
}

HiddenEcho::~HiddenEcho() {
    if (saved_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->mode);
}

bool HiddenEcho::active() const { return saved_ != nullptr; }

}  // namespace terminal::os
