/*
 * Maps the three streams to the C standard streams and reads and writes text through them in the
 * local 8-bit encoding. readLine hides typing through a HiddenInput guard that lives for the whole
 * read. write flushes after each call, so output and error text keep their order.
 */
#include "platform/terminal.h"

#include "platform/terminal_os.h"

#include <cstdio>
#include <optional>
#include <string>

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

// Hides what is typed on the terminal while it lives; the line end typed is then shown by us.
class HiddenInput {
public:
    explicit HiddenInput(bool hide) {
        // Echo is turned off only when hiding is asked for and the input is a terminal; a file or
        // a pipe gets no guard.
        if (hide && isTerminal(Stream::Input)) echo_.emplace();
    }
    ~HiddenInput() {
        if (echo_ && echo_->active()) std::fputs("\n", stderr);   // the line end typed was not shown
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    std::optional<os::HiddenEcho> echo_;
};

}  // namespace

bool isTerminal(Stream stream) { return os::isTerminal(fileOf(stream)); }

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
    // `any` tells an empty line (only a line end) apart from the end of the input, which alone
    // returns false.
    if (!any) return false;
    // A carriage return before the line end is dropped, so "abc\r\n" reads as "abc", the same as
    // "abc\n".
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
