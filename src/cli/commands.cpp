#include "cli/commands.h"

#include "cache/cacheactions.h"
#include "cache/cacheindex.h"
#include "cli/needscommand.h"
#include "cli/output.h"
#include "commands/folderlock.h"
#include "commands/programfolder.h"
#include "database/collectioncheck.h"
#include "database/maplists.h"
#include "gametools/packages.h"
#include "install/install.h"
#include "platform/fs.h"
#include "state/gamefiles.h"
#include "uninstall/uninstall.h"
#include "windows/inspection.h"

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

const QString kAll = QStringLiteral("ALL");

// Lines as the window's sorted lists show them: ignoring letter case, equal lines in their order.
void sortLikeTheLists(QStringList& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

void printJson(const QJsonObject& object) {
    printOut(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed());
}

QJsonArray jsonStrings(const QStringList& list) { return QJsonArray::fromStringList(list); }

// The names a user may give for a thing, each with the thing it names.
struct Alias {
    QString spelling;
    QString target;
};

// The things the names give, in the order of `order`. A name is matched exactly as spelled first, then
// ignoring letter case (as the game's folders compare names). An unknown name, or one that fits two
// things, is told; nothing is picked then.
bool pick(const QStringList& names, const QList<Alias>& aliases, const QStringList& order, const QString& what,
          QStringList& picked) {
    QHash<QString, QStringList> bySpelling;
    QHash<QString, QStringList> byKey;
    const auto note = [](QStringList& fits, const QString& target) {
        if (!fits.contains(target)) fits << target;
    };
    for (const Alias& a : aliases) {
        note(bySpelling[a.spelling], a.target);
        note(byKey[gamefiles::nameKey(a.spelling)], a.target);
    }
    QStringList targets;
    QSet<QString> chosen;
    bool ok = true;
    for (const QString& name : names) {
        const QStringList fits = bySpelling.contains(name) ? bySpelling.value(name) : byKey.value(gamefiles::nameKey(name));
        if (fits.size() == 1) {
            if (!chosen.contains(fits.first())) targets << fits.first();
            chosen.insert(fits.first());
            continue;
        }
        ok = false;
        if (fits.isEmpty())
            printErr(QStringLiteral("error: %1 is not %2").arg(name, what));
        else
            printErr(QStringLiteral("error: %1 names more than one: %2 (give it as spelled)").arg(name, fits.join(u", ")));
    }
    if (!ok) return false;
    picked.clear();
    for (const QString& line : order)
        if (chosen.remove(line)) picked << line;
    for (const QString& target : std::as_const(targets))
        if (chosen.contains(target)) picked << target;   // things outside the order, as named
    return true;
}

QList<Alias> aliasesOf(const QStringList& lines) {
    QList<Alias> out;
    for (const QString& line : lines) out.append({line, line});
    return out;
}

// Archives of the install list, named as listed or by their map's name (the archive's name less its
// extension, as the installed list shows it).
QList<Alias> archiveAliases(const QStringList& archives) {
    QList<Alias> out = aliasesOf(archives);
    for (const QString& archive : archives) out.append({maplists::uninstallLine(archive), archive});
    return out;
}

// The filter mask for --gametype: the configured gametype shown by that name, or the text itself as a
// mask ("CTF", "CTF4*"); every map without the option.
QString gametypeMask(const Session& s, const Arguments& a) {
    if (!a.has(QStringLiteral("--gametype"))) return kAll;
    const QString wanted = a.value(QStringLiteral("--gametype"));
    for (const auto& [shown, mask] : settings::filterEntries(s.loaded.filterString))
        if (shown.compare(wanted, Qt::CaseInsensitive) == 0) return mask;
    return wanted;
}

struct MapTable {
    QList<MapRecord> records;
    maplists::Lists lists;   // sorted as the window shows them
};

bool readMaps(Session& s, MapTable& t, const QString& mask = kAll) {
    QString error;
    if (!s.maps.load(t.records, &error)) {
        s.dialogs.error(error);
        return false;
    }
    t.lists = maplists::build(t.records, mask, mask, s.state.layout.lookInSubdirs, s.state.layout.savedMaps);
    sortLikeTheLists(t.lists.install);
    sortLikeTheLists(t.lists.uninstall);
    t.lists.uninstall.removeDuplicates();
    return true;
}

// Where an installed file lies in the game, as the disk spells it.
QString gamePath(const Session& s, const QString& file) {
    return fs::resolve(gamefiles::folderFor(s.state.layout, file) + file);
}

// ---- config ----

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

Exit configShow(Session& s, const QStringList&, const Arguments&) {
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
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(typed).absoluteFilePath()));
}

