/*
 * Both constructors disable the main window at once; the calls made while the command runs only
 * record what is to happen: the folder lock, the temp folder, the boxes to show, and the result's
 * ending, error and warnings. The destructor then gives everything back in a fixed order (progress
 * window, temp folder, folder lock, main window) and shows the queued boxes last, each in the
 * order it was told.
 */
#include "commands/commandscope.h"

#include "commands/tempfolder.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/progress.h"
#include "state/windowhooks.h"

CommandScope::CommandScope(WindowHooks& window, Progress& progress, Dialogs& dialogs, CommandResult* result)
    : result_(result ? result : &ownResult_), window_(window), progress_(&progress), dialogs_(dialogs) {
    window_.setMainEnabled(false);
}

CommandScope::CommandScope(WindowHooks& window, Dialogs& dialogs, CommandResult* result)
    : result_(result ? result : &ownResult_), window_(window), progress_(nullptr), dialogs_(dialogs) {
    window_.setMainEnabled(false);
}

bool CommandScope::lockProgramFolder(const AppState& state) {
    lock_ = FolderLock::take(state);
    if (lock_.held()) return true;
    // The refusal is queued as an error box and also written into the result as a FolderHeld
    // ending, so both the window and the command line learn which program holds the folder.
    told_.append({Box::Error, lock_.refusal()});
    result_->ended = CommandResult::Ended::FolderHeld;
    result_->error = lock_.refusal();
    return false;
}

void CommandScope::warn(const QString& text) {
    told_.append({Box::Warning, text});
    result_->warnings << text;
}

void CommandScope::fail(const QString& error) {
    told_.append({Box::Error, error});
    result_->ended = CommandResult::Ended::Failed;
    // A command that kept the error in its result already is not told it twice.
    if (result_->error.isEmpty()) result_->error = error;
    else if (!result_->error.contains(error)) result_->error += u'\n' + error;
}

void CommandScope::openProgress() {
    if (!progress_) return;
    progress_->open();
    progressOpen_ = true;
}

bool CommandScope::prepareTemp(const QString& temp, QString* error) {
    temp_ = temp;
    // temp_ is set before the folder is made ready, so a failed prepare still has the folder
    // emptied at the end; a folder that is not ready is never emptied here.
    return tempfolder::ready(temp, error) && tempfolder::empty(temp, error);
}

void CommandScope::keepInTemp(const QStringList& names) {
    for (const QString& name : names) kept_.insert(name);
}

void CommandScope::finish() {
    finished_ = true;
    if (progressOpen_) progress_->offerOk();
}

CommandScope::~CommandScope() {
    // A finished scope with an open progress window leaves that window and the disabled main
    // window to the OK click; every other way out tears the window down and enables the main
    // window here.
    const bool offeringOk = finished_ && progressOpen_;
    if (progressOpen_ && !offeringOk) progress_->tearDown();
    if (!temp_.isEmpty()) {
        if (kept_.isEmpty()) {
            tempfolder::empty(temp_);
        } else {
            // Every entry whose name is not an exact kept name is deleted; the dot entries are
            // skipped.
            for (const fs::Entry& e : fs::find(temp_, QStringLiteral("*.*"), fs::AnyFile))
                if (e.name != u"." && e.name != u".." && !kept_.contains(e.name))
                    fs::deleteFile(temp_ + fs::sep() + e.name);
        }
    }
    lock_.release();
    if (!offeringOk) window_.setMainEnabled(true);
    // The boxes come only after the folder lock is let go and the main window is enabled.
    for (const Told& told : std::as_const(told_)) {
        switch (told.box) {
        case Box::Plain: dialogs_.plain(told.text); break;
        case Box::Warning: dialogs_.warning(told.text); break;
        case Box::Error: dialogs_.error(told.text); break;
        case Box::Done:
            dialogs_.message(Dialogs::Kind::NoIcon, QStringLiteral("Tarrow"), told.text);
            break;
        }
    }
}
