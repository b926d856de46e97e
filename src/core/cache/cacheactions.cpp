#include "cache/cacheactions.h"

#include "cache/cacheindex.h"
#include "cache/depscan.h"
#include "commands/commandscope.h"
#include "database/mapdatabase.h"
#include "archives/archive.h"
#include "placement/placement.h"
#include "commands/tempfolder.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/fs.h"
#include "archives/ziparchive.h"
#include "state/appstate.h"
#include "state/gamefiles.h"
#include "state/progress.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace cacheactions {

namespace {

const QString kIndexName = QStringLiteral("cache.ini");

// A file taken out of the cache: where it came from and the name it has in the temp folder.
struct Taken {
    QString gameName;
    QString cacheName;
    int line = -1;
};

MapRecord newRecord(const QString& selected) {
    MapRecord r;
    r.archive_name = cp1252::cut(selected, MapRecord::NameCapacity);
    r.installed = 0;
    r.file_count = 1;
    r.files = {r.archive_name};
    return r;
}

// The first line whose game name is exactly the selected name; -1 when none.
int findSelectedLine(const QStringList& table, const QString& selected) {
    for (int i = 0; i < table.size(); ++i)
        if (cacheindex::isEntry(table[i]) && cacheindex::gameNameOf(table[i]) == selected) return i;
    return -1;
}

// The text before the first "." of the name (empty when it has none): the ZIP archive's base name.
QString archiveBase(const QString& name) {
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? QString() : name.left(dot);
}

class GoRun {
public:
    GoRun(const CommandContext& ctx, const GoRequest& request, CommandScope& scope, const std::function<void()>& relist)
        : req_(request), state_(ctx.state), dialogs_(ctx.dialogs), progress_(ctx.progress), maps_(ctx.maps),
          scope_(scope), zip_(ctx.archives.zip()), relist_(relist), cache_(ctx.state.layout.cache),
          temp_(ctx.state.tempFolder()) {}

    void run();

private:
    bool installs() const { return req_.action != Action::ZipOnly && req_.action != Action::DeleteOnly; }
    bool zips() const { return req_.action == Action::ZipOnly || req_.action == Action::InstallAndZip; }
    QString inTemp(const QString& name) const { return temp_ + fs::sep() + name; }

    QString cachedFileOf(const QString& key) const;
    QStringList takenKeys() const;
    int findDependencyLine(const QString& name) const;
    bool take(const QString& gameName, const QString& cacheName, int line);
    void scanForDependencies();
    bool takeDependencies();
    bool saveToZip();
    bool placeAndRecord();
    bool appendRecord();
    void putBack(const QSet<QString>& only = {});
    void emptyTemp(bool advance);
    void finishRelisted();
    void missingSelected(int line);
    void sorry();
    void fail(const QString& error);
    void abandon();

    const GoRequest& req_;
    AppState& state_;
    Dialogs& dialogs_;
    Progress& progress_;
    MapDatabase& maps_;
    CommandScope& scope_;
    ZipArchive& zip_;
    const std::function<void()>& relist_;
    const QString cache_;
    const QString temp_;

