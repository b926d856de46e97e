#include "gametools/demos.h"

#include "commands/commandscope.h"
#include "commands/folderlock.h"
#include "gametools/gameprograms.h"
#include "commands/tempfolder.h"
#include "archives/archive.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "state/appstate.h"
#include "state/gamefiles.h"
#include "state/windowhooks.h"

namespace demos {

namespace {

const QString kScript = QStringLiteral("rundemo.txt");

QString withReason(const QString& text, const QString& reason) {
    return reason.isEmpty() ? text : text + QStringLiteral("\n") + reason;
}

// One launch: where the demo is, what it is called now, and which file this launch put into the System
// folder (removed again at the end, whatever happens). It runs in the command scope, which keeps the
// main window disabled until the game ends and then tells the user what went wrong.
class Launcher {
public:
    Launcher(AppState& state, CommandScope& scope, WindowHooks& window, archive::Archives& archives)
        : state_(state), scope_(scope), window_(window), archives_(archives), system_(state.layout.system) {}

    // True when the game ran and ended; otherwise the user is told why (through the scope).
    bool run(const QString& listed);

private:
    bool findSource(const QString& listed);
    bool copyLooseDemo();
    bool takeDemoFromArchive();
    void extractArchive(const QString& archive, QString* failure);
    bool giveConsoleName();
    bool writeScript();
    bool playAndWait();
    void removePlaced();

