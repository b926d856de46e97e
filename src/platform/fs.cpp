/*
 * Wraps Qt file operations, reporting failures as text through an optional error pointer. Most
 * functions first pass their path through resolve(), which outside Windows finds existing names
 * regardless of case. copyFile() and writeFileAtomic() write through QSaveFile, so a failure
 * leaves the target as it was. readLines() and joinLines() handle CRLF text in cp1252. A
 * process-wide FaultState, set by faults::arm() and fillDiskAt(), makes a chosen atomic write or
 * written piece fail for tests.
 */
#include "platform/fs.h"

#include "platform/encoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace fs {

namespace {

// kind and nth choose which writeFileAtomic call fails and how, and writes counts those calls;
// pieceNth and pieces do the same for writeAll calls, with a pieceNth of 0 meaning off.
struct FaultState {
    faults::Kind kind = faults::Kind::None;
    int nth = 0;
    int writes = 0;
    std::atomic<int> pieceNth{0};   // extraction writes run on several threads
    std::atomic<int> pieces{0};
};

FaultState& faultState() {
    static FaultState state;  // test seam only; untouched by the program itself
    return state;
}

const QString kDiskFull = QStringLiteral("not enough space on the disk");

QString diskFullText(const QString& path) {
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), kDiskFull);
}

// Is the disk under path (nearly) full? Asked only after a write failed without saying why.
bool diskIsFull(const QString& path) {
    // The target and even its folder may not exist yet, so this climbs to the nearest existing
    // folder: for /a/b/new.txt with b missing, /a is measured.
    QString folder = QFileInfo(path).absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) folder = QFileInfo(folder).absolutePath();
    const QStorageInfo storage(folder);
    // Less than 64 KiB (65536 bytes) free counts as full; storage that cannot be queried never
    // does.
    return storage.isValid() && storage.bytesAvailable() < 64 * 1024;
}

bool isSep(QChar c) { return c == u'/' || c == u'\\'; }

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// The entry of dir whose name equals name ignoring case (the exact name first), or name itself.
QString matchInFolder(const QString& dir, const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return name;
    const QString probe = dir.isEmpty() ? name : dir + u'/' + name;
    // The exact name is tried first, so the folder is listed only when that misses.
    if (QFileInfo::exists(probe)) return name;
    const QDir d(dir.isEmpty() ? QStringLiteral(".") : dir);
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return name;
}

}  // namespace

QString sep() { return QString(QDir::separator()); }

// On Windows only the separators change. Elsewhere backslashes become '/', empty components are
// dropped and each component becomes the entry matching it ignoring case; from the first component
// with no match on, the rest are kept as written. Example: Maps\dm-x.unr, with folder maps holding
// DM-X.unr, becomes maps/DM-X.unr.
QString resolve(const QString& path) {
    if (path.isEmpty()) return path;
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path);
#else
    QString p = path;
    p.replace(u'\\', u'/');
    const bool absolute = p.startsWith(u'/');
    const bool trailing = p.size() > 1 && p.endsWith(u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    // A path that exists exactly as written needs no search: each of its components matches itself.
    QString exact = (absolute ? QStringLiteral("/") : QString()) + parts.join(u'/');
    if (trailing && !exact.endsWith(u'/')) exact += u'/';
    if (QFileInfo::exists(exact)) return exact;
    QString out = absolute ? QStringLiteral("/") : QString();
    QString dir = absolute ? QStringLiteral("/") : QString();
    // Set at the first component that does not exist; later ones are not searched for, as their
    // folder is missing.
    bool missing = false;
    for (int i = 0; i < parts.size(); ++i) {
        const QString name = missing ? parts[i] : matchInFolder(dir, parts[i]);
        if (!missing && !QFileInfo::exists(dir.isEmpty() ? name : dir + u'/' + name)) missing = true;
        if (!out.isEmpty() && !out.endsWith(u'/')) out += u'/';
        out += name;
        dir = out;
    }
    if (trailing && !out.endsWith(u'/')) out += u'/';
    return out;
#endif
}

// A ':' also ends the folder part, so C:map.unr gives map.unr.
QString bareName(const QString& path) {
    for (int i = path.size() - 1; i >= 0; --i)
        if (isSep(path[i]) || path[i] == u':') return path.mid(i + 1);
    return path;
}

