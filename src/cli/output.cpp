/*
 * Sends every printed line through one place: the before-print hook (the progress bar clearing
 * itself) runs first, and standard output first waits for the noise filter to pass on earlier
 * standard error. The hook and the quiet flag live in function-local statics that every caller
 * shares.
 */
#include "cli/output.h"

#include "cli/noisefilter.h"
#include "platform/terminal.h"

namespace cli {

namespace {
std::function<void()>& beforePrint() {
    static std::function<void()> clear;
    return clear;
}

bool& quietFlag() {
    static bool quiet = false;
    return quiet;
}

void print(terminal::Stream stream, const QString& text) {
    // An empty hook is skipped; a set one runs before every print on either stream.
    if (beforePrint()) beforePrint()();
    // Standard error reaches the terminal through the noise filter: what went there first comes first.
    if (stream == terminal::Stream::Output) LibraryNoiseFilter::drain();
    terminal::write(stream, text);
}
}  // namespace

void printOut(const QString& text) { print(terminal::Stream::Output, text + u'\n'); }

void printInfo(const QString& text) {
    if (!quietFlag()) printOut(text);
}

void setQuiet(bool quiet) { quietFlag() = quiet; }

void printErr(const QString& text) { print(terminal::Stream::Error, text + u'\n'); }

void printNote(const QString& text) {
    if (!quietFlag()) printErr(text);
}

// A prompt ends in a space, not a line end, so the answer is typed on the same line.
void prompt(const QString& text) { print(terminal::Stream::Error, text + u' '); }

void setBeforePrint(std::function<void()> clear) { beforePrint() = std::move(clear); }

}  // namespace cli
