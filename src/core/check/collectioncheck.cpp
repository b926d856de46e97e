#include "check/collectioncheck.h"

#include "commands/commandscope.h"
#include "commands/folderlock.h"
#include "commands/programfolder.h"
#include "database/mapdatabase.h"
#include "database/records.h"
#include "database/update.h"
#include "placement/backups.h"
#include "placement/leftovers.h"
#include "placement/placement.h"
#include "packages/needs.h"
#include "platform/encoding.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "settings/settings.h"
#include "state/appstate.h"
#include "state/gamefiles.h"
#include "state/pagecontext.h"
#include "placement/uninstalljournal.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace collectioncheck {

namespace {

// The collection as it lies on disk.
struct Collection {
    QList<MapRecord> maps;               // the whole records that are not damaged
    QList<records::Damage> damage;       // where the map database is damaged
    QHash<qsizetype, QSet<QString>> placed;  // installed map (index in maps) -> the keys of the files its archive places
    QList<SharedFileRecord> shared;      // one record a game file, as every command reads it
    QHash<QString, int> sharedRecordsOf; // how many records the file itself holds for each game file
    int sharedRecords = 0;
};

// Both record files, whole. A file that is not there is an empty one (the program creates both empty).
// A game folder that cannot be found (a drive not mounted, a folder moved) is an error: every installed
// file would look missing.
bool readCollection(const AppState& state, const MapDatabase& maps, Collection& c, QString* error) {
    if (!settings::isGameFolder(state.layout.gameFolder)) {
        if (error) *error = QStringLiteral("The game folder %1 cannot be found: the collection was not checked")
                                .arg(state.layout.gameFolder);
        return false;
    }
    if (maps.exists() && !records::readMapsDamaged(maps.path(), c.maps, c.damage, error)) return false;
    const QString sharedPath = state.sharedFilesPath();
    if (!fs::fileExists(sharedPath)) return true;
    QByteArray bytes;
    if (!fs::readFile(sharedPath, bytes, error) || !records::readShared(sharedPath, c.shared, error)) return false;
    const QList<SharedFileRecord> asStored = records::decodeShared(bytes);
    c.sharedRecords = int(asStored.size());
    for (const SharedFileRecord& r : asStored) ++c.sharedRecordsOf[gamefiles::nameKey(r.file_name)];
    return true;
}

// The game sub-folder of a file an uninstall may delete from it; empty for every other name (help files,
// the merged registration lists, other extensions, and names that are no bare file names).
QString removableFolder(const FolderLayout& layout, const QString& name) {
    if (!fs::isPlainName(name) || gamefiles::isMergedList(name)) return {};
    return gamefiles::folderFor(layout, name);
}

// The installed maps that name one game file.
struct Holders {
    QString name;            // as the first of them names it
    int maps = 0;
    QStringList archives;    // the first few, to say which
};

constexpr int kArchivesNamed = 3;

// "3 installed maps name it (DM-A.zip, DM-B.zip, DM-C.zip)", "1 installed map names it (DM-A.zip)".
QString holdersText(const Holders& h) {
    QString text = h.maps == 1 ? QStringLiteral("1 installed map names it (")
                               : QStringLiteral("%1 installed maps name it (").arg(h.maps);
    text += h.archives.join(QStringLiteral(", "));
    if (h.maps > h.archives.size()) text += QStringLiteral(" and %1 more").arg(h.maps - h.archives.size());
    return text + u')';
}

// What a finding's line says a repair does ("dropped from the record" becomes "to be dropped ...").
struct Pending {
    Finding finding;
    QString done;
};

// Goes through the collection once: the findings, and the record tables as a repair leaves them.
class Analysis {
public:
    Analysis(const AppState& state, const Collection& c) : state_(state), c_(c) {}

    void run() {
        for (const QString& folder : state_.layout.savedMapFolders)
            savedFolders_.insert(cp1252::cut(folder, MapRecord::FolderCapacity));
        for (qsizetype i = 0; i < c_.maps.size(); ++i) checkRecord(i);
        checkShared();
    }

    QList<Pending> findings;
    QList<MapRecord> maps;
    QList<SharedFileRecord> shared;
    bool mapsChanged = false;
    bool sharedChanged = false;
    Counts counts;

private:
    void mend(Kind kind, const QString& archive, const QString& file, const QString& detail, const QString& done) {
        findings.append(Pending{{kind, archive, file, detail, QStringLiteral("to be ") + done, true, false}, done});
    }
    void leave(Kind kind, const QString& archive, const QString& file, const QString& detail, const QString& why) {
        findings.append(Pending{{kind, archive, file, detail, why, false, false}, {}});
    }

    // Is the file in the folder, in any letter case? Each folder is listed once.
    bool present(const QString& folder, const QString& name) {
        auto it = filesIn_.find(folder);
        if (it == filesIn_.end()) {
            QSet<QString> files;
            for (const fs::Entry& e : fs::find(folder, QStringLiteral("*.*"), fs::AnyFile))
                if (!e.isFolder) files.insert(gamefiles::nameKey(e.name));
            it = filesIn_.insert(folder, files);
        }
        return it->contains(gamefiles::nameKey(name));
    }

