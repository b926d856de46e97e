#include "placement/backups.h"

#include "platform/fs.h"
#include "state/gamefiles.h"

#include <QDir>
#include <QSet>
#include <QUrl>

namespace backups {

namespace {

// The index is text: a first line that tells it, then one line per game file, its fields (path, backup,
// holders...) separated by tabs and percent-encoded, so no name can break a line or a field.
const QByteArray kHeader("tarrow backups 1\n");

QByteArray field(const QString& text) { return QUrl::toPercentEncoding(text); }
QString unfield(const QByteArray& bytes) { return QUrl::fromPercentEncoding(bytes); }

}  // namespace

QString pathKey(const QString& path) { return gamefiles::nameKey(path); }

QString folderPath(const AppState& state) { return state.programFolder + fs::sep() + QStringLiteral("backups"); }
QString indexPath(const AppState& state) { return state.programFolder + fs::sep() + QStringLiteral("backups.dat"); }
QString backupPath(const AppState& state, const Entry& entry) { return folderPath(state) + fs::sep() + entry.backup; }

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
    if (!bytes.startsWith(kHeader) || !bytes.endsWith('\n')) return false;
    const QList<QByteArray> lines = bytes.mid(kHeader.size()).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 2) return false;
        Entry e{unfield(fields[0]), unfield(fields[1]), {}};
        for (qsizetype i = 2; i < fields.size(); ++i) e.holders << unfield(fields[i]);
        // A backup name is a plain name inside the backups folder, never a path.
        if (e.path.isEmpty() || (!e.backup.isEmpty() && !fs::isPlainName(e.backup))) return false;
        index << e;
    }
    return true;
}

bool read(const AppState& state, QList<Entry>& index, QString* error) {
    index.clear();
    const QString path = indexPath(state);
    if (!fs::ownFileExists(path)) return true;
    QByteArray bytes;
    if (!fs::readOwnFile(path, bytes, error)) return false;
    if (decode(bytes, index)) return true;
    if (error)
        *error = QStringLiteral("%1 is damaged: the backups of replaced game files cannot be told")
                     .arg(QDir::toNativeSeparators(fs::resolve(path)));
    return false;
}

qsizetype find(const QList<Entry>& index, const QString& path) {
    const QString key = pathKey(path);
    for (qsizetype i = 0; i < index.size(); ++i)
        if (pathKey(index[i].path) == key) return i;
    return -1;
}

QString freeName(const AppState& state, const QString& name, const QStringList& taken) {
    const QString folder = folderPath(state) + fs::sep();
    for (int n = 1;; ++n) {
        const QString candidate = QString::number(n) + u'-' + name;
        if (!taken.contains(candidate) && !fs::fileExists(folder + candidate)) return candidate;
    }
}

bool take(const QString& original, const QString& backup, bool keepOriginal, QString* error) {
    const QString folder = backup.left(backup.size() - fs::bareName(backup).size() - fs::sep().size());
    if (fs::isSymLink(folder)) {
        if (error) *error = QStringLiteral("%1 is a link; no backup is written through it").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!fs::makeFolder(folder)) {
        if (error) *error = QStringLiteral("Cannot make the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (keepOriginal) return fs::copyFile(original, backup, true, error);
    return fs::placeFile(original, backup, error);
}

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
