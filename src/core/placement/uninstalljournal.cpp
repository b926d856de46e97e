#include "placement/uninstalljournal.h"

#include "database/records.h"
#include "placement/backups.h"
#include "platform/fs.h"
#include "platform/threads.h"
#include "state/gamefiles.h"

#include <QDir>
#include <QHash>

#include <atomic>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace uninstalljournal {

namespace {

QString journalPath(const AppState& state) {
    return state.programFolder + fs::sep() + QStringLiteral("uninstall.undo");
}

// A journal holds a map's worth of names and, at most, the backups index: far below this.
constexpr qint64 kMostJournalBytes = 256 * 1024 * 1024;

// The earlier format held the record files' new bytes whole; it is still read, so an uninstall killed
// by an upgrade is finished by the new version.
const QByteArray kWholeFilesMark("tarrow uninstall 1\n");
const QByteArray kJournalMark("tarrow uninstall 2\n");

// A name on a line of its own, whatever characters it holds.
QByteArray nameField(const QString& name) { return name.toUtf8().toPercentEncoding(); }
QString nameOf(const QByteArray& field) { return QString::fromUtf8(QByteArray::fromPercentEncoding(field)); }

QByteArray encodeJournal(const Journal& j) {
    // Sized once: a path's UTF-8 takes at most three bytes a character, a name field nine.
    qsizetype size = 256 + j.index.size();
    for (const QString& path : j.remove) size += 3 * path.size() + 1;
    for (const auto& [backup, original] : j.restore) size += 3 * (backup.size() + original.size()) + 2;
    for (const auto& [at, name] : j.uninstalled) size += 21 + 9 * name.size();
    for (const SharedFileRecord& r : j.shared) size += 13 + 9 * r.file_name.size();
    QByteArray data;
    data.reserve(size);
    data += kJournalMark;
    data += "remove " + QByteArray::number(j.remove.size()) + '\n';
    for (const QString& path : j.remove) data += path.toUtf8() + '\n';
    data += "restore " + QByteArray::number(j.restore.size()) + '\n';
    for (const auto& [backup, original] : j.restore) data += backup.toUtf8() + '\n' + original.toUtf8() + '\n';
    data += "maps " + QByteArray::number(j.mapsRead) + ' ' + QByteArray::number(j.mapsDropped) + ' ' +
            QByteArray::number(j.uninstalled.size()) + '\n';
    for (const auto& [at, name] : j.uninstalled) data += QByteArray::number(at) + ' ' + nameField(name) + '\n';
    data += "shared " + QByteArray::number(j.shared.size()) + '\n';
    for (const SharedFileRecord& r : j.shared) data += QByteArray::number(r.share_count) + ' ' + nameField(r.file_name) + '\n';
    if (j.indexChanged) data += "index " + QByteArray::number(j.index.size()) + '\n' + j.index;
    return data;
}

bool decodeJournal(const QByteArray& data, Journal& j) {
    j.wholeFiles = data.startsWith(kWholeFilesMark);
    if (!j.wholeFiles && !data.startsWith(kJournalMark)) return false;
    qsizetype at = (j.wholeFiles ? kWholeFilesMark : kJournalMark).size();
    const auto line = [&data, &at](QByteArray& out) {
        const qsizetype end = data.indexOf('\n', at);
        if (end < 0) return false;
        out = data.mid(at, end - at);
        at = end + 1;
        return true;
    };
    const auto number = [](const QByteArray& text, qsizetype& n, qsizetype least = 0) {
        bool ok = false;
        n = text.toLongLong(&ok);
        return ok && n >= least;
    };
    // "key N ...\n": the numbers after the key.
    const auto counted = [&line, &number](const QByteArray& key, std::initializer_list<qsizetype*> out) {
        QByteArray head;
        if (!line(head) || !head.startsWith(key + ' ')) return false;
        const QList<QByteArray> fields = head.mid(key.size() + 1).split(' ');
        if (fields.size() != qsizetype(out.size())) return false;
        qsizetype i = 0;
        for (qsizetype* n : out)
            if (!number(fields[i++], *n)) return false;
        return true;
    };
    const auto bytes = [&](const QByteArray& key, QByteArray& out) {
        qsizetype n = 0;
        if (!counted(key, {&n}) || data.size() - at < n) return false;
        out = data.mid(at, n);
        at += n;
        return true;
    };
    // "N name\n": a number (at least `least`) and a name.
    const auto numbered = [&line, &number](qsizetype& n, QString& name, qsizetype least) {
        QByteArray text;
        if (!line(text)) return false;
        const qsizetype space = text.indexOf(' ');
        if (space < 0 || !number(text.left(space), n, least)) return false;
        name = nameOf(text.mid(space + 1));
        return true;
    };
    qsizetype n = 0;
    if (!counted("remove", {&n})) return false;
    for (qsizetype i = 0; i < n; ++i) {
        QByteArray path;
        if (!line(path)) return false;
        j.remove << QString::fromUtf8(path);
    }
    if (!counted("restore", {&n})) return false;
    for (qsizetype i = 0; i < n; ++i) {
        QByteArray backup, original;
        if (!line(backup) || !line(original)) return false;
        j.restore.append({QString::fromUtf8(backup), QString::fromUtf8(original)});
    }
    if (j.wholeFiles) {
        if (!bytes("maps", j.mapsBytes) || !bytes("shared", j.sharedBytes)) return false;
    } else {
        if (!counted("maps", {&j.mapsRead, &j.mapsDropped, &n})) return false;
        for (qsizetype i = 0; i < n; ++i) {
            qsizetype place = 0;
            QString name;
            if (!numbered(place, name, 0)) return false;
            j.uninstalled.append({place, name});
        }
        if (!counted("shared", {&n})) return false;
        for (qsizetype i = 0; i < n; ++i) {
            qsizetype count = 0;
            QString name;
            // A count of 0 or less read from the file goes below 0 when lowered: it only means the record goes.
            if (!numbered(count, name, std::numeric_limits<qint32>::min()) || count > std::numeric_limits<qint32>::max())
                return false;
            j.shared.append({name, qint32(count)});
        }
    }
    j.indexChanged = at < data.size();
    return (!j.indexChanged || bytes("index", j.index)) && at == data.size();
}

// The journal's changes made in the map table: the uninstalled maps marked, the records that go with
// them dropped. Made in the table as read, or again in one that has them (nothing changes). False when
// the table is the one the killed run wrote already, with its records dropped: nothing to write.
bool changeMaps(const Journal& j, QList<MapRecord>& maps) {
    if (j.mapsDropped > 0 && maps.size() == j.mapsRead - j.mapsDropped) return false;
    QSet<QString> names;
    for (const auto& [at, name] : j.uninstalled) {
        names.insert(name);
        // The map at its place; should the file have changed since (a repair set damaged records aside),
        // the first installed record of that archive.
        qsizetype i = at;
        if (i >= maps.size() || maps[i].archive_name != name) {
            i = 0;
            while (i < maps.size() && !(maps[i].installed == 1 && maps[i].archive_name == name)) ++i;
            if (i == maps.size()) continue;
        }
        maps[i].installed = 0;
    }
    maps.removeIf([&names](const MapRecord& r) { return dropsWith(r, names); });
    return true;
}

// The journal's new counts set in the shared table; only files held more than once keep a record. False
// when the file stays as it is: no count changes and no record goes.
bool changeShared(const Journal& j, QList<SharedFileRecord>& shared) {
    QHash<QString, qint32> counts;
    counts.reserve(j.shared.size());
    for (const SharedFileRecord& change : j.shared) counts.insert(gamefiles::nameKey(change.file_name), change.share_count);
    if (!counts.isEmpty())
        for (SharedFileRecord& r : shared)
            if (const auto it = counts.constFind(gamefiles::nameKey(r.file_name)); it != counts.constEnd()) r.share_count = *it;
    const qsizetype dropped = shared.removeIf([](const SharedFileRecord& r) { return r.share_count <= 1; });
    return !j.shared.isEmpty() || dropped > 0;
}

QString folderOf(const QString& path) { return path.left(path.size() - fs::bareName(path).size()); }

}  // namespace

