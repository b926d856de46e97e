#pragma once
// What the command-line program prints: results on standard output, errors and warnings on standard
// error, each as whole lines. A progress bar drawn on the terminal is cleared before a line is written.

#include <QString>

#include <functional>

namespace cli {

void printOut(const QString& text);   // a line (or lines) on standard output
void printInfo(const QString& text);  // a line saying what was done, on standard output unless quiet
void printErr(const QString& text);   // a line (or lines) on standard error
void printNote(const QString& text);  // a note (an answer given by an option) on standard error unless quiet
void prompt(const QString& text);     // a question on standard error, the answer typed after it

// --quiet: from now on printInfo and printNote print nothing.
void setQuiet(bool quiet);

// Called before any line is printed (the progress bar erases itself).
void setBeforePrint(std::function<void()> clear);

}  // namespace cli
