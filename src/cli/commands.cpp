/*
 * Implements the handlers of the command-line front end and the table that ties each command name
 * to its help text, the options it accepts, an operand checker and a handler. A checker returns a
 * problem text, or an empty string when the operands and options fit. A handler takes the Session,
 * the operands and the parsed Arguments and returns an Exit. Handlers that work on the map
 * database first fill a Collection through readMaps, which builds the install and uninstall lists
 * sorted as the window shows them. They then resolve the names typed against a vocabulary drawn
 * from that table before calling the install, uninstall, delete, cache or package-tool layers.
 * Results go out through printOut, printInfo and printErr or as indented JSON, and Exit::Ok
 * usually needs the layer's result to be whole with nothing skipped.
 */
#include "cli/commands.h"

#include "cache/cacheactions.h"
#include "cache/cacheindex.h"
#include "cli/dryrun.h"
#include "cli/manual.h"
#include "cli/names.h"
#include "cli/infocommand.h"
#include "packages/packageindex.h"
#include "cli/needscommand.h"
#include "cli/redirectcommand.h"
#include "cli/output.h"
#include "commands/folderlock.h"
#include "check/collectioncheck.h"
#include "database/maplists.h"
#include "gametools/packages.h"
#include "install/dropimport.h"
#include "placement/backups.h"
#include "install/install.h"
#include "platform/fs.h"
#include "platform/terminal.h"
#include "state/gamefiles.h"
#include "uninstall/uninstall.h"
#include "inspection/inspection.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace cli {

namespace {

// The mask readMaps uses when no gametype is asked for; gametypeMask returns it when --gametype is
// absent.
const QString kAll = QStringLiteral("ALL");
// Shared by the option tables, the per-command option lists and namesOrAll, so the spelling of the
// JSON switch lives in one place.
const QString kJson = QStringLiteral("--json");

// Lines as the window's sorted lists show them: ignoring letter case, equal lines in their order.
void sortLikeTheLists(QStringList& lines) {
    // A plain std::sort could swap two lines that differ only in letter case, e.g. "dm-Foo" and
    // "DM-foo"; stable_sort keeps them in the order they arrived.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

void printJson(const QJsonObject& object) {
    // Indented JSON ends with a line break; trimmed drops it so the printed object does not leave
    // an empty line behind it.
    printOut(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed());
}

QJsonArray jsonStrings(const QStringList& list) { return QJsonArray::fromStringList(list); }

// --all: every line of the list, as listed; nothing to match against the aliases.
QStringList wholeList(QStringList lines) {
    // removeDuplicates keeps the first occurrence of each line, so the sorted order survives and
    // an archive listed twice is selected once.
    lines.removeDuplicates();
    return lines;
}

// The filter mask for --gametype: the configured gametype shown by that name, or the text itself as a
// mask ("CTF", "CTF4*"); every map without the option.
QString gametypeMask(const Session& s, const Arguments& a) {
    // Without the option every map counts, whatever gametype it has.
    if (!a.has(QStringLiteral("--gametype"))) return kAll;
    const QString wanted = a.value(QStringLiteral("--gametype"));
    // The entries are (shown name, mask) pairs. The match ignores case, so "--gametype ctf" finds
    // an entry shown as "CTF" and yields its mask; a name that matches no entry falls through and
    // is used as a mask itself.
    for (const auto& [shown, mask] : settings::filterEntries(s.loaded.filterString))
        if (shown.compare(wanted, Qt::CaseInsensitive) == 0) return mask;
    return wanted;
}

using MapTable = Collection;

// Loads every record, then builds both lists with the same mask. A failed load is shown through
// the dialogs and gives false, and each caller returns Exit::Failed at once.
bool readMaps(Session& s, MapTable& t, const QString& mask = kAll) {
    QString error;
    if (!s.maps.load(t.records, &error)) {
        s.dialogs.error(error);
        return false;
    }
    // The layout's subdir flag and saved-maps folder go in with the records, so the lists follow
    // the current configuration rather than the records alone.
    t.lists = maplists::build(t.records, mask, mask, s.state.layout.lookInSubdirs, s.state.layout.savedMaps);
    sortLikeTheLists(t.lists.install);
    sortLikeTheLists(t.lists.uninstall);
    // Several installed records can fall under one uninstall line (list groups them by line), so
    // after sorting each line is kept once, at its first place.
    t.lists.uninstall.removeDuplicates();
    return true;
}

// Where an installed file lies in the game, as the disk spells it.
QString gamePath(const Session& s, const QString& file) {
    // folderFor gives the game sub-folder for the file's kind. filesInGame skips the files for
    // which it is empty before calling this.
    return fs::resolve(gamefiles::folderFor(s.state.layout, file) + file);
}

// ---- config ----

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// Prints the five settings in aligned columns; the subdir flag is printed as on or off.
Exit configShow(Session& s, const QStringList&, const Arguments&) {
    // With nothing configured there is nothing to show, so the program folder is named together
    // with the command that configures it.
    if (s.state.notConfigured) {
        printErr(QStringLiteral("error: %1 holds no configuration yet (tarrow-cli config set game DIR maps DIR)")
                     .arg(s.state.programFolder));
        return Exit::Failed;
    }
    printOut(QStringLiteral("game       ") + s.loaded.gameFolder);
    printOut(QStringLiteral("maps       ") + s.loaded.savedMaps);
    printOut(QStringLiteral("demos      ") + s.loaded.demos);
    printOut(QStringLiteral("subdirs    ") + onOff(s.loaded.lookInSubdirs));
    printOut(QStringLiteral("gametypes  ") + s.loaded.additionalGametypes);
    return Exit::Ok;
}

// A folder as the folder browser gives it: absolute, without a trailing separator (a root keeps it).
QString chosenFolder(const QString& typed) {
    // A relative path is taken from the current folder and then cleaned. For example, "maps/"
    // typed in /home/u becomes /home/u/maps, with native separators on the platform that uses
    // backslashes.
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(typed).absoluteFilePath()));
}

// Operands come as KEY VALUE pairs. keyValuePairs, this command's checker in the table, rejects an
// odd count and unknown keys, which is what keeps operands.at(i + 1) in range and leaves gametypes
// as the only key for the last branch.
Exit configSet(Session& s, const QStringList& operands, const Arguments&) {
    // A new configuration starts with the three folders NotSet, subdirs on and no extra gametypes.
    settings::Configuration c{settings::NotSet, settings::NotSet, settings::NotSet, true, QString()};
    // When a configuration exists the keys not named keep their saved values; when none does but
    // the folders file was read, only its subdir flag is carried over.
    if (!s.state.notConfigured)
        c = s.loaded;
    else if (s.loaded.foldersRead)
        c.lookInSubdirs = s.loaded.lookInSubdirs;
    for (qsizetype i = 0; i < operands.size(); i += 2) {
        const QString key = operands.at(i).toLower();
        const QString value = operands.at(i + 1);
        // The key was lowered, so "GAME" and "game" are the same key. Every folder is made
        // absolute and must exist; the chosen field is then assigned through the ternary, which
        // yields a reference to one of the three strings.
        if (key == u"game" || key == u"maps" || key == u"demos") {
            const QString folder = chosenFolder(value);
            if (!fs::folderExists(folder)) {
                printErr(QStringLiteral("error: the folder %1 does not exist").arg(folder));
                return Exit::Failed;
            }
            // The game folder must also pass isGameFolder; its refusal text goes through the
            // dialogs as an error.
            if (key == u"game" && !settings::isGameFolder(folder)) {
                s.dialogs.error(settings::wrongGameFolderText(folder));
                return Exit::Failed;
            }
            (key == u"game" ? c.gameFolder : key == u"maps" ? c.savedMaps : c.demos) = folder;
        } else if (key == u"subdirs") {
            // Any value but "on" turns the flag off; the checker only lets "on" and "off" through.
            c.lookInSubdirs = value == u"on";
        } else {
            // Stored as typed; a later pair for the same key overwrites an earlier one.
            c.additionalGametypes = value;
        }
    }
    // Nothing is reloaded or updated when saving failed.
    if (!settings::save(s.state, s.dialogs, c)) return Exit::Failed;
    // Saved: the configuration is read again and the map database brought up to date, as in the window.
    if (!s.loadSettings()) {
        s.dialogs.error(s.settingsError);
        return Exit::Failed;
    }
    // A folder configured for the first time gets its record files now.
    const CommandResult prepared = s.prepare(s.dialogs);
    if (prepared.ended == CommandResult::Ended::FolderHeld) return Exit::Failed;
    const dbupdate::Result updated = s.updateDatabase();
    if (!updated.done()) return Exit::Failed;
    printInfo(QStringLiteral("Configuration saved"));
    // "Configuration saved" is printed even when preparing or updating left something undone; the
    // exit status tells those runs apart.
    return prepared.whole() && updated.whole() ? Exit::Ok : Exit::Failed;
}

