#include "packages/needsguard.h"

#include "database/mapdatabase.h"
#include "database/maplists.h"
#include "placement/backups.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "state/appstate.h"
#include "state/gamefiles.h"
#include "state/pagecontext.h"

namespace needsguard {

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
    // A package whose game original comes back from the backups stays in the game: nobody loses it.
    QList<backups::Entry> index;
    if (!goesWith.isEmpty() && backups::read(ctx.state, index, nullptr))
        for (const backups::Entry& e : std::as_const(index))
            if (!e.backup.isEmpty() && packagereader::isPackageName(e.path))
                goesWith.remove(needs::packageStem(e.path).toCaseFolded());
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