bool dropsWith(const MapRecord& record, const QSet<QString>& uninstalledNames) {
    return record.archive_deleted != 0 && uninstalledNames.contains(record.archive_name);
}

bool write(const AppState& state, const Journal& journal, QString* error) {
    return fs::writeOwnFileAtomic(journalPath(state), encodeJournal(journal), error) &&
           fs::syncFileSystems({state.programFolder}, error);
}

bool carryOut(const AppState& state, MapDatabase& database, const Journal& j, Done& done, QString* error,
              QList<MapRecord>* mapTable, QList<SharedFileRecord>* sharedTable) {
    // The record files as they are now, read before anything goes: one that cannot be read stops the run
    // with the journal kept.
    QList<MapRecord> mapsRead;
    QList<SharedFileRecord> sharedRead;
    if (!j.wholeFiles) {
        if (!mapTable && !database.load(mapsRead, error)) return false;
        if (!sharedTable && !records::readShared(state.sharedFilesPath(), sharedRead, error)) return false;
    }
    QList<MapRecord>& maps = mapTable ? *mapTable : mapsRead;
    QList<SharedFileRecord>& shared = sharedTable ? *sharedTable : sharedRead;

    QStringList folders{state.programFolder};
    // Each game sub-folder is listed and opened once; a file it does not hold (gone before a kill) costs
    // no call.
    struct Listed {
        fs::FolderIndex index;
        std::unique_ptr<fs::FileRemover> remover;
        QStringList names;   // to delete, as on disk
        int removed = 0;
    };
    std::vector<Listed> listed;
    std::unordered_map<QString, size_t> byFolder;   // folder as recorded -> its place in listed
    for (const QString& path : j.remove) {
        const QString folder = folderOf(path);
        auto it = byFolder.find(folder);
        if (it == byFolder.end()) {
            folders << folder;
            listed.push_back({fs::folderIndex(folder), std::make_unique<fs::FileRemover>(fs::resolve(folder)), {}, 0});
            it = byFolder.emplace(folder, listed.size() - 1).first;
        }
        Listed& l = listed[it->second];
        if (const QString name = l.index.onDisk(fs::bareName(path)); !name.isEmpty()) l.names << name;
    }
    // A file that cannot be deleted (in use, in a folder that is read-only) stays in the game, as it always
    // has. Each folder's files go on a thread of their own: where the disk is told of every freed block,
    // an unlink waits for the disk, and the waits of two folders overlap.
    std::atomic<size_t> next{0};
    threads::run(int(listed.size()), [&] {
        for (size_t i = next++; i < listed.size(); i = next++)
            for (const QString& name : std::as_const(listed[i].names))
                if (listed[i].remover->remove(name)) ++listed[i].removed;
    });
    for (const Listed& l : listed) done.removed += l.removed;
    // A backup no longer there was given back before a kill.
    for (const auto& [backup, original] : j.restore) {
        if (!fs::fileExists(backup)) continue;
        if (!fs::placeFile(backup, original, error)) return false;
        ++done.restored;
        if (!folders.contains(folderOf(original))) folders << folderOf(original);
    }
    if (j.wholeFiles) {
        if (!database.save(records::decodeMaps(j.mapsBytes), error) ||
            !fs::writeOwnFileAtomic(state.sharedFilesPath(), j.sharedBytes, error))
            return false;
    } else {
        if (changeMaps(j, maps) && !database.save(maps, error)) return false;
        if (changeShared(j, shared) && !records::writeShared(state.sharedFilesPath(), shared, error)) return false;
    }
    if (j.indexChanged && !fs::writeOwnFileAtomic(backups::indexPath(state), j.index, error)) return false;
    if (!fs::syncFileSystems(folders, error)) return false;
    return fs::deleteOwnFile(journalPath(state), error);
}


