#include "cli/dryrun.h"

#include "cli/output.h"
#include "database/maplists.h"
#include "database/mapdatabase.h"
#include "packages/needs.h"
#include "platform/fs.h"
#include "state/gamefiles.h"

#include <QHash>
#include <QSet>

namespace cli::dryrun {

namespace {

// The game sub-folder a file of the archive would go to, by the extension table; empty when none.
QString targetFolder(const FolderLayout& layout, const QString& name) {
    const QString ext = gamefiles::extensionOf(name);
    for (const gamefiles::Row& row : gamefiles::rows())
        if (ext.compare(QString::fromUtf16(row.extension), Qt::CaseInsensitive) == 0) return layout.*row.folder;
    return {};
}

void line(const QString& what, const QString& path) { printOut(QStringLiteral("  %1 %2").arg(what, -8).arg(path)); }

}  // namespace

bool install(Session& s, const QStringList& archives, const QStringList& copies) {
    bool whole = true;
    QList<MapRecord> table;   // the installed maps, where a needed package may come from
    QString error;
    if (!s.maps.load(table, &error)) {
        s.dialogs.error(error);
        return false;
    }
    for (const QString& path : archives) {
        const QString name = fs::bareName(path);
        const archive::Listing listing = s.archives.list(path);
        archive::tell(s.dialogs, listing.notices);
        if (!listing.notices.isEmpty()) whole = false;   // what it said is a part not done
        printOut(name + u':');
        if (copies.contains(path)) line(QStringLiteral("copy"), path + QStringLiteral(" into ") + s.state.layout.savedMaps);
        if (!listing.ok()) {
            s.dialogs.error(name + QStringLiteral(": ") + listing.error);
            whole = false;
            continue;
        }
        QSet<QString> seen;   // extracted flat: one file of each name
        for (const archive::ListedFile& f : listing.writtenFiles()) {
            if (seen.contains(gamefiles::nameKey(f.name))) continue;
            seen.insert(gamefiles::nameKey(f.name));
            const QString folder = targetFolder(s.state.layout, f.name);
            if (folder.isEmpty()) {
                line(QStringLiteral("leave"), f.name + QStringLiteral(" (no game folder takes it)"));
                continue;
            }
            const QString target = fs::resolve(folder + f.name);
            if (gamefiles::isMergedList(f.name))
                line(QStringLiteral("add to"), target);
            else
                line(fs::fileExists(target) ? QStringLiteral("replace") : QStringLiteral("place"), target);
        }
        for (const needs::MapNeeds& m : needs::ofArchiveInCollection(s.state, table, s.archives, path)) {
            for (const needs::Need& n : m.needs)
                if (n.where != needs::Game && n.where != needs::InArchive)
                    line(QStringLiteral("needs"), QStringLiteral("%1 (%2, for %3)").arg(n.package, n.where, m.map));
        }
    }
    printInfo(QStringLiteral("Nothing was changed (--dry-run)"));
    return whole;
}

bool uninstall(Session& s, const QList<MapRecord>& records, const QStringList& lines) {
    QList<SharedFileRecord> shared;
    QString error;
    if (fs::fileExists(s.state.sharedFilesPath()) && !records::readShared(s.state.sharedFilesPath(), shared, &error)) {
        s.dialogs.error(error);
        return false;
    }
    QHash<QString, int> counts;
    for (const SharedFileRecord& f : std::as_const(shared)) counts.insert(gamefiles::nameKey(f.file_name), f.share_count);
    for (const QString& wanted : lines) {
        printOut(wanted + u':');
        for (const MapRecord& r : records) {
            if (r.installed != 1 || maplists::uninstallLine(r.archive_name) != wanted) continue;
            for (const QString& file : r.files) {
                const QString folder = gamefiles::folderFor(s.state.layout, file);
                const QString path = folder.isEmpty() ? file : fs::resolve(folder + file);
                const int count = counts.value(gamefiles::nameKey(file));
                if (folder.isEmpty() || gamefiles::isMergedList(file))
                    continue;   // never placed as a file of its own, never removed
                if (count > 1)
                    line(QStringLiteral("keep"), path + QStringLiteral(" (shared: %1 users)").arg(count));
                else if (fs::fileExists(path))
                    line(QStringLiteral("remove"), path);
                else
                    line(QStringLiteral("gone"), path + QStringLiteral(" (not in the game)"));
            }
        }
    }
    printInfo(QStringLiteral("Nothing was changed (--dry-run)"));
    return true;
}

bool deleteArchives(const QList<MapRecord>& records, const QStringList& archives) {
    for (const QString& name : archives) {
        const qsizetype index = MapDatabase::find(records, name);
        if (index >= 0) line(QStringLiteral("delete"), records.at(index).folder + name);
    }
    printInfo(QStringLiteral("Nothing was changed (--dry-run)"));
    return true;
}

}  // namespace cli::dryrun