// "*.*" and "*" match every name and "*." only names without a dot. Other patterns become
// anchored, case-insensitive wildcards: *.int matches User.INT but not User.int.bak.
bool matches(const QString& name, const QString& pattern) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    if (pattern == u"*.") return !name.contains(u'.');
    const QString rx = QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion);
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx), QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// A path that is not a folder gives an empty list. With the Folder bit, "." and ".." come first
// when the pattern matches them; the rest follow sorted ignoring case, ties broken by exact
// character order, so A.txt and a.txt always come in the same order. Entries that are neither
// folder, file nor link count as system entries.
QList<Entry> find(const QString& folder, const QString& pattern, int attrMask) {
    QList<Entry> out;
    const QString dir = resolve(folder);
    QFileInfo dirInfo(dir);
    if (!dirInfo.isDir()) return out;
    const bool folders = attrMask & Folder;
    if (folders) {
        for (const QString& dot : {QStringLiteral("."), QStringLiteral("..")})
            if (matches(dot, pattern)) out.append({dot, true, false, false});
    }
    QDir d(dir);
    const QFileInfoList infos =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<Entry> found;
    for (const QFileInfo& fi : infos) {
        Entry e;
        e.name = fi.fileName();
        e.isFolder = fi.isDir();
        e.isHidden = fi.isHidden();
        e.isSystem = !fi.isDir() && !fi.isFile() && !fi.isSymLink();
        if (e.isFolder && !folders) continue;
        if (e.isHidden && !(attrMask & Hidden)) continue;
        if (e.isSystem && !(attrMask & System)) continue;
        if (!matches(e.name, pattern)) continue;
        found.append(e);
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    out += found;
    return out;
}

bool fileExists(const QString& path) {
    const QFileInfo fi(resolve(path));
    return fi.exists() && !fi.isDir();
}

bool folderExists(const QString& path) { return QFileInfo(resolve(path)).isDir(); }

bool isSymLink(const QString& path) { return QFileInfo(resolve(path)).isSymLink(); }

// -1 when nothing, or no plain file, is at path.
qint64 fileSize(const QString& path) {
    const QFileInfo fi(resolve(path));
    return fi.isFile() ? fi.size() : -1;
}

// A link at the target, even a dangling one, is refused rather than written through; an existing
// target is replaced only when failIfExists is false.
bool copyFile(const QString& src, const QString& dst, bool failIfExists, QString* error) {
    const QString from = resolve(src);
    const QString to = resolve(dst);
    if (!QFileInfo(from).isFile()) {
        setError(error, QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(from)));
        return false;
    }
    if (QFileInfo(to).isSymLink()) {
        setError(error, QStringLiteral("%1 is a link; it is not written through").arg(QDir::toNativeSeparators(to)));
        return false;
    }
    if (QFileInfo::exists(to)) {
        if (failIfExists) {
            setError(error, QStringLiteral("%1 already exists").arg(QDir::toNativeSeparators(to)));
            return false;
        }
    }
    // Copy through a temporary file so a failed copy (disk full) never leaves a torn target behind.
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString()));
        return false;
    }
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, writeFailure(to, out));
        return false;
    }
    // The file is copied in 1 MiB (1,048,576-byte) pieces; cancelWriting() on any failure discards
    // the temporary file, leaving the target untouched.
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            out.cancelWriting();
            setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString()));
            return false;
        }
        if (n == 0) break;
        if (!writeAll(out, buf.constData(), n, to, error)) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        setError(error, writeFailure(to, out));
        return false;
    }
    return true;
}

// An existing target, or a link there, makes the move fail before anything is touched: nothing is
// ever replaced.
bool moveFile(const QString& src, const QString& dst, QString* error) {
    const QString from = resolve(src);
    const QString to = resolve(dst);
    // A dangling link counts as existing: a move never writes through a link to somewhere else.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        setError(error, QStringLiteral("%1 already exists").arg(QDir::toNativeSeparators(to)));
        return false;
    }
    QFile f(from);
    if (!f.rename(to)) {
        setError(error, QStringLiteral("Cannot move %1 to %2: %3")
                            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), f.errorString()));
        return false;
    }
    return true;
}

bool renameFile(const QString& src, const QString& dst, QString* error) { return moveFile(src, dst, error); }

