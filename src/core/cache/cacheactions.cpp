#include "cache/cacheactions.h"

#include "cache/cacheindex.h"
#include "cache/depscan.h"
#include "commands/commandscope.h"
#include "database/mapdatabase.h"
#include "archives/archive.h"
#include "placement/placement.h"
#include "placement/uninstalljournal.h"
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

// The cached files are copied out of the cache, never moved: the cache keeps them until the map that
// takes them is recorded installed (or the ZIP archive that saves them is written and on disk). Only
// then do they leave it, their files before their index lines (a listing drops the line of a file that
// is gone). A command that fails, or is killed, at any moment leaves the cache whole, the map installed
// and recorded, or both.
class GoRun {
public:
    GoRun(const CommandContext& ctx, const GoRequest& request, CommandScope& scope, const std::function<void()>& relist)
        : req_(request), state_(ctx.state), dialogs_(ctx.dialogs), progress_(ctx.progress), maps_(ctx.maps),
          scope_(scope), zip_(ctx.archives.zip()), relist_(relist), cache_(ctx.state.layout.cache),
          temp_(ctx.state.tempFolder()) {}

    void run();

private:
    QString inTemp(const QString& name) const { return temp_ + fs::sep() + name; }

    QString cachedFileOf(const QString& key) const;
    QStringList takenKeys() const;
    int findDependencyLine(const QString& name) const;
    bool take(const QString& gameName, const QString& cacheName, int line);
    void deleteSelected(const QString& cacheName, int line);
    void scanForDependencies();
    bool takeDependencies();
    bool saveToZip();
    bool placeAndRecord();
    PlaceHooks::Recorded record(QString* error);
    bool removeTaken();
    void finishRelisted();
    void missingSelected(int line);
    void sorry();
    void fail(const QString& error);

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
    // The Cache folder's files not taken yet (the index left out) as (case-folded name, name), in order,
    // read once for all the keys a command looks up.
    mutable std::optional<QList<std::pair<QString, QString>>> cacheFiles_;
    QList<Taken> taken_;
    QStringList found_;  // the names of cached files the selected file's bytes name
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

// Copies a cached file into the temp folder under its game name. The cached file stays where it is.
bool GoRun::take(const QString& gameName, const QString& cacheName, int line) {
    QString error;
    if (!fs::copyFile(cache_ + cacheName, inTemp(gameName), true, &error)) {
        fail(error);
        return false;
    }
    taken_.append({gameName, cacheName, line});
    if (cacheFiles_) cacheFiles_->removeIf([&](const auto& file) { return file.second == cacheName; });
    return true;
}

void GoRun::run() {
    record_ = newRecord(req_.selected);

    QString error;
    if (cache_.isEmpty()) return fail(QStringLiteral("The game folder is not set"));
    if (!fs::readLines(cacheindex::indexPath(cache_), table_, &error)) return fail(error);
    const int line = cacheindex::isPlainName(req_.selected) ? findSelectedLine(table_, req_.selected) : -1;
    const QString cacheName = line >= 0 ? cachedFileOf(cacheindex::keyOf(table_[line])) : QString();
    if (cacheName.isEmpty()) return missingSelected(line);
    if (req_.action == Action::DeleteOnly) return deleteSelected(cacheName, line);

    // A placement (or an uninstall) that an earlier command could not settle is finished first: this
    // placement keeps its own undo file. Whatever an earlier command left in the temp folder goes.
    if (!finishInterruptedPlacement(state_, maps_, &error) || !finishInterruptedUninstall(state_, maps_, &error) ||
        !scope_.prepareTemp(temp_, &error))
        return fail(error);
    if (!take(req_.selected, cacheName, line)) return;

    scope_.openProgress();
    progress_.showSearchPhase();
    progress_.repaint();
    scanForDependencies();
}

// "Delete only": the cached file goes, then its index line.
void GoRun::deleteSelected(const QString& cacheName, int line) {
    QString error;
    if (!fs::deleteFile(cache_ + cacheName, &error)) return fail(error);
    taken_.append({req_.selected, cacheName, line});
    if (!cacheindex::removeEntries(cache_, takenKeys(), &error)) return fail(error);
    scope_.result().files = 1;
    relist_();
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
    // The copies are on disk before anything is placed from them or the cache loses a file.
    if (!fs::syncFileSystems({temp_}, &error)) return fail(error);

    if (req_.action == Action::ZipOnly) {
        progress_.setActionCaption(QStringLiteral("Saving to zip ..."));
        progress_.setDoneText(QStringLiteral("File(s) saved to zip"));
        if (!saveToZip()) return;
        // The archive holds every taken file and is on disk: they may leave the cache.
        if (!fs::syncFileSystems({state_.layout.savedMaps}, &error)) return fail(error);
        scope_.result().files = int(taken_.size());
        if (!removeTaken()) return;
    } else {
        if (req_.action == Action::InstallAndZip) {
            progress_.setActionCaption(QStringLiteral("Installing and Saving to zip ..."));
            saveToZip();
        }
        if (!placeAndRecord()) return;
    }
    finishRelisted();
}

// Copies every cached file the scan named into the temp folder, each once, at most as many as a map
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
    // Saving was all the files were taken for: the cache keeps them.
    relist_();
    return false;
}

