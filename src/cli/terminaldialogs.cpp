#include "cli/terminaldialogs.h"

#include "archives/archiveformat.h"
#include "cli/output.h"
#include "platform/fs.h"
#include "platform/questions.h"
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

bool TerminalDialogs::installAnyway(const QString& map, const QStringList& missing) {
    return confirmed(questions::installAnyway(map, missing));
}

bool TerminalDialogs::installFromCacheToo(const QString& map, const QStringList& packages) {
    return confirmed(questions::installFromCacheToo(map, packages));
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