// A dangling link still counts as present so it can be deleted, and links skip the read-only
// check.
bool deleteFile(const QString& path, QString* error) {
    const QString p = resolve(path);
    const QFileInfo fi(p);
    if (!fi.exists() && !fi.isSymLink()) {
        setError(error, QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(p)));
        return false;
    }
    if (fi.isDir()) {
        setError(error, QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(p)));
        return false;
    }
    // A read-only file in a writable folder can still be unlinked on Linux; the game's files on Windows
    // cannot. Keep the Windows behaviour: a read-only file is not deleted.
    if (!fi.isWritable() && !fi.isSymLink()) {
        setError(error, QStringLiteral("Cannot delete %1: the file is read-only").arg(QDir::toNativeSeparators(p)));
        return false;
    }
    QFile f(p);
    if (!f.remove()) {
        setError(error, QStringLiteral("Cannot delete %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
        return false;
    }
    return true;
}

bool makeFolder(const QString& path) {
    const QString p = resolve(path);
    if (QFileInfo(p).isDir()) return true;
    return QDir().mkdir(p);
}

bool makeFolders(const QString& path) {
    const QString p = resolve(path);
    if (QFileInfo(p).isDir()) return true;
    return QDir().mkpath(p);
}

// Removes only an empty folder; any content makes it fail.
bool removeFolder(const QString& path) {
    const QString p = resolve(path);
    return QDir().rmdir(p);
}

// A missing folder counts as emptied. Sub-folders go with their content; files and links are
// deleted. A failure does not stop the loop: every entry is tried, false is returned and error
// holds the last failure's text.
bool emptyFolder(const QString& folder, QString* error) {
    const QString p = resolve(folder);
    QDir d(p);
    if (!d.exists()) return true;
    bool ok = true;
    const QFileInfoList infos =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : infos) {
        if (fi.isDir() && !fi.isSymLink()) {
            if (!QDir(fi.absoluteFilePath()).removeRecursively()) {
                ok = false;
                setError(error, QStringLiteral("Cannot remove %1").arg(QDir::toNativeSeparators(fi.absoluteFilePath())));
            }
        } else if (!QFile::remove(fi.absoluteFilePath())) {
            ok = false;
            setError(error, QStringLiteral("Cannot delete %1").arg(QDir::toNativeSeparators(fi.absoluteFilePath())));
        }
    }
    return ok;
}

// readAll() reports no failure itself, so the device's error is checked after it.
bool readFile(const QString& path, QByteArray& data, QString* error) {
    const QString p = resolve(path);
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
        return false;
    }
    data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
        return false;
    }
    return true;
}

// While a fault is armed each call counts one write, and the nth fails at the chosen step:
// WriteFails before anything opens, DiskFull after half the data reached the temporary file,
// RenameFails after all of it, Kill once the file is committed. arm(WriteFails, 3) fails the third
// call.
bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error) {
    const QString p = resolve(path);
    FaultState& fault = faultState();
    const bool armed = fault.kind != faults::Kind::None;
    const bool injected = armed && ++fault.writes == fault.nth;
    const QString shown = QDir::toNativeSeparators(p);
    if (injected && fault.kind == faults::Kind::WriteFails) {
        setError(error, QStringLiteral("Cannot write %1: Input/output error").arg(shown));
        return false;
    }
    QSaveFile out(p);
    // Without the fallback, a folder where no temporary file can be made fails the open instead of
    // the target being written in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, writeFailure(p, out));
        return false;
    }
    if (injected && fault.kind == faults::Kind::DiskFull) {
        out.write(data.left(data.size() / 2));
        out.cancelWriting();
        setError(error, diskFullText(p));
        return false;
    }
    if (!writeAll(out, data.constData(), data.size(), p, error)) {
        out.cancelWriting();
        return false;
    }
    if (injected && fault.kind == faults::Kind::RenameFails) {
        out.cancelWriting();
        setError(error, QStringLiteral("Cannot replace %1: Permission denied").arg(shown));
        return false;
    }
    if (!out.commit()) {
        setError(error, writeFailure(p, out));
        return false;
    }
    if (injected && fault.kind == faults::Kind::Kill) std::_Exit(9);   // as if killed right after the write
    return true;
}

// The piece fault is shared by every thread, hence the atomics; only calls made while it is set
// are counted, and the nth writes half its data before failing.
bool writeAll(QFileDevice& out, const char* data, qint64 n, const QString& path, QString* error) {
    FaultState& fault = faultState();
    const int nth = fault.pieceNth.load();
    if (nth > 0 && ++fault.pieces == nth) {
        out.write(data, n / 2);
        setError(error, diskFullText(path));
        return false;
    }
    qint64 done = 0;
    while (done < n) {
        // A short write is followed by one more: on a full disk that one fails and says why.
        const qint64 w = out.write(data + done, n - done);
        // Example: n = 10, a first write of 6 and a second of 4 end with done == n; a write
        // returning 0 or -1 stops short.
        if (w <= 0) break;
        done += w;
    }
    if (done == n) return true;
    setError(error, writeFailure(path, out));
    return false;
}