// ---- the map database ----

Exit update(Session& s, const QStringList&, const Arguments&) {
    // The update runs before the lists are read, so the counts printed already include the
    // archives it just recorded.
    const dbupdate::Result updated = s.updateDatabase();
    if (!updated.done()) return Exit::Failed;
    MapTable t;
    // Read with the ALL mask: the install count covers every archive, and the installed count is
    // the number of distinct uninstall lines.
    if (!readMaps(s, t)) return Exit::Failed;
    printInfo(QStringLiteral("Map database updated: %1 new archive(s), %2 to install, %3 installed")
                 .arg(updated.archivesOpened)
                 .arg(t.lists.install.size())
                 .arg(t.lists.uninstall.size()));
    return updated.whole() ? Exit::Ok : Exit::Failed;
}

// The game files of an installed map that are in the game, where the disk has them: a file its record
// names that the game never received (a kind no game folder takes) or that is gone is not listed.
QStringList filesInGame(const Session& s, const MapRecord& r) {
    // For example, a record naming a map file and a text file of a kind no game folder takes
    // yields only the map file's resolved path, and only while that file still exists.
    QStringList out;
    for (const QString& f : r.files) {
        // An empty folder means the kind stays in the archive, as placementText says.
        if (gamefiles::folderFor(s.state.layout, f).isEmpty()) continue;
        const QString path = gamePath(s, f);
        if (fs::fileExists(path)) out << path;
    }
    return out;
}

// One map of the list, in the form both of its arrays give: installed or not, every field present.
// An entry of list --json; its title, author and players are those of the map it is listed under, as the
// package index has them (empty and null when unknown).
QJsonObject listEntry(const Session& s, const MapRecord& r, bool installed, const packageindex::Index& index) {
    // The first map the package index finds stands unless one found is named like mapOf(r),
    // ignoring case. With found maps A and B and map name "b", B is chosen; with several matches
    // the last one wins; with none, A stays.
    const QString map = mapOf(r);
    const packageindex::Map* known = nullptr;
    for (const packageindex::Found& f : packageindex::mapsOf(s.state, r, index))
        if (!known || f.map->name().compare(map, Qt::CaseInsensitive) == 0) known = f.map;
    // players stays null when no map is known or both counts are zero. A known map with min 2 and
    // max 0 still gives {"min": 2, "max": 0}.
    QJsonValue players = QJsonValue::Null;
    if (known && (known->playersMin > 0 || known->playersMax > 0))
        players = QJsonObject{{QStringLiteral("min"), known->playersMin}, {QStringLiteral("max"), known->playersMax}};
    // The files array holds the game paths of an installed entry and is empty for an available
    // one, so both arrays carry the same keys.
    return {{QStringLiteral("archive"), r.archive_name},
            {QStringLiteral("map"), map},
            {QStringLiteral("installed"), installed},
            {QStringLiteral("folder"), r.folder},
            {QStringLiteral("archiveDeleted"), r.archive_deleted != 0},
            {QStringLiteral("files"), jsonStrings(installed ? filesInGame(s, r) : QStringList())},
            {QStringLiteral("title"), known ? known->title : QString()},
            {QStringLiteral("author"), known ? known->author : QString()},
            {QStringLiteral("players"), players}};
}

// listChoice has already rejected --installed together with --available, and more than one
// pattern.
Exit list(Session& s, const QStringList& operands, const Arguments& a) {
    const bool onlyInstalled = a.has(QStringLiteral("--installed"));
    const bool onlyAvailable = a.has(QStringLiteral("--available"));
    MapTable t;
    if (!readMaps(s, t, gametypeMask(s, a))) return Exit::Failed;
    const bool json = a.has(QStringLiteral("--json"));
    const QString pattern = operands.value(0);
    // The records behind the lines, found in one pass: a collection of thousands lists without a search
    // of the table for every line.
    QHash<QString, const MapRecord*> firstOfArchive;
    // Install-list lines are archive names, so firstOfArchive keeps the first record of each
    // archive. Installed records are grouped under the uninstall line they produce, so one line
    // can bring several records.
    QHash<QString, QList<const MapRecord*>> installedOfLine;
    for (const MapRecord& r : std::as_const(t.records)) {
        if (!firstOfArchive.contains(r.archive_name)) firstOfArchive.insert(r.archive_name, &r);
        // Only records whose installed field is exactly 1 are grouped here.
        if (r.installed == 1) installedOfLine[maplists::uninstallLine(r.archive_name)] << &r;
    }
    // An empty pattern keeps every record. Otherwise the pattern is tried on the archive name, the
    // map shown and every map name the record holds, so a pattern that fits any of them keeps the
    // line.
    const auto fits = [&](const MapRecord& r, const QString& map) {
        return pattern.isEmpty() || fitsPattern(pattern, QStringList{r.archive_name, map} + mapNamesOf(r));
    };
    // The version key is in the object from the start, even when both arrays turn out empty.
    QJsonObject out{{QStringLiteral("version"), 1}};
    // The package index is loaded only for JSON, the only output that uses titles, authors and
    // players; text output never reads it.
    packageindex::Index index(s.state.programFolder);
    if (json) index.load();
    // Flat triples: index i is the state, i+1 the map, i+2 the archive, in the order they are
    // printed.
    QStringList lines;   // state, map, archive
    if (!onlyInstalled) {
        QJsonArray available;
        for (const QString& name : std::as_const(t.lists.install)) {
            // The record behind an archive line is the first one of that archive, found through
            // the hash rather than a search of the table.
            const MapRecord& r = *firstOfArchive.value(name);
            if (!fits(r, mapOf(r))) continue;
            if (json) available.append(listEntry(s, r, false, index));
            lines << QStringLiteral("available") << mapOf(r) << name;
        }
        out.insert(QStringLiteral("available"), available);
    }
    if (!onlyAvailable) {
        QJsonArray installed;
        for (const QString& line : std::as_const(t.lists.uninstall)) {
            // One uninstall line can cover several installed records; each gives its own entry and
            // its own text line, under the line's sorted place.
            for (const MapRecord* r : installedOfLine.value(line)) {
                if (!fits(*r, mapOf(*r))) continue;
                if (json) installed.append(listEntry(s, *r, true, index));
                lines << QStringLiteral("installed") << mapOf(*r) << r->archive_name;
            }
        }
        out.insert(QStringLiteral("installed"), installed);
    }
    // JSON output ends here with Exit::Ok, even when nothing fitted the pattern.
    if (json) {
        printJson(out);
        return Exit::Ok;
    }
    // The widest map name sets the middle column. With maps "DM-A" and "CTF-Long" the width is 8,
    // so "DM-A" is padded with four spaces.
    qsizetype mapWidth = 0;
    for (qsizetype i = 1; i < lines.size(); i += 3) mapWidth = std::max(mapWidth, lines.at(i).size());
    // A negative field width pads on the right, so each column is left-aligned; 9 is the length of
    // "available", the longer state word.
    for (qsizetype i = 0; i + 2 < lines.size(); i += 3)
        printOut(QStringLiteral("%1  %2  %3").arg(lines.at(i), -9).arg(lines.at(i + 1), -int(mapWidth)).arg(lines.at(i + 2)));
    return Exit::Ok;
}