    AppState& state_;
    CommandScope& scope_;
    WindowHooks& window_;
    archive::Archives& archives_;
    const QString system_;
    QString sourceFolder_;
    QString name_;
    QString placed_;   // the file this launch put into the System folder; empty when none
};

bool Launcher::run(const QString& listed) {
    name_ = listed;
    if (!findSource(listed)) {
        scope_.warn(QStringLiteral("Couldn't launch demo ") + listed);
        return false;
    }
    if (gamefiles::extensionOf(name_).toLower() == u".dem") {
        if (!copyLooseDemo()) return false;
    } else if (!takeDemoFromArchive()) {
        return false;
    }
    if (!giveConsoleName()) {
        removePlaced();
        return false;
    }
    if (!writeScript()) {
        removePlaced();
        return false;
    }
    // The game may play for a long time: the folder is free for others meanwhile. The two files this
    // launch put into the System folder are its own, and go afterwards without it.
    scope_.unlockProgramFolder();
    const bool played = playAndWait();
    fs::deleteFile(system_ + kScript);
    removePlaced();
    return played;
}

// The System folder first, then the demos folder.
bool Launcher::findSource(const QString& listed) {
    if (fs::fileExists(system_ + listed)) {
        sourceFolder_ = system_;
        return true;
    }
    const QString demos = state_.layout.demos;
    if (!demos.isEmpty() && fs::fileExists(demos + fs::sep() + listed)) {
        sourceFolder_ = demos + fs::sep();
        return true;
    }
    return false;
}

bool Launcher::copyLooseDemo() {
    if (sourceFolder_ == system_) return true;   // played in place
    QString error;
    if (!fs::copyFile(sourceFolder_ + name_, system_ + name_, false, &error)) {
        scope_.warn(withReason(QStringLiteral("Couldn't launch demo ") + name_, error));
        return false;
    }
    placed_ = system_ + name_;
    return true;
}

// Extracts the archive flat into the temp folder and moves the first demo found into the System
// folder. A demo of that name already in the System folder is not replaced: it is the one played, and as
// this launch did not put it there, it stays.
bool Launcher::takeDemoFromArchive() {
    const QString temp = state_.tempFolder();
    QString failure;
    if (!tempfolder::ready(temp, &failure)) {   // a temp folder that is a link is never used
        scope_.warn(withReason(QStringLiteral("Can't find demo-file"), failure));
        return false;
    }
    tempfolder::empty(temp);   // nothing left over from an earlier run may pass for this archive's demo
    extractArchive(sourceFolder_ + name_, &failure);

    QString demo;
    for (const fs::Entry& e : fs::find(temp, QStringLiteral("*.dem"), fs::Normal)) {
        if (fs::isSymLink(temp + fs::sep() + e.name)) continue;
        demo = e.name;
        break;
    }
    if (!demo.isEmpty() && !fs::fileExists(system_ + demo)) {
        QString error;
        if (fs::moveFile(temp + fs::sep() + demo, system_ + demo, &error)) {
            placed_ = system_ + demo;
        } else {
            failure = error;
            demo.clear();
        }
    }
    tempfolder::empty(temp);
    if (demo.isEmpty()) {
        scope_.warn(withReason(QStringLiteral("Can't find demo-file"), failure));
        return false;
    }
    name_ = demo;
    return true;
}

// The entries land flat in the temp folder. Any other file extracts nothing.
void Launcher::extractArchive(const QString& archive, QString* failure) {
    const archive::Extraction extracted = archives_.extract(archive, state_.tempFolder(), archive::Layout::Flat);
    archive::tell(scope_.dialogs(), extracted.notices);
    if (!extracted.told) *failure = extracted.error;   // the notices already say why
}

// The console takes the demo's name as one word.
bool Launcher::giveConsoleName() {
    const QString wanted = consoleName(name_);
    if (wanted == name_) return true;
    QString error;
    if (!fs::renameFile(system_ + name_, system_ + wanted, &error)) {
        scope_.warn(withReason(QStringLiteral("Couldn't launch demo ") + name_, error));
        return false;
    }
    if (!placed_.isEmpty()) placed_ = system_ + wanted;
    name_ = wanted;
    return true;
}

bool Launcher::writeScript() {
    QString error;
    if (fs::writeLinesAtomic(system_ + kScript, {QStringLiteral("demoplay ") + name_}, &error)) return true;
    scope_.fail(error);
    return false;
}

// Starts the game with the script and waits, the main window disabled, until the game ends.
bool Launcher::playAndWait() {
    const gameprograms::Command game = gameprograms::find(system_, gameprograms::Which::Game);
    QString reason = game.error;
    if (game.found()) {
        window_.repaintMain();
        const shell::Result r =
            shell::run(game.program, game.arguments({QStringLiteral("exec=") + kScript}), system_);
        if (r.started || r.interrupted) return true;
        reason = r.error;
    }
    scope_.result().error = withReason(QStringLiteral("Error Terror"), reason);
    scope_.say(scope_.result().error);
    return false;
}

void Launcher::removePlaced() {
    if (!placed_.isEmpty()) fs::deleteFile(placed_);
    placed_.clear();
}

}  // namespace

QString consoleName(const QString& name) {
    QString out = name;
    for (QChar& c : out)
        if (c == u' ' || c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'_';
    return out;
}

CommandResult launch(const CommandContext& ctx, const QString& name) {
    CommandResult result;
    CommandScope scope(ctx.window, ctx.dialogs, &result);
    if (!scope.lockProgramFolder(ctx.state)) return result;
    Launcher launcher(ctx.state, scope, ctx.window, ctx.archives);
    if (!launcher.run(name) && result.ended == CommandResult::Ended::Done) {
        // Told as a warning or a plain box: what was told is why.
        result.ended = CommandResult::Ended::Failed;
        if (result.error.isEmpty()) result.error = result.warnings.value(result.warnings.size() - 1);
    }
    return result;
}

CommandResult remove(const AppState& state, Dialogs& dialogs, const QString& name) {
    CommandResult result;
    const auto failed = [&result](CommandResult::Ended how, const QString& error) {
        result.ended = how;
        result.error = error;
        return result;
    };
    if (!dialogs.confirmDelete(Dialogs::Deletion::Demo)) return failed(CommandResult::Ended::Cancelled, {});
    const QString system = state.layout.system + name;
    const QString demos = state.layout.demos + fs::sep() + name;
    QString path;
    if (fs::fileExists(system))
        path = system;
    else if (!state.layout.demos.isEmpty() && fs::fileExists(demos))
        path = demos;
    if (path.isEmpty()) {
        dialogs.warning(QStringLiteral("Couldn't delete file ") + name);
        return failed(CommandResult::Ended::Failed, QStringLiteral("Couldn't delete file ") + name);
    }
    FolderLock lock = FolderLock::take(state);
    if (!lock.held()) {
        dialogs.error(lock.refusal());
        return failed(CommandResult::Ended::FolderHeld, lock.refusal());
    }
    QString error;
    const bool deleted = fs::deleteFile(path, &error);
    lock.release();
    if (!deleted) {
        dialogs.warning(withReason(QStringLiteral("Couldn't delete file ") + name, error));
        return failed(CommandResult::Ended::Failed, withReason(QStringLiteral("Couldn't delete file ") + name, error));
    }
    result.files = 1;
    return result;
}

}  // namespace demos
