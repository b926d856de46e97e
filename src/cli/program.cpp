/*
 * Parses the command line, finds the command its words name, and prints help or the version or
 * runs the command in a prepared session. run deals with completion, options that cannot be read,
 * missing or unknown commands, and --help. runCommand checks the command's options and operands,
 * and reads --replace, --wait, --yes, --quiet and --password-file. It then sets up the noise
 * filter and checks the program folder, takes the folder lock, waits for it or lets it go as the
 * command's Folder says, starts the session and updates the map database when the command needs
 * it. Wrong usage exits with Exit::Usage, and a command that fails exits with Exit::Failed.
 */
#include "cli/program.h"

#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/noisefilter.h"
#include "cli/output.h"
#include "commands/folderlock.h"
#include "platform/fs.h"
#include "platform/terminal.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

const QString kProgram = QStringLiteral("tarrow-cli");

// trimmed drops the trailing space of a command that has no synopsis.
QString commandLine(const Command& c) { return (c.name + u' ' + c.synopsis).trimmed(); }

// The commands whose names start with prefix ("" for all), one line each.
QString commandList(const QString& prefix) {
    QString text;
    for (const Command& c : commands())
        if (prefix.isEmpty() || c.name.startsWith(prefix + u' '))
            text += QStringLiteral("  %1\n      %2\n").arg(commandLine(c), c.summary);
    return text;
}

QString programHelp() {
    return QStringLiteral("Usage: %1 [OPTIONS] COMMAND [ARGUMENTS]\n"
                          "\n"
                          "%2\n"
                          "\n"
                          "Commands:\n%3\n"
                          "Options:\n%4\n"
                          "Exit status: %5 %1 COMMAND --help tells more of a command.")
        .arg(kProgram, programDescription(), commandList({}), describe(globalOptions()), exitStatusText());
}

QString commandHelp(const Command& c) {
    QList<Option> own;
    for (const Option& o : commandOptions())
        if (c.options.contains(o.name)) own << o;
    // The summary is kept lower case for the command list; its first letter is raised here to
    // begin a sentence.
    const QString summary = c.summary.left(1).toUpper() + c.summary.mid(1);
    QString text = QStringLiteral("Usage: %1 [OPTIONS] %2\n\n%3.\n%4\n").arg(kProgram, commandLine(c), summary, c.details);
    if (!own.isEmpty()) text += QStringLiteral("\nOptions:\n") + describe(own);
    text += QStringLiteral("\nOptions of every command:\n") + describe(globalOptions());
    return text.trimmed();
}

Exit wrongUsage(const QString& problem, const QString& group = {}) {
    printErr(kProgram + QStringLiteral(": ") + problem);
    // Without a group the general usage is shown; with one, the group's own commands are listed
    // instead.
    if (group.isEmpty())
        printErr(QStringLiteral("Usage: %1 [OPTIONS] COMMAND [ARGUMENTS]\nSee %1 --help.").arg(kProgram));
    else
        printErr(QStringLiteral("Usage:\n") + commandList(group).trimmed().prepend(QStringLiteral("  ")));
    return Exit::Usage;
}

bool isGroup(const QString& word) {
    for (const Command& c : commands())
        if (c.name.startsWith(word + u' ')) return true;
    return false;
}

bool isGlobal(const QString& option) {
    for (const Option& o : globalOptions())
        if (o.name == option) return true;
    return false;
}

// The command a command line names whose options could not be read (an unknown one, a value missing):
// its words, the options and their values skipped.
const Command* commandNamedIn(const QStringList& args, qsizetype* used) {
    // Options are skipped. A --name=value carries its own value, while a known option that takes a
    // value also skips the next argument. Every argument after -- is a word.
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == u"--") {
            words += args.mid(i + 1);
            break;
        }
        if (!arg.startsWith(u'-') || arg == u"-") {
            words << arg;
            continue;
        }
        if (arg.contains(u'=')) continue;
        for (const Option& o : commandOptions())
            if ((o.name == arg || o.shortName == arg) && !o.valueName.isEmpty()) ++i;
    }
    return commandOf(words, used);
}

bool replaceAnswer(const Arguments& a, Answers& answers) {
    // Without --replace the answer is Ask. An unknown value returns false and leaves
    // answers.replace as it was.
    if (!a.has(QStringLiteral("--replace"))) {
        answers.replace = Replace::Ask;
        return true;
    }
    const QString v = a.value(QStringLiteral("--replace"));
    if (v == u"ask") answers.replace = Replace::Ask;
    else if (v == u"yes") answers.replace = Replace::Yes;
    else if (v == u"no") answers.replace = Replace::No;
    else if (v == u"all") answers.replace = Replace::All;
    else return false;
    return true;
}

