#pragma once
// The commands of tarrow-cli, one function each, and the table the program dispatches by.

#include "cli/arguments.h"
#include "cli/names.h"
#include "cli/session.h"

#include <QString>
#include <QStringList>

#include <span>

namespace cli {

// What a command needs before it runs.
enum class Needs {
    Nothing,         // works on an unconfigured program folder too
    Configuration,   // a configured program folder
    MapDatabase,     // a configured program folder whose map database was brought up to date first
};

// When a command holds the program folder (one writer at a time).
enum class Folder {
    Held,        // from its start to its end: it reads and changes the folder's files
    AsNeeded,    // only while it touches them (it takes the folder itself): it mostly runs the game's tools
    Untouched,   // never: it reads nothing of the folder
};

struct Command {
    using Problem = QString (*)(const QStringList& operands, const Arguments& arguments);
    using Run = Exit (*)(Session& session, const QStringList& operands, const Arguments& arguments);
    Command(QString name, QString synopsis, QString summary, QString details, QStringList options, Needs needs,
            Problem problem, Run run, Folder folder = Folder::Held, Takes takes = Takes::Nothing)
        : name(std::move(name)), synopsis(std::move(synopsis)), summary(std::move(summary)), details(std::move(details)),
          options(std::move(options)), needs(needs), problem(problem), run(run), folder(folder), takes(takes) {}

    QString name;        // "install", "cache list"
    QString synopsis;    // what follows the name
    QString summary;     // one line for the program's help
    QString details;     // the rest of the command's help
    QStringList options; // the command's own options (the global ones are always accepted)
    Needs needs = Needs::Nothing;
    // What is wrong with the operands and options given ("" when nothing), checked before anything runs.
    QString (*problem)(const QStringList& operands, const Arguments& arguments) = nullptr;
    Exit (*run)(Session& session, const QStringList& operands, const Arguments& arguments) = nullptr;
    Folder folder = Folder::Held;
    Takes takes = Takes::Nothing;   // what its operands name: the names it resolves and the shells complete
};

std::span<const Command> commands();
// The command the first words name, and how many words its name takes; none when they name no command.
const Command* commandOf(const QStringList& words, qsizetype* used);
// The options every command takes.
std::span<const Option> globalOptions();
// The options of the commands and the global ones, each once.
std::span<const Option> commandOptions();

// What tarrow-cli is, for its help and manual page.
QString programDescription();
// What its exit status says.
QString exitStatusText();

// Prints a short usage text for the command on standard error and gives Exit::Usage.
Exit usage(const Command& command, const QString& problem);

}  // namespace cli
