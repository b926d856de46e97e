#include "cli/terminaldialogs.h"

#include "archives/archiveformat.h"
#include "cli/output.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "platform/terminal.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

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

// The window keeps the program's historic wording; a terminal says the same plainly.
QString plainly(const QString& text) {
    static const QHash<QString, QString> plain{
        {QStringLiteral("You need to set all directories before you save the config O_o"),
         QStringLiteral("Set the game and saved-maps folders first (config set game DIR maps DIR)")},
    };
    return plain.value(text, text);
}

// The lines of a message that say something, trimmed.
QStringList linesOf(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    return lines;
}

// A message of the window's boxes as one line of a terminal: "Couldn't extract X.zip: Y: wrong password.
// Nothing of it was installed."
QString oneLine(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        if (!text.isEmpty()) {
            const QChar last = text.back();
            text += last == u':' || last == u'.' || last == u'!' || last == u'?' || last == u',' ? QStringLiteral(" ")
                                                                                                   : QStringLiteral(". ");
        }
        text += line;
    }
    return text;
}

}  // namespace

void TerminalDialogs::tell(const QString& prefix, const QString& text) {
    // A command whose result the command line prints itself says each failure and warning once, there.
    if (rendersResults_) return;
    report(prefix, text);
}

void TerminalDialogs::report(const QString& prefix, const QString& text) { printErr(prefix + oneLine(linesOf(plainly(text)))); }

void TerminalDialogs::message(Kind kind, const QString&, const QString& shown) {
    const QString text = plainly(shown);
    switch (kind) {
    case Kind::Error:
        tell(QStringLiteral("error: "), text);
        break;
    case Kind::Warning:
        tell(QStringLiteral("warning: "), text);
        break;
    default:
        printInfo(text);   // what was done: dropped by --quiet
        break;
    }
}

Dialogs::ReplaceAnswer TerminalDialogs::replaceGameFile(const QString& file, const QString& folder, const QString& archive) {
    // One line on the terminal: which map and game folder the question is about, then the question.
    if (withoutAsking_) {
        switch (answers_.replace) {
        case Replace::Yes: return ReplaceAnswer::Yes;
        case Replace::All: return ReplaceAnswer::YesToAll;
        case Replace::No: return ReplaceAnswer::No;
        case Replace::Ask: return answers_.interactive ? ReplaceAnswer::Yes : ReplaceAnswer::No;
        }
    }
    const QString text = questions::replaceWhere(folder, archive).simplified() + QStringLiteral(": ") +
                         questions::replaceGameFile(file);
    switch (answers_.replace) {
    case Replace::Yes:
        printNote(text + QStringLiteral(" Yes (--replace=yes)"));
        return ReplaceAnswer::Yes;
    case Replace::All:
        printNote(text + QStringLiteral(" Yes to all (--replace=all)"));
        return ReplaceAnswer::YesToAll;
    case Replace::No:
        printNote(text + QStringLiteral(" No (--replace=no)"));
        return ReplaceAnswer::No;
    case Replace::Ask:
        break;
    }
    if (!answers_.interactive) {
        printErr(text + QStringLiteral(" No (nobody to ask: --replace=yes or --replace=all replaces)"));
        return ReplaceAnswer::No;
    }
    const QChar answer = ask(text + QStringLiteral(" [y]es, [N]o, [a]ll:"), QStringLiteral("yna"), u'n');
    if (answer == u'y') return ReplaceAnswer::Yes;
    if (answer == u'a') return ReplaceAnswer::YesToAll;
    return ReplaceAnswer::No;
}

bool TerminalDialogs::confirmed(const QString& question) {
    if (withoutAsking_) return lastConfirmed_ = answers_.yes || answers_.interactive;
    lastConfirmed_ = true;
    if (answers_.yes) {
        printNote(question + QStringLiteral(" Yes (--yes)"));
        return true;
    }
    // An empty line answers no, as Enter does in the window.
    if (answers_.interactive && ask(question + QStringLiteral(" [y/N]"), QStringLiteral("yn"), u'n') == u'y') return true;
    if (!answers_.interactive) printErr(question + QStringLiteral(" No (nobody to ask: --yes answers yes)"));
    lastConfirmed_ = false;
    return false;
}

bool TerminalDialogs::confirmAtTerminal(const QString& question) {
    if (answers_.yes || !answers_.interactive) return true;
    return ask(question + QStringLiteral(" [y/N]"), QStringLiteral("yn"), u'n') == u'y';
}

bool TerminalDialogs::confirmDelete(Deletion what) {
    // The window keeps the program's historic wording; a terminal says the same plainly.
    switch (what) {
    case Deletion::SavedArchives: return confirmed(QStringLiteral("Delete the archive(s) from the disk?"));
    case Deletion::ArchivesOnceInstalled: return confirmed(QStringLiteral("Delete the archive(s) once installed?"));
    case Deletion::Demo:
    case Deletion::SourcesAfterFailure:
    case Deletion::Cache: break;
    }
    return confirmed(questions::confirmDelete(what));
}

bool TerminalDialogs::installAnyway(const QList<MapPackages>& missing) {
    return confirmed(questions::installAnyway(missing));
}

bool TerminalDialogs::installFromCacheToo(const QList<MapPackages>& packages) {
    return confirmed(questions::installFromCacheToo(packages));
}

bool TerminalDialogs::uninstallAnyway(const QString& needingMap, const QStringList& packages, const QString& bringingMap) {
    return confirmed(questions::uninstallAnyway(needingMap, packages, bringingMap));
}

bool TerminalDialogs::replaceSavedArchive(const QString& name, const QString& lyingIn) {
    return confirmed(questions::replaceSavedArchive(name, lyingIn));
}

namespace {
// RAR archives cannot be decrypted: a password would be asked for nothing.
bool isRar(const QString& path) {
    QByteArray head;
    return fs::readAt(path, 0, 7, head) && head.startsWith("Rar!\x1a\x07");
}
}  // namespace

QString TerminalDialogs::password(const QString& archivePath) {
    if (answers_.passwordGiven) return answers_.password;
    if (isRar(archivePath)) return {};
    if (!answers_.interactive) {
        printErr(QStringLiteral("%1 is encrypted: give its password with --password-file FILE (its first line)")
                     .arg(fs::bareName(archivePath)));
        return {};
    }
    // Asked again for the same archive: the password typed last was wrong.
    if (archivePath == passwordAskedFor_) printErr(fs::bareName(archivePath) + QStringLiteral(": wrong password"));
    passwordAskedFor_ = archivePath;
    prompt(fs::bareName(archivePath) + QStringLiteral(": Password needed (not shown):"));
    QString line;
    return terminal::readLine(line, true) ? line : QString();
}

bool TerminalDialogs::passwordTypedFor(const QString& archiveName) const {
    return !passwordAskedFor_.isEmpty() && fs::bareName(passwordAskedFor_) == archiveName;
}

}  // namespace cli
