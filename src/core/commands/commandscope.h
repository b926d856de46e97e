#pragma once
// The scope every long command runs in. Made when the command starts, it disables the main window; it
// opens the progress window and prepares the temp folder when the command asks. On every way out (a
// return anywhere, the end of the command) it gives everything back in one place: the progress window
// closes unless the command finished with it offering OK, the temp folder is emptied, the main window is
// enabled again, the program folder is let go, and only then is the user told what went wrong (a box
// left open never holds the folder). What the user is told is also how the command ended: the scope
// writes it into the command's result.

#include "commands/commandresult.h"
#include "commands/folderlock.h"

#include <QSet>
#include <QString>
#include <QStringList>

class Dialogs;
class Progress;
class WindowHooks;
struct AppState;

class CommandScope {
public:
    // result: the command's result, which the scope keeps up to date (a refused folder, a failure, the
    // warnings); the scope keeps one of its own when none is given.
    CommandScope(WindowHooks& window, Progress& progress, Dialogs& dialogs, CommandResult* result = nullptr);
    // For a command without the progress window.
    CommandScope(WindowHooks& window, Dialogs& dialogs, CommandResult* result = nullptr);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

    // Takes the program folder for the rest of the command, waiting a while for another program that
    // holds it. False when it stays held: the user will be told which program holds it (the result says
    // FolderHeld), and the command must change nothing.
    bool lockProgramFolder(const AppState& state);
    // Lets the folder go before the end, for a command that goes on waiting for something else (the game).
    void unlockProgramFolder() { lock_.release(); }

    // Shows the progress window over the disabled main window (only for a scope made with one).
    void openProgress();

    // Makes the temp folder and empties it of whatever an earlier command left there; it is emptied
    // again at the end. False (with the reason) when it cannot be made or emptied.
    bool prepareTemp(const QString& temp, QString* error);
    // The temp folder is emptied at the end, but what is in it now is not cleared first.
    void emptyTempAtEnd(const QString& temp) { temp_ = temp; }
    // Files of the temp folder that stay when it is emptied at the end: nothing else holds them.
    void keepInTemp(const QStringList& names);

    // The command ended well: the progress window stays up offering OK, whose click enables the main
    // window. Without a progress window the main window is enabled at the end as on any other way out.
    void finish();

    // What the user is told once everything is given back, in the order told: a plain box, a warning
    // (one of the result's warnings), an error (the command failed with it), and what a command without
    // the progress window did.
    void say(const QString& text) { told_.append({Box::Plain, text}); }
    void warn(const QString& text);
    // A failure the command's result already names (an archive that could not be installed, while the
    // maps before it were) shown in a warning box; it is no warning of the result besides.
    void warnOfFailure(const QString& text) { told_.append({Box::Warning, text}); }
    void fail(const QString& error);
    void done(const QString& text) { told_.append({Box::Done, text}); }

    // How the command ends, as told so far.
    CommandResult& result() { return *result_; }

    // Where what must be shown while the command runs goes (an archive component's notices, as they come).
    Dialogs& dialogs() { return dialogs_; }

private:
    CommandResult ownResult_;
    CommandResult* result_;
    WindowHooks& window_;
    Progress* progress_;
    Dialogs& dialogs_;
    QString temp_;
    QSet<QString> kept_;
    enum class Box { Plain, Warning, Error, Done };
    struct Told {
        Box box;
        QString text;
    };
    QList<Told> told_;
    FolderLock lock_;
    bool progressOpen_ = false;
    bool finished_ = false;
};
