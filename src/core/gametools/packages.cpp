#include "gametools/packages.h"

#include "commands/commandscope.h"
#include "gametools/gameprograms.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "platform/shell.h"
#include "state/appstate.h"
#include "state/windowhooks.h"

namespace packages {

namespace {

const QString kFiles = QStringLiteral(" file(s) ");

enum class FileEnd { Ok, Failed, StartFailed, Interrupted };

const QString kUz2 = QStringLiteral(".uz2");

// One file through our own engine; *reason tells why it failed.
FileEnd runNative(const Run& request, const QString& path, QString* reason) {
    const QString name = fs::bareName(path);
    const bool compress = request.mode == Mode::Compress;
    if (!compress && (!name.endsWith(kUz2, Qt::CaseInsensitive) || name.size() == kUz2.size())) {
        *reason = QStringLiteral("%1 is not a .uz2 file").arg(name);
        return FileEnd::Failed;
    }
    const QString target = compress ? name + kUz2 : name.left(name.size() - kUz2.size());
    const QString folder = fs::resolve(request.output.isEmpty() ? path.left(path.size() - name.size()) : request.output);
    fs::EntryFolder into;
    fs::PartFile part;
    if (!into.open(folder, reason) || !part.open(into, into.onDisk(target), reason)) return FileEnd::Failed;
    const uz2::FileResult made = compress ? uz2::compressInto(path, part, request.level) : uz2::decompressInto(path, part);
    if (!made.ok) {
        *reason = made.error;
        return FileEnd::Failed;
    }
    if (compress) {
        const uz2::FileResult back = uz2::verifyPart(part, nullptr);
        if (!back.ok || back.sha1 != made.sha1) {
            *reason = back.ok ? QStringLiteral("%1 does not inflate to %2 as written").arg(part.target(), path) : back.error;
            return FileEnd::Failed;
        }
    }
    return part.commitReplace(reason) ? FileEnd::Ok : FileEnd::Failed;
}

QString nameOf(const Run& request, int i) {
    return i < request.names.size() ? request.names.at(i) : fs::bareName(request.paths.at(i));
}

// One tool run for one file; *reason tells why the tool could not be started.
FileEnd runTool(const QString& system, const QString& commandWord, const QString& path, QString* reason) {
    const gameprograms::Command tool = gameprograms::find(system, gameprograms::Which::Tool);
    if (!tool.found()) {
        *reason = tool.error;
        return FileEnd::StartFailed;
    }
    const shell::Result r =
        shell::run(tool.program, tool.arguments({commandWord, gameprograms::fileArgument(tool, path)}), system);
    if (r.interrupted) return FileEnd::Interrupted;
    if (!r.started) {
        *reason = r.error;
        return FileEnd::StartFailed;
    }
    return r.exitCode == 0 && !r.crashed ? FileEnd::Ok : FileEnd::Failed;
}

void writeSummary(RunLog& log, const Counts& counts, const ModeTexts& texts) {
    log.clear();
    log.add(QString());
    if (counts.succeeded == 0) {
        log.add(QStringLiteral("Error (DE-)Compressing files"));
        return;
    }
    log.add(QString::number(counts.succeeded) + kFiles + texts.resultText);
    if (counts.failed() > 0) log.add(QString::number(counts.failed()) + QStringLiteral(" file(s) Unsucceded"));
}

// Deletes every chosen file; the log names the files really deleted by their count and each file that
// could not be deleted by its name.
void deleteSources(RunLog& log, const Run& request) {
    int deleted = 0;
    QStringList kept;
    for (int i = 0; i < request.paths.size(); ++i) {
        if (fs::deleteFile(request.paths.at(i)))
            ++deleted;
        else
            kept << nameOf(request, i);
    }
    log.add(QString::number(deleted) + QStringLiteral(" file(s) was deleted"));
    for (const QString& name : kept) log.add(QStringLiteral("Couldn't delete file ") + name);
}

// Deletes the sources, asking first after a failure. The files may be the game's: the program folder is
// held while they go (and while nobody else changes the game's folders); while another program holds it
// nothing is deleted (the user is told, the result says so).
void offerDeletion(const AppState& state, CommandScope& scope, Dialogs& dialogs, RunLog& log, const Run& request,
                   const Counts& counts) {
    if (counts.failed() != 0 && !dialogs.confirmDelete(Dialogs::Deletion::SourcesAfterFailure)) {
        log.add(QStringLiteral("No file(s) was deleted"));
        scope.result().warnings << questions::confirmDelete(Dialogs::Deletion::SourcesAfterFailure);   // the sources stay
        return;
    }
    if (!scope.lockProgramFolder(state)) {
        log.add(QStringLiteral("No file(s) was deleted"));
        return;
    }
    deleteSources(log, request);
    scope.unlockProgramFolder();
}

}  // namespace

ModeTexts textsFor(Mode mode) {
    switch (mode) {
    case Mode::Compress:
        return {QStringLiteral(" -> Compressing"), QStringLiteral("compress"), QStringLiteral(" compressed successfully")};
    case Mode::Decompress:
        return {QStringLiteral(" -> Decompressing"), QStringLiteral("decompress"),
                QStringLiteral(" Decompressed successfully")};
    case Mode::None:
        break;
    }
    return {};
}

Outcome run(const AppState& state, Dialogs& dialogs, WindowHooks& window, RunLog& log, const Run& request) {
    Outcome out;
    if (request.paths.isEmpty() || request.mode == Mode::None) {
        dialogs.warning(request.paths.isEmpty() ? QStringLiteral("No file(s) selected ")
                                                : QStringLiteral("You must choose to Compress or Decompress"));
        out.ended = CommandResult::Ended::NothingToDo;
        return out;
    }
    const ModeTexts texts = textsFor(request.mode);
    const QString system = state.layout.system;

    // The tool works on the files given and on nothing of ours: the program folder stays free for other
    // programs while it runs (a batch may take long), and is taken only to delete the sources.
    CommandScope scope(window, dialogs, &out);
    log.show();
    window.repaintMain();

    Counts& counts = out.counts;
    for (int i = 0; i < request.paths.size(); ++i) {
        const QString name = nameOf(request, i);
        log.add(name + texts.logSuffix);
        QString reason;
        const FileEnd end = request.native ? runNative(request, request.paths.at(i), &reason)
                                           : runTool(system, texts.commandWord, request.paths.at(i), &reason);
        if (end == FileEnd::StartFailed) {
            out.ended = CommandResult::Ended::Failed;
            out.error = QStringLiteral("Error Compressing / Decompressing!") +
                        (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason);
            scope.say(out.error);
            return out;
        }
        if (end == FileEnd::Interrupted) {
            out.ended = CommandResult::Ended::Cancelled;
            return out;
        }
        ++counts.processed;
        if (end == FileEnd::Ok) {
            ++counts.succeeded;
            log.add(name + QStringLiteral(" -> ok"));
        } else {
            log.add(name + QStringLiteral(" -> not") + texts.resultText);
            if (!reason.isEmpty()) log.add(QStringLiteral("  ") + reason);
        }
        window.repaintMain();
    }

    out.files = counts.succeeded;
    writeSummary(log, counts, texts);
    if (request.deleteSources) offerDeletion(state, scope, dialogs, log, request, counts);
    return out;
}

}  // namespace packages
