#pragma once
// The program's boxes on a terminal. A message becomes a line (errors and warnings on standard error,
// the rest on standard output); a question is answered from the command line's flags, or asked on the
// terminal, or, with nobody to ask, given the safe answer (keep the file, delete nothing), and the
// output says so.

#include "platform/dialogs.h"

#include <QString>
#include <QSet>
#include <QStringList>

namespace cli {

// How the question whether a game file may be replaced is answered.
enum class Replace { Ask, Yes, No, All };

struct Answers {
    Replace replace = Replace::Ask;
    bool yes = false;           // every confirmation is answered yes
    bool interactive = false;   // standard input is a terminal: questions left open are asked there
    QString password;           // the password of every encrypted archive (the first line of --password-file)
    bool passwordGiven = false;   // --password-file was given: no password is asked
};

class TerminalDialogs : public Dialogs {
public:
    explicit TerminalDialogs(const Answers& answers) : answers_(answers) {}

    void message(Kind kind, const QString& caption, const QString& text) override;
    // The password given, else typed on the terminal (not shown), else none (and the user is told of
    // --password-file). A RAR archive's is never asked: it cannot be decrypted anyway.
    QString password(const QString& archivePath) override;
    ReplaceAnswer replaceGameFile(const QString& file, const QString& folder, const QString& archive) override;
    bool confirmDelete(Deletion what) override;
    bool installAnyway(const QString& map, const QStringList& missing) override;
    bool installFromCacheToo(const QString& map, const QStringList& packages) override;
    bool uninstallAnyway(const QString& needingMap, const QStringList& packages, const QString& bringingMap) override;
    bool replaceSavedArchive(const QString& name, const QString& lyingIn) override;
    // Nothing to lose: the program ends with its command anyway.
    bool confirmQuit() override { return true; }
    QString browseFolder(const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
    bool canAsk() const override { return answers_.yes || answers_.interactive; }

    // A question of the command line's own, asked only on a terminal and not with --yes: true unless the
    // user there answers no (an empty line answers no).
    bool confirmAtTerminal(const QString& question);
    // The last confirmation's answer was yes.
    bool lastConfirmed() const { return lastConfirmed_; }
    // From now on every confirmation is answered yes (the user said so once for the whole command).
    void confirmAll() { answers_.yes = true; }
    // A password for the archive (its bare name) was typed on the terminal: a failure to extract it may
    // be a wrong one, worth another try.
    bool passwordTypedFor(const QString& archiveName) const;
    // Prints the error or warning held back (see tell).
    void flush();
    // Drops the errors and warnings held back that only tell these failures of archives (name, why): the
    // command tells them itself, once each.
    void forgetAbout(const QList<QPair<QString, QString>>& failures);

private:
    // Errors and warnings go out as one line each. They are held back until something else is printed,
    // so that a failure told twice over (the same detail, or the same archives) is shown once.
    void tell(const QString& prefix, const QString& text);

    struct Told {
        QString line;
        QStringList details;   // the lines after the first
        QSet<QString> archives;
    };

    // A question answered yes or no; an empty line answers no.
    bool confirmed(const QString& question);

    Answers answers_;
    QList<Told> held_;
    bool lastConfirmed_ = false;
    QString passwordAskedFor_;   // the archive whose password was typed last
};

}  // namespace cli
