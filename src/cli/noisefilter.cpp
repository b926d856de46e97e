#include "cli/noisefilter.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace cli {

NoiseMatch matchNoise(const QByteArray& lineStart) {
    // The library's lines: an optional mark ("- " or "! "), its source file and line, a colon.
    static const QRegularExpression re(QStringLiteral("^(?:[-!] )?[A-Za-z0-9_]+\\.c:[0-9]+: "));
    const QRegularExpressionMatch m =
        re.match(QString::fromLatin1(lineStart), 0, QRegularExpression::PartialPreferCompleteMatch);
    if (m.hasMatch()) return NoiseMatch::Complete;
    return m.hasPartialMatch() ? NoiseMatch::Partial : NoiseMatch::No;
}

QByteArray NoiseStream::feed(const QByteArray& bytes) {
    QByteArray out;
    for (const char c : bytes) {
        switch (mode_) {
        case Mode::Dropping:
            if (c == '\n') mode_ = Mode::LineStart;
            break;
        case Mode::Passing:
            out += c;
            if (c == '\n' || c == '\r') mode_ = Mode::LineStart;
            break;
        case Mode::LineStart:
            if (c == '\n' || c == '\r') {
                out += held_ + c;
                held_.clear();
                break;
            }
            held_ += c;
            switch (matchNoise(held_)) {
            case NoiseMatch::Complete:
                held_.clear();
                mode_ = Mode::Dropping;
                break;
            case NoiseMatch::No:
                out += held_;
                held_.clear();
                mode_ = Mode::Passing;
                break;
            case NoiseMatch::Partial:
                break;
            }
            break;
        }
    }
    return out;
}

QByteArray NoiseStream::finish() { return std::exchange(held_, {}); }

#ifdef Q_OS_UNIX

namespace {
void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) return;
        done += n;
    }
}
}  // namespace

LibraryNoiseFilter::LibraryNoiseFilter() {
    int ends[2];
    std::fflush(stderr);
    if (::pipe(ends) != 0) return;
    original_ = ::dup(STDERR_FILENO);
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
            writeAll(original_, stream.feed(QByteArray(buffer, n)));
        }
        writeAll(original_, stream.finish());
        done_ = true;
    });
}

LibraryNoiseFilter::~LibraryNoiseFilter() {
    if (original_ < 0) return;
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
        reader_.detach();
    }
}

#else

LibraryNoiseFilter::LibraryNoiseFilter() = default;
LibraryNoiseFilter::~LibraryNoiseFilter() = default;

#endif

}  // namespace cli