// oneOperand has let exactly one name through, so picked holds one archive after resolve.
Exit files(Session& s, const QStringList& operands, const Arguments& a) {
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    QStringList picked;
    if (!resolve(operands, vocabularyOf(Takes::KnownArchive, t), picked)) return Exit::Failed;
    // find gives the index of the resolved archive's record in the table just read.
    const MapRecord& r = t.records.at(MapDatabase::find(t.records, picked.first()));
    // The record can outlive its archive file, so the file is checked before it is opened.
    if (!fs::fileExists(r.folder + r.archive_name)) {
        printErr(QStringLiteral("error: %1 is no longer in %2").arg(r.archive_name, r.folder));
        return Exit::Failed;
    }
    const QList<archive::ListedFile> listed = inspection::listArchive(s.archives, s.dialogs, r.folder, r.archive_name);
    if (a.has(QStringLiteral("--json"))) {
        QJsonArray entries;
        // stored is the path inside the archive, with backslashes turned into forward slashes so
        // JSON readers see one separator; category is the caption of the file's column.
        for (const archive::ListedFile& f : listed)
            entries.append(QJsonObject{{QStringLiteral("name"), f.name},
                                       {QStringLiteral("stored"), QString(f.stored).replace(u'\\', u'/')},
                                       {QStringLiteral("category"), inspection::caption(inspection::columnFor(f.name))}});
        printJson({{QStringLiteral("archive"), r.archive_name},
                   {QStringLiteral("folder"), r.folder},
                   {QStringLiteral("files"), entries}});
        return Exit::Ok;
    }
    // Text form: a line with the name and file count, one with the location, then a group per
    // column.
    printOut(inspection::nameLine(r.archive_name, int(listed.size())));
    printOut(inspection::locationLine(r.folder));
    // Files are grouped by the column columnFor gives their names; a column with no file gets no
    // caption.
    for (int column = 0; column < inspection::ColumnCount; ++column) {
        QStringList names;
        for (const archive::ListedFile& f : listed)
            if (inspection::columnFor(f.name) == column) names << f.name;
        if (names.isEmpty()) continue;
        printOut(inspection::caption(column) + u':');
        for (const QString& name : std::as_const(names)) printOut(QStringLiteral("  ") + name);
    }
    return Exit::Ok;
}

// ---- installing, uninstalling, deleting ----

// Is the folder the saved-maps folder, or one of its sub-folders the map database reads?
bool inSavedMaps(const Session& s, const QString& folder) {
    // canonicalPath resolves links and gives an empty string for a folder that does not exist, so
    // a missing saved-maps folder or a missing target both give false.
    const QString saved = QDir(s.state.layout.savedMaps).canonicalPath();
    const QString here = QDir(folder).canonicalPath();
    if (saved.isEmpty() || here.isEmpty()) return false;
    // With sub-folders on, only a direct child counts: with saved folder /m, /m/ctf matches but
    // /m/a/b does not.
    return here == saved || (s.state.layout.lookInSubdirs && QFileInfo(here).absolutePath() == saved);
}

// `install PATH`: the archives given by a path outside the saved-maps folder; each operand that is a
// path becomes the archive's name. A path to no file is told; false then.
bool archivesElsewhere(const Session& s, QStringList& names, QStringList& outside) {
    bool ok = true;
    for (QString& name : names) {
        // An operand is treated as a path only when it holds a slash or is named like an archive;
        // any other operand stays a name of the install list.
        if (!name.contains(u'/') && !archive::isArchiveName(name)) continue;
        const QString path = QDir::cleanPath(QFileInfo(name).absoluteFilePath());
        if (!fs::fileExists(path)) {   // without a folder, a name of the install list
            // A bare archive name not found from the current folder is left as a list name; only
            // an operand with a slash is a missing path and an error.
            if (name.contains(u'/')) {
                printErr(QStringLiteral("error: %1 does not exist").arg(QDir::toNativeSeparators(path)));
                ok = false;
            }
            continue;
        }
        // An archive already in the saved-maps folders is not copied, but still gets its bare name
        // below.
        if (!inSavedMaps(s, QFileInfo(path).absolutePath())) outside << path;
        // The operand becomes the file's bare name, so resolve later matches it against the
        // install list once the archive is recorded.
        name = fs::bareName(path);
    }
    return ok;
}

// Copies the archives from elsewhere into the saved-maps folder, as dropping them onto the install list
// does, and the map database reads them. False when a copy failed or the folder is held (told); *whole
// turns false when something was left undone (an archive kept, one the update could not record).
bool importArchives(Session& s, const QStringList& outside, bool* whole) {
    // Nothing from elsewhere: nothing to copy, and *whole is left as it is.
    if (outside.isEmpty()) return true;
    const dropimport::Outcome o = dropimport::importArchives(s.state, s.maps, outside, s.dialogs);
    for (const QString& name : o.copied) printInfo(QStringLiteral("Copied %1 into %2").arg(name, s.state.layout.savedMaps));
    // Any failed copy, or an import that did not finish, ends the install before anything is
    // installed.
    if (!o.done() || !o.failed.isEmpty()) return false;
    if (!o.whole()) *whole = false;
    // When every archive was kept rather than copied, the database has nothing new to read.
    if (o.copied.isEmpty()) return true;
    const dbupdate::Result updated = s.updateDatabase();
    if (!updated.done()) return false;
    // What the update says of other saved archives (one it cannot read) is no part of this install: only
    // an archive brought in that it could not record is.
    QList<MapRecord> table;
    // The table is read again after the update, and a read error gives false without a message of
    // its own.
    if (!s.maps.load(table, nullptr)) return false;
    // A copied archive that the update did not record leaves the command partial, while the other
    // copies go on to install.
    for (const QString& name : o.copied)
        if (MapDatabase::find(table, fs::bareName(name)) < 0) *whole = false;
    return true;
}

// An archive whose password, typed on the terminal, was wrong is tried again with the password asked
// again (three tries in all), together with the archives after it that did not get their turn. Once it
// is installed, the failures told before count no more: the command did what it was asked.
void retryWrongPasswords(Session& s, const QStringList& selection, bool deleteArchives, install::InstallOutcome& outcome) {
    // tries starts at 1 for the first install, so at most two more attempts run, and only while
    // the last attempt ended with an extraction failure.
    for (int tries = 1; tries < 3 && outcome.extractionFailed; ++tries) {
        QStringList rest;
        for (const QString& name : selection) {
            // rest keeps the selection's order and leaves out what is installed or was declined,
            // so the archive whose password failed comes first, followed by those not yet reached.
            const bool declined = std::any_of(outcome.declined.cbegin(), outcome.declined.cend(),
                                              [&](const auto& d) { return d.first == name; });
            if (!outcome.installed.contains(name) && !declined) rest << name;
        }
        // When the password is not typed again, the outcome of the last attempt stands.
        if (rest.isEmpty() || !s.dialogs.passwordTypedFor(rest.first())) return;
        s.progress.setBatch(rest);
        // The retry passes no AfterFailure of its own.
        const install::InstallOutcome again = install::installSavedMaps(s.context(), rest, deleteArchives);
        // Installed, deleted, declined and file lists add up across attempts; the fields below
        // describe only the latest attempt, so failures told by an earlier try no longer count.
        outcome.installed += again.installed;
        outcome.deleted += again.deleted;
        outcome.declined += again.declined;
        outcome.files += again.files;
        outcome.failed = again.failed;
        outcome.notTried = again.notTried;
        outcome.ended = again.ended;
        outcome.extractionFailed = again.extractionFailed;
        outcome.error = again.error;
        outcome.warnings = again.warnings;   // what the failed try told is made good
    }
}

