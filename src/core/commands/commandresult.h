#pragma once
// How a command ended, as every command returns it: the window shows it (through the command's scope),
// the command line turns it into its exit status. A command with more to say (which archives it
// installed, which lines it skipped) returns it with those details added.

#include <QString>
#include <QStringList>

struct CommandResult {
    enum class Ended {
        Done,          // the command did its work (see warnings for the part it could not do)
        NothingToDo,   // nothing was chosen, or there was nothing to work on: the user was told; nothing changed
        Cancelled,     // the user said no, or the program was quit meanwhile: nothing more was done
        FolderHeld,    // another program holds the program folder: the user was told which; nothing changed
        Failed,        // an error ended the command (error says why)
    };
    Ended ended = Ended::Done;
    QString error;          // why it failed, or which program holds the folder
    QStringList warnings;   // what the user was warned of on the way: work the command did not do
    int files = 0;          // the files it placed, deleted, copied or saved

    bool done() const { return ended == Ended::Done; }
    // It did all it was asked.
    bool whole() const { return ended == Ended::Done && warnings.isEmpty(); }
};
