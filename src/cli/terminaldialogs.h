#pragma once
// The program's boxes on a terminal. A message becomes a line (errors and warnings on standard error,
// the rest on standard output); a question is answered from the command line's flags, or asked on the
// terminal, or, with nobody to ask, given the safe answer (keep the file, delete nothing), and the
// output says so.

#include "platform/dialogs.h"

#include <QString>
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
    bool installAnyway(const QList<MapPackages>& missing) override;
    bool installFromCacheToo(const QList<MapPackages>& packages) override;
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
    // From now on questions are answered as the run would answer them, without asking or printing: those
    // the run would ask on the terminal are taken as yes (--dry-run shows what a yes would do).
    void answerWithoutAsking() { withoutAsking_ = true; }
    // While a command's result is printed by the command line itself (its failures and warnings, each
    // once), the command's error and warning boxes print nothing.
    void setRendersResults(bool on) { rendersResults_ = on; }
    // One line on standard error: the prefix ("error: ", "warning: ") and the message's lines joined.
    static void report(const QString& prefix, const QString& text);

private:
    // Errors and warnings go out as one line each, on standard error.
    void tell(const QString& prefix, const QString& text);

    // A question answered yes or no; an empty line answers no.
    bool confirmed(const QString& question);

    Answers answers_;
    bool rendersResults_ = false;
    bool lastConfirmed_ = false;
    bool withoutAsking_ = false;
    QString passwordAskedFor_;   // the archive whose password was typed last
};

}  // namespace cli