    // A later record of an archive name an earlier record has. Installing and deleting find the first
    // one only. True when the record goes: it is not installed and names the same archive in the same
    // folder, so the first record keeps all there is to know.
    bool isLaterTwin(const MapRecord& r) {
        const auto first = firstOf_.constFind(r.archive_name);
        if (first == firstOf_.constEnd()) {
            firstOf_.insert(r.archive_name, r.folder);
            return false;
        }
        const QString detail = QStringLiteral("an earlier record has this archive name (in %1): installing, deleting "
                                              "and inspecting find only that one").arg(*first);
        if (r.installed == 0 && r.folder == *first) {
            mend(Kind::ArchiveTwice, r.archive_name, {}, detail, QStringLiteral("dropped, the earlier record kept"));
            return true;
        }
        leave(Kind::ArchiveTwice, r.archive_name, {}, detail,
              QStringLiteral("left as it is: which record is right cannot be told"));
        return false;
    }

    // A record whose archive is neither in a saved-maps folder nor deleted after installation (a map from
    // the cache never has one). True when the record goes: its archive is gone and its map not
    // installed, so it holds nothing (the next database update drops it too).
    bool isStray(const MapRecord& r) {
        if (r.folder == u"cache" || r.archive_deleted != 0) return false;
        const bool exists = present(r.folder, r.archive_name);
        if (exists && savedFolders_.contains(r.folder)) return false;
        if (exists) {
            leave(Kind::StrayRecord, r.archive_name, {},
                  QStringLiteral("its archive lies in %1, which is not a saved-maps folder").arg(r.folder),
                  QStringLiteral("left as it is: the archive is still there"));
            return false;
        }
        const QString detail =
            QStringLiteral("its archive is no longer in %1 and was not deleted after installation").arg(r.folder);
        if (r.installed == 0) {
            mend(Kind::StrayRecord, r.archive_name, {}, detail, QStringLiteral("dropped"));
            return true;
        }
        leave(Kind::StrayRecord, r.archive_name, {}, detail,
              QStringLiteral("left as it is: its map is installed, and uninstalling it needs the record"));
        return false;
    }

    void checkRecord(qsizetype index) {
        const MapRecord& r = c_.maps[index];
        ++counts.records;
        if (r.installed == 1) ++counts.installed;
        if (isLaterTwin(r) || isStray(r)) {
            mapsChanged = true;
            return;
        }
        MapRecord kept = r;
        kept.files.clear();
        QHash<QString, QString> named;   // the record's removable files, by key
        const auto placed = c_.placed.constFind(index);
        for (qsizetype i = 0; i < r.file_count && i < r.files.size(); ++i) {
            const QString& name = r.files[i];
            const QString folder = removableFolder(state_.layout, name);
            if (folder.isEmpty()) {
                kept.files << name;
                continue;
            }
            const QString key = gamefiles::nameKey(name);
            if (const auto twin = named.constFind(key); twin != named.constEnd()) {
                mend(Kind::NamedTwice, r.archive_name, name,
                     QStringLiteral("the record names this file twice (first as %1): an uninstall would count it off "
                                    "twice").arg(*twin),
                     QStringLiteral("the second name removed"));
                continue;
            }
            named.insert(key, name);
            if (placed != c_.placed.constEnd() && !placed->contains(key)) {
                mend(Kind::NotPlaced, r.archive_name, name,
                     QStringLiteral("its archive never places this file (installing skips that entry): uninstalling "
                                    "the map would delete the game's own file of that name"),
                     QStringLiteral("dropped from the record"));
                continue;
            }
            if (r.installed == 1) {
                if (!present(folder, name)) {
                    mend(Kind::MissingFile, r.archive_name, name,
                         QStringLiteral("not in the game folder %1").arg(folder), QStringLiteral("dropped from the record"));
                    continue;
                }
                Holders& h = holders_[key];
                if (h.maps == 0) {
                    h.name = name;
                    holderOrder_ << key;
                }
                ++h.maps;
                if (h.archives.size() < kArchivesNamed) h.archives << r.archive_name;
            }
            kept.files << name;
        }
        if (kept.files.size() != r.files.size() || kept.file_count != r.files.size()) mapsChanged = true;
        kept.file_count = qint32(kept.files.size());
        maps << kept;
    }