// A write cut short with no error text is checked against free space, so a full disk is named as
// such rather than with an empty reason.
QString writeFailure(const QString& path, const QFileDevice& out) {
    // Qt reports "no space left" as a resource error; a write cut short leaves no error text at all.
    if (out.error() == QFileDevice::ResourceError || diskIsFull(path)) return diskFullText(path);
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), out.errorString());
}

// Makes a new, unbuffered file in folder whose name holds the process id and a counter shared by
// all threads. NewOnly refuses a taken name, so a clash moves to the next number, up to 100 tries;
// a failure with no file at that name is no clash and ends the search.
bool openPartFile(const QString& folder, QFile& out) {
    static std::atomic<int> counter{0};
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        out.setFileName(folder + u'/' + QStringLiteral(".tarrow-%1-%2.part").arg(pid).arg(++counter));
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return true;
        if (!out.exists()) return false;   // not a name clash: the folder refuses new files
    }
    return false;
}

// Deletes files of that name pattern in folder and every sub-folder; one that cannot be deleted is
// left without a report.
void removePartFiles(const QString& folder) {
    QDirIterator it(resolve(folder), {QStringLiteral(".tarrow-*.part")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) QFile::remove(it.next());
}

struct InputFile::Impl {
    QFile file;
};

InputFile::InputFile() : impl_(new Impl) {}
InputFile::~InputFile() { delete impl_; }

// Any file opened before is closed first, so one InputFile can be reused.
bool InputFile::open(const QString& path, QString* error) {
    impl_->file.close();
    impl_->file.setFileName(resolve(path));
    if (!impl_->file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open %1: %2")
                            .arg(QDir::toNativeSeparators(impl_->file.fileName()), impl_->file.errorString()));
        return false;
    }
    return true;
}

// Reads until max bytes or end of file, so a short count means the end; on an error -1 is returned
// and bytes already read go unreported.
qint64 InputFile::read(char* buffer, qint64 max, QString* error) {
    qint64 total = 0;
    while (total < max) {
        const qint64 n = impl_->file.read(buffer + total, max - total);
        if (n < 0) {
            setError(error, QStringLiteral("Cannot read %1: %2")
                                .arg(QDir::toNativeSeparators(impl_->file.fileName()), impl_->file.errorString()));
            return -1;
        }
        if (n == 0) break;
        total += n;
    }
    return total;
}

void InputFile::close() { impl_->file.close(); }

// Lines end at '\n', one '\r' before it is stripped, and each is decoded from cp1252. A final line
// end adds no empty line: "a\r\nb\r\n" gives a and b, as does "a\nb". An empty file gives an empty
// list.
bool readLines(const QString& path, QStringList& lines, QString* error) {
    QByteArray data;
    if (!readFile(path, data, error)) return false;
    lines.clear();
    if (data.isEmpty()) return true;
    const QList<QByteArray> raw = data.split('\n');
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (i == raw.size() - 1 && line.isEmpty()) break;  // text after the last line end
        if (line.endsWith('\r')) line.chop(1);
        lines << cp1252::decode(line);
    }
    return true;
}

// Every line, the last included, ends with \r\n, so readLines() reads the result back as the same
// list when no line holds a line break.
QByteArray joinLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) {
        out += cp1252::encode(l);
        out += "\r\n";
    }
    return out;
}

bool writeLinesAtomic(const QString& path, const QStringList& lines, QString* error) {
    return writeFileAtomic(path, joinLines(lines), error);
}

namespace faults {
// Choosing a fault restarts the write count, so nth counts from here.
void arm(Kind kind, int nth) {
    FaultState& f = faultState();
    f.kind = kind;
    f.nth = nth;
    f.writes = 0;
}
// The count is reset before the new target is set; 0 turns the piece fault off.
void fillDiskAt(int nth) {
    faultState().pieces = 0;
    faultState().pieceNth = nth;
}
void disarm() {
    arm(Kind::None, 0);
    fillDiskAt(0);
}
int writesSinceArmed() { return faultState().writes; }
}  // namespace faults

}  // namespace fs