// The map's record once its files are placed. A map the database already records installed under this
// name (the game downloaded it again) is installed again: its record takes the files it did not name
// yet, and the files it holds are no shares of another map.
struct CacheRecord {
    QList<MapRecord> table;
    qsizetype index = -1;   // the record changed in place, or -1: a new record goes after the others
    MapRecord after;
};

// Places the taken files in the game as an install places an archive's: asked about, backed up,
// counted and undone the same way, the map recorded through the placement. Returns false when a file
// error ended the command; the cache is then whole.
bool GoRun::placeAndRecord() {
    CacheRecord planned;
    QString error;
    if (!maps_.load(planned.table, &error)) {
        fail(error);
        return false;
    }
    record_.folder = QStringLiteral("cache");
    record_.installed = 1;
    record_.archive_deleted = 1;
    planned.after = record_;
    PlaceHooks hooks;
    hooks.archive = record_.archive_name;
    for (qsizetype i = 0; i < planned.table.size(); ++i) {
        const MapRecord& r = planned.table[i];
        if (r.installed != 1 || r.archive_name != record_.archive_name) continue;
        planned.index = i;
        hooks.held = r.files;
        planned.after = r;
        for (const QString& f : std::as_const(record_.files))
            if (planned.after.files.size() < MapRecord::MaxFiles &&
                std::none_of(r.files.cbegin(), r.files.cend(), [&](const QString& h) { return gamefiles::sameName(h, f); }))
                planned.after.files << f;
        planned.after.file_count = qint32(planned.after.files.size());
        if (!(planned.after == r)) hooks.change = maps_.planChange(planned.table, i, planned.after);
        break;
    }
    hooks.recordPlaced = [&](QString* why) {
        using Recorded = PlaceHooks::Recorded;
        if (planned.index < 0) {
            planned.table.append(planned.after);
            if (maps_.save(planned.table, why)) return Recorded::Yes;
            planned.table.removeLast();
            return Recorded::No;
        }
        MapRecord& r = planned.table[planned.index];
        if (r == planned.after) return Recorded::Yes;
        if (hooks.change.possible()) {
            bool restored = true;
            if (maps_.saveRecord(hooks.change, why, &restored)) return Recorded::Yes;
            return restored ? Recorded::No : Recorded::Unsure;
        }
        const MapRecord before = r;
        r = planned.after;
        if (maps_.save(planned.table, why)) return Recorded::Yes;
        r = before;
        return Recorded::No;
    };

    const PlaceResult placed = placeExtractedFiles(state_, dialogs_, progress_, hooks);
    if (!placed.warning.isEmpty()) scope_.warn(placed.warning);
    // What really went into the game: nothing when the user declined to replace a file.
    scope_.result().files = placed.filesPlaced;
    progress_.setDoneText(QString::number(placed.filesPlaced) + QStringLiteral(" File(s) Installed"));
    progress_.repaint();
    if (!placed.error.isEmpty()) {
        // Not placed (taken back), or placed and recorded but not surely on disk: the cache keeps the files.
        fail(placed.error);
        return false;
    }
    // Declined, or nothing the game takes: nothing was recorded, and the cache keeps the files.
    if (!placed.placed) return true;
    return removeTaken();
}

// The taken files leave the cache: their cached files, then their index lines. A file that cannot be
// deleted keeps its line, and the user is told.
bool GoRun::removeTaken() {
    QStringList keys;
    QStringList left;
    for (const Taken& t : std::as_const(taken_)) {
        QString why;
        if (fs::deleteFile(cache_ + t.cacheName, &why)) keys << cacheindex::keyOf(table_[t.line]);
        else left << why;
    }
    if (!left.isEmpty()) scope_.warn(QStringLiteral("These files stay in the cache:\n") + left.join(u'\n'));
    QString error;
    if (!cacheindex::removeEntries(cache_, keys, &error)) {
        fail(error);
        return false;
    }
    return true;
}

void GoRun::finishRelisted() {
    tempfolder::empty(temp_, nullptr, [this] { progress_.advance(4); });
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

// A file the scan named has an index line but no cached file: nothing is done, the cache stays as it is.
void GoRun::sorry() {
    relist_();
    const QString text = QStringLiteral("Sorry, file doesn't exist");
    scope_.say(text);
    scope_.result().ended = CommandResult::Ended::Failed;
    scope_.result().error = text;
}

// Ends the command early: the cache was not changed; the lists are refilled, and the scope empties the
// temp folder, closes the progress window, enables the main window and tells the user.
void GoRun::fail(const QString& error) {
    relist_();
    scope_.fail(error);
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