    // The count a shared record should have. n installed maps name the file; no record counts as 1 (the
    // first map's uninstall deletes it, and an installation that finds it makes a record of 2).
    void checkCount(SharedFileRecord& r, const QString& folder, const Holders& h, bool* keep) {
        const int n = h.maps;
        const qint32 s = r.share_count;
        if (n == 0) {
            *keep = false;
            sharedChanged = true;
            const QString why = present(folder, r.file_name) ? QStringLiteral("no installed map names it")
                                                             : QStringLiteral("it is not in the game");
            mend(Kind::ShareUnused, {}, r.file_name, QStringLiteral("counted %1, but %2").arg(s).arg(why),
                 QStringLiteral("record dropped"));
            return;
        }
        int target = s;
        if (s < n) {
            // Whether the game had the file before a map replaced it cannot be told: the count is raised to
            // the most it can be, so the file outlives its maps rather than being lost with the last one.
            target = n + 1;
            // With one holder the harm comes later: a map installed beside it raises the count to 1 at most.
            const QString harm = n == 1 ? QStringLiteral("a map installed later beside it would lose it")
                                        : QStringLiteral("uninstalling one would delete it while the others still need it");
            mend(Kind::CountTooLow, {}, r.file_name,
                 QStringLiteral("counted %1, but %2: %3").arg(s).arg(holdersText(h), harm),
                 QStringLiteral("raised to %1, the most it can be (one less if the game did not have it before a "
                                "map brought it, which cannot be told)").arg(n + 1));
        } else if (s > n + 1) {
            target = n + 1;
            mend(Kind::CountTooHigh, {}, r.file_name,
                 QStringLiteral("counted %1, but only %2: it would stay in the game when no map holds it any more")
                     .arg(s).arg(holdersText(h)),
                 QStringLiteral("lowered to %1, the most it can be (if the game had it before a map replaced it)")
                     .arg(n + 1));
        }
        if (target == s) return;
        sharedChanged = true;
        r.share_count = target;
        *keep = target > 1;   // a count of 1 is no record: the records keep only counts above 1
    }

    void checkShared() {
        counts.files = int(holders_.size());
        counts.shared = c_.sharedRecords;
        QSet<QString> recorded;
        for (SharedFileRecord r : c_.shared) {
            const QString key = gamefiles::nameKey(r.file_name);
            recorded.insert(key);
            if (const int twins = c_.sharedRecordsOf.value(key); twins > 1) {
                sharedChanged = true;
                mend(Kind::SharedTwice, {}, r.file_name,
                     QStringLiteral("%1 records of this file, its name in other letter cases, counted together as %2")
                         .arg(twins).arg(r.share_count),
                     QStringLiteral("merged into one"));
            }
            const QString folder = removableFolder(state_.layout, r.file_name);
            bool keep = true;
            if (!folder.isEmpty()) checkCount(r, folder, holders_.value(key), &keep);
            if (keep) shared << r;
        }
        for (const QString& key : std::as_const(holderOrder_)) {
            const Holders& h = holders_[key];
            if (h.maps < 2 || recorded.contains(key)) continue;
            sharedChanged = true;
            mend(Kind::ShareMissing, {}, h.name,
                 QStringLiteral("%1, but the shared-files file does not count it: uninstalling one would delete "
                                "it from the others").arg(holdersText(h)),
                 QStringLiteral("recorded with count %1, the most it can be (one less if the game did not have it "
                                "before a map brought it, which cannot be told)").arg(h.maps + 1));
            shared << SharedFileRecord{h.name, h.maps + 1};
        }
    }