// install --dry-run /tmp/x.zip: the path goes to outside, its bare name leaves names, and the plan
// is made from the file where it lies, with an empty selection.
Exit install(Session& s, const QStringList& operands, const Arguments& a) {
    QStringList names = operands;
    const bool dryRun = a.has(QStringLiteral("--dry-run"));
    QStringList outside;
    if (!archivesElsewhere(s, names, outside)) return Exit::Failed;
    if (dryRun)   // nothing is copied: the archives from elsewhere are read where they are
        for (const QString& path : outside) names.removeOne(fs::bareName(path));
    bool imported = true;
    // Only a real install copies archives in; the map table is read after the copy, so the copied
    // archives are on the install list.
    if (!dryRun && !importArchives(s, outside, &imported)) return Exit::Failed;
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    const bool all = a.has(QStringLiteral("--all"));
    // --all with an empty install list is a success, not an error.
    if (all && t.lists.install.isEmpty()) {
        printInfo(QStringLiteral("Nothing to install"));
        return Exit::Ok;
    }
    QStringList selection;
    if (all) selection = wholeList(t.lists.install);
    else if (!names.isEmpty() && !resolve(names, vocabularyOf(Takes::Installable, t), selection)) return Exit::Failed;
    if (dryRun) return dryrun::install(s, selection, outside, a.has(kJson)) ? Exit::Ok : Exit::Failed;

    // Without --keep-going the install stops at the first archive that fails.
    const install::AfterFailure afterFailure = a.has(QStringLiteral("--keep-going")) ? install::AfterFailure::KeepGoing
                                                                                    : install::AfterFailure::Stop;
    s.progress.setBatch(selection);
    // The install's failures and warnings are printed from its result, each once.
    s.dialogs.setRendersResults(true);
    // Result rendering stays on for the retries as well; it is switched off right after them,
    // before the results are printed here.
    install::InstallOutcome outcome = install::installSavedMaps(
        s.context(), selection, a.has(QStringLiteral("--delete-archive")), afterFailure);
    retryWrongPasswords(s, selection, a.has(QStringLiteral("--delete-archive")), outcome);
    s.dialogs.setRendersResults(false);
    // The empty batch clears the progress from the install just run.
    s.progress.setBatch({});
    for (const QString& name : outcome.installed) printInfo(QStringLiteral("Installed ") + name);
    for (const QString& name : outcome.deleted) printInfo(QStringLiteral("Deleted archive ") + name);
    for (const QString& warning : std::as_const(outcome.warnings)) TerminalDialogs::report(QStringLiteral("warning: "), warning);
    // whole starts from the import, the outcome's own flag and an empty failure list; every skip,
    // refusal or warning below can only lower it.
    bool whole = imported && outcome.whole() && outcome.failed.isEmpty();
    for (const QString& name : outcome.needsRefused) {
        printErr(QStringLiteral("skipped %1: a map needs packages the game does not have.").arg(name));
        whole = false;
    }
    // The archive is installed but a map of it lacks what it needs, so the exit is non-zero.
    if (!outcome.needsWarned.isEmpty()) whole = false;   // installed, but the game will not load a map
    for (const auto& [archiveName, file] : outcome.declined) {
        printErr(QStringLiteral("skipped %1: %2 already exists in the game.").arg(archiveName, file));
        whole = false;
    }
    // After a completed install every selected archive not installed, declined, failed or refused
    // is named, so a silent no-op is still reported and lowers the exit status.
    if (outcome.done()) {
        for (const QString& name : std::as_const(selection)) {
            const auto named = [&name](const auto& d) { return d.first == name; };
            const bool declined = std::any_of(outcome.declined.cbegin(), outcome.declined.cend(), named);
            const bool failed = std::any_of(outcome.failed.cbegin(), outcome.failed.cend(), named);
            // Archives declined, failed or refused were reported above, so they are not named
            // twice.
            if (outcome.installed.contains(name) || declined || failed || outcome.needsRefused.contains(name)) continue;
            printErr(QStringLiteral("skipped %1: nothing of it was installed.").arg(name));
            whole = false;
        }
        printInfo(s.progress.doneText());
    }
    // Every failure once, and what the command did not get to.
    for (const auto& [archiveName, why] : outcome.failed) TerminalDialogs::report(QStringLiteral("failed %1: ").arg(archiveName), why);
    // The general error is printed only when no archive failure carries it and the install did not
    // finish.
    if (outcome.failed.isEmpty() && !outcome.done() && !outcome.error.isEmpty())
        TerminalDialogs::report(QStringLiteral("error: "), outcome.error);
    // The stopping point is the last failed archive, and is empty when none failed.
    for (const QString& name : outcome.notTried)
        printErr(QStringLiteral("not tried %1: the install ended at %2 (--keep-going goes on past a failed archive).")
                     .arg(name, outcome.failed.isEmpty() ? QString() : outcome.failed.last().first));
    return whole ? Exit::Ok : Exit::Failed;
}

// Selections here are lines of the installed list, not archive names.
Exit uninstall(Session& s, const QStringList& operands, const Arguments& a) {
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    const bool all = a.has(QStringLiteral("--all"));
    // --all with nothing installed is a success.
    if (all && t.lists.uninstall.isEmpty()) {
        printInfo(QStringLiteral("Nothing to uninstall"));
        return Exit::Ok;
    }
    QStringList selection;
    if (all) selection = wholeList(t.lists.uninstall);
    else if (!resolve(operands, vocabularyOf(Takes::Installed, t), selection)) return Exit::Failed;
    // A dry run returns before the confirmation below, so no question is asked for a plan.
    if (a.has(QStringLiteral("--dry-run"))) return dryrun::uninstall(s, selection, a.has(kJson)) ? Exit::Ok : Exit::Failed;
    // Every installed map at once is confirmed first on a terminal, as package managers do; --yes, or a
    // script's explicit --all, goes ahead.
    if (all && !s.dialogs.confirmAtTerminal(
                   QStringLiteral("Uninstall all %1 installed map(s)?").arg(selection.size())))
        return Exit::Failed;
    // What each line is, for the lines said: its maps and its archive.
    QHash<QString, QString> shown;
    // For each line, the first installed record gives its text, e.g. its map names joined with
    // "and" followed by its archive in brackets; a record without map names uses mapOf.
    for (const MapRecord& r : std::as_const(t.records))
        if (r.installed == 1 && !shown.contains(maplists::uninstallLine(r.archive_name)))
            shown.insert(maplists::uninstallLine(r.archive_name),
                         QStringLiteral("%1 (%2)").arg(mapNamesOf(r).isEmpty() ? mapOf(r) : joinedList(mapNamesOf(r), QStringLiteral("and")),
                                                       r.archive_name));

    // The uninstall gets the whole selection in one call.
    const uninstall::Outcome outcome = uninstall::uninstallMaps(s.context(), selection);
    // A failed uninstall or a held folder prints no per-line results.
    if (outcome.ended == CommandResult::Ended::Failed || outcome.ended == CommandResult::Ended::FolderHeld)
        return Exit::Failed;
    // One write for all the lines: an uninstall of thousands of maps prints thousands.
    QStringList uninstalled;
    uninstalled.reserve(selection.size());
    // A line neither skipped nor kept was uninstalled; a line with no text in shown is printed as
    // the line itself.
    for (const QString& line : std::as_const(selection))
        if (!outcome.skipped.contains(line) && !outcome.kept.contains(line)) uninstalled << QStringLiteral("Uninstalled ") + shown.value(line, line);
    if (!uninstalled.isEmpty()) printInfo(uninstalled.join(u'\n'));
    for (const QString& line : outcome.skipped) printErr(QStringLiteral("skipped %1: not installed").arg(line));
    for (const QString& line : outcome.kept)
        printErr(QStringLiteral("kept %1: another installed map needs a package only it brought").arg(line));
    // The summary is left out only when every selected line was kept.
    if (outcome.kept.size() < selection.size()) printInfo(s.progress.doneText());
    return outcome.whole() && outcome.skipped.isEmpty() && outcome.kept.isEmpty() ? Exit::Ok : Exit::Failed;
}