namespace {

// The journal, whole; Damaged (with why) when it is not.
programfolder::FileState judge(const AppState& state, Journal& j, QByteArray* bytes, QString* why) {
    const QString path = journalPath(state);
    const programfolder::FileState named = programfolder::nameState(path, why);
    if (named != programfolder::FileState::Sound) return named;
    QByteArray data;
    QString error;
    if (!fs::readOwnFile(path, kMostJournalBytes, data, &error)) {
        if (why) *why = error;
        return programfolder::FileState::Damaged;
    }
    if (bytes) *bytes = data;
    // Not ours, cut short, or from a later version: nothing is deleted on its strength.
    if (decodeJournal(data, j)) return programfolder::FileState::Sound;
    if (why)
        *why = QStringLiteral("%1 is damaged (%2): the uninstall it belongs to cannot be finished")
                   .arg(QDir::toNativeSeparators(fs::resolve(path)), data.isEmpty() ? QStringLiteral("empty") : QStringLiteral("not a whole journal"));
    return programfolder::FileState::Damaged;
}

}  // namespace

QString path(const AppState& state) { return journalPath(state); }

programfolder::FileState state(const AppState& appState, QString* why) {
    Journal j;
    return judge(appState, j, nullptr, why);
}

bool dropDamaged(const AppState& appState, QStringList& listed, QString* keptAs, QString* error) {
    Journal j;
    QByteArray data;
    judge(appState, j, &data, nullptr);
    // The names it lists to delete, as far as its lines can be read: paths of the game after "remove N".
    listed.clear();
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith("remove ")) continue;
        bool number = false;
        const qsizetype n = lines[i].mid(7).toLongLong(&number);
        for (qsizetype k = 1; number && k <= n && i + k < lines.size() - 1; ++k) listed << QString::fromUtf8(lines[i + k]);
        break;
    }
    return programfolder::keepAside(journalPath(appState), keptAs, error);
}

}  // namespace uninstalljournal

using namespace uninstalljournal;

bool uninstallInterrupted(const AppState& state) {
    return uninstalljournal::state(state) != programfolder::FileState::Missing;
}

bool finishInterruptedUninstall(const AppState& state, MapDatabase& database, QString* error) {
    Journal j;
    QString why;
    switch (judge(state, j, nullptr, &why)) {
    case programfolder::FileState::Missing: return true;
    case programfolder::FileState::Damaged:
        if (error) *error = why + QStringLiteral(".\n") + programfolder::repairAdvice();
        return false;
    case programfolder::FileState::Sound: break;
    }
    Done done;
    return carryOut(state, database, j, done, error);
}