    const AppState& state_;
    const Collection& c_;
    QSet<QString> savedFolders_;              // as records store them
    QHash<QString, QString> firstOf_;         // archive name -> the folder of its first record
    QHash<QString, QSet<QString>> filesIn_;   // folder -> the keys of the files in it
    QHash<QString, Holders> holders_;         // game file key -> the installed maps naming it
    QStringList holderOrder_;                 // the keys in the order the records first name them
};

bool concernsMaps(Kind kind) {
    return kind == Kind::MissingFile || kind == Kind::NamedTwice || kind == Kind::StrayRecord ||
           kind == Kind::ArchiveTwice || kind == Kind::NotPlaced || kind == Kind::DatabaseDamaged;
}

// Where a repair keeps the bytes of a damaged map database: the first free ut2k3mapsv2.damaged(.2, ...).
QString damagedCopyPath(const AppState& state) {
    const QString first = state.programFolder + fs::sep() + QStringLiteral("ut2k3mapsv2.damaged");
    QString path = first;
    for (int n = 2; fs::fileExists(path); ++n) path = first + QStringLiteral(".%1").arg(n);
    return path;
}

QList<Pending> damageFindings(const Collection& c, const QString& keptIn) {
    QList<Pending> out;
    for (const records::Damage& d : c.damage) {
        Finding f{Kind::DatabaseDamaged, {}, {}, QStringLiteral("the map database is damaged at byte %1: %2").arg(d.offset).arg(d.what),
                  QStringLiteral("to be set aside: the whole records are written back without it, and the damaged file "
                                 "is kept as %1").arg(keptIn),
                  true, false, d.offset};
        out.append(Pending{f, QStringLiteral("set aside: the whole records were written back without it, and the "
                                             "damaged file is kept as %1").arg(keptIn)});
    }
    return out;
}

QString interruptedDetail() {
    return QStringLiteral("an installation was cut short before the map database recorded it: its files may still "
                          "be in the game and counted");
}

QString interruptedUninstallDetail() {
    return QStringLiteral("an uninstall was cut short: the maps it took out may still be recorded installed and "
                          "their files counted");
}

// Installed maps that need a package neither the game, their own archive nor another installed map has:
// the game will not load them. Only reported: what is missing can only come from the user.
void reportMissingPackages(const AppState& state, const QList<MapRecord>& maps, QList<Pending>& findings) {
    needs::Places places(state.layout);
    places.setInstalled(maps);
    const QString mapsFolder = fs::resolve(state.layout.maps);
    for (const MapRecord& r : maps) {
        if (r.installed != 1) continue;
        for (const needs::MapNeeds& m : needs::ofInstalled(mapsFolder, r, places)) {
            const QStringList missing = m.packagesAt(needs::Missing);
            if (missing.isEmpty()) continue;
            const QString detail = QStringLiteral("needs %1, which %2 neither in the game nor in any installed map: the "
                                                  "game will not load it")
                                       .arg(questions::joinNames(missing), missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
            findings.append(Pending{{Kind::MissingPackage, r.archive_name, m.file, detail,
                                     QStringLiteral("left as it is: install what the map needs, or uninstall it"), false, false},
                                    {}});
        }
    }
}

Report reportOf(bool repairing, const QList<Pending>& pending, const Counts& counts) {
    Report report;
    report.repair = repairing;
    report.counts = counts;
    for (const Pending& p : pending) report.findings << p.finding;
    return report;
}

// Keeps the damaged map database's bytes aside, then writes its whole records back without the damaged
// ones. Nothing else is mended (and no game file touched) until a check sees whole records only.
Report repairDamage(const CommandContext& ctx, const Collection& c) {
    const QString keptIn = damagedCopyPath(ctx.state);
    QList<Pending> found = damageFindings(c, keptIn);
    QString error;
    QByteArray bytes;
    const bool written = fs::readFile(ctx.maps.path(), bytes, &error) && fs::writeFileAtomic(keptIn, bytes, &error) &&
                         ctx.maps.save(c.maps, &error);
    for (Pending& p : found) {
        p.finding.repaired = written;
        p.finding.action = written ? p.done : QStringLiteral("not mended: the file could not be written");
    }
    Analysis a(ctx.state, c);
    a.run();
    for (Pending& p : a.findings)
        if (p.finding.repairable)
            p.finding.action = QStringLiteral("left for now: the map database was damaged; check again once it holds "
                                              "whole records only");
    Report report = reportOf(true, found + a.findings, a.counts);
    if (!written) report.error = error;
    return report;
}

}  // namespace

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::MissingFile: return QStringLiteral("missing-file");
    case Kind::NamedTwice: return QStringLiteral("named-twice");
    case Kind::ShareMissing: return QStringLiteral("share-missing");
    case Kind::CountTooLow: return QStringLiteral("count-too-low");
    case Kind::CountTooHigh: return QStringLiteral("count-too-high");
    case Kind::ShareUnused: return QStringLiteral("share-unused");
    case Kind::SharedTwice: return QStringLiteral("shared-twice");
    case Kind::StrayRecord: return QStringLiteral("stray-record");
    case Kind::ArchiveTwice: return QStringLiteral("archive-twice");
    case Kind::InterruptedInstall: return QStringLiteral("interrupted-install");
    case Kind::DatabaseDamaged: return QStringLiteral("database-damaged");
    case Kind::NotPlaced: return QStringLiteral("not-placed");
    case Kind::InterruptedUninstall: return QStringLiteral("interrupted-uninstall");
    case Kind::BackupOriginalMissing: return QStringLiteral("backup-original-missing");
    case Kind::BackupUnowned: return QStringLiteral("backup-unowned");
    case Kind::HelpUnowned: return QStringLiteral("help-unowned");
    case Kind::BackupLost: return QStringLiteral("backup-lost");
    case Kind::MissingPackage: return QStringLiteral("missing-package");
    case Kind::BackupsIndexMissing: return QStringLiteral("backups-index-missing");
    case Kind::BackupsIndexDamaged: return QStringLiteral("backups-index-damaged");
    case Kind::JournalDamaged: return QStringLiteral("journal-damaged");
    case Kind::RecordFileDamaged: return QStringLiteral("record-file-damaged");
    case Kind::Leftover: return QStringLiteral("leftover");
    }
    return {};
}

bool Report::ok() const {
    if (!error.isEmpty()) return false;
    for (const Finding& f : findings)
        if (!f.repaired) return false;
    return true;
}

QStringList Report::lines() const {
    QStringList out;
    for (const Finding& f : findings) {
        QStringList parts{kindName(f.kind)};
        if (!f.archive.isEmpty()) parts << f.archive;
        if (!f.file.isEmpty()) parts << f.file;
        parts << f.detail + QStringLiteral("; ") + f.action;
        out << parts.join(QStringLiteral(": "));
    }
    if (!error.isEmpty()) out << error;
    return out;
}

