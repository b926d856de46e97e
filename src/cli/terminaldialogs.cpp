#include "cli/terminaldialogs.h"

#include "archives/archiveformat.h"
#include "cli/output.h"
#include "platform/fs.h"
#include "platform/terminal.h"

#include <QHash>
#include <QRegularExpression>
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
        {QStringLiteral("Are you sure you want to delete this map(s) from your harddrive?"),
         QStringLiteral("Delete the archive(s) from the disk?")},
        {QStringLiteral("Are you sure you want to delete the zip-file(s) after installation?"),
         QStringLiteral("Delete the archive(s) once installed?")},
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

// The archives a message is about, by their bare names.
QSet<QString> archivesNamed(const QString& text) {
    static const QRegularExpression archiveName = [] {
        QStringList extensions;
        for (const QString& ext : archive::archiveExtensions()) extensions << QRegularExpression::escape(ext.mid(1));
        return QRegularExpression(QStringLiteral("[^\\s:\"']+\\.(?:%1)\\b").arg(extensions.join(u'|')),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    QSet<QString> names;
    for (auto it = archiveName.globalMatch(text); it.hasNext();) names.insert(fs::bareName(it.next().captured()).toLower());
    return names;
}

}  // namespace

void TerminalDialogs::tell(const QString& prefix, const QString& text) {
    const QStringList lines = linesOf(text);
    Told told{prefix + oneLine(lines), lines.mid(1), archivesNamed(text)};
    // The same failure told twice (what the archive said, then what the command made of it): only the
    // later message, which says both, is shown.
    held_.removeIf([&told](const Told& earlier) {
        const bool sameDetail = std::any_of(earlier.details.cbegin(), earlier.details.cend(),
                                            [&told](const QString& d) { return told.details.contains(d); });
        const bool sameArchives = !earlier.archives.isEmpty() && told.archives.contains(earlier.archives);
        return sameDetail || sameArchives;
    });
    held_ << told;
}

void TerminalDialogs::forgetAbout(const QList<QPair<QString, QString>>& failures) {
    QSet<QString> names;
    QString reasons;
    for (const auto& [archive, why] : failures) {
        names.insert(fs::bareName(archive).toLower());
        reasons += why.simplified() + u'\n';
    }
    held_.removeIf([&](const Told& told) {
        if (!told.archives.isEmpty()) return names.contains(told.archives);
        const QString said = oneLine(linesOf(told.line.section(QStringLiteral(": "), 1)));
        return !said.isEmpty() && reasons.contains(said);
    });
}

void TerminalDialogs::flush() {
    const QList<Told> held = std::exchange(held_, {});
    for (const Told& told : held) printErr(told.line);
}

int TerminalDialogs::message(Kind kind, const QString&, const QString& shown, int buttons) {
    const QString text = plainly(shown);
    if (buttons & YesToAll) return replaceQuestion(text, buttons);
    const bool question = (buttons & (Yes | Ok)) && (buttons & (No | Cancel));
    if (question) return confirmation(text, buttons);
    switch (kind) {
    case Kind::Error:
        ++troubles_;
        tell(QStringLiteral("error: "), text);
        break;
    case Kind::Warning:
        ++troubles_;
        tell(QStringLiteral("warning: "), text);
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

namespace {
// RAR archives cannot be decrypted: a password would be asked for nothing.
bool isRar(const QString& path) {
    QByteArray head;
    return fs::readAt(path, 0, 7, head) && head.startsWith("Rar!\x1a\x07");
}
}  // namespace

QString TerminalPasswords::password(const QString& archivePath) {
    if (fromFile_) return password_;
    if (isRar(archivePath)) return {};
    if (!interactive_) {
        printErr(QStringLiteral("%1 is encrypted: give its password with --password-file FILE (its first line)")
                     .arg(fs::bareName(archivePath)));
        return {};
    }
    // Asked again for the same archive: the password typed last was wrong.
    if (archivePath == lastAsked_) printErr(fs::bareName(archivePath) + QStringLiteral(": wrong password"));
    lastAsked_ = archivePath;
    prompt(fs::bareName(archivePath) + QStringLiteral(": Password needed (not shown):"));
    QString line;
    return terminal::readLine(line, true) ? line : QString();
}

bool TerminalPasswords::typedFor(const QString& archiveName) const {
    return !lastAsked_.isEmpty() && fs::bareName(lastAsked_) == archiveName;
}

}  // namespace cli