// The window deletes at most 20 selected archives at a time; here every named archive goes, 20 to a
// run, the first run's confirmation answering for the rest.
Exit deleteArchives(Session& s, const QStringList& operands, const Arguments& a) {
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    QStringList selection;
    if (!resolve(operands, vocabularyOf(Takes::SavedArchive, t), selection)) return Exit::Failed;
    // The dry run works on the table just read and deletes nothing.
    if (a.has(QStringLiteral("--dry-run"))) return dryrun::deleteArchives(t.records, selection) ? Exit::Ok : Exit::Failed;
    bool whole = true;
    for (qsizetype from = 0; from < selection.size(); from += install::MaxArchivesPerDelete) {
        const QStringList batch = selection.mid(from, install::MaxArchivesPerDelete);
        const install::DeleteOutcome outcome = install::deleteSavedMaps(s.context(), batch);
        for (const QString& name : outcome.deleted) printInfo(QStringLiteral("Deleted ") + name);
        // A batch with fewer deletions than names, or a partial outcome, makes the exit non-zero,
        // but later batches still run.
        if (outcome.deleted.size() != batch.size() || !outcome.whole()) whole = false;
        // After an error, the names of later batches are reported as not tried, and the loop ends.
        if (outcome.ended == CommandResult::Ended::Failed) {
            for (const QString& name : selection.mid(from + batch.size()))
                printErr(QStringLiteral("not tried %1: the delete ended at an error").arg(name));
            break;
        }
        // A declined confirmation stops the loop: every name from this batch on that was not
        // deleted is reported.
        if (!s.dialogs.lastConfirmed()) {
            // Names of this batch deleted before the refusal are left out of the skip messages.
            for (const QString& name : selection.mid(from))
                if (!outcome.deleted.contains(name)) printErr(QStringLiteral("skipped %1: its deletion was not confirmed (--yes confirms)").arg(name));
            whole = false;
            break;
        }
        // Once the first batch is confirmed, confirmAll makes the later batches go ahead without
        // asking again.
        s.dialogs.confirmAll();
    }
    return whole ? Exit::Ok : Exit::Failed;
}

// ---- the download cache ----

Exit cacheList(Session& s, const QStringList&, const Arguments& a) {
    // --maps-only narrows only what is shown.
    const cacheindex::Listing listing = cacheindex::list(s.state.layout.cache, a.has(QStringLiteral("--maps-only")));
    if (!listing.ok) {
        // A failed listing is reported as a missing cache index.
        s.dialogs.error(QStringLiteral("I can't find the cache.ini"));
        return Exit::Failed;
    }
    QStringList shown = listing.shown;
    // Sorted as the window's lists sort.
    sortLikeTheLists(shown);
    if (a.has(QStringLiteral("--json"))) {
        printJson({{QStringLiteral("files"), jsonStrings(shown)}});
        return Exit::Ok;
    }
    for (const QString& name : std::as_const(shown)) printOut(name);
    return Exit::Ok;
}

// Names resolve against every cached file (listing.all), not only the maps.
Exit cacheAction(Session& s, const QStringList& operands, cacheactions::Action action) {
    const QString cache = s.state.layout.cache;
    // The listing is kept in a variable the refresh callback below can overwrite.
    cacheindex::Listing listing = cacheindex::list(cache, false);
    if (!listing.ok) {
        s.dialogs.error(QStringLiteral("I can't find the cache.ini"));
        return Exit::Failed;
    }
    QStringList names;
    if (!resolve(operands, cacheVocabulary(listing.all), names)) return Exit::Failed;
    bool whole = true;
    // Names are handled one at a time in the order resolved.
    for (const QString& name : std::as_const(names)) {
        // The callback given to go rereads the listing into the same variable. Once it has run, a
        // file taken out with an earlier name is no longer in listing.all, and its own turn only
        // says so.
        if (!listing.all.contains(name)) {   // taken with a file named before, which uses it
            printInfo(QStringLiteral("%1 was taken with an earlier file").arg(name));
            continue;
        }
        // The progress is opened anew for every name, and its summary is printed only when
        // offeredOk reports that it offered one.
        s.progress.open();
        const CommandResult result =
            cacheactions::go(s.context(), {name, action, listing.all}, [&] { listing = cacheindex::list(cache, false); });
        if (s.progress.offeredOk()) printInfo(name + QStringLiteral(": ") + s.progress.doneText());
        if (!result.whole()) whole = false;
    }
    return whole ? Exit::Ok : Exit::Failed;
}

// The four cache commands differ only in the Action they pass to cacheAction.
Exit cacheInstall(Session& s, const QStringList& o, const Arguments&) {
    return cacheAction(s, o, cacheactions::Action::InstallOnly);
}
Exit cacheZip(Session& s, const QStringList& o, const Arguments&) {
    return cacheAction(s, o, cacheactions::Action::ZipOnly);
}
Exit cacheInstallZip(Session& s, const QStringList& o, const Arguments&) {
    return cacheAction(s, o, cacheactions::Action::InstallAndZip);
}
Exit cacheDelete(Session& s, const QStringList& o, const Arguments&) {
    return cacheAction(s, o, cacheactions::Action::DeleteOnly);
}

// The refresh is a no-op: nothing is listed after a clear. "Cache cleared" is printed only for a
// whole clear.
Exit cacheClear(Session& s, const QStringList&, const Arguments&) {
    if (!cacheactions::clearAll(s.context(), [] {}).whole()) return Exit::Failed;
    printInfo(QStringLiteral("Cache cleared"));
    return Exit::Ok;
}

// ---- compressing packages ----

// The tool's run log, line by line on standard output.
class PrintedLog : public packages::RunLog {
public:
    // show and clear do nothing on a terminal: each line has already been printed by add.
    void show() override {}
    void add(const QString& line) override { printInfo(line); }
    void clear() override {}
};

// The files given, as absolute paths; a file that is not there is warned about and left out (*whole
// turns false), so the rest of the batch still runs.
QStringList existingFiles(Session& s, const QStringList& operands, bool* whole) {
    QStringList paths;
    for (const QString& operand : operands) {
        // Relative paths are taken from the current folder.
        const QString path = QDir::cleanPath(QFileInfo(operand).absoluteFilePath());
        if (fs::fileExists(path))
            paths << path;
        else {
            // The warning goes through the dialogs, and the missing file lowers the exit status
            // without ending the batch.
            s.dialogs.warning(QStringLiteral("skipped %1: there is no such file").arg(path));
            *whole = false;
        }
    }
    return paths;
}

// --output DIR: the tool works on copies in DIR, so its packages land there and the game folder is not
// touched; the copies go once the tool is done. A copy that cannot be made is told and left out (*whole
// turns false).
QStringList copiesIn(Session& s, const QString& folder, const QStringList& paths, QStringList& made, bool* whole) {
    QStringList copies;
    for (const QString& path : paths) {
        // The copy keeps the file's bare name inside the output folder.
        const QString copy = folder + u'/' + fs::bareName(path);
        QString error;
        // A file already at the copy's place is never overwritten; with no error text the skip
        // message says what is in the way.
        if (fs::fileExists(copy) || !fs::copyFile(path, copy, true, &error)) {
            s.dialogs.warning(QStringLiteral("skipped %1: %2").arg(
                path, error.isEmpty() ? QStringLiteral("%1 is in the way").arg(copy) : error));
            *whole = false;
            continue;
        }
        // made lists the copies runTool deletes after the tool has run, whatever its outcome.
        made << copy;
        copies << copy;
    }
    return copies;
}

// toolFiles has already rejected --output with --delete-sources, --level without --native, and a
// level outside 1 to 9.
Exit runTool(Session& s, const QStringList& operands, const Arguments& a, packages::Mode mode) {
    packages::Run request;
    request.mode = mode;
    request.deleteSources = a.has(QStringLiteral("--delete-sources"));
    bool whole = true;
    // Missing files are dropped first, so copies are made only of files that exist.
    request.paths = existingFiles(s, operands, &whole);
    QStringList copies;
    request.native = a.has(QStringLiteral("--native"));
    // The level is read only when given; otherwise request.level keeps its default.
    if (a.has(QStringLiteral("--level"))) request.level = a.value(QStringLiteral("--level")).toInt();
    // The output folder is made when it does not exist; failing to make it ends the command before
    // the tool runs.
    if (a.has(QStringLiteral("--output"))) {
        const QString folder = QDir::cleanPath(QFileInfo(a.value(QStringLiteral("--output"))).absoluteFilePath());
        if (!fs::folderExists(folder) && !fs::makeFolders(folder)) {
            printErr(QStringLiteral("error: cannot make the folder %1").arg(folder));
            return Exit::Failed;
        }
        // Our own engine writes there directly; the game's tool writes beside the file it is given.
        if (request.native)
            request.output = folder;
        else
            request.paths = copiesIn(s, folder, request.paths, copies, &whole);
    }
    // Skipped files and failed copies can leave nothing to run on.
    if (request.paths.isEmpty()) {
        printErr(QStringLiteral("error: no file to work on"));
        return Exit::Failed;
    }
    // The bare names are taken from the final paths, which are the copies when copies were made.
    for (const QString& path : std::as_const(request.paths)) request.names << fs::bareName(path);
    PrintedLog log;
    const packages::Outcome ran = packages::run(s.state, s.dialogs, s.window, log, request);
    for (const QString& copy : std::as_const(copies)) fs::deleteFile(copy);
    // Success needs no skipped file, a whole run and no failed count.
    return whole && ran.whole() && ran.counts.failed() == 0 ? Exit::Ok : Exit::Failed;
}