QJsonDocument Report::json() const {
    QJsonArray list;
    int repaired = 0;
    for (const Finding& f : findings) {
        QJsonObject finding{{QStringLiteral("kind"), kindName(f.kind)},
                            {QStringLiteral("archive"), f.archive},
                            {QStringLiteral("file"), f.file},
                            {QStringLiteral("detail"), f.detail},
                            {QStringLiteral("action"), f.action},
                            {QStringLiteral("repairable"), f.repairable},
                            {QStringLiteral("repaired"), f.repaired}};
        if (f.offset >= 0) finding.insert(QStringLiteral("offset"), f.offset);
        list.append(finding);
        if (f.repaired) ++repaired;
    }
    QJsonObject root{{QStringLiteral("ok"), ok()},
                     {QStringLiteral("repair"), repair},
                     {QStringLiteral("findings"), list},
                     {QStringLiteral("counts"), QJsonObject{{QStringLiteral("records"), counts.records},
                                                            {QStringLiteral("installed"), counts.installed},
                                                            {QStringLiteral("files"), counts.files},
                                                            {QStringLiteral("shared"), counts.shared},
                                                            {QStringLiteral("findings"), int(findings.size())},
                                                            {QStringLiteral("repaired"), repaired}}}};
    if (!error.isEmpty()) root.insert(QStringLiteral("error"), error);
    return QJsonDocument(root);
}

// What the backups index says that no longer holds, and what a repair does about it.
struct Keeping {
    QList<Pending> findings;
    QList<backups::Entry> index;              // as a repair leaves it
    QList<QPair<QString, QString>> restore;   // backups to give back: (backup, game file)
    QStringList remove;                       // files of ours to delete
};

bool analyseKeeping(const AppState& state, const QList<MapRecord>& maps, Keeping& k, QString* error) {
    QList<backups::Entry> index;
    if (!backups::read(state, index, error)) return false;
    QSet<QString> installed;
    for (const MapRecord& r : maps)
        if (r.installed == 1) installed.insert(r.archive_name);
    for (const backups::Entry& e : std::as_const(index)) {
        const QString file = fs::bareName(e.path);
        const bool held = std::any_of(e.holders.cbegin(), e.holders.cend(), [&](const QString& h) { return installed.contains(h); });
        const QString backup = e.backup.isEmpty() ? QString() : backups::backupPath(state, e);
        const auto found = [&](Kind kind, const QString& detail, const QString& action) {
            k.findings.append(Pending{{kind, e.holders.join(u' '), file, detail, action, true, false}, action});
        };
        if (!backup.isEmpty() && !fs::fileExists(backup)) {
            found(Kind::BackupLost, QStringLiteral("its backup %1 is gone: the game's own file cannot be given back").arg(e.backup),
                  QStringLiteral("dropped from the backups index"));
            continue;
        }
        if (!backup.isEmpty() && !fs::fileExists(e.path)) {
            found(Kind::BackupOriginalMissing, QStringLiteral("not in the game folder; its backup %1 is kept").arg(e.backup),
                  QStringLiteral("its backup given back"));
            k.restore.append({backup, e.path});
            continue;
        }
        if (held) {
            k.index << e;
            continue;
        }
        if (!backup.isEmpty()) {
            found(Kind::BackupUnowned, QStringLiteral("no installed map holds it; the game's own file is kept as %1").arg(e.backup),
                  QStringLiteral("its backup given back"));
            k.restore.append({backup, e.path});
        } else {
            found(Kind::HelpUnowned, QStringLiteral("a map brought it, but no installed map holds it"),
                  QStringLiteral("deleted"));
            if (fs::fileExists(e.path)) k.remove << e.path;
        }
    }
    return true;
}

// Carries out a repair of the backups index; false (with the reason) when a step failed.
bool mendKeeping(const AppState& state, const Keeping& k, QString* error) {
    for (const QString& path : k.remove)
        if (!fs::deleteFile(path, error)) return false;
    for (const auto& [backup, original] : k.restore)
        if (!fs::placeFile(backup, original, error)) return false;
    return fs::writeFileAtomic(backups::indexPath(state), backups::encode(k.index), error);
}

// ---- our own files: their states, and what commands left behind ----

// The journals that are damaged, each with why; a repair keeps them aside.
struct DamagedJournal {
    QString name;   // uninstall.undo, sharedfiles.undo
    QString why;
    bool uninstall = false;
};

QList<DamagedJournal> damagedJournals(const AppState& state) {
    QList<DamagedJournal> out;
    QString why;
    if (placementUndoState(state, &why) == programfolder::FileState::Damaged)
        out.append({fs::bareName(placementUndoPath(state)), why, false});
    why.clear();
    if (uninstalljournal::state(state, &why) == programfolder::FileState::Damaged)
        out.append({fs::bareName(uninstalljournal::path(state)), why, true});
    return out;
}

