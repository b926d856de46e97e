#include "packages/needsguard.h"

#include "cache/cacheactions.h"
#include "cache/cacheindex.h"
#include "database/mapdatabase.h"
#include "database/maplists.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "state/appstate.h"
#include "state/gamefiles.h"
#include "state/pagecontext.h"

namespace needsguard {

bool InstallGuard::beforePlacing(const QList<MapRecord>& table, const QString& archiveName,
                                 const QList<fs::Entry>& entries) {
    const QString temp = ctx_.state.tempFolder();
    QStringList files;
    for (const fs::Entry& e : entries)
        if (!e.isFolder && !e.isHidden && !e.isSystem) files << e.name;
    QStringList maps;
    for (const QString& f : std::as_const(files))
        if (packagereader::isMapName(f)) maps << f;
    if (maps.isEmpty()) return true;   // only maps need packages the game must load them with
    if (!places_) places_.emplace(ctx_.state.layout);
    places_->setInstalled(table);
    const QSet<QString> own = needs::stemsOf(files);

    Dialogs& dialogs = ctx_.dialogs;
    for (const QString& map : std::as_const(maps)) {
        const needs::MapNeeds found = needs::resolve(archiveName, map, packagereader::needsOfFile(temp + fs::sep() + map),
                                                     own, *places_);
        // A map that cannot be read as a package is installed as before: the game will say what it thinks.
        const QStringList missing = found.packagesAt(needs::Missing);
        if (!missing.isEmpty()) {
            if (!dialogs.canAsk()) {
                dialogs.warning(questions::missingPackages(found.map, missing) +
                                QStringLiteral(" Installed anyway (nobody to ask)."));
                if (!warned_.contains(archiveName)) warned_ << archiveName;
            } else if (!dialogs.installAnyway(found.map, missing)) {
                refused_ << archiveName;
                return false;
            }
        }
        QStringList cached;
        for (const QString& package : found.packagesAt(needs::Cache)) {
            const QString name = places_->cachedName(package);
            if (!fromCache_.contains(name, Qt::CaseInsensitive)) cached << package;
        }
        if (cached.isEmpty()) continue;
        if (dialogs.installFromCacheToo(found.map, cached))
            for (const QString& package : std::as_const(cached)) fromCache_ << places_->cachedName(package);
        else
            notTaken_ << questions::installFromCacheToo(found.map, cached);
    }
    return true;
}

QList<CommandResult> InstallGuard::afterInstall() {
    QList<CommandResult> results;
    const QString cache = ctx_.state.layout.cache;
    for (const QString& name : std::as_const(fromCache_)) {
        const cacheindex::Listing listing = cacheindex::list(cache, false);
        if (!listing.ok || !listing.all.contains(name)) continue;   // taken along with an earlier one
        results << cacheactions::go(ctx_, {name, cacheactions::Action::InstallOnly, listing.all}, [] {});
    }
    fromCache_.clear();
    return results;
}

QStringList keepNeededMaps(const CommandContext& ctx, const QStringList& selectedLines) {
    QList<MapRecord> table;
    if (!ctx.maps.load(table, nullptr)) return {};   // the uninstall itself reports the error
    QList<qsizetype> selected, remaining;
    const QSet<QString> lines(selectedLines.cbegin(), selectedLines.cend());
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (table[i].installed != 1) continue;
        (lines.contains(maplists::uninstallLine(table[i].archive_name)) ? selected : remaining) << i;
    }
    if (remaining.isEmpty()) return {};   // every installed map goes: none is left to need a package
    // The packages that go with the selected maps: brought by one of them and by no map that stays.
    QSet<QString> stays;
    for (const qsizetype i : std::as_const(remaining)) stays += needs::stemsOf(table[i].files);
    QHash<QString, qsizetype> goesWith;
    for (const qsizetype i : std::as_const(selected))
        for (const QString& stem : needs::stemsOf(table[i].files))
            if (!stays.contains(stem) && !goesWith.contains(stem)) goesWith.insert(stem, i);
    if (goesWith.isEmpty()) return {};

    QStringList kept;
    QSet<qsizetype> keptRecords;
    const needs::Places none;   // where a package is does not matter here, only which map brought it
    const QString mapsFolder = fs::resolve(ctx.state.layout.maps);
    for (const qsizetype b : std::as_const(remaining)) {
        for (const needs::MapNeeds& m : needs::ofInstalled(mapsFolder, table[b], none)) {
            QHash<qsizetype, QStringList> byBringer;
            for (const needs::Need& n : m.needs) {
                const qsizetype bringer = goesWith.value(n.package.toCaseFolded(), -1);
                if (bringer >= 0 && n.where != needs::InArchive) byBringer[bringer] << n.package;
            }
            for (const qsizetype s : std::as_const(selected)) {
                if (!byBringer.contains(s) || keptRecords.contains(s)) continue;
                const QString line = maplists::uninstallLine(table[s].archive_name);
                if (ctx.dialogs.uninstallAnyway(m.map, byBringer.value(s), line)) continue;
                keptRecords.insert(s);
                if (!kept.contains(line)) kept << line;
            }
        }
    }
    return kept;
}

}  // namespace needsguard