Exit configSet(Session& s, const QStringList& operands, const Arguments&) {
    settings::Configuration c{settings::NotSet, settings::NotSet, settings::NotSet, true, QString()};
    if (!s.state.notConfigured)
        c = s.loaded;
    else if (s.loaded.foldersRead)
        c.lookInSubdirs = s.loaded.lookInSubdirs;
    for (qsizetype i = 0; i < operands.size(); i += 2) {
        const QString key = operands.at(i).toLower();
        const QString value = operands.at(i + 1);
        if (key == u"game" || key == u"maps" || key == u"demos") {
            const QString folder = chosenFolder(value);
            if (!fs::folderExists(folder)) {
                printErr(QStringLiteral("error: the folder %1 does not exist").arg(folder));
                return Exit::Failed;
            }
            if (key == u"game" && !settings::isGameFolder(folder)) {
                s.dialogs.error(settings::wrongGameFolderText(folder));
                return Exit::Failed;
            }
            (key == u"game" ? c.gameFolder : key == u"maps" ? c.savedMaps : c.demos) = folder;
        } else if (key == u"subdirs") {
            c.lookInSubdirs = value == u"on";
        } else {
            c.additionalGametypes = value;
        }
    }
    if (!settings::save(s.state, s.dialogs, c)) return Exit::Failed;
    // Saved: the configuration is read again and the map database brought up to date, as in the window.
    s.loaded = {};
    if (!settings::load(s.state, s.loaded)) {
        s.dialogs.error(QStringLiteral("Missing configuration.\nFile or directory may have been deleted"));
        return Exit::Failed;
    }
    // A folder configured for the first time gets its record files now.
    if (!programfolder::prepare(s.state, s.maps, s.dialogs) || !s.updateDatabase()) return Exit::Failed;
    printOut(QStringLiteral("\\o/ Configuration succesfully saved"));
    return Exit::Ok;
}

// ---- the map database ----

Exit update(Session& s, const QStringList&, const Arguments&) {
    int read = 0;
    if (!s.updateDatabase(&read)) return Exit::Failed;
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    printOut(QStringLiteral("Map database updated: %1 archive(s) read, %2 to install, %3 installed")
                 .arg(read)
                 .arg(t.lists.install.size())
                 .arg(t.lists.uninstall.size()));
    return Exit::Ok;
}

Exit list(Session& s, const QStringList&, const Arguments& a) {
    const bool onlyInstalled = a.has(QStringLiteral("--installed"));
    const bool onlyAvailable = a.has(QStringLiteral("--available"));
    MapTable t;
    if (!readMaps(s, t, gametypeMask(s, a))) return Exit::Failed;
    const bool json = a.has(QStringLiteral("--json"));
    // The records behind the lines, found in one pass: a collection of thousands lists without a search
    // of the table for every line.
    QHash<QString, const MapRecord*> firstOfArchive;
    QHash<QString, QList<const MapRecord*>> installedOfLine;
    if (json)
        for (const MapRecord& r : std::as_const(t.records)) {
            if (!firstOfArchive.contains(r.archive_name)) firstOfArchive.insert(r.archive_name, &r);
            if (r.installed == 1) installedOfLine[maplists::uninstallLine(r.archive_name)] << &r;
        }
    QJsonObject out;
    if (!onlyInstalled) {
        QJsonArray available;
        for (const QString& name : std::as_const(t.lists.install)) {
            if (!json) {
                printOut(QStringLiteral("available  ") + name);
                continue;
            }
            available.append(QJsonObject{{QStringLiteral("archive"), name},
                                         {QStringLiteral("folder"), firstOfArchive.value(name)->folder}});
        }
        out.insert(QStringLiteral("available"), available);
    }
    if (!onlyAvailable) {
        QJsonArray installed;
        for (const QString& line : std::as_const(t.lists.uninstall)) {
            if (!json) {
                printOut(QStringLiteral("installed  ") + line);
                continue;
            }
            for (const MapRecord* r : installedOfLine.value(line)) {
                QStringList files;
                for (const QString& f : r->files) files << gamePath(s, f);
                installed.append(QJsonObject{{QStringLiteral("name"), line},
                                             {QStringLiteral("archive"), r->archive_name},
                                             {QStringLiteral("archiveDeleted"), r->archive_deleted != 0},
                                             {QStringLiteral("files"), jsonStrings(files)}});
            }
        }
        out.insert(QStringLiteral("installed"), installed);
    }
    if (json) printJson(out);
    return Exit::Ok;
}