Pending journalFinding(const DamagedJournal& j) {
    const QString what = j.uninstall ? QStringLiteral("the uninstall it belongs to is dropped: the files it named may "
                                                      "be gone while their maps are still recorded installed")
                                     : QStringLiteral("the installation it belongs to is not taken back: the files it "
                                                      "placed stay in the game");
    return Pending{{Kind::JournalDamaged, {}, j.name, j.why,
                    QStringLiteral("to be kept aside as %1.damaged; %2").arg(j.name, what), true, false},
                   QStringLiteral("kept aside as %1.damaged; %2").arg(j.name, what)};
}

// The record files that are links or no plain files: nothing is read or written through them.
QList<Pending> recordFileFindings(const AppState& state) {
    QList<Pending> out;
    for (const QString& path : {state.mapDatabasePath(), state.sharedFilesPath()}) {
        QString why;
        if (programfolder::nameState(path, &why) != programfolder::FileState::Damaged) continue;
        const QString name = fs::bareName(path);
        const QString done = QStringLiteral("kept aside as %1.damaged and made again empty%2")
                                 .arg(name, path == state.mapDatabasePath()
                                                ? QStringLiteral(" (the maps it recorded are no longer known as "
                                                                 "installed: the backups of the game files they replaced "
                                                                 "are given back)")
                                                : QStringLiteral(" (the counts are made again from the installed maps)"));
        out.append(Pending{{Kind::RecordFileDamaged, {}, name, why, QStringLiteral("to be ") + done, true, false}, done});
    }
    return out;
}

Pending indexFinding(programfolder::FileState s, const QString& why) {
    const bool missing = s == programfolder::FileState::Missing;
    const QString rebuilt = QStringLiteral("rebuilt from the backups folder and the records of installed maps (help files "
                                           "the maps brought without replacing one are no longer known: they stay "
                                           "in the game when their maps go)");
    const QString aside = missing ? QString() : QStringLiteral("kept aside as backups.dat.damaged and ");
    return Pending{{missing ? Kind::BackupsIndexMissing : Kind::BackupsIndexDamaged, {}, QStringLiteral("backups.dat"),
                    why, QStringLiteral("to be ") + aside + rebuilt, true, false},
                   aside + rebuilt};
}

// What commands left behind. The unowned files of the backups folder only when its index reads.
struct Leftovers {
    QStringList gameTemps;         // paths
    QStringList unownedBackups;    // paths
    QStringList tempEntries;       // names in mi_temp
};

Leftovers findLeftovers(const AppState& state, bool indexSound) {
    Leftovers l;
    l.gameTemps = leftovers::gameTemps(state.layout);
    if (indexSound) {
        QList<backups::Entry> index;
        if (backups::read(state, index, nullptr)) l.unownedBackups = leftovers::unownedBackups(state, index);
    }
    l.tempEntries = leftovers::tempFolderEntries(state);
    return l;
}

// What becomes of a file of the backups folder no entry names: given back when its game file is gone,
// deleted when the game's file has the same bytes, left alone otherwise (it may be the only copy of the
// game's own file).
enum class Fate { GiveBack, Delete, Leave };

Fate unownedFate(const QString& path, const QString& original) {
    if (original.isEmpty()) return Fate::Leave;
    if (!fs::fileExists(original)) return Fate::GiveBack;
    if (fs::fileSize(original) != fs::fileSize(path)) return Fate::Leave;
    QByteArray a, b;
    return fs::readFile(original, a) && fs::readFile(path, b) && a == b ? Fate::Delete : Fate::Leave;
}

QList<Pending> leftoverFindings(const AppState& state, const Leftovers& l) {
    QList<Pending> out;
    const auto found = [&out](const QString& file, const QString& detail, const QString& done) {
        out.append(Pending{{Kind::Leftover, {}, file, detail, QStringLiteral("to be ") + done, true, false}, done});
    };
    for (const QString& path : l.gameTemps)
        found(path, QStringLiteral("a temporary file a killed or failed merge or copy left in the game"), QStringLiteral("deleted"));
    for (const QString& path : l.unownedBackups) {
        const QString original = backups::gameFileOf(state, fs::bareName(path));
        switch (unownedFate(path, original)) {
        case Fate::GiveBack:
            found(path, QStringLiteral("a backup the backups index does not name; its game file %1 is gone").arg(original),
                  QStringLiteral("given back"));
            break;
        case Fate::Delete:
            found(path, QStringLiteral("a backup the backups index does not name, the same as the game's file (a "
                                       "failed installation kept it)"),
                  QStringLiteral("deleted"));
            break;
        case Fate::Leave:
            out.append(Pending{{Kind::Leftover, {}, path,
                                original.isEmpty() ? QStringLiteral("a file of the backups folder the backups index does not name")
                                                   : QStringLiteral("a backup the backups index does not name, other than the "
                                                                    "game's file %1").arg(original),
                                QStringLiteral("left as it is: it may be the only copy of a game file; delete it once "
                                               "you know it is not needed"),
                                false, false},
                               {}});
            break;
        }
    }
    for (const QString& name : l.tempEntries)
        found(state.tempFolder() + fs::sep() + name, QStringLiteral("left in mi_temp by a command that was killed"),
              QStringLiteral("deleted"));
    return out;
}

