#include "install/installplan.h"

#include "archives/archive.h"
#include "cache/cacheindex.h"
#include "database/mapdatabase.h"
#include "packages/needs.h"
#include "packages/packagereader.h"
#include "placement/backups.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "state/appstate.h"
#include "state/gamefiles.h"
#include "state/pagecontext.h"

#include <QDir>

#include <map>

namespace install {

QString replaceKey(const QString& folder, const QString& name) { return folder + u'|' + gamefiles::nameKey(name); }

bool InstallPlan::carriesOut(const QString& line) const {
    for (const plan::Step& s : plan.steps)
        if (s.name == line) return s.carriedOut();
    return false;
}

namespace {

// The row of the extension table a file goes by; nullptr when no game folder takes it.
const gamefiles::Row* rowOf(const QString& name) {
    const QString ext = gamefiles::extensionOf(name);
    for (const gamefiles::Row& row : gamefiles::rows())
        if (ext.compare(QString::fromUtf16(row.extension), Qt::CaseInsensitive) == 0) return &row;
    return nullptr;
}

// The game as the batch leaves it: the game folders as they are on disk, and what the archives planned
// before place there.
class GameAsPlanned {
public:
    explicit GameAsPlanned(const FolderLayout& layout) : layout_(layout) {}

    // The name the file has on disk (or will have once placed); empty when the game has none.
    QString has(const QString& folder, const QString& name) {
        if (const auto it = added_.constFind(replaceKey(folder, name)); it != added_.cend()) return *it;
        return index(folder).onDisk(name).isEmpty() || !index(folder).holdsFile(name) ? QString() : index(folder).onDisk(name);
    }
    void add(const QString& folder, const QString& name) {
        if (!added_.contains(replaceKey(folder, name))) added_.insert(replaceKey(folder, name), name);
    }
    // The folder's path relative to the game folder, as spelled on disk where it exists.
    QString shown(const QString& folder) {
        auto it = shown_.find(folder);
        if (it == shown_.end()) it = shown_.insert(folder, plan::relativeToGame(layout_.gameFolder, folder));
        return *it;
    }

private:
    const fs::FolderIndex& index(const QString& folder) {
        auto it = folders_.find(folder);
        if (it == folders_.end()) it = folders_.emplace(folder, fs::folderIndex(folder)).first;
        return it->second;
    }
    const FolderLayout& layout_;
    std::map<QString, fs::FolderIndex> folders_;
    QHash<QString, QString> added_;
    QHash<QString, QString> shown_;
};

// What the install of one archive needs to know besides its plan step.
struct Planned {
    QString path;
    QStringList placed;                       // the files it places (bare names)
    QList<qsizetype> maps;                    // its map entries (in the listing), read for their needs
    archive::Listing listing;
};

QString joined(const QString& folder, const QString& name) { return folder.isEmpty() ? name : folder + u'/' + name; }

// Which installed maps' records name a file: the game's own file is the one no installed map brought.
QSet<QString> installedFiles(const QList<MapRecord>& table) {
    QSet<QString> out;
    for (const MapRecord& r : table)
        if (r.installed == 1)
            for (const QString& f : r.files) out.insert(gamefiles::nameKey(f));
    return out;
}

// Plans one archive's files; asks before each game file it replaces. False when the user kept a file
// (the archive is then left as it is).
bool planFiles(const CommandContext& ctx, GameAsPlanned& game, const MapRecord& record, const QString& line,
               const QSet<QString>& mapFiles, const QList<backups::Entry>& backed, plan::Step& step, Planned& planned,
               InstallPlan& out) {
    const FolderLayout& layout = ctx.state.layout;
    QSet<QString> seen;   // extracted flat: one file of each name
    QList<QPair<const gamefiles::Row*, QString>> files;
    for (const archive::ListedFile& f : planned.listing.writtenFiles()) {
        if (seen.contains(gamefiles::nameKey(f.name)) || !fs::isPlainName(f.name)) continue;
        seen.insert(gamefiles::nameKey(f.name));
        files.append({rowOf(f.name), f.name});
    }
    // Asked in the order the placement copies: by group, as the game's folders are checked.
    bool yesToAll = false;
    QSet<QString>& agreed = out.replaceAgreed[line];
    for (int group = 1; group <= 8; ++group) {
        for (const auto& [row, name] : std::as_const(files)) {
            if (!row || row->group != group || gamefiles::isMergedList(name)) continue;
            const QString folder = layout.*row->folder;
            if (game.has(folder, name).isEmpty()) continue;
            if (!yesToAll) {
                const Dialogs::ReplaceAnswer answer = ctx.dialogs.replaceGameFile(name, folder, record.archive_name);
                if (answer == Dialogs::ReplaceAnswer::No) {
                    out.declined.append({line, name});
                    step.skipped = QStringLiteral("keeps %1").arg(joined(game.shown(folder), game.has(folder, name)));
                    step.actions.clear();
                    return false;
                }
                yesToAll = answer == Dialogs::ReplaceAnswer::YesToAll;
            }
            agreed.insert(replaceKey(folder, name));
        }
    }
    const bool againHere = record.installed == 1;
    for (const gamefiles::Row& row : gamefiles::rows()) {
        for (const auto& [r, name] : std::as_const(files)) {
            if (r != &row) continue;
            const QString folder = layout.*row.folder;
            const QString onDisk = game.has(folder, name);
            const QString path = joined(game.shown(folder), onDisk.isEmpty() ? name : onDisk);
            if (row.group == 8 && gamefiles::isMergedList(name)) {
                if (onDisk.isEmpty()) {
                    step.actions.append({plan::Act::Place, path, QStringLiteral("a list the game lacks is made of the map's lines")});
                    game.add(folder, name);
                    continue;
                }
                step.actions.append({plan::Act::Merge, path, QStringLiteral("its lines are added")});
                // The list as it was is kept beside it, as the merge keeps it.
                const QString old = onDisk + QStringLiteral(".old");
                const QString oldOnDisk = game.has(folder, old);
                step.actions.append({oldOnDisk.isEmpty() ? plan::Act::Place : plan::Act::Replace,
                                     joined(game.shown(folder), oldOnDisk.isEmpty() ? old : oldOnDisk),
                                     QStringLiteral("the list as it was")});
                if (oldOnDisk.isEmpty()) game.add(folder, old);
                continue;
            }
            planned.placed << name;
            if (onDisk.isEmpty()) {
                step.actions.append({plan::Act::Place, path, {}});
            } else {
                QString why;
                const QString target = folder + name;
                if (backups::find(backed, target) >= 0) why = QStringLiteral("its first bytes are in the backups already");
                else if (againHere && record.files.contains(name, Qt::CaseInsensitive)) why = QStringLiteral("this map's own");
                else if (row.counted && mapFiles.contains(gamefiles::nameKey(name))) why = QStringLiteral("shared with an installed map");
                else why = QStringLiteral("the game's file is kept in the backups");
                step.actions.append({plan::Act::Replace, path, why});
            }
            game.add(folder, onDisk.isEmpty() ? name : onDisk);
        }
    }
    for (const auto& [row, name] : std::as_const(files))
        if (!row) step.actions.append({plan::Act::Leave, name, QStringLiteral("no game folder takes it")});
    return true;
}

// The needs of the maps of the archives that are carried out, with the packages of the whole batch
// placed: a package another archive of the batch brings counts as the archive's.
void planNeeds(const CommandContext& ctx, const QList<MapRecord>& table, InstallPlan& out,
               const QHash<QString, Planned>& planned, const QHash<QString, QList<packagereader::Needs>>& read,
               needs::Places& places) {
    QList<MapRecord> after = table;
    QSet<QString> batch;
    const RecordIndex records(table);
    for (const plan::Step& s : std::as_const(out.plan.steps)) {
        if (!s.carriedOut() || !planned.contains(s.name)) continue;
        const qsizetype i = records.find(s.name);
        if (i < 0) continue;
        if (after[i].installed != 1) batch.insert(after[i].archive_name);
        after[i].installed = 1;
        after[i].files = planned[s.name].placed;
    }
    places.setInstalled(after);
    for (plan::Step& s : out.plan.steps) {
        s.needs.clear();
        if (!s.carriedOut() || !planned.contains(s.name)) continue;
        const Planned p = planned.value(s.name);
        const QSet<QString> own = needs::stemsOf(p.placed);
        const qsizetype i = records.find(s.name);
        const QString archiveName = i >= 0 ? table[i].archive_name : s.name;
        const QList<packagereader::Needs> maps = read.value(s.name);
        for (qsizetype m = 0; m < p.maps.size() && m < maps.size(); ++m) {
            const needs::MapNeeds n =
                needs::resolve(archiveName, p.listing.entries[p.maps[m]].name(), maps[m], own, places);
            for (const needs::Need& need : n.needs) {
                QString where = need.where;
                if (where.startsWith(QStringLiteral("installed:")) && batch.contains(where.mid(10))) where = needs::InArchive;
                s.needs.append({n.map, need.package, where});
            }
        }
    }
    Q_UNUSED(ctx);
}

// The maps of carried-out archives that need packages found nowhere, grouped by map.
QList<Dialogs::MapPackages> missingOf(const InstallPlan& out, QStringList* archives) {
    QList<Dialogs::MapPackages> maps;
    for (const plan::Step& s : out.plan.steps) {
        if (!s.carriedOut()) continue;
        for (const plan::Need& n : s.needs) {
            if (n.where != needs::Missing) continue;
            if (maps.isEmpty() || maps.last().map != n.map) maps.append({n.map, {}});
            maps.last().packages << n.package;
            if (archives && !archives->contains(s.name)) *archives << s.name;
        }
    }
    return maps;
}

}  // namespace

InstallPlan planInstall(const CommandContext& ctx, const QList<MapRecord>& table, const QStringList& selection) {
    InstallPlan out;
    GameAsPlanned game(ctx.state.layout);
    QList<backups::Entry> backed;
    backups::read(ctx.state, backed, nullptr);   // a damaged index is told by the placement itself
    const QSet<QString> mapFiles = installedFiles(table);
    QHash<QString, Planned> planned;
    QHash<QString, QList<packagereader::Needs>> read;
    const RecordIndex records(table);
    for (const QString& line : selection) {
        plan::Step step;
        step.name = line;
        const qsizetype index = records.find(line);
        if (index < 0) {
            step.skipped = QStringLiteral("no longer in the saved-maps folders");
            out.plan.steps << step;
            continue;
        }
        Planned p;
        p.path = table[index].folder + line;
        p.listing = ctx.archives.list(p.path, archive::Reading::Quiet);
        if (!p.listing.ok()) {
            // Tried all the same: the install tells why it cannot be extracted.
            step.skipped = QStringLiteral("cannot be read: ") + p.listing.error.simplified();
            out.plan.steps << step;
            continue;
        }
        if (planFiles(ctx, game, table[index], line, mapFiles, backed, step, p, out)) {
            QSet<QString> seenMaps;
            for (qsizetype e = 0; e < p.listing.entries.size(); ++e) {
                const archive::Entry& entry = p.listing.entries[e];
                if (entry.folder || entry.link || !packagereader::isMapName(entry.name()) ||
                    !p.placed.contains(entry.name(), Qt::CaseInsensitive) || seenMaps.contains(gamefiles::nameKey(entry.name())))
                    continue;
                seenMaps.insert(gamefiles::nameKey(entry.name()));
                p.maps << e;
                packagereader::StreamCollector collector(entry.size);
                const QString error = ctx.archives.stream(p.path, entry.stored, [&](const char* data, qint64 n) {
                    return collector.take(data, n);
                });
                packagereader::Needs needs;
                if (!error.isEmpty()) needs.error = error;
                else needs = packagereader::needsOf(*collector.source());
                read[line] << needs;
            }
            planned.insert(line, p);
        }
        out.plan.steps << step;
    }
    if (planned.isEmpty()) return out;

    // The needs of the whole batch: one question for every map that will not load.
    needs::Places places(ctx.state.layout);
    planNeeds(ctx, table, out, planned, read, places);
    QStringList refusing;
    const QList<Dialogs::MapPackages> missing = missingOf(out, &refusing);
    if (!missing.isEmpty()) {
        if (!ctx.dialogs.canAsk()) {
            out.warnings << questions::missingPackages(missing) + QStringLiteral(" Installed anyway (nobody to ask).");
            out.needsWarned = refusing;
        } else if (!ctx.dialogs.installAnyway(missing)) {
            // Kept out, and with them every archive whose maps then miss a package only they brought.
            while (!refusing.isEmpty()) {
                for (const QString& line : std::as_const(refusing)) {
                    plan::Step* s = out.plan.step(line);
                    s->skipped = QStringLiteral("a map needs packages found nowhere");
                    s->actions.clear();
                    out.needsRefused << line;
                }
                planNeeds(ctx, table, out, planned, read, places);
                refusing.clear();
                missingOf(out, &refusing);
            }
        }
    }

    // The packages the download cache holds: one offer for all the maps that need them.
    QList<Dialogs::MapPackages> cached;
    QStringList names;
    for (const plan::Step& s : std::as_const(out.plan.steps)) {
        if (!s.carriedOut()) continue;
        for (const plan::Need& n : s.needs) {
            if (n.where != needs::Cache) continue;
            const QString name = places.cachedName(n.package);
            if (names.contains(name, Qt::CaseInsensitive)) continue;
            names << name;
            if (cached.isEmpty() || cached.last().map != n.map) cached.append({n.map, {}});
            cached.last().packages << n.package;
        }
    }
    if (cached.isEmpty()) return out;
    if (!ctx.dialogs.installFromCacheToo(cached)) {
        for (const Dialogs::MapPackages& m : std::as_const(cached)) out.notTaken << questions::installFromCacheToo(m.map, m.packages);
        return out;
    }
    out.fromCache = names;
    for (const QString& name : std::as_const(names)) {
        plan::Step step;
        step.name = name;
        const gamefiles::Row* row = rowOf(name);
        const QString folder = row ? game.shown(ctx.state.layout.*row->folder) : game.shown(ctx.state.layout.cache);
        step.actions.append({plan::Act::TakeFromCache, joined(folder, name), QStringLiteral("a map of this install needs it")});
        out.plan.steps << step;
    }
    return out;
}

}  // namespace install