// compress and decompress differ only in the Mode passed to runTool.
Exit compress(Session& s, const QStringList& o, const Arguments& a) { return runTool(s, o, a, packages::Mode::Compress); }
Exit decompress(Session& s, const QStringList& o, const Arguments& a) {
    return runTool(s, o, a, packages::Mode::Decompress);
}

// ---- what each command takes: the problem with its operands and options, or "" ----

QString levelProblem(const Arguments& a) {
    // toInt fails on text such as "9x", so number stays false and the problem is returned. "0" and
    // "10" are numbers but out of range; "5" passes.
    if (!a.has(QStringLiteral("--level"))) return {};
    bool number = false;
    const int level = a.value(QStringLiteral("--level")).toInt(&number);
    return number && level >= 1 && level <= 9 ? QString() : QStringLiteral("--level takes 1 to 9");
}

// Checkers return an empty string when all is well; the text of the first problem otherwise.
QString noOperands(const QStringList& o, const Arguments&) {
    return o.isEmpty() ? QString() : QStringLiteral("unexpected %1").arg(o.first());
}

QString oneOperand(const QStringList& o, const Arguments&) {
    return o.size() == 1 ? QString() : o.isEmpty() ? QStringLiteral("a name is missing") : QStringLiteral("one name only");
}

QString someOperands(const QStringList& o, const Arguments&) {
    return o.isEmpty() ? QStringLiteral("a name is missing") : QString();
}

// install --all DM-A is rejected, and so is --json without --dry-run, since only the dry run
// prints JSON for these commands.
QString namesOrAll(const QStringList& o, const Arguments& a) {
    const bool all = a.has(QStringLiteral("--all"));
    if (all && !o.isEmpty()) return QStringLiteral("give names or --all, not both");
    if (a.has(kJson) && !a.has(QStringLiteral("--dry-run"))) return QStringLiteral("--json goes with --dry-run");
    return all || !o.isEmpty() ? QString() : QStringLiteral("a name (or --all) is missing");
}

QString listChoice(const QStringList& o, const Arguments& a) {
    // Both filters at once would list nothing.
    if (a.has(QStringLiteral("--installed")) && a.has(QStringLiteral("--available")))
        return QStringLiteral("--installed or --available, not both");
    return o.size() > 1 ? QStringLiteral("one name pattern only") : QString();
}

QString toolFiles(const QStringList& o, const Arguments& a) {
    // The checks run in order and the first problem found is returned, before the operand count is
    // checked.
    if (a.has(QStringLiteral("--output")) && a.has(QStringLiteral("--delete-sources")))
        return QStringLiteral("--output leaves the files given where they are: not with --delete-sources");
    if (a.has(QStringLiteral("--level")) && !a.has(QStringLiteral("--native")))
        return QStringLiteral("--level sets our own engine's level: only with --native");
    if (const QString level = levelProblem(a); !level.isEmpty()) return level;
    return someOperands(o, a);
}

QString shellName(const QStringList& o, const Arguments&) {
    if (o.size() != 1) return QStringLiteral("name one shell: bash, zsh or fish");
    // The shell name is matched with its letter case: "Bash" is refused.
    return QStringList{QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")}.contains(o.first())
               ? QString()
               : QStringLiteral("unknown shell %1 (bash, zsh or fish)").arg(o.first());
}

QString keyValuePairs(const QStringList& o, const Arguments&) {
    // An empty or odd operand count cannot form pairs.
    if (o.isEmpty() || o.size() % 2 != 0) return QStringLiteral("give KEY VALUE pairs");
    static const QStringList keys{QStringLiteral("game"), QStringLiteral("maps"), QStringLiteral("demos"),
                                  QStringLiteral("subdirs"), QStringLiteral("gametypes")};
    for (qsizetype i = 0; i < o.size(); i += 2) {
        const QString key = o.at(i).toLower();
        // Keys are matched in any letter case, but the value of subdirs only as "on" or "off":
        // "ON" is refused.
        if (!keys.contains(key)) return QStringLiteral("unknown key %1 (game, maps, demos, subdirs, gametypes)").arg(o.at(i));
        if (key == u"subdirs" && o.at(i + 1) != u"on" && o.at(i + 1) != u"off")
            return QStringLiteral("subdirs takes on or off");
    }
    return {};
}

// ---- the collection check ----

Exit check(Session& s, const QStringList&, const Arguments& a) {
    // A check made while another program installs would take its half-done work for damage.
    const FolderLock lock = FolderLock::take(s.state);
    // When another program holds the folder, its refusal text is shown and nothing is checked.
    if (!lock.held()) {
        s.dialogs.error(lock.refusal());
        return Exit::Failed;
    }
    // A repair works through the session's context; a plain check only reads the state, the
    // records and the archives.
    const collectioncheck::Report report = a.has(QStringLiteral("--repair"))
                                               ? collectioncheck::repair(s.context())
                                               : collectioncheck::check(s.state, s.maps, &s.archives);
    if (a.has(QStringLiteral("--json"))) {
        // The report's own object gets the version key added before printing.
        QJsonObject json = report.json().object();
        json.insert(QStringLiteral("version"), 1);
        printJson(json);
    } else {
        QStringList lines = report.lines();
        if (!report.error.isEmpty()) lines.removeLast();   // the error goes to standard error below
        for (const QString& line : std::as_const(lines)) printOut(line);
        // The consistency line appears only when the report has neither findings nor an error.
        if (report.findings.isEmpty() && report.error.isEmpty())
            printOut(QStringLiteral("The collection is consistent: %1 record(s), %2 installed, %3 game file(s) checked")
                         .arg(report.counts.records)
                         .arg(report.counts.installed)
                         .arg(report.counts.files));
        // What the originals of replaced game files take on disk.
        const backups::Usage kept = backups::usage(s.state);
        // Bytes are shown in MB with one decimal: 1572864 bytes gives "1.5".
        printOut(QStringLiteral("backups: %1 files, %2 MB").arg(kept.files).arg(double(kept.bytes) / (1024 * 1024), 0, 'f', 1));
    }
    if (!report.error.isEmpty()) printErr(QStringLiteral("error: ") + report.error);
    return report.ok() ? Exit::Ok : Exit::Failed;
}

// ---- the manual page and the shell completions ----

Exit completion(Session&, const QStringList& o, const Arguments&) {
    // shellName has let only bash, zsh or fish through, so anything not bash or zsh here is fish.
    const Shell shell = o.first() == u"bash" ? Shell::Bash : o.first() == u"zsh" ? Shell::Zsh : Shell::Fish;
    terminal::write(terminal::Stream::Output, completionScript(shell));
    return Exit::Ok;
}

Exit manual(Session&, const QStringList&, const Arguments&) {
    terminal::write(terminal::Stream::Output, manualPage());
    return Exit::Ok;
}

// ---- the table ----

// Where install puts each kind of file, from the extension table itself: ".ukx into Animations, ...".
QString placementText() {
    // Built from gamefiles::rows, so the help text changes along with the placement table.
    QStringList parts;
    for (const gamefiles::Row& row : gamefiles::rows()) {
        QString folder = settings::subFolderName(row.folder);
        // Only the first letter of the folder name is raised.
        folder[0] = folder[0].toUpper();
        // The extension is stored as UTF-16 text and turned into a QString here.
        parts << QStringLiteral("%1 into %2").arg(QString::fromUtf16(row.extension), folder);
    }
    QString text = QStringLiteral("Files go by kind: ");
    qsizetype width = text.size();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Every part but the last ends with ", "; the last ends with "; other", which the closing
        // text continues.
        const QString part = parts.at(i) + (i + 1 < parts.size() ? QStringLiteral(", ") : QStringLiteral("; other"));
        // Before a part would take the line past 100 characters, the trailing space is trimmed and
        // a new line begun. The first line starts with the 18 characters of "Files go by kind: ".
        if (width + part.size() > 100) {
            text = text.trimmed() + u'\n';
            width = 0;
        }
        text += part;
        width += part.size();
    }
    return text + QStringLiteral(" kinds stay in the archive.");
}


