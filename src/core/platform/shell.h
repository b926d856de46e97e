#pragma once
// Starting outside programs (the game, its command-line tool, the program a document type opens with) and
// waiting for them to end.
//
// The wait is a local event loop on the process's end: the window thread keeps painting and handling
// events while the program runs, without polling and without using the processor. Callers disable their
// windows first, so no command can start meanwhile. The wait ends early when the application quits; the
// program is then left running on its own.
//
// Programs are started with their arguments as a list, never through a command interpreter, so a path with
// spaces or quotation marks reaches the program as one argument, exactly as given.

#include <QString>
#include <QStringList>

namespace shell {

struct Result {
    bool started = false;      // false: the program could not be started; see error
    QString error;             // why it could not be started
    int exitCode = -1;         // the program's exit code (valid when it ended normally)
    bool crashed = false;      // the program ended through a signal or a crash
    bool interrupted = false;  // the application quit before the program ended
};

// Starts program with arguments in workingFolder (the current folder when empty) and waits for it to end.
Result run(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// Opens a document with the program associated with its type and waits for that program to end.
Result openDocument(const QString& path);

}  // namespace shell