Exit files(Session& s, const QStringList& operands, const Arguments& a) {
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    QStringList archives;
    for (const MapRecord& r : std::as_const(t.records))
        if (r.archive_deleted == 0) archives << r.archive_name;
    const QList<Alias> aliases = archiveAliases(archives);
    QStringList picked;
    if (!pick(operands, aliases, {}, QStringLiteral("a saved archive of the map database"), picked)) return Exit::Failed;
    const MapRecord& r = t.records.at(MapDatabase::find(t.records, picked.first()));
    if (!fs::fileExists(r.folder + r.archive_name)) {
        printErr(QStringLiteral("error: %1 is no longer in %2").arg(r.archive_name, r.folder));
        return Exit::Failed;
    }
    const QList<archive::ListedFile> listed = inspection::listArchive(s.archives, s.dialogs, r.folder, r.archive_name);
    if (a.has(QStringLiteral("--json"))) {
        QJsonArray entries;
        for (const archive::ListedFile& f : listed)
            entries.append(QJsonObject{{QStringLiteral("name"), f.name},
                                       {QStringLiteral("stored"), f.stored},
                                       {QStringLiteral("category"), inspection::caption(inspection::columnFor(f.name))}});
        printJson({{QStringLiteral("archive"), r.archive_name},
                   {QStringLiteral("folder"), r.folder},
                   {QStringLiteral("files"), entries}});
        return Exit::Ok;
    }
    printOut(inspection::nameLine(r.archive_name, int(listed.size())));
    printOut(inspection::locationLine(r.folder));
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

Exit install(Session& s, const QStringList& operands, const Arguments& a) {
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    const bool all = a.has(QStringLiteral("--all"));
    if (all && t.lists.install.isEmpty()) {
        printOut(QStringLiteral("Nothing to install"));
        return Exit::Ok;
    }
    QStringList selection;
    if (!pick(all ? t.lists.install : operands, archiveAliases(t.lists.install), t.lists.install,
              QStringLiteral("in the install list"), selection))
        return Exit::Failed;

    const install::InstallOutcome outcome =
        install::installSavedMaps(s.context(), selection, a.has(QStringLiteral("--delete-archive")));
    for (const QString& name : outcome.installed) printOut(QStringLiteral("Installed ") + name);
    for (const QString& name : outcome.deleted) printOut(QStringLiteral("Deleted archive ") + name);
    bool whole = outcome.ended == install::InstallOutcome::Ended::Done;
    for (const QString& name : outcome.needsRefused) {
        printErr(QStringLiteral("skipped %1: a map needs packages the game does not have").arg(name));
        whole = false;
    }
    if (!outcome.needsWarned.isEmpty()) whole = false;   // installed, but the game will not load a map
    for (const auto& [archiveName, file] : outcome.declined) {
        printErr(QStringLiteral("skipped %1: %2 already exists in the game").arg(archiveName, file));
        whole = false;
    }
    if (outcome.ended == install::InstallOutcome::Ended::Done) {
        for (const QString& name : std::as_const(selection)) {
            const bool declined = std::any_of(outcome.declined.cbegin(), outcome.declined.cend(),
                                              [&](const auto& d) { return d.first == name; });
            if (outcome.installed.contains(name) || declined || outcome.needsRefused.contains(name)) continue;
            printErr(QStringLiteral("skipped %1: nothing of it was installed").arg(name));
            whole = false;
        }
        printOut(s.progress.doneText());
    }
    return whole ? Exit::Ok : Exit::Failed;
}

Exit uninstall(Session& s, const QStringList& operands, const Arguments& a) {
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    const bool all = a.has(QStringLiteral("--all"));
    if (all && t.lists.uninstall.isEmpty()) {
        printOut(QStringLiteral("Nothing to uninstall"));
        return Exit::Ok;
    }
    QList<Alias> aliases = aliasesOf(t.lists.uninstall);   // a line, or the name of its archive
    for (const MapRecord& r : std::as_const(t.records))
        if (r.installed == 1) aliases.append({r.archive_name, maplists::uninstallLine(r.archive_name)});
    QStringList selection;
    if (!pick(all ? t.lists.uninstall : operands, aliases, t.lists.uninstall, QStringLiteral("an installed map"),
              selection))
        return Exit::Failed;

    const uninstall::Outcome outcome = uninstall::uninstallMaps(s.context(), selection);
    if (!outcome.ok) return Exit::Failed;
    for (const QString& line : std::as_const(selection))
        if (!outcome.skipped.contains(line) && !outcome.kept.contains(line)) printOut(QStringLiteral("Uninstalled ") + line);
    for (const QString& line : outcome.skipped) printErr(QStringLiteral("skipped %1: not installed").arg(line));
    for (const QString& line : outcome.kept)
        printErr(QStringLiteral("kept %1: another installed map needs a package only it brought").arg(line));
    if (outcome.kept.size() < selection.size()) printOut(s.progress.doneText());
    return outcome.skipped.isEmpty() && outcome.kept.isEmpty() ? Exit::Ok : Exit::Failed;
}

// The window deletes at most 20 selected archives at a time; here every named archive goes, 20 to a
// run, the first run's confirmation answering for the rest.
Exit deleteArchives(Session& s, const QStringList& operands, const Arguments&) {
    MapTable t;
    if (!readMaps(s, t)) return Exit::Failed;
    QStringList selection;
    if (!pick(operands, archiveAliases(t.lists.install), t.lists.install, QStringLiteral("in the install list"), selection))
        return Exit::Failed;
    bool whole = true;
    for (qsizetype from = 0; from < selection.size(); from += install::MaxArchivesPerDelete) {
        const QStringList batch = selection.mid(from, install::MaxArchivesPerDelete);
        const install::DeleteOutcome outcome = install::deleteSavedMaps(s.context(), batch);
        for (const QString& name : outcome.deleted) printOut(QStringLiteral("Deleted ") + name);
        if (outcome.deleted.size() != batch.size() || !outcome.error.isEmpty()) whole = false;
        if (!s.dialogs.lastConfirmed() || !outcome.error.isEmpty()) break;
        s.dialogs.confirmAll();
    }
    return whole ? Exit::Ok : Exit::Failed;
}

// ---- the download cache ----

Exit cacheList(Session& s, const QStringList&, const Arguments& a) {
    const cacheindex::Listing listing = cacheindex::list(s.state.layout.cache, a.has(QStringLiteral("--maps-only")));
    if (!listing.ok) {
        s.dialogs.error(QStringLiteral("I can't find the cache.ini"));
        return Exit::Failed;
    }
    QStringList shown = listing.shown;
    sortLikeTheLists(shown);
    if (a.has(QStringLiteral("--json"))) {
        printJson({{QStringLiteral("files"), jsonStrings(shown)}});
        return Exit::Ok;
    }
    for (const QString& name : std::as_const(shown)) printOut(name);
    return Exit::Ok;
}

Exit cacheAction(Session& s, const QStringList& operands, cacheactions::Action action) {
    const QString cache = s.state.layout.cache;
    cacheindex::Listing listing = cacheindex::list(cache, false);
    if (!listing.ok) {
        s.dialogs.error(QStringLiteral("I can't find the cache.ini"));
        return Exit::Failed;
    }
    QStringList names;
    if (!pick(operands, aliasesOf(listing.all), {}, QStringLiteral("in the cache"), names)) return Exit::Failed;
    bool whole = true;
    for (const QString& name : std::as_const(names)) {
        if (!listing.all.contains(name)) {   // taken with a file named before, which uses it
            printOut(QStringLiteral("%1 was taken with an earlier file").arg(name));
            continue;
        }
        s.progress.open();
        cacheactions::go(s.context(), {name, action, listing.all}, [&] { listing = cacheindex::list(cache, false); });
        if (s.progress.offeredOk()) {
            printOut(name + QStringLiteral(": ") + s.progress.doneText());
        } else {
            whole = false;
        }
    }
    return whole ? Exit::Ok : Exit::Failed;
}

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

Exit cacheClear(Session& s, const QStringList&, const Arguments&) {
    const int before = s.dialogs.troubles();
    cacheactions::clearAll(s.context(), [] {});
    if (s.dialogs.troubles() != before) return Exit::Failed;
    printOut(QStringLiteral("Cache cleared"));
    return Exit::Ok;
}

// ---- compressing packages ----

// The tool's run log, line by line on standard output.
class PrintedLog : public packages::RunLog {
public:
    void show() override {}
    void add(const QString& line) override { printOut(line); }
    void clear() override {}
};

Exit runTool(Session& s, const QStringList& operands, const Arguments& a, packages::Mode mode) {
    packages::Run request;
    request.mode = mode;
    request.deleteSources = a.has(QStringLiteral("--delete-sources"));
    bool found = true;
    for (const QString& operand : operands) {
        const QString path = QDir::toNativeSeparators(QFileInfo(operand).absoluteFilePath());
        if (!fs::fileExists(path)) {
            printErr(QStringLiteral("error: there is no file %1").arg(path));
            found = false;
        }
        request.paths << path;
        request.names << fs::bareName(path);
    }
    if (!found) return Exit::Failed;
    PrintedLog log;
    packages::Counts counts;
    const int before = s.dialogs.troubles();
    const packages::RunEnd end = packages::run(s.state, s.dialogs, s.window, log, request, &counts);
    const bool whole = end == packages::RunEnd::Completed && counts.failed() == 0 && s.dialogs.troubles() == before;
    return whole ? Exit::Ok : Exit::Failed;
}

Exit compress(Session& s, const QStringList& o, const Arguments& a) { return runTool(s, o, a, packages::Mode::Compress); }
Exit decompress(Session& s, const QStringList& o, const Arguments& a) {
    return runTool(s, o, a, packages::Mode::Decompress);
}

// ---- what each command takes: the problem with its operands and options, or "" ----

QString noOperands(const QStringList& o, const Arguments&) {
    return o.isEmpty() ? QString() : QStringLiteral("unexpected %1").arg(o.first());
}

QString oneOperand(const QStringList& o, const Arguments&) {
    return o.size() == 1 ? QString() : o.isEmpty() ? QStringLiteral("a name is missing") : QStringLiteral("one name only");
}

QString someOperands(const QStringList& o, const Arguments&) {
    return o.isEmpty() ? QStringLiteral("a name is missing") : QString();
}

QString namesOrAll(const QStringList& o, const Arguments& a) {
    const bool all = a.has(QStringLiteral("--all"));
    if (all && !o.isEmpty()) return QStringLiteral("give names or --all, not both");
    return all || !o.isEmpty() ? QString() : QStringLiteral("a name (or --all) is missing");
}

QString listChoice(const QStringList& o, const Arguments& a) {
    if (a.has(QStringLiteral("--installed")) && a.has(QStringLiteral("--available")))
        return QStringLiteral("--installed or --available, not both");
    return noOperands(o, a);
}

QString keyValuePairs(const QStringList& o, const Arguments&) {
    if (o.isEmpty() || o.size() % 2 != 0) return QStringLiteral("give KEY VALUE pairs");
    static const QStringList keys{QStringLiteral("game"), QStringLiteral("maps"), QStringLiteral("demos"),
                                  QStringLiteral("subdirs"), QStringLiteral("gametypes")};
    for (qsizetype i = 0; i < o.size(); i += 2) {
        const QString key = o.at(i).toLower();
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
    if (!lock.held()) {
        s.dialogs.error(lock.refusal());
        return Exit::Failed;
    }
    const collectioncheck::Report report = a.has(QStringLiteral("--repair"))
                                               ? collectioncheck::repair(s.context())
                                               : collectioncheck::check(s.state, s.maps);
    if (a.has(QStringLiteral("--json"))) {
        printJson(report.json().object());
    } else {
        QStringList lines = report.lines();
        if (!report.error.isEmpty()) lines.removeLast();   // the error goes to standard error below
        for (const QString& line : std::as_const(lines)) printOut(line);
        if (report.findings.isEmpty() && report.error.isEmpty())
            printOut(QStringLiteral("The collection is consistent: %1 record(s), %2 installed, %3 game file(s) checked")
                         .arg(report.counts.records)
                         .arg(report.counts.installed)
                         .arg(report.counts.files));
    }
    if (!report.error.isEmpty()) printErr(QStringLiteral("error: ") + report.error);
    return report.ok() ? Exit::Ok : Exit::Failed;
}

// ---- the table ----

const QString kJson = QStringLiteral("--json");

const QList<Option>& ownOptions() {
    static const QList<Option> options{
        {QStringLiteral("--json"), {}, QStringLiteral("print the result as JSON")},
        {QStringLiteral("--installed"), {}, QStringLiteral("only the installed maps")},
        {QStringLiteral("--available"), {}, QStringLiteral("only the archives not installed")},
        {QStringLiteral("--gametype"), QStringLiteral("TYPE"), QStringLiteral("only maps of this gametype (CTF, DM, BR, CTF4*, ...)")},
        {QStringLiteral("--all"), {}, QStringLiteral("every map of the list")},
        {QStringLiteral("--delete-archive"), {}, QStringLiteral("delete the archives once installed (asks; --yes answers)")},
        {QStringLiteral("--maps-only"), {}, QStringLiteral("only the cached maps (.ut2)")},
        {QStringLiteral("--delete-sources"), {}, QStringLiteral("delete the files given once done (asks after a failure)")},
        {QStringLiteral("--repair"), {}, QStringLiteral("mend what can be mended without guessing")},
    };
    return options;
}

const QList<Option>& globalOptionList() {
    static const QList<Option> options{
        {QStringLiteral("--home"), QStringLiteral("DIR"),
         QStringLiteral("the program folder (tarrow.ini, map database, mi_temp); default: the current folder")},
        {QStringLiteral("--replace"), QStringLiteral("ask|yes|no|all"),
         QStringLiteral("answer to \"already exists. Proceed anyway?\"; default: ask on a terminal, else no")},
        {QStringLiteral("--yes"), {}, QStringLiteral("answer yes to every confirmation (delete archives, maps, cache, sources)")},
        {QStringLiteral("--wait"), QStringLiteral("SECONDS"),
         QStringLiteral("how long to wait for another program changing the folder's files; default: 5")},
        {QStringLiteral("--password-file"), QStringLiteral("FILE"),
         QStringLiteral("the password of encrypted archives: the file's first line")},
        {QStringLiteral("--help"), {}, QStringLiteral("show the help (of a command) and end")},
        {QStringLiteral("--version"), {}, QStringLiteral("show the version and end")},
    };
    return options;
}

const QList<Command>& table() {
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
         {}, Needs::Nothing, keyValuePairs, configSet},
        {QStringLiteral("update"), {}, QStringLiteral("bring the map database up to date with the saved-maps folders"),
         QStringLiteral("Reads the archives new in the saved-maps folders into the map database and drops those\n"
                        "gone. The commands that use the map database do this first by themselves."),
         {}, Needs::Configuration, noOperands, update},
        {QStringLiteral("list"), QStringLiteral("[--installed|--available] [--gametype TYPE] [--json]"),
         QStringLiteral("list the archives to install and the installed maps"),
         QStringLiteral("JSON: {\"available\": [{\"archive\", \"folder\"}], \"installed\": [{\"name\", \"archive\",\n"
                        "\"archiveDeleted\", \"files\": [paths in the game]}]}; a key is left out when not asked for."),
         {QStringLiteral("--installed"), QStringLiteral("--available"), QStringLiteral("--gametype"), kJson},
         Needs::MapDatabase, listChoice, list},
        {QStringLiteral("files"), QStringLiteral("ARCHIVE [--json]"), QStringLiteral("show what a saved archive holds"),
         QStringLiteral("Lists the archive's files by category (Files other, Song, Text, Picture).\n"
                        "JSON: {\"archive\", \"folder\", \"files\": [{\"name\", \"stored\", \"category\"}]}."),
         {kJson}, Needs::MapDatabase, oneOperand, files},
        {QStringLiteral("install"), QStringLiteral("ARCHIVE...|--all [--delete-archive]"),
         QStringLiteral("install maps from saved archives"),
         QStringLiteral("ARCHIVE is an archive of the install list, as listed (letter case aside), or its map's name\n"
                        "(CTF-Foo for CTF-Foo.zip). A game file the map would replace is asked about (--replace);\n"
                        "an archive whose file is kept is skipped."),
         {QStringLiteral("--all"), QStringLiteral("--delete-archive")}, Needs::MapDatabase, namesOrAll, install},
        {QStringLiteral("uninstall"), QStringLiteral("MAP...|--all"), QStringLiteral("uninstall installed maps"),
         QStringLiteral("MAP is a line of the installed list (CTF-Foo) or its archive's name (CTF-Foo.zip).\n"
                        "Files another installed map shares stay."),
         {QStringLiteral("--all")}, Needs::MapDatabase, namesOrAll, uninstall},
        {QStringLiteral("delete"), QStringLiteral("ARCHIVE..."), QStringLiteral("delete saved archives from the disk"),
         QStringLiteral("Asks first (--yes answers). Any number of archives; they go 20 at a time."),
         {}, Needs::MapDatabase, someOperands, deleteArchives},
        {QStringLiteral("cache list"), QStringLiteral("[--maps-only] [--json]"), QStringLiteral("list the game's download cache"),
         QStringLiteral("Names the cached files by their names in the game. JSON: {\"files\": [names]}."),
         {QStringLiteral("--maps-only"), kJson}, Needs::Configuration, noOperands, cacheList},
        {QStringLiteral("cache install"), QStringLiteral("NAME..."), QStringLiteral("install cached files into the game"),
         QStringLiteral("Takes the file (and the cached files it uses) out of the cache into the game."), {},
         Needs::Configuration, someOperands, cacheInstall},
        {QStringLiteral("cache zip"), QStringLiteral("NAME..."), QStringLiteral("save cached files to a ZIP archive"),
         QStringLiteral("Takes the file (and the cached files it uses) out of the cache into NAME.zip in the\n"
                        "saved-maps folder."),
         {}, Needs::Configuration, someOperands, cacheZip},
        {QStringLiteral("cache install-zip"), QStringLiteral("NAME..."), QStringLiteral("both: install and save to ZIP"),
         QStringLiteral("Installs the file (and the cached files it uses) and saves them to NAME.zip."), {},
         Needs::Configuration, someOperands, cacheInstallZip},
        {QStringLiteral("cache delete"), QStringLiteral("NAME..."), QStringLiteral("delete cached files"),
         QStringLiteral("Deletes the cached file and its line of the cache index."), {}, Needs::Configuration,
         someOperands, cacheDelete},
        {QStringLiteral("cache clear"), {}, QStringLiteral("delete every cached file"),
         QStringLiteral("Asks first (--yes answers)."), {}, Needs::Configuration, noOperands, cacheClear},
        {QStringLiteral("compress"), QStringLiteral("FILE... [--delete-sources]"),
         QStringLiteral("compress packages to .uz2 with the game's UCC"),
         QStringLiteral("Runs UCC compress on each file, reporting each and the summary."),
         {QStringLiteral("--delete-sources")}, Needs::Configuration, someOperands, compress},
        {QStringLiteral("decompress"), QStringLiteral("FILE... [--delete-sources]"),
         QStringLiteral("decompress .uz2 packages with the game's UCC"),
         QStringLiteral("Runs UCC decompress on each file, reporting each and the summary."),
         {QStringLiteral("--delete-sources")}, Needs::Configuration, someOperands, decompress},
        {QStringLiteral("check"), QStringLiteral("[--repair] [--json]"),
         QStringLiteral("check that the records and the game folder agree"),
         QStringLiteral("Every installed map's files are in the game, every shared file is counted once for each\n"
                        "installed map naming it (one more when the game had it first), every record's archive is\n"
                        "in the saved-maps folders or was deleted after installation, and no file is named twice.\n"
                        "Each finding is one line: kind: archive: file: what is wrong; what a repair does.\n"
                        "--repair mends what can be mended without guessing (counts, files that are gone, names\n"
                        "given twice) and only reports the rest. Exit 0 when nothing is left unmended.\n"
                        "JSON: {\"ok\", \"repair\", \"error\"?, \"findings\": [{\"kind\", \"archive\", \"file\",\n"
                        "\"detail\", \"action\", \"repairable\", \"repaired\"}], \"counts\": {\"records\", \"installed\",\n"
                        "\"files\", \"shared\", \"findings\", \"repaired\"}}."),
         {QStringLiteral("--repair"), kJson}, Needs::Configuration, noOperands, check},
        needsCommand(),
    };
    return commands;
}

}  // namespace

std::span<const Command> commands() { return table(); }

std::span<const Option> commandOptions() {
    static const QList<Option> all = globalOptionList() + ownOptions();
    return all;
}

std::span<const Option> globalOptions() { return globalOptionList(); }

Exit usage(const Command& command, const QString& problem) {
    if (!problem.isEmpty()) printErr(QStringLiteral("tarrow-cli: ") + problem);
    const QString line = (command.name + u' ' + command.synopsis).trimmed();
    printErr(QStringLiteral("Usage: tarrow-cli [OPTIONS] %1\nSee tarrow-cli %2 --help.").arg(line, command.name));
    return Exit::Usage;
}

}  // namespace cli