const QList<Option>& ownOptions() {
    // The options of single commands, each with its value name (empty for a switch) and help text;
    // a command accepts only those listed in its own table entry.
    static const QList<Option> options{
        {QStringLiteral("--json"), {}, QStringLiteral("print the result as JSON")},
        {QStringLiteral("--installed"), {}, QStringLiteral("only the installed maps")},
        {QStringLiteral("--available"), {}, QStringLiteral("only the archives not installed")},
        {QStringLiteral("--gametype"), QStringLiteral("TYPE"), QStringLiteral("only maps of this gametype (CTF, DM, BR, CTF4*, ...)")},
        {QStringLiteral("--all"), {}, QStringLiteral("every map of the list")},
        {QStringLiteral("--delete-archive"), {}, QStringLiteral("delete the archives once installed (asks; --yes answers)")},
        {QStringLiteral("--keep-going"), {}, QStringLiteral("go on past an archive that fails; every failure is listed at the end")},
        {QStringLiteral("--maps-only"), {}, QStringLiteral("only the cached maps (.ut2)")},
        {QStringLiteral("--delete-sources"), {}, QStringLiteral("delete the files given once done (asks after a failure)")},
        {QStringLiteral("--repair"), {}, QStringLiteral("mend what can be mended without guessing")},
        {QStringLiteral("--dry-run"), {}, QStringLiteral("say what would be done and change nothing")},
        {QStringLiteral("--screenshot"), QStringLiteral("FILE"),
         QStringLiteral("write the map's screenshot as a PNG (of several maps: into the folder FILE)")},
        {QStringLiteral("--output"), QStringLiteral("DIR"),
         QStringLiteral("write the packages into DIR, leaving the files given (and the game folder) as they are")},
        {QStringLiteral("--native"), {}, QStringLiteral("use Tarrow's own .uz2 engine (zlib) instead of the game's UCC")},
        {QStringLiteral("--level"), QStringLiteral("N"), QStringLiteral("zlib level of Tarrow's own engine, 1 (fastest) to 9 (smallest); default 9")},
    };
    return options;
}

const QList<Option>& globalOptionList() {
    // Options that every command takes; the fourth field, where present, is a short form such as
    // -y.
    static const QList<Option> options{
        {QStringLiteral("--home"), QStringLiteral("DIR"),
         QStringLiteral("the program folder (tarrow.ini, map database, mi_temp); default: the current folder")},
        {QStringLiteral("--replace"), QStringLiteral("ask|yes|no|all"),
         QStringLiteral("answer to \"already exists. Proceed anyway?\"; default: ask on a terminal, else no")},
        {QStringLiteral("--yes"), {}, QStringLiteral("answer yes to every confirmation (delete archives, maps, cache, sources)"),
         QStringLiteral("-y")},
        {QStringLiteral("--quiet"), {}, QStringLiteral("print only results, errors and warnings (no progress, no \"Installed ...\")"),
         QStringLiteral("-q")},
        {QStringLiteral("--wait"), QStringLiteral("SECONDS"),
         QStringLiteral("how long to wait for another program changing the folder's files; default: 5")},
        {QStringLiteral("--password-file"), QStringLiteral("FILE"),
         QStringLiteral("the password of encrypted archives: the file's first line")},
        {QStringLiteral("--help"), {}, QStringLiteral("show the help (of a command) and end"), QStringLiteral("-h")},
        {QStringLiteral("--version"), {}, QStringLiteral("show the version and end"), QStringLiteral("-v")},
    };
    return options;
}