    QStringList table_;
    // The Cache folder's files (the index left out) as (case-folded name, name), in order, read once
    // for all the keys a command looks up; files taken from the cache leave it.
    mutable std::optional<QList<std::pair<QString, QString>>> cacheFiles_;
    QList<Taken> taken_;
    QStringList found_;  // the names of cached files the selected file's bytes name
    QStringList kept_;   // files that could not be put back: left in the temp folder
    MapRecord record_;
};

// The cached file of a key: the first file (never the index itself) matching key + "*.*", that is a
// name that starts with the key and has a dot after it.
QString GoRun::cachedFileOf(const QString& key) const {
    if (!cacheindex::isUsableKey(key)) return {};
    if (!cacheFiles_) {
        QList<std::pair<QString, QString>> files;
        for (const fs::Entry& e : fs::find(cache_, QStringLiteral("*.*"), fs::Hidden | fs::System))
            if (!e.isFolder && e.name.compare(kIndexName, Qt::CaseInsensitive) != 0) files.append({e.name.toCaseFolded(), e.name});
        std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        cacheFiles_ = files;
    }
    const QString folded = key.toCaseFolded();
    auto it = std::lower_bound(cacheFiles_->cbegin(), cacheFiles_->cend(), folded,
                               [](const auto& file, const QString& k) { return file.first < k; });
    for (; it != cacheFiles_->cend() && it->first.startsWith(folded); ++it)
        if (it->first.indexOf(u'.', folded.size()) >= 0) return it->second;
    return {};
}

// The index keys of the files taken out of the cache: their lines go from the index.
QStringList GoRun::takenKeys() const {
    QStringList keys;
    for (const Taken& t : taken_) keys << cacheindex::keyOf(table_[t.line]);
    return keys;
}

// The first line not yet taken whose game name, matched without its extension, is the found name. A
// game name already in the temp folder is not taken twice.
int GoRun::findDependencyLine(const QString& name) const {
    for (int i = 0; i < table_.size(); ++i) {
        const QString& line = table_[i];
        if (!cacheindex::isEntry(line)) continue;
        const QString gameName = cacheindex::gameNameOf(line);
        if (matchName(gameName) != name || !cacheindex::isPlainName(gameName)) continue;
        bool already = false;
        for (const Taken& t : taken_)
            if (t.line == i || gamefiles::sameName(t.gameName, gameName)) already = true;
        if (!already) return i;
    }
    return -1;
}

bool GoRun::take(const QString& gameName, const QString& cacheName, int line) {
    QString error;
    if (!tempfolder::ready(temp_, &error)) {
        fail(error);
        return false;
    }
    if (!fs::moveFile(cache_ + cacheName, inTemp(gameName), &error)) {
        fail(error);
        return false;
    }
    taken_.append({gameName, cacheName, line});
    if (cacheFiles_) cacheFiles_->removeIf([&](const auto& file) { return file.second == cacheName; });
    return true;
}

void GoRun::run() {
    scope_.emptyTempAtEnd(temp_);
    record_ = newRecord(req_.selected);

    QString error;
    if (cache_.isEmpty()) return fail(QStringLiteral("The game folder is not set"));
    if (!fs::readLines(cacheindex::indexPath(cache_), table_, &error)) return fail(error);
    const int line = cacheindex::isPlainName(req_.selected) ? findSelectedLine(table_, req_.selected) : -1;
    const QString cacheName = line >= 0 ? cachedFileOf(cacheindex::keyOf(table_[line])) : QString();
    if (cacheName.isEmpty()) return missingSelected(line);
    if (!take(req_.selected, cacheName, line)) return;

    if (req_.action == Action::DeleteOnly) {
        if (!fs::deleteFile(inTemp(req_.selected), &error)) return fail(error);
        const QStringList keys = takenKeys();
        taken_.clear();
        if (!cacheindex::removeEntries(cache_, keys, &error)) return fail(error);
        relist_();
        return;
    }

    scope_.openProgress();
    progress_.showSearchPhase();
    progress_.repaint();
    scanForDependencies();
}

void GoRun::scanForDependencies() {
    QString error;
    const bool scanned = depscan::scan(inTemp(req_.selected), req_.gameNames, found_, &error, [this](int percent) {
        progress_.setSearchPosition(percent);
        progress_.repaint();
    });
    if (!scanned) return fail(error);
    progress_.setSearchPosition(100);
    progress_.hideSearchLabel();
    progress_.showActionPhase();
    progress_.repaint();
    progress_.setValue(0);

    if (!takeDependencies()) return;

    if (req_.action == Action::ZipOnly) {
        progress_.setActionCaption(QStringLiteral("Saving to zip ..."));
        progress_.setDoneText(QStringLiteral("File(s) saved to zip"));
        if (!saveToZip()) return;
    } else {
        if (req_.action == Action::InstallAndZip) {
            progress_.setActionCaption(QStringLiteral("Installing and Saving to zip ..."));
            saveToZip();
        }
        if (!placeAndRecord()) return;
    }
    finishRelisted();
}

// Moves every cached file the scan named into the temp folder, each once, at most as many as a map
// record holds; names that no index line matches are passed over.
bool GoRun::takeDependencies() {
    for (const QString& name : std::as_const(found_)) {
        if (record_.files.size() >= MapRecord::MaxFiles) break;
        const int line = findDependencyLine(name);
        if (line < 0) continue;
        const QString gameName = cacheindex::gameNameOf(table_[line]);
        const QString cacheName = cachedFileOf(cacheindex::keyOf(table_[line]));
        if (cacheName.isEmpty()) {
            sorry();
            return false;
        }
        if (!take(gameName, cacheName, line)) return false;
        record_.files << cp1252::cut(gameName, MapRecord::NameCapacity);
        record_.file_count = static_cast<qint32>(record_.files.size());
    }
    return true;
}

// Returns false when the archive could not be written and nothing else may happen to the files.
bool GoRun::saveToZip() {
    zip_.setZipFileName(state_.layout.savedMaps + fs::sep() + archiveBase(record_.archive_name) +
                        QStringLiteral(".zip"));
    zip_.FSpecArgs = {temp_ + fs::sep() + QStringLiteral("*.*")};
    const int code = zip_.Add();
    const QList<archive::Notice> notices = zip_.takeNotices();
    archive::tell(dialogs_, notices, [this] { progress_.repaint(); });
    for (const archive::Notice& notice : notices) scope_.result().warnings << notice.text;
    progress_.repaint();
    if (code == ZipArchive::ZipOk || req_.action != Action::ZipOnly) return true;
    // Saving was all the files were taken for: they go back into the cache rather than being lost.
    abandon();
    return false;
}

// Places the taken files in the game. Files the placement could not copy go back into the cache and
// leave the record. Returns false when a file error ended the command.
bool GoRun::placeAndRecord() {
    const PlaceResult placed = placeExtractedFiles(state_, dialogs_, progress_);
    if (!placed.warning.isEmpty()) scope_.warn(placed.warning);
    // What really went into the game: nothing when the user declined to replace a file.
    scope_.result().files = placed.filesPlaced;
    progress_.setDoneText(QString::number(placed.filesPlaced) + QStringLiteral(" File(s) Installed"));
    progress_.repaint();
    QSet<QString> notCopied;
    for (const QString& failure : placed.failedCopies) notCopied.insert(failure.section(u':', 0, 0).trimmed());
    if (!notCopied.isEmpty()) {
        putBack(notCopied);
        QStringList files;
        for (const QString& f : record_.files)
            if (!notCopied.contains(f)) files << f;
        record_.files = files;
        record_.file_count = static_cast<qint32>(files.size());
    }
    if (placed.placed && !appendRecord()) return false;
    if (!placed.error.isEmpty()) {
        fail(placed.error);
        return false;
    }
    return true;
}

bool GoRun::appendRecord() {
    record_.folder = QStringLiteral("cache");
    record_.installed = 1;
    record_.archive_deleted = 1;
    QString error;
    if (!maps_.add(record_, &error)) {
        fail(error);
        return false;
    }
    return true;
}

// Moves the taken files still in the temp folder (or only those named) back into the cache under their
// own names. What cannot go back stays in the temp folder and is named in the next error message.
void GoRun::putBack(const QSet<QString>& only) {
    cacheFiles_.reset();   // what goes back is read with the folder again
    QList<Taken> rest;
    for (const Taken& t : taken_) {
        if ((!only.isEmpty() && !only.contains(t.gameName)) || !fs::fileExists(inTemp(t.gameName))) {
            rest << t;
            continue;
        }
        QString error;
        if (!fs::moveFile(inTemp(t.gameName), cache_ + t.cacheName, &error)) kept_ << t.gameName;
    }
    taken_ = rest;
}

// Deletes the temp folder's entries ("." and ".." among them, which stay); with advance the action bar
// moves on before and after each.
void GoRun::emptyTemp(bool advance) {
    for (const fs::Entry& e : fs::find(temp_, QStringLiteral("*.*"), fs::AnyFile)) {
        if (advance) progress_.advance(4);
        if (!kept_.contains(e.name)) fs::deleteFile(inTemp(e.name));
        if (advance) progress_.advance(4);
    }
}

void GoRun::finishRelisted() {
    emptyTemp(true);
    QString error;
    if (!cacheindex::removeEntries(cache_, takenKeys(), &error)) return fail(error);
    relist_();
    progress_.fillTo100(3);
    scope_.finish();
}

// The selected file has no index line or no cached file any more.
void GoRun::missingSelected(int line) {
    scope_.say(QStringLiteral("That file doesn't exist"));
    scope_.result().ended = CommandResult::Ended::NothingToDo;
    QString error;
    if (line >= 0 && !cacheindex::removeEntries(cache_, {cacheindex::keyOf(table_[line])}, &error))
        scope_.fail(error);
}

// A file the scan named has an index line but no cached file: nothing is done, what was taken goes back.
void GoRun::sorry() {
    abandon();
    const QString text = QStringLiteral("Sorry, file doesn't exist");
    scope_.say(text);
    scope_.result().ended = CommandResult::Ended::Failed;
    scope_.result().error = text;
}

void GoRun::fail(const QString& error) {
    abandon();
    QString text = error;
    if (!kept_.isEmpty())
        text += QStringLiteral("\n\nThese files could not be put back into the cache and are kept in %1:\n%2")
                    .arg(temp_, kept_.join(u'\n'));
    scope_.fail(text);
}

// Ends the command early: the taken files still in the temp folder go back into the cache and the lists
// are refilled; the scope empties the temp folder (but for what could not go back), closes the progress
// window, enables the main window and tells the user.
void GoRun::abandon() {
    putBack();
    scope_.keepInTemp(kept_);
    relist_();
}

}  // namespace

