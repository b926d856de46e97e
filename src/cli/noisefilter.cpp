/*
 * Finds the RAR library's debug lines in a byte stream and drops them, passing every other byte on
 * as soon as it is known not to begin such a line. NoiseStream holds back only the start of each
 * line, while matchNoise cannot yet decide, and then either drops the line up to its end or passes
 * it through.
 */
#include "cli/noisefilter.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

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
            // A dropped line ends only at '\n'; a lone '\r' inside it is dropped too.
            if (c == '\n') mode_ = Mode::LineStart;
            break;
        case Mode::Passing:
            out += c;
            if (c == '\n' || c == '\r') mode_ = Mode::LineStart;
            break;
        case Mode::LineStart:
            // A line that ends before any decision is passed whole, its held start included, so
            // empty lines survive.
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
            // The held bytes wait for the next byte to decide, or for finish to give them back.
            case NoiseMatch::Partial:
                break;
            }
            break;
        }
    }
    return out;
}

// Bytes still held at the end were never decided, so they are given out, not dropped.
QByteArray NoiseStream::finish() { return std::exchange(held_, {}); }

}  // namespace cli
