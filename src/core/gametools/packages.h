#pragma once
// Compressing game files into the game's .uz2 package form and back, with the game's own tool (UCC):
// one tool run per chosen file, judged by its exit code alone, with a small run log and a summary. The
// command line can ask for our own engine instead (native: zlib, no game tool), with the same log.

#include "commands/commandresult.h"
#include "packages/uz2.h"

#include <QString>
#include <QStringList>

struct AppState;
class Dialogs;
class WindowHooks;

namespace packages {

enum class Mode { None, Compress, Decompress };

struct ModeTexts {
    QString logSuffix;    // after the file name while the tool runs
    QString commandWord;  // the tool's command
    QString resultText;   // after "not" in a failure line and after the count in the summary
};
ModeTexts textsFor(Mode mode);

// The run log on the page.
class RunLog {
public:
    virtual ~RunLog() = default;
    virtual void show() = 0;
    virtual void add(const QString& line) = 0;
    virtual void clear() = 0;
};

struct Run {
    Mode mode = Mode::None;
    QStringList paths;   // full paths of the chosen files
    QStringList names;   // their lines in the file list, in the same order
    bool deleteSources = false;
    // Our own engine instead of the game's tool: FILE becomes FILE.uz2, and X.uz2 becomes X, each written
    // whole beside its source (or into output) and put in place of a file of that name in one step; a
    // compressed file is read back and must inflate to its source before it takes its name.
    bool native = false;
    int level = uz2::kDefaultLevel;
    QString output;   // native only: the folder the results go to; empty: beside each file
};

// How many files the tool was run on, and how many of those runs ended well.
struct Counts {
    int processed = 0;
    int succeeded = 0;
    int failed() const { return processed - succeeded; }
};

// How a run ended: nothing chosen or no mode (warned; nothing changed); Failed: the tool could not be
// started (the chosen files stay for another try); Cancelled: the application quit while the tool ran
// (nothing deleted); FolderHeld: the sources were to be deleted while another program holds the program
// folder (the user was told; the tool ran, nothing was deleted); Done: the summary is written (and the
// sources deleted when asked). files: the runs that ended well.
struct Outcome : CommandResult {
    Counts counts;
};

// Runs the tool once per chosen file from the game's System folder (its working folder), with the main
// window disabled while it works, and writes the per-file lines, then the summary, into log. The program
// folder is held only while the sources are deleted.
Outcome run(const AppState& state, Dialogs& dialogs, WindowHooks& window, RunLog& log, const Run& request);

}  // namespace packages
