#pragma once
// The terminal the command-line program runs in: whether its streams are a terminal, and reading a
// line typed there (a password without showing it).

#include <QString>

namespace terminal {

enum class Stream { Input, Output, Error };

// Is the stream a terminal (not a file, a pipe or nothing)?
bool isTerminal(Stream stream);

// Reads one line from standard input, without its line end. hidden: what is typed is not shown (when
// the input is a terminal). False at the end of the input.
bool readLine(QString& line, bool hidden = false);

// Writes text to standard output or standard error at once (no buffering between the two).
void write(Stream stream, const QString& text);

}  // namespace terminal
