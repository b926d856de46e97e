/*
 * Keeps the record of game files replaced by maps: each Entry ties a game file's path to its copy
 * in the backups folder under the program folder and to its holders. encode and decode write and
 * read that index as tab-separated, percent-encoded text; judge decides whether the index file is
 * sound, missing or damaged, and read and indexState report that. When the index is lost, rebuilt
 * recovers entries from the backup names themselves, which have the form number, dash, game file
 * name. freeName picks such names, take copies or places a game file into the folder, and files
 * and usage look only at the folder's plain files.
 */
#include "placement/backups.h"

#include "platform/fs.h"
#include "state/gamefiles.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace backups {

namespace {

// The index is text: a first line that tells it, then one line per game file, its fields (path, backup,
// holders...) separated by tabs and percent-encoded, so no name can break a line or a field.
const QByteArray kHeader("tarrow backups 1\n");

// Percent-encoding leaves no raw tab, newline or % in a field, so splitting on them is exact.
QByteArray field(const QString& text) { return QUrl::toPercentEncoding(text); }
QString unfield(const QByteArray& bytes) { return QUrl::fromPercentEncoding(bytes); }

}  // namespace

// All path comparisons in this file go through gamefiles::nameKey.
QString pathKey(const QString& path) { return gamefiles::nameKey(path); }

QString folderPath(const AppState& state) { return state.programFolder + fs::sep() + QStringLiteral("backups"); }
QString indexPath(const AppState& state) { return state.programFolder + fs::sep() + QStringLiteral("backups.dat"); }
QString backupPath(const AppState& state, const Entry& entry) { return folderPath(state) + fs::sep() + entry.backup; }

// One line per entry: path, backup, then each holder, separated by tabs. Example: "Maps/a b.unr"
// is written as "Maps%2Fa%20b.unr".
QByteArray encode(const QList<Entry>& index) {
    QByteArray out = kHeader;
    for (const Entry& e : index) {
        out += field(e.path) + '\t' + field(e.backup);
        for (const QString& h : e.holders) out += '\t' + field(h);
        out += '\n';
    }
    return out;
}

bool decode(const QByteArray& bytes, QList<Entry>& index) {
    index.clear();
    // Requires the header and a final newline, so a file cut short mid-line is rejected; a header
    // alone is an empty index.
    if (!bytes.startsWith(kHeader) || !bytes.endsWith('\n')) return false;
    const QList<QByteArray> lines = bytes.mid(kHeader.size()).split('\n');
    for (const QByteArray& line : lines) {
        // Skips the empty piece split off after the final newline.
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split('\t');
        // A line with fewer than two fields rejects the whole index; the entries already appended
        // stay in index.
        if (fields.size() < 2) return false;
        Entry e{unfield(fields[0]), unfield(fields[1]), {}};
        for (qsizetype i = 2; i < fields.size(); ++i) e.holders << unfield(fields[i]);
        // A backup name is a plain name inside the backups folder, never a path.
        if (e.path.isEmpty() || (!e.backup.isEmpty() && !fs::isPlainName(e.backup))) return false;
        index << e;
    }
    return true;
}

namespace {

// An index longer than this is not read: a line a game file, thousands of them take a few hundred kB.
constexpr qint64 kMostIndexBytes = 64 * 1024 * 1024;

// index is cleared first, so every result other than Sound leaves it empty.
programfolder::FileState judge(const AppState& state, QList<Entry>& index, QString* why) {
    index.clear();
    const QString path = indexPath(state);
    const QString shown = QDir::toNativeSeparators(fs::resolve(path));
    const programfolder::FileState named = programfolder::nameState(path, why);
    if (named == programfolder::FileState::Damaged) return named;
    if (named == programfolder::FileState::Missing) {
        const qsizetype kept = files(state).size();
        // A missing index with no backup files is the normal state before any game file has been
        // replaced.
        if (kept == 0) return programfolder::FileState::Sound;
        if (why)
            *why = QStringLiteral("%1 is missing, though the backups folder holds %2 file(s): the game files the "
                                  "maps replaced cannot be given back without it")
                       .arg(shown)
                       .arg(kept);
        return named;
    }
    QByteArray bytes;
    QString error;
    // Refuses files over kMostIndexBytes; the read error becomes the reason.
    if (!fs::readOwnFile(path, kMostIndexBytes, bytes, &error)) {
        if (why) *why = error;
        return programfolder::FileState::Damaged;
    }
    if (decode(bytes, index)) return programfolder::FileState::Sound;
    // decode may have appended lines before it failed.
    index.clear();
    if (why)
        *why = QStringLiteral("%1 is damaged (%2): the backups of replaced game files cannot be told")
                   .arg(shown, bytes.isEmpty() ? QStringLiteral("empty") : QStringLiteral("not an index"));
    return programfolder::FileState::Damaged;
}

}  // namespace

programfolder::FileState indexState(const AppState& state, QString* why) {
    QList<Entry> index;
    return judge(state, index, why);
}

bool read(const AppState& state, QList<Entry>& index, QString* error) {
    QString why;
    if (judge(state, index, &why) == programfolder::FileState::Sound) return true;
    // The reason is followed by programfolder's repair advice.
    if (error) *error = why + QStringLiteral(".\n") + programfolder::repairAdvice();
    return false;
}