// The first line of the password file.
bool readPassword(const QString& path, QString& password) {
    QByteArray bytes;
    QString error;
    if (!fs::readFile(path, bytes, &error)) {
        printErr(QStringLiteral("error: ") + error);
        return false;
    }
    // indexOf gives -1 when there is no line end, and left(-1) keeps the whole file. A CRLF file
    // loses its '\r', and an empty file gives an empty password.
    QByteArray first = bytes.left(bytes.indexOf('\n'));
    if (first.endsWith('\r')) first.chop(1);
    password = QString::fromUtf8(first);
    return true;
}

// Takes the program folder for the whole command. Another program holding it is waited for (up to
// waitMs), and on a terminal the wait is said, with who is waited for.
FolderLock holdFolder(const QString& home, int waitMs, bool terminalShown) {
    // A first try without waiting means the wait is told only when someone really holds the
    // folder. With waitMs 0 the refused lock is returned as it is.
    FolderLock lock = FolderLock::take(home, 0);
    if (lock.held() || waitMs == 0) return lock;
    if (terminalShown) {
        const std::optional<FolderHolder> holder = FolderLock::holderOf(home);
        const QString who = holder ? QStringLiteral("%1 (process %2)").arg(holder->program).arg(holder->process)
                                   : QStringLiteral("another program");
        printErr(QStringLiteral("waiting for %1 to finish with %2 ...").arg(who, home));
    }
    return FolderLock::take(home, waitMs);
}

Exit runCommand(const Command& command, const QStringList& operands, const Arguments& a) {
    // An option is allowed when it is global or listed by the command; the first other option is a
    // usage error.
    for (auto it = a.options.cbegin(); it != a.options.cend(); ++it)
        if (!isGlobal(it.key()) && !command.options.contains(it.key()))
            return usage(command, QStringLiteral("%1 takes no option %2").arg(command.name, it.key()));
    if (command.problem) {
        const QString problem = command.problem(operands, a);
        if (!problem.isEmpty()) return usage(command, problem);
    }
    Answers answers;
    if (!replaceAnswer(a, answers)) return usage(command, QStringLiteral("--replace takes ask, yes, no or all"));
    // The wait the default AppState holds, unless --wait replaces it.
    int waitMs = AppState().folderLockWaitMs;
    if (a.has(QStringLiteral("--wait"))) {
        bool number = false;
        const double seconds = a.value(QStringLiteral("--wait")).toDouble(&number);
        // Seconds from 0 to a day: 1.5 gives 1500 ms, and the cap of a day (86,400,000 ms) keeps
        // the product within an int.
        if (!number || seconds < 0 || seconds > 24 * 3600)
            return usage(command, QStringLiteral("--wait takes a number of seconds"));
        waitMs = int(seconds * 1000);
    }
    answers.yes = a.has(QStringLiteral("--yes"));
    answers.interactive = terminal::isTerminal(terminal::Stream::Input);
    const bool quiet = a.has(QStringLiteral("--quiet"));
    setQuiet(quiet);
    // Taken before the noise filter below, since while the filter lives standard error is a pipe
    // on POSIX.
    const bool errorIsTerminal = terminal::isTerminal(terminal::Stream::Error);
    // The RAR library's own debug lines never reach the user.
    const LibraryNoiseFilter noise;

    answers.passwordGiven = a.has(QStringLiteral("--password-file"));
    if (answers.passwordGiven && !readPassword(a.value(QStringLiteral("--password-file")), answers.password))
        return Exit::Failed;

    // The home is the --home value or the working folder, made absolute and cleaned, and shown
    // with native separators.
    const QString home = QDir::toNativeSeparators(QDir::cleanPath(
        QFileInfo(a.has(QStringLiteral("--home")) ? a.value(QStringLiteral("--home")) : QDir::currentPath()).absoluteFilePath()));
    if (!fs::folderExists(home)) {
        printErr(QStringLiteral("error: the program folder %1 does not exist").arg(home));
        return Exit::Failed;
    }

    // Progress is shown only when standard error is a terminal and --quiet is not given.
    Session session(home, answers, errorIsTerminal && !quiet);
    session.state.folderLockWaitMs = waitMs;
    // An Untouched command runs with no lock taken and no session start.
    if (command.folder == Folder::Untouched) return command.run(session, operands, a);
    FolderLock held;
    if (command.folder == Folder::Held) {
        held = holdFolder(home, waitMs, errorIsTerminal);
        if (!held.held()) {
            session.dialogs.error(held.refusal());
            return Exit::Failed;
        }
    } else {
        // The lock is tried without waiting; start is told whether it was got.
        held = FolderLock::take(home, 0);   // free: the folder is got ready as for any command
    }
    // Another program holding the folder was named; nothing was read or changed.
    if (!session.start(held.held())) return Exit::Failed;
    if (command.folder == Folder::AsNeeded) held.release();   // the command takes it when it must
    // A command that needs nothing runs on an unconfigured folder; any other one stops and says
    // how to configure it.
    if (command.needs != Needs::Nothing && session.state.notConfigured) {
        printErr(QStringLiteral("error: %1 holds no configuration yet; configure it first:\n"
                                "  %2 config set game DIR maps DIR")
                     .arg(home, kProgram));
        return Exit::Failed;
    }
    // A command that places files into the game or takes them out does not act on a folder whose start
    // told an error (a damaged file of ours, a journal not finished): what it would do cannot be told.
    static const QStringList kChangesTheGame{QStringLiteral("install"), QStringLiteral("uninstall"),
                                             QStringLiteral("cache install"), QStringLiteral("cache install-zip")};
    if (!session.startedCleanly && kChangesTheGame.contains(command.name)) {
        printErr(QStringLiteral("error: %1 was not done: the program folder must be mended first (see above)").arg(command.name));
        return Exit::Failed;
    }
    // A database update that does not finish stops the command before it runs.
    if (command.needs == Needs::MapDatabase && !session.updateDatabase().done()) return Exit::Failed;
    // A command that succeeds on a folder whose start told an error still exits Failed, unless it
    // is check.
    const Exit ran = command.run(session, operands, a);
    // What the start told (and how to mend it) was an error: only the check, which mends it, answers for
    // itself.
    if (ran == Exit::Ok && !session.startedCleanly && command.name != QStringLiteral("check")) return Exit::Failed;
    return ran;
}

}  // namespace

