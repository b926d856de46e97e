#pragma once
// What reading and writing on a terminal asks of the operating system: one implementation per system
// (terminal_posix.cpp, terminal_win.cpp), chosen by the build.
#include <cstdio>
#include <memory>

namespace terminal::os {

// Is the open stream a terminal (not a file, a pipe or nothing)?
bool isTerminal(FILE* file);

// Turns the echo of what is typed on standard input off while it lives (when the input is a terminal).
class HiddenEcho {
public:
    HiddenEcho();
    ~HiddenEcho();
    HiddenEcho(const HiddenEcho&) = delete;
    HiddenEcho& operator=(const HiddenEcho&) = delete;
    // Was the echo turned off (and will it be turned on again)?
    bool active() const;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace terminal::os