QStringList files(const AppState& state) {
    QStringList out;
    const QString folder = folderPath(state);
    // A backups folder that is a link is treated as empty, so nothing is listed through it; links
    // and folders inside are skipped too.
    if (fs::isSymLink(folder)) return out;
    for (const fs::Entry& e : fs::find(folder, QStringLiteral("*.*"), fs::AnyFile))
        if (!e.isFolder && !e.isLink) out << e.name;
    return out;
}

QString gameFolderOf(const FolderLayout& layout, const QString& name) {
    // A trailing .old is dropped only to find the folder; the extension of what remains picks the
    // row, and its folder is a member of FolderLayout reached through row.folder.
    const QString base = name.endsWith(QStringLiteral(".old"), Qt::CaseInsensitive) ? name.chopped(4) : name;
    const QString ext = gamefiles::extensionOf(base).toLower();
    for (const gamefiles::Row& row : gamefiles::rows())
        if (ext == QStringView(row.extension)) return layout.*row.folder;
    return {};
}

QString gameFileOf(const AppState& state, const QString& backupName) {
    const qsizetype dash = backupName.indexOf(u'-');
    bool numbered = false;
    // The dash must be neither the first nor the last character.
    if (dash <= 0 || dash + 1 >= backupName.size()) return {};
    // The number itself is discarded; only whether the prefix parses as one matters.
    backupName.left(dash).toInt(&numbered);
    if (!numbered) return {};
    const QString name = backupName.mid(dash + 1);
    const QString folder = gameFolderOf(state.layout, name);
    // The folder and name are joined directly, the name keeping any .old suffix.
    return folder.isEmpty() ? QString() : fs::resolve(folder + name);
}

QList<Entry> rebuilt(const AppState& state, const std::function<QStringList(const QString& key)>& holdersOf) {
    // The lowest number of each game file name: the backup kept first.
    struct Found {
        int number = 0;
        QString backup;
        QString name;
    };
    QHash<QString, Found> byKey;
    for (const QString& backup : files(state)) {
        const qsizetype dash = backup.indexOf(u'-');
        bool numbered = false;
        // A name with no dash, a leading dash or a non-numeric prefix is skipped.
        const int number = dash > 0 ? backup.left(dash).toInt(&numbered) : 0;
        if (!numbered || dash + 1 >= backup.size()) continue;
        const QString name = backup.mid(dash + 1);
        const QString key = pathKey(name);
        const auto it = byKey.constFind(key);
        // Names are grouped by pathKey and the lowest number wins: with "1-Foo.u" and "3-Foo.u"
        // the entry uses "1-Foo.u".
        if (it == byKey.constEnd() || number < it->number) byKey.insert(key, {number, backup, name});
    }
    QList<Entry> index;
    for (const Found& f : std::as_const(byKey)) {
        const QString path = gameFileOf(state, f.backup);
        // Backups whose extension matches no game-file row get no entry.
        if (path.isEmpty()) continue;
        // A merged list's .old copy is held by the maps that hold its list.
        const QString base = f.name.endsWith(QStringLiteral(".old"), Qt::CaseInsensitive) ? f.name.chopped(4) : f.name;
        Entry e{path, f.backup, holdersOf(pathKey(base))};
        e.holders.removeDuplicates();
        index << e;
    }
    // Hash order is arbitrary, so entries are sorted by backup name as text; "10-a" therefore
    // sorts before "2-a".
    std::sort(index.begin(), index.end(), [](const Entry& a, const Entry& b) { return a.backup < b.backup; });
    return index;
}

// Linear search comparing keys, so the first entry whose path has the same key wins; -1 when none
// does.
qsizetype find(const QList<Entry>& index, const QString& path) {
    const QString key = pathKey(path);
    for (qsizetype i = 0; i < index.size(); ++i)
        if (pathKey(index[i].path) == key) return i;
    return -1;
}

QString freeName(const AppState& state, const QString& name, const QStringList& taken) {
    const QString folder = folderPath(state) + fs::sep();
    // Counts up from 1 past names in taken and files already in the folder: if "1-Foo.u" exists,
    // "2-Foo.u" is returned.
    for (int n = 1;; ++n) {
        const QString candidate = QString::number(n) + u'-' + name;
        if (!taken.contains(candidate) && !fs::fileExists(folder + candidate)) return candidate;
    }
}

bool take(const QString& original, const QString& backup, bool keepOriginal, QString* error) {
    // The folder is the backup path less its bare name and one separator: ".../backups/1-Foo.u"
    // gives ".../backups".
    const QString folder = backup.left(backup.size() - fs::bareName(backup).size() - fs::sep().size());
    if (fs::isSymLink(folder)) {
        if (error) *error = QStringLiteral("%1 is a link; no backup is written through it").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!fs::makeFolder(folder)) {
        if (error) *error = QStringLiteral("Cannot make the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // keepOriginal leaves the game file in place and copies it; otherwise fs::placeFile puts the
    // original itself at the backup path.
    if (keepOriginal) return fs::copyFile(original, backup, true, error);
    return fs::placeFile(original, backup, error);
}

// Counts and sums the sizes of the same plain files that files() lists; a linked folder gives zero
// of both.
Usage usage(const AppState& state) {
    Usage u;
    const QString folder = folderPath(state);
    if (fs::isSymLink(folder)) return u;
    for (const fs::Entry& e : fs::find(folder, QStringLiteral("*.*"), fs::AnyFile)) {
        if (e.isFolder || e.isLink) continue;
        ++u.files;
        u.bytes += fs::fileSize(folder + fs::sep() + e.name);
    }
    return u;
}

}  // namespace backups