QString programDescription() {
    return QStringLiteral("Installs, uninstalls and rescues custom maps for UT2003 without a window, on the same\n"
                          "program folder as tarrow (tarrow.ini, ut2k3mapsv2.dat, sharedfiles.dat, mi_temp).");
}

QString exitStatusText() {
    return QStringLiteral("0 done; 1 failed or done in part (what and why on standard error);\n2 wrong usage.");
}

// Commands are tried in table order, and the first whose name words begin words wins. used gets
// the number of name words, which the caller drops to leave the operands: "cache install X" gives
// used 2.
const Command* commandOf(const QStringList& words, qsizetype* used) {
    for (const Command& c : commands()) {
        const QStringList name = c.name.split(u' ');
        if (words.mid(0, name.size()) == name) {
            *used = name.size();
            return &c;
        }
    }
    return nullptr;
}

int run(const QStringList& args) {
    // The shells' completion asks what to offer; it is no command of the help.
    if (args.value(0) == u"__complete") return printCompletion(args.mid(1));
    Arguments a;
    QString problem;
    // When the options cannot be read, the usage shown is the command's own if its words can still
    // be found.
    if (!parse(args, commandOptions(), a, &problem)) {
        qsizetype used = 0;
        if (const Command* command = commandNamedIn(args, &used)) return int(usage(*command, problem));
        return int(wrongUsage(problem));
    }
    if (a.has(QStringLiteral("--version"))) {
        printOut(kProgram + u' ' + QStringLiteral(TARROW_VERSION));
        return 0;
    }
    qsizetype used = 0;
    const Command* command = commandOf(a.words, &used);
    if (!command) {
        const QString first = a.words.value(0);
        const bool help = a.has(QStringLiteral("--help"));
        if (first.isEmpty()) {
            if (help) printOut(programHelp());
            return help ? 0 : int(wrongUsage(QStringLiteral("a command is missing")));
        }
        // An unknown first word is an unknown command. A group word alone, with --help, lists the
        // group's commands.
        if (!isGroup(first)) return int(wrongUsage(QStringLiteral("unknown command %1").arg(first)));
        if (help && a.words.size() == 1) {
            printOut(QStringLiteral("Usage:\n  ") + commandList(first).trimmed());
            return 0;
        }
        // A group followed by a wrong word names both, so "cache foo" gives "unknown command cache
        // foo" and lists the cache commands.
        return int(wrongUsage(a.words.size() == 1 ? QStringLiteral("%1 needs a command").arg(first)
                                                  : QStringLiteral("unknown command %1 %2").arg(first, a.words.at(1)),
                              first));
    }
    if (a.has(QStringLiteral("--help"))) {
        printOut(commandHelp(*command));
        return 0;
    }
    // The operands are the words after the command's name.
    return int(runCommand(*command, a.words.mid(used), a));
}

}  // namespace cli