QString matchName(const QString& gameName) { return depscan::withoutExtension(gameName, 5); }

CommandResult go(const CommandContext& ctx, const GoRequest& request, const std::function<void()>& relist) {
    CommandResult result;
    if (request.selected.isEmpty()) {
        ctx.dialogs.warning(QStringLiteral("Hey there, You didn't select any file"));
        result.ended = CommandResult::Ended::NothingToDo;
        return result;
    }
    {
        CommandScope scope(ctx.window, ctx.progress, ctx.dialogs, &result);
        if (scope.lockProgramFolder(ctx.state)) GoRun(ctx, request, scope, relist).run();
    }
    return result;
}

CommandResult clearAll(const CommandContext& ctx, const std::function<void()>& relist) {
    CommandResult result;
    if (!ctx.dialogs.confirmDelete(Dialogs::Deletion::Cache)) {
        result.ended = CommandResult::Ended::Cancelled;
        return result;
    }
    CommandScope scope(ctx.window, ctx.progress, ctx.dialogs, &result);
    if (!scope.lockProgramFolder(ctx.state)) return result;
    const QString cache = ctx.state.layout.cache;
    if (!cache.isEmpty())
        for (const fs::Entry& e : fs::find(cache, QStringLiteral("*.*"), fs::Hidden | fs::System))
            // The index itself is replaced in one step below, so a failure never leaves the cache without one.
            if (!e.isFolder && e.name.compare(QStringLiteral("cache.ini"), Qt::CaseInsensitive) != 0)
                fs::deleteFile(cache + e.name);  // failures are passed over
    QString error;
    if (!cacheindex::writeFresh(cache, &error)) scope.fail(error);
    relist();
    return result;
}

}  // namespace cacheactions
