#pragma once
// The RAR 4 library writes its own debug lines ("rar.c:65: Skipping directory entry") straight to the
// process's standard error. While a LibraryNoiseFilter lives, standard error runs through a pipe that
// drops such lines and passes everything else on at once (a progress bar without its line end, a
// question waiting for its answer).

#include <QByteArray>

#include <atomic>
#include <thread>

namespace cli {

// Does the line (as far as it has come) begin the way the library's lines do? Complete: the whole
// prefix is there; Partial: it may still turn out to be one; No: it is not one.
enum class NoiseMatch { No, Partial, Complete };
NoiseMatch matchNoise(const QByteArray& lineStart);

// Filters a stream: what reaches it in pieces comes out without the library's lines.
class NoiseStream {
public:
    // Takes the next bytes; gives what may be shown now.
    QByteArray feed(const QByteArray& bytes);
    // What is held back at the end of the stream.
    QByteArray finish();

private:
    enum class Mode { LineStart, Passing, Dropping };
    Mode mode_ = Mode::LineStart;
    QByteArray held_;
};

class LibraryNoiseFilter {
public:
    LibraryNoiseFilter();
    ~LibraryNoiseFilter();
    LibraryNoiseFilter(const LibraryNoiseFilter&) = delete;
    LibraryNoiseFilter& operator=(const LibraryNoiseFilter&) = delete;

    // Waits (briefly) until what was written to standard error so far has been passed on, so that a line
    // printed on standard output next comes after it on a terminal that shows both (the progress bar
    // erased before the done text, not after).
    static void drain();

private:
    void waitUntilPassed() const;

    int original_ = -1;   // the real standard error, while fd 2 is the pipe
    int reading_ = -1;
    std::atomic<bool> done_{false};
    std::atomic<bool> passing_{false};   // the reader holds bytes it has read and not yet passed on
    std::thread reader_;
};

}  // namespace cli
