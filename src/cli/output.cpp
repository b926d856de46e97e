#include "cli/output.h"

#include "platform/terminal.h"

namespace cli {

namespace {
std::function<void()>& beforePrint() {
    static std::function<void()> clear;
    return clear;
}

void print(terminal::Stream stream, const QString& text) {
    if (beforePrint()) beforePrint()();
    terminal::write(stream, text + u'\n');
}
}  // namespace

void printOut(const QString& text) { print(terminal::Stream::Output, text); }

void printErr(const QString& text) { print(terminal::Stream::Error, text); }

void setBeforePrint(std::function<void()> clear) { beforePrint() = std::move(clear); }

}  // namespace cli