bool removeLeftovers(const AppState& state, const Leftovers& l, QString* error) {
    for (const QString& path : l.gameTemps)
        if (fs::fileExists(path) && !fs::deleteFile(path, error)) return false;
    for (const QString& path : l.unownedBackups) {
        const QString original = backups::gameFileOf(state, fs::bareName(path));
        switch (unownedFate(path, original)) {
        case Fate::GiveBack:
            if (!fs::placeFile(path, original, error)) return false;
            break;
        case Fate::Delete:
            if (!fs::deleteFile(path, error)) return false;
            break;
        case Fate::Leave: break;
        }
    }
    for (const QString& name : l.tempEntries)
        if (!fs::removeOwnEntry(state.tempFolder(), name, error)) return false;
    return true;
}

// The installed maps holding each game file name (by key): those whose records name it, and those whose
// archives place it.
QHash<QString, QStringList> holdersByKey(const QList<MapRecord>& maps, const QHash<qsizetype, QSet<QString>>& placed) {
    QHash<QString, QStringList> out;
    for (qsizetype i = 0; i < maps.size(); ++i) {
        const MapRecord& r = maps[i];
        if (r.installed != 1) continue;
        QSet<QString> keys;
        for (const QString& f : r.files) keys.insert(gamefiles::nameKey(f));
        if (const auto it = placed.constFind(i); it != placed.constEnd()) keys.unite(*it);
        for (const QString& key : std::as_const(keys)) out[key] << r.archive_name;
    }
    return out;
}

Report check(const AppState& state, const MapDatabase& maps, archive::Archives* archives) {
    Collection c;
    QString error;
    if (!readCollection(state, maps, c, &error)) {
        Report report = reportOf(false, recordFileFindings(state), {});
        report.error = error;
        return report;
    }
    if (archives) c.placed = dbupdate::placedFiles(*archives, c.maps);
    Analysis a(state, c);
    a.run();
    a.findings = damageFindings(c, damagedCopyPath(state)) + a.findings;
    reportMissingPackages(state, c.maps, a.findings);
    if (placementUndoState(state) == programfolder::FileState::Sound)
        a.findings.prepend(Pending{{Kind::InterruptedInstall, {}, {}, interruptedDetail(),
                             QStringLiteral("to be taken back, as the program does at start-up"), true, false},
                            {}});
    if (uninstalljournal::state(state) == programfolder::FileState::Sound)
        a.findings.prepend(Pending{{Kind::InterruptedUninstall, {}, {}, interruptedUninstallDetail(),
                                    QStringLiteral("to be finished, as the program does at start-up"), true, false},
                                   {}});
    QList<Pending> own = recordFileFindings(state);
    for (const DamagedJournal& j : damagedJournals(state)) own << journalFinding(j);
    QString why;
    const programfolder::FileState index = backups::indexState(state, &why);
    if (index != programfolder::FileState::Sound) own << indexFinding(index, why);
    a.findings = own + a.findings;
    if (index == programfolder::FileState::Sound) {
        Keeping k;
        if (!analyseKeeping(state, c.maps, k, &error)) {
            Report report = reportOf(false, a.findings, a.counts);
            report.error = error;
            return report;
        }
        for (Pending& p : k.findings) p.finding.action = QStringLiteral("to be mended: ") + p.done;
        a.findings += k.findings;
    }
    a.findings += leftoverFindings(state, findLeftovers(state, index == programfolder::FileState::Sound));
    return reportOf(false, a.findings, a.counts);
}

