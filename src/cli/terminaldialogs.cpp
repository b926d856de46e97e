#include "cli/terminaldialogs.h"

#include "cli/output.h"
#include "platform/fs.h"
#include "platform/terminal.h"

namespace cli {

namespace {

// Asks on the terminal until one of the answers is typed (its first letter, any case); an empty line
// gives fallback, the end of the input gives fallback too.
QChar ask(const QString& question, const QString& letters, QChar fallback) {
    for (;;) {
        prompt(question);
        QString line;
        if (!terminal::readLine(line)) {
            terminal::write(terminal::Stream::Error, QStringLiteral("\n"));
            return fallback;
        }
        line = line.trimmed().toLower();
        if (line.isEmpty()) return fallback;
        if (letters.contains(line.at(0))) return line.at(0);
    }
}

}  // namespace

int TerminalDialogs::message(Kind kind, const QString&, const QString& text, int buttons) {
    if (buttons & YesToAll) return replaceQuestion(text, buttons);
    const bool question = (buttons & (Yes | Ok)) && (buttons & (No | Cancel));
    if (question) return confirmation(text, buttons);
    switch (kind) {
    case Kind::Error:
        ++troubles_;
        printErr(QStringLiteral("error: ") + text);
        break;
    case Kind::Warning:
        ++troubles_;
        printErr(QStringLiteral("warning: ") + text);
        break;
    default:
        printOut(text);
        break;
    }
    return buttons & Ok ? Ok : buttons & Yes ? Yes : Cancel;
}

int TerminalDialogs::replaceQuestion(const QString& box, int buttons) {
    // One line on the terminal: which map and game folder the question is about, then the question.
    const QString about = box.section(u'\n', 1).simplified();
    const QString text = about.isEmpty() ? box : about + QStringLiteral(": ") + box.section(u'\n', 0, 0);
    switch (answers_.replace) {
    case Replace::Yes:
        printOut(text + QStringLiteral(" Yes (--replace=yes)"));
        return Yes;
    case Replace::All:
        printOut(text + QStringLiteral(" Yes to all (--replace=all)"));
        return YesToAll;
    case Replace::No:
        ++troubles_;
        printErr(text + QStringLiteral(" No (--replace=no)"));
        return No;
    case Replace::Ask:
        break;
    }
    if (!answers_.interactive) {
        ++troubles_;
        printErr(text + QStringLiteral(" No (nobody to ask: --replace=yes or --replace=all replaces)"));
        return No;
    }
    const int byDefault = defaultOf(buttons);
    const QChar answer = ask(text + QStringLiteral(" [y]es, [n]o, [a]ll:"), QStringLiteral("yna"),
                             byDefault == Yes ? u'y' : byDefault == YesToAll ? u'a' : u'n');
    if (answer == u'y') return Yes;
    if (answer == u'a') return YesToAll;
    ++troubles_;
    return No;
}

int TerminalDialogs::confirmation(const QString& text, int buttons) {
    const int positive = buttons & Yes ? Yes : Ok;
    const int negative = buttons & No ? No : Cancel;
    lastConfirmed_ = true;
    if (answers_.yes) {
        printOut(text + QStringLiteral(" Yes (--yes)"));
        return positive;
    }
    // An empty line takes the box's default, as Enter does in the window.
    const bool yesByDefault = defaultOf(buttons) == positive;
    if (answers_.interactive && ask(text + (yesByDefault ? QStringLiteral(" [Y/n]") : QStringLiteral(" [y/N]")),
                                    QStringLiteral("yn"), yesByDefault ? u'y' : u'n') == u'y')
        return positive;
    if (!answers_.interactive) printErr(text + QStringLiteral(" No (nobody to ask: --yes answers yes)"));
    lastConfirmed_ = false;
    ++troubles_;
    return negative;
}

QString TerminalDialogs::input(const QString& caption, const QString& prompt, const QString& text, bool* accepted) {
    if (accepted) *accepted = false;
    if (!answers_.interactive) return {};
    cli::prompt(caption + QStringLiteral(": ") + prompt);
    QString line;
    if (!terminal::readLine(line)) return {};
    if (accepted) *accepted = true;
    return line.isEmpty() ? text : line;
}

QString TerminalPasswords::password(const QString& archivePath) {
    if (fromFile_) return password_;
    if (!interactive_) return {};
    prompt(fs::bareName(archivePath) + QStringLiteral(": Password needed (not shown):"));
    QString line;
    return terminal::readLine(line, true) ? line : QString();
}

}  // namespace cli
