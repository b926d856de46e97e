#include "platform/terminal.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace terminal {

namespace {

FILE* fileOf(Stream stream) {
    switch (stream) {
    case Stream::Input: return stdin;
    case Stream::Output: return stdout;
    case Stream::Error: return stderr;
    }
    return stdout;
}

// Hides what is typed on the terminal while it lives.
class HiddenInput {
public:
    explicit HiddenInput(bool hide) {
        if (!hide || !isTerminal(Stream::Input)) return;
#ifdef _WIN32
        handle_ = GetStdHandle(STD_INPUT_HANDLE);
        if (GetConsoleMode(handle_, &mode_) && SetConsoleMode(handle_, mode_ & ~DWORD(ENABLE_ECHO_INPUT))) active_ = true;
#else
        if (tcgetattr(STDIN_FILENO, &mode_) != 0) return;
        termios quiet = mode_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
#endif
    }
    ~HiddenInput() {
        if (!active_) return;
#ifdef _WIN32
        SetConsoleMode(handle_, mode_);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_);
#endif
        std::fputs("\n", stderr);   // the line end typed was not shown
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    bool active_ = false;
#ifdef _WIN32
    HANDLE handle_ = nullptr;
    DWORD mode_ = 0;
#else
    termios mode_{};
#endif
};

}  // namespace

bool isTerminal(Stream stream) {
#ifdef _WIN32
    return _isatty(_fileno(fileOf(stream))) != 0;
#else
    return isatty(fileno(fileOf(stream))) != 0;
#endif
}

bool readLine(QString& line, bool hidden) {
    const HiddenInput guard(hidden);
    std::string bytes;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        bytes.push_back(static_cast<char>(c));
    }
    if (!any) return false;
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    line = QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
    return true;
}

void write(Stream stream, const QString& text) {
    FILE* file = fileOf(stream);
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

}  // namespace terminal