Report repair(const CommandContext& ctx) {
    CommandScope scope(ctx.window, ctx.dialogs);
    // Mended records are written back whole: no other program may change them meanwhile.
    const FolderLock lock = FolderLock::take(ctx.state);
    if (!lock.held()) {
        Report report = reportOf(true, {}, {});
        report.error = lock.refusal();
        return report;
    }

    const AppState& state = ctx.state;
    QList<Pending> done;
    QString error;
    // A record file that is a link or no plain file is kept aside and made again, empty, before anything
    // is read.
    for (Pending p : recordFileFindings(state)) {
        const QString path = p.finding.file == fs::bareName(state.mapDatabasePath()) ? state.mapDatabasePath() : state.sharedFilesPath();
        if (!programfolder::keepAside(path, nullptr, &error) || !fs::writeOwnFileAtomic(path, QByteArray(), &error)) {
            Report report = reportOf(true, done, {});
            report.error = error;
            return report;
        }
        p.finding.repaired = true;
        p.finding.action = p.done;
        done.append(p);
    }
    // A damaged map database is mended first and alone: the interrupted installation and every other
    // finding wait for a check of whole records.
    {
        Collection c;
        if (!readCollection(state, ctx.maps, c, &error)) {
            Report report = reportOf(true, {}, {});
            report.error = error;
            return report;
        }
        if (!c.damage.isEmpty()) return repairDamage(ctx, c);
    }
    // A damaged journal is kept aside, never followed: what it would have finished is left to the
    // findings that follow.
    for (const DamagedJournal& j : damagedJournals(state)) {
        Pending p = journalFinding(j);
        QString keptAs;
        QStringList listed;
        const bool kept = j.uninstall ? uninstalljournal::dropDamaged(state, listed, &keptAs, &error)
                                      : programfolder::keepAside(placementUndoPath(state), &keptAs, &error);
        if (!kept) {
            Report report = reportOf(true, done, {});
            report.error = error;
            return report;
        }
        p.finding.repaired = true;
        p.finding.action = p.done;
        if (!listed.isEmpty()) {
            constexpr qsizetype kNamed = 10;
            QStringList shown = listed.mid(0, kNamed);
            if (listed.size() > kNamed) shown << QStringLiteral("and %1 more").arg(listed.size() - kNamed);
            p.finding.action += QStringLiteral("; it named these files to delete: ") + shown.join(QStringLiteral(", "));
        }
        done.append(p);
    }
    if (placementInterrupted(state)) {
        if (!finishInterruptedPlacement(state, ctx.maps, &error)) {
            Report report = reportOf(true, {}, {});
            report.error = error;
            return report;
        }
        done.append(Pending{{Kind::InterruptedInstall, {}, {}, interruptedDetail(),
                      QStringLiteral("taken back, as the program does at start-up"), true, true},
                     {}});
    }
    if (uninstallInterrupted(state)) {
        if (!finishInterruptedUninstall(state, ctx.maps, &error)) {
            Report report = reportOf(true, done, {});
            report.error = error;
            return report;
        }
        done.append(Pending{{Kind::InterruptedUninstall, {}, {}, interruptedUninstallDetail(),
                             QStringLiteral("finished, as the program does at start-up"), true, true},
                            {}});
    }
    Collection c;
    if (!readCollection(state, ctx.maps, c, &error)) {
        Report report = reportOf(true, done, {});
        report.error = error;
        return report;
    }
    c.placed = dbupdate::placedFiles(ctx.archives, c.maps);
    Analysis a(state, c);
    a.run();

    // The map database first: should the shared-files file then fail, its counts are the ones it had.
    const bool mapsWritten = !a.mapsChanged || ctx.maps.save(a.maps, &error);
    const bool sharedWritten = mapsWritten && (!a.sharedChanged || records::writeShared(state.sharedFilesPath(), a.shared, &error));
    for (Pending& p : a.findings) {
        Finding& f = p.finding;
        if (!f.repairable) continue;
        f.repaired = concernsMaps(f.kind) ? mapsWritten : sharedWritten;
        f.action = f.repaired ? p.done : QStringLiteral("not mended: the file could not be written");
    }
    done += a.findings;
    // The backups index after the records: whose maps are installed is what was just written. One that
    // is missing or damaged is made again first (a damaged one kept aside).
    QString keepError;
    bool kept = true;
    if (QString why; backups::indexState(state, &why) != programfolder::FileState::Sound) {
        Pending p = indexFinding(backups::indexState(state), why);
        const QHash<QString, QStringList> holders = holdersByKey(c.maps, c.placed);
        const QList<backups::Entry> index = backups::rebuilt(state, [&holders](const QString& key) { return holders.value(key); });
        kept = (p.finding.kind == Kind::BackupsIndexMissing ||
                programfolder::keepAside(backups::indexPath(state), nullptr, &keepError)) &&
               fs::writeOwnFileAtomic(backups::indexPath(state), backups::encode(index), &keepError);
        p.finding.repaired = kept;
        p.finding.action = kept ? p.done + QStringLiteral(": %1 backup(s) named again").arg(index.size())
                                : QStringLiteral("not mended: ") + keepError;
        done.append(p);
    }
    Keeping k;
    kept = kept && analyseKeeping(state, a.maps, k, &keepError);
    if (kept && !k.findings.isEmpty()) kept = mendKeeping(state, k, &keepError);
    for (Pending& p : k.findings) {
        p.finding.repaired = kept;
        p.finding.action = kept ? p.done : QStringLiteral("not mended: ") + keepError;
    }
    done += k.findings;
    // What commands left behind, once the index says which backups are owned.
    if (kept) {
        const Leftovers l = findLeftovers(state, true);
        QList<Pending> left = leftoverFindings(state, l);
        const bool removed = left.isEmpty() || removeLeftovers(state, l, &keepError);
        for (Pending& p : left) {
            if (!p.finding.repairable) continue;
            p.finding.repaired = removed;
            p.finding.action = removed ? p.done : QStringLiteral("not mended: ") + keepError;
        }
        kept = removed;
        done += left;
    }
    Report report = reportOf(true, done, a.counts);
    if (!mapsWritten || !sharedWritten) report.error = error;
    else if (!kept) report.error = keepError;
    return report;
}

}  // namespace collectioncheck
