#pragma once
// What the command-line program prints: results on standard output, errors and warnings on standard
// error, each as whole lines. A progress bar drawn on the terminal is cleared before a line is written.

#include <QString>

#include <functional>

namespace cli {

void printOut(const QString& text);   // a line (or lines) on standard output
void printErr(const QString& text);   // a line (or lines) on standard error
void prompt(const QString& text);     // a question on standard error, the answer typed after it

// Called before any line is printed (the progress bar erases itself).
void setBeforePrint(std::function<void()> clear);

}  // namespace cli
