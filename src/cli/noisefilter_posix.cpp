/*
 * Points standard error at a pipe for the filter's lifetime, and a reader thread passes what comes
 * through a NoiseStream on to the real standard error. The filter last built is reachable through
 * active, which drain uses to wait until the pipe has been emptied. The destructor restores fd 2
 * and waits up to a second for the reader to end before closing its descriptors.
 */
#include "cli/noisefilter.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {
std::atomic<const LibraryNoiseFilter*> active{nullptr};

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A failed or empty write gives up on the rest rather than looping.
        if (n <= 0) return;
        done += n;
    }
}
}  // namespace

LibraryNoiseFilter::LibraryNoiseFilter() {
    int ends[2];
    // Flushed first, so what stdio already holds goes to the real standard error and not through
    // the pipe.
    std::fflush(stderr);
    if (::pipe(ends) != 0) return;
    original_ = ::dup(STDERR_FILENO);
    // On any failure fd 2 is left as it was and original_ stays -1, which the destructor takes as
    // nothing to undo.
    if (original_ < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        if (original_ >= 0) ::close(original_);
        original_ = -1;
        return;
    }
    ::close(ends[1]);
    reading_ = ends[0];
    reader_ = std::thread([this] {
        NoiseStream stream;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(reading_, buffer, sizeof buffer);
            if (n <= 0) break;
            // Set while bytes already read are not yet written, since FIONREAD no longer counts
            // them.
            passing_ = true;
            writeAll(original_, stream.feed(QByteArray(buffer, n)));
            passing_ = false;
        }
        writeAll(original_, stream.finish());
        done_ = true;
    });
    active = this;
}

void LibraryNoiseFilter::waitUntilPassed() const {
    std::fflush(stderr);
    const QDeadlineTimer deadline(200);
    for (;;) {
        int waiting = 0;
        if (::ioctl(reading_, FIONREAD, &waiting) != 0) return;
        // Returns when the pipe is empty and the reader holds nothing, when the reader has ended,
        // or after 200 ms.
        if ((waiting == 0 && !passing_) || done_ || deadline.hasExpired()) return;
        QThread::usleep(200);
    }
}

void LibraryNoiseFilter::drain() {
    if (const LibraryNoiseFilter* filter = active) filter->waitUntilPassed();
}

LibraryNoiseFilter::~LibraryNoiseFilter() {
    if (original_ < 0) return;
    // Cleared first, so drain no longer reaches a filter being taken down.
    active = nullptr;
    std::fflush(stderr);
    ::dup2(original_, STDERR_FILENO);   // the pipe's last writer goes: the reader sees its end
    // A program the command started may still hold the pipe; it is not waited for long.
    const QDeadlineTimer deadline(1000);
    while (!done_ && !deadline.hasExpired()) QThread::msleep(5);
    if (done_) {
        reader_.join();
        ::close(reading_);
        ::close(original_);
    } else {
        // A reader still running is detached, and reading_ and original_ are left open for it.
        reader_.detach();
    }
}

}  // namespace cli
