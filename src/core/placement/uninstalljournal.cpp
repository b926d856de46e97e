#include "placement/uninstalljournal.h"

#include "database/records.h"
#include "placement/backups.h"
#include "platform/fs.h"

#include <QDir>
#include <QHash>

namespace uninstalljournal {

namespace {

QString journalPath(const AppState& state) {
    return state.programFolder + fs::sep() + QStringLiteral("uninstall.undo");
}

const QByteArray kJournalMark("tarrow uninstall 1\n");

QByteArray encodeJournal(const Journal& j) {
    QByteArray data = kJournalMark;
    data += "remove " + QByteArray::number(j.remove.size()) + '\n';
    for (const QString& path : j.remove) data += path.toUtf8() + '\n';
    data += "restore " + QByteArray::number(j.restore.size()) + '\n';
    for (const auto& [backup, original] : j.restore) data += backup.toUtf8() + '\n' + original.toUtf8() + '\n';
    data += "maps " + QByteArray::number(j.maps.size()) + '\n' + j.maps;
    data += "shared " + QByteArray::number(j.shared.size()) + '\n' + j.shared;
    if (j.indexChanged) data += "index " + QByteArray::number(j.index.size()) + '\n' + j.index;
    return data;
}

bool decodeJournal(const QByteArray& data, Journal& j) {
    if (!data.startsWith(kJournalMark)) return false;
    qsizetype at = kJournalMark.size();
    const auto line = [&data, &at](QByteArray& out) {
        const qsizetype end = data.indexOf('\n', at);
        if (end < 0) return false;
        out = data.mid(at, end - at);
        at = end + 1;
        return true;
    };
    // "key N\n": the number after the key.
    const auto counted = [&line](const QByteArray& key, qsizetype& n) {
        QByteArray head;
        if (!line(head) || !head.startsWith(key + ' ')) return false;
        bool ok = false;
        n = head.mid(key.size() + 1).toLongLong(&ok);
        return ok && n >= 0;
    };
    const auto bytes = [&](const QByteArray& key, QByteArray& out) {
        qsizetype n = 0;
        if (!counted(key, n) || data.size() - at < n) return false;
        out = data.mid(at, n);
        at += n;
        return true;
    };
    qsizetype n = 0;
    if (!counted("remove", n)) return false;
    for (qsizetype i = 0; i < n; ++i) {
        QByteArray path;
        if (!line(path)) return false;
        j.remove << QString::fromUtf8(path);
    }
    if (!counted("restore", n)) return false;
    for (qsizetype i = 0; i < n; ++i) {
        QByteArray backup, original;
        if (!line(backup) || !line(original)) return false;
        j.restore.append({QString::fromUtf8(backup), QString::fromUtf8(original)});
    }
    if (!bytes("maps", j.maps) || !bytes("shared", j.shared)) return false;
    j.indexChanged = at < data.size();
    return (!j.indexChanged || bytes("index", j.index)) && at == data.size();
}


QString folderOf(const QString& path) { return path.left(path.size() - fs::bareName(path).size()); }

}  // namespace

bool write(const AppState& state, const Journal& journal, QString* error) {
    return fs::writeOwnFileAtomic(journalPath(state), encodeJournal(journal), error) &&
           fs::syncFileSystems({state.programFolder}, error);
}

bool carryOut(const AppState& state, MapDatabase& database, const Journal& j, Done& done, QString* error) {
    QStringList folders{state.programFolder};
    // Each game sub-folder is listed once; a file it does not hold (gone before a kill) costs no call.
    QHash<QString, QPair<QString, fs::FolderIndex>> listed;   // by folder as recorded: resolved, names
    for (const QString& path : j.remove) {
        const QString folder = folderOf(path);
        auto it = listed.find(folder);
        if (it == listed.end()) {
            folders << folder;
            it = listed.insert(folder, {fs::resolve(folder), fs::folderIndex(folder)});
        }
        const QString name = it->second.onDisk(fs::bareName(path));
        // A file that cannot be deleted (in use, read-only) stays in the game, as it always has.
        if (!name.isEmpty() && fs::deleteListedFile(it->first, name)) ++done.removed;
    }
    // A backup no longer there was given back before a kill.
    for (const auto& [backup, original] : j.restore) {
        if (!fs::fileExists(backup)) continue;
        if (!fs::placeFile(backup, original, error)) return false;
        ++done.restored;
        if (!folders.contains(folderOf(original))) folders << folderOf(original);
    }
    if (!database.save(records::decodeMaps(j.maps), error)) return false;
    if (!fs::writeOwnFileAtomic(state.sharedFilesPath(), j.shared, error)) return false;
    if (j.indexChanged && !fs::writeOwnFileAtomic(backups::indexPath(state), j.index, error)) return false;
    if (!fs::syncFileSystems(folders, error)) return false;
    return fs::deleteOwnFile(journalPath(state), error);
}

}  // namespace uninstalljournal

using namespace uninstalljournal;

bool uninstallInterrupted(const AppState& state) { return fs::ownFileExists(journalPath(state)); }

bool finishInterruptedUninstall(const AppState& state, MapDatabase& database, QString* error) {
    const QString path = journalPath(state);
    if (!fs::ownFileExists(path)) return true;
    QByteArray data;
    if (!fs::readOwnFile(path, data, error)) return false;
    Journal j;
    if (!decodeJournal(data, j)) {
        // Not ours, or from a later version: nothing is deleted on its strength.
        if (error) *error = QStringLiteral("%1 cannot be read; the uninstall it belongs to was not finished")
                                .arg(QDir::toNativeSeparators(fs::resolve(path)));
        return false;
    }
    Done done;
    return carryOut(state, database, j, done, error);
}