const QList<Command>& table() {
    // Each inline entry gives the name, synopsis, one-line summary, help text, accepted options,
    // what it needs, the checker and the handler, and may add a folder mode and the kind of
    // operand it takes. The list is built once, on first use, so install's help text computes
    // placementText only then.
    static const QList<Command> commands{
        {QStringLiteral("config show"), {}, QStringLiteral("show the configuration"),
         QStringLiteral("Shows the game folder, the saved-maps folder, the demos folder, whether the saved-maps\n"
                        "folder's sub-folders count, and the additional gametypes."),
         {}, Needs::Nothing, noOperands, configShow},
        {QStringLiteral("config set"), QStringLiteral("KEY VALUE [KEY VALUE ...]"),
         QStringLiteral("change the configuration (game, maps, demos, subdirs, gametypes)"),
         QStringLiteral("Keys: game DIR, maps DIR, demos DIR, subdirs on|off, gametypes \"CTF4, VIP\".\n"
                        "Several pairs in one call, e.g. config set game /srv/ut2003 maps /srv/maps.\n"
                        "The folders must exist; the game folder must hold the game. A new program folder needs\n"
                        "game and maps. After saving, the map database is brought up to date."),
         {}, Needs::Nothing, keyValuePairs, configSet, Folder::Held, Takes::ConfigPairs},
        {QStringLiteral("update"), {}, QStringLiteral("bring the map database up to date with the saved-maps folders"),
         QStringLiteral("Reads the archives new in the saved-maps folders into the map database and drops those\n"
                        "gone. The commands that use the map database do this first by themselves."),
         {}, Needs::Configuration, noOperands, update},
        {QStringLiteral("list"), QStringLiteral("[PATTERN] [--installed|--available] [--gametype TYPE] [--json]"),
         QStringLiteral("list the archives to install and the installed maps"),
         QStringLiteral("One line per archive: available or installed, its map, the archive. PATTERN keeps the lines\n"
                        "whose map or archive fits it (CTF-*, *face*; without * or ?, any name holding it).\n"
                        "JSON: {\"version\": 1, \"available\": [MAP...], \"installed\": [MAP...]}, each MAP\n"
                        "{\"archive\", \"map\", \"installed\", \"folder\", \"archiveDeleted\", \"files\": [its files in\n"
                        "the game, as paths], \"title\", \"author\", \"players\": {\"min\", \"max\"}|null}; a key is left\n"
                        "out when not asked for."),
         {QStringLiteral("--installed"), QStringLiteral("--available"), QStringLiteral("--gametype"), kJson},
         Needs::MapDatabase, listChoice, list, Folder::Held, Takes::Pattern},
        {QStringLiteral("files"), QStringLiteral("ARCHIVE [--json]"), QStringLiteral("show what a saved archive holds"),
         QStringLiteral("Lists the archive's files by category (Files other, Song, Text, Picture).\n"
                        "JSON: {\"archive\", \"folder\", \"files\": [{\"name\", \"stored\", \"category\"}]}."),
         {kJson}, Needs::MapDatabase, oneOperand, files, Folder::Held, Takes::KnownArchive},
        {QStringLiteral("install"),
         QStringLiteral("ARCHIVE...|PATH...|--all [--delete-archive] [--keep-going] [--dry-run [--json]]"),
         QStringLiteral("install maps from saved archives"),
         QStringLiteral("ARCHIVE is an archive of the install list, as listed (letter case aside), without its\n"
                        "extension, or the map it holds (DM-Bar for dm-bar_v2.zip). PATH is an archive elsewhere:\n"
                        "it is copied into the saved-maps folder first. A game file the map would replace is asked\n"
                        "about (--replace); an archive whose file is kept is skipped. --dry-run prints the plan:\n"
                        "each file an archive would place, replace, merge or leave, and what its maps need once the\n"
                        "whole batch is in; with --json {\"version\":1,\"plan\":[{\"archive\",\"actions\":[{\"action\",\n"
                        "\"path\",\"why\"}],\"needs\":[{\"map\",\"package\",\"where\"}]}]}. Nothing is installed.\n"
                        "The install ends at the first archive that fails (nothing of that one is installed) and\n"
                        "names the archives it did not try; with --keep-going it goes on with the next archive and\n"
                        "lists every failure at the end. Either way a failure gives exit 1.\n") + placementText(),
         {QStringLiteral("--all"), QStringLiteral("--delete-archive"), QStringLiteral("--keep-going"),
          QStringLiteral("--dry-run"), kJson},
         Needs::MapDatabase, namesOrAll, install, Folder::Held, Takes::Installable},
        {QStringLiteral("uninstall"), QStringLiteral("MAP...|--all [--dry-run [--json]]"), QStringLiteral("uninstall installed maps"),
         QStringLiteral("MAP is a line of the installed list (CTF-Foo), its archive's name (CTF-Foo.zip) or the map\n"
                        "it holds. Files another installed map shares stay. --dry-run prints the plan: the files\n"
                        "it would remove, keep and give back from the backups (--json as install's), and removes\n"
                        "nothing."),
         {QStringLiteral("--all"), QStringLiteral("--dry-run"), kJson}, Needs::MapDatabase, namesOrAll, uninstall,
         Folder::Held, Takes::Installed},
        {QStringLiteral("delete"), QStringLiteral("ARCHIVE... [--dry-run]"), QStringLiteral("delete saved archives from the disk"),
         QStringLiteral("Asks first (--yes answers). Any number of archives; they go 20 at a time. --dry-run names\n"
                        "the archives it would delete."),
         {QStringLiteral("--dry-run")}, Needs::MapDatabase, someOperands, deleteArchives, Folder::Held, Takes::SavedArchive},
        {QStringLiteral("cache list"), QStringLiteral("[--maps-only] [--json]"), QStringLiteral("list the game's download cache"),
         QStringLiteral("Names the cached files by their names in the game. JSON: {\"files\": [names]}."),
         {QStringLiteral("--maps-only"), kJson}, Needs::Configuration, noOperands, cacheList},
        {QStringLiteral("cache install"), QStringLiteral("NAME..."), QStringLiteral("install cached files into the game"),
         QStringLiteral("Takes the file (and the cached files it uses) out of the cache into the game."), {},
         Needs::Configuration, someOperands, cacheInstall, Folder::Held, Takes::Cached},
        {QStringLiteral("cache zip"), QStringLiteral("NAME..."), QStringLiteral("save cached files to a ZIP archive"),
         QStringLiteral("Takes the file (and the cached files it uses) out of the cache into NAME.zip in the\n"
                        "saved-maps folder."),
         {}, Needs::Configuration, someOperands, cacheZip, Folder::Held, Takes::Cached},
        {QStringLiteral("cache install-zip"), QStringLiteral("NAME..."), QStringLiteral("both: install and save to ZIP"),
         QStringLiteral("Installs the file (and the cached files it uses) and saves them to NAME.zip."), {},
         Needs::Configuration, someOperands, cacheInstallZip, Folder::Held, Takes::Cached},
        {QStringLiteral("cache delete"), QStringLiteral("NAME..."), QStringLiteral("delete cached files"),
         QStringLiteral("Deletes the cached file and its line of the cache index."), {}, Needs::Configuration,
         someOperands, cacheDelete, Folder::Held, Takes::Cached},
        {QStringLiteral("cache clear"), {}, QStringLiteral("delete every cached file"),
         QStringLiteral("Asks first (--yes answers)."), {}, Needs::Configuration, noOperands, cacheClear},
        {QStringLiteral("compress"), QStringLiteral("FILE... [--output DIR | --delete-sources] [--native [--level N]]"),
         QStringLiteral("compress packages to .uz2 with the game's UCC"),
         QStringLiteral("Runs UCC compress on each file, reporting each and the summary. A file that is not there\n"
                        "is skipped with a warning. --output DIR (for a redirect server) writes the .uz2 files into\n"
                        "DIR and leaves the game folder untouched. --native compresses with Tarrow's own engine\n"
                        "(zlib, no UCC needed): FILE.uz2 is written whole, read back and checked against FILE before\n"
                        "it takes its name; --level 1-9 (default 9). For a whole redirect folder see redirect."),
         {QStringLiteral("--delete-sources"), QStringLiteral("--output"), QStringLiteral("--native"), QStringLiteral("--level")},
         Needs::Configuration, toolFiles, compress, Folder::AsNeeded, Takes::Files},
        {QStringLiteral("decompress"), QStringLiteral("FILE... [--output DIR | --delete-sources] [--native]"),
         QStringLiteral("decompress .uz2 packages with the game's UCC"),
         QStringLiteral("Runs UCC decompress on each file, reporting each and the summary. --output DIR works on\n"
                        "copies in DIR, so what UCC writes lands there. --native decompresses with Tarrow's own\n"
                        "engine: X.uz2 becomes X beside it (or in DIR); a damaged file (a block that does not\n"
                        "inflate to the size it gives, a cut file) is reported and nothing of it is written."),
         {QStringLiteral("--delete-sources"), QStringLiteral("--output"), QStringLiteral("--native")},
         Needs::Configuration, toolFiles, decompress, Folder::AsNeeded, Takes::Files},
        redirectCommand(),
        {QStringLiteral("check"), QStringLiteral("[--repair] [--json]"),
         QStringLiteral("check that the records and the game folder agree"),
         QStringLiteral("Every installed map's files are in the game, every shared file is counted once for each\n"
                        "installed map naming it (one more when the game had it first), every record's archive is\n"
                        "in the saved-maps folders or was deleted after installation, no file is named twice, an\n"
                        "installed map's record names only files its archive places, and the map database is whole\n"
                        "(database-damaged findings give the byte offset of each damaged record).\n"
                        "Each finding is one line: kind: archive: file: what is wrong; what a repair does.\n"
                        "--repair mends what can be mended without guessing (counts, files that are gone, names\n"
                        "given twice) and only reports the rest; a damaged map database is mended first and alone\n"
                        "(its bytes kept as ut2k3mapsv2.damaged). Exit 0 when nothing is left unmended.\n"
                        "JSON: {\"version\": 1, \"ok\", \"repair\", \"error\"?, \"findings\": [{\"kind\", \"archive\", \"file\",\n"
                        "\"detail\", \"action\", \"repairable\", \"repaired\", \"offset\"?}], \"counts\": {\"records\", \"installed\",\n"
                        "\"files\", \"shared\", \"findings\", \"repaired\"}}."),
         {QStringLiteral("--repair"), kJson}, Needs::Configuration, noOperands, check},
        needsCommand(),
        infoCommand(),
        {QStringLiteral("completion"), QStringLiteral("bash|zsh|fish"), QStringLiteral("print the shell completion script"),
         QStringLiteral("e.g. tarrow-cli completion bash > ~/.local/share/bash-completion/completions/tarrow-cli\n"
                        "(scripts/install.sh puts all three in place)."),
         {}, Needs::Nothing, shellName, completion, Folder::Untouched, Takes::Shell},
        {QStringLiteral("manual"), {}, QStringLiteral("print the manual page (roff)"),
         QStringLiteral("e.g. tarrow-cli manual | man -l -"), {}, Needs::Nothing, noOperands, manual, Folder::Untouched},
    };
    return commands;
}

}  // namespace

// QList stores its items contiguously, so it converts to a span; since the list is static, the
// span stays valid after the call.
std::span<const Command> commands() { return table(); }

std::span<const Option> commandOptions() {
    // Global options first, then the commands' own; the merged list is static so the span returned
    // does not point at a temporary.
    static const QList<Option> all = globalOptionList() + ownOptions();
    return all;
}

std::span<const Option> globalOptions() { return globalOptionList(); }

// Prints the problem, when there is one, then the usage line and a pointer to the command's help.
Exit usage(const Command& command, const QString& problem) {
    if (!problem.isEmpty()) printErr(QStringLiteral("tarrow-cli: ") + problem);
    // trimmed drops the trailing space left when the synopsis is empty, as for update, so the
    // usage line then ends in the command name.
    const QString line = (command.name + u' ' + command.synopsis).trimmed();
    printErr(QStringLiteral("Usage: tarrow-cli [OPTIONS] %1\nSee tarrow-cli %2 --help.").arg(line, command.name));
    return Exit::Usage;
}

}  // namespace cli
