/*
 * Collects the program's file operations: path resolution, name patterns and sorted folder
 * listings, copies and moves, atomic rewrites, size-limited reads of its own files, in-place
 * writes, part files and CP1252 line files. Most public functions resolve the path first, act
 * through Qt or the os layer, and on success record the change with noteCreated, noteRemoved or
 * noteEmptied and count it with stepDone. One process-wide FaultState, set through the faults
 * functions, can make a chosen write fail, meet a full disk, or end the process, and the write
 * paths consult it. Failures come back as false plus a text through setError, which ignores a null
 * error pointer.
 */
#include "platform/fs.h"

#include "platform/encoding.h"
#include "platform/fs_os.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fs {

namespace {

// Every counter is compared as ++counter == nth, so a fault fires on exactly the nth counted event
// after arming, and an nth of 0 never fires because the first increment already gives 1. Example:
// arm(DiskFull, 3) makes the third writeAtomic or writeInPlace call report a full disk.
struct FaultState {
    faults::Kind kind = faults::Kind::None;
    int nth = 0;
    // Counted only while kind is not None, by writeAtomic and writeInPlace alike; writesSinceArmed
    // reports it.
    int writes = 0;
    std::atomic<int> pieceNth{0};   // extraction writes run on several threads
    std::atomic<int> pieces{0};
    int killStep = 0;   // ends the process after this step that changes the disk (0: never)
    std::atomic<int> steps{0};   // uninstall deletes the files of each folder on a thread of its own
};

// A function-local static, built on first use, so the state exists before any write consults it.
FaultState& faultState() {
    static FaultState state;  // test seam only; untouched by the program itself
    return state;
}

// Shared by diskFullText, so a Qt resource error, ENOSPC, EDQUOT and an injected fault all read
// the same way.
const QString kDiskFull = QStringLiteral("not enough space on the disk");

// Is the disk under path (nearly) full? Asked only after a write failed without saying why.
bool diskIsFull(const QString& path) {
    // Climbs from the file's folder to the nearest folder that exists, because the target and even
    // its parent may not exist yet. Example: for /a/b/c.txt with b missing, /a is measured. An
    // invalid volume counts as not full; under 64 KB free counts as full.
    QString folder = QFileInfo(path).absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) folder = QFileInfo(folder).absolutePath();
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() < 64 * 1024;
}

// Both separators count on every platform, so names written with either are split alike.
bool isSep(QChar c) { return c == u'/' || c == u'\\'; }

}  // namespace

namespace os {

// Called after each step that changes the disk (a write, a copy, an unlink, a rename, a sync).
void stepDone() {
    FaultState& f = faultState();
    // Because steps is atomic, concurrent callers each get a distinct count and exactly one of
    // them reaches killStep. Example: killAfterStep(2) ends the process with code 9 right after
    // the second step, skipping destructors and buffered output.
    if (f.killStep > 0 && ++f.steps == f.killStep) std::_Exit(9);   // as if killed right after the step
}

QString diskFullText(const QString& path) {
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), kDiskFull);
}

// Whether the piece about to be written is the one fillDiskAt() armed to meet a full disk.
bool pieceMeetsFullDisk() {
    // The counter moves only while a piece number is armed; with fillDiskAt(4), the fourth piece
    // written anywhere returns true once, and writeAll or writeDescriptor then write half of it
    // and report a full disk.
    FaultState& fault = faultState();
    const int nth = fault.pieceNth.load();
    return nth > 0 && ++fault.pieces == nth;
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace os

using os::diskFullText;
using os::noteEmptied;
using os::noteRemoved;
using os::pieceMeetsFullDisk;
using os::setError;
using os::stepDone;

namespace {

// Copies every byte of in (the file from) to out (the file to). Returns false with the reason.
bool copyBytes(QFile& in, QFileDevice& out, const QString& from, const QString& to, QString* error) {
    // A 1 MB buffer, left uninitialised since only the bytes read are passed on. A read of 0 ends
    // the copy; each chunk goes through writeAll, which splits it further and can meet the armed
    // full-disk piece.
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString()));
            return false;
        }
        if (n == 0) return true;
        if (!writeAll(out, buf.constData(), n, to, error)) return false;
    }
}

}  // namespace

QString sep() { return QString(QDir::separator()); }

QString resolve(const QString& path) {
    // An empty path is returned as it is, without asking the os layer.
    if (path.isEmpty()) return path;
    return os::resolve(path);
}

// Keeps what follows the last '/', '\\' or ':'. Examples: "C:\\x\\y.txt" gives "y.txt", "C:y"
// gives "y", "dir/" gives an empty name.
QString bareName(const QString& path) {
    for (int i = path.size() - 1; i >= 0; --i)
        if (isSep(path[i]) || path[i] == u':') return path.mid(i + 1);
    return path;
}

// The kind is decided once in the constructor, so the common patterns are answered without a
// regular expression.
struct Pattern::Impl {
    enum class Kind { All, NoDot, Extension, Wildcard } kind = Kind::All;
    QString extension;   // ".ext" of a "*.ext" pattern
    QRegularExpression re;
};

// Examples: "*" and "*.*" give All, "*." gives NoDot, "*.txt" gives Extension with ".txt", and
// "*.t?t" or "a*" fall to Wildcard. The tail check keeps any pattern with a second wildcard out of
// Extension.
Pattern::Pattern(const QString& pattern) : impl_(new Impl) {
    using Kind = Impl::Kind;
    const QString tail = pattern.mid(1);
    if (pattern == u"*.*" || pattern == u"*") {
        impl_->kind = Kind::All;
    } else if (pattern == u"*.") {
        impl_->kind = Kind::NoDot;
    } else if (pattern.startsWith(u"*.") && !tail.contains(u'*') && !tail.contains(u'?') && !tail.contains(u'[')) {
        impl_->kind = Kind::Extension;
        impl_->extension = tail;
    } else {
        impl_->kind = Kind::Wildcard;
        // The unanchored conversion is wrapped in anchoredPattern, so the whole name must match,
        // and case is ignored as in the other kinds.
        const QString rx =
            QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion);
        impl_->re = QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::CaseInsensitiveOption);
    }
}

Pattern::~Pattern() { delete impl_; }

// Extension compares without case, so "A.TXT" matches "*.txt", while a name "txt" does not. NoDot
// accepts "readme" and refuses "a.b". Wildcard leaves the switch and is answered by the regular
// expression.
bool Pattern::matches(const QString& name) const {
    switch (impl_->kind) {
    case Impl::Kind::All:
        return true;
    case Impl::Kind::NoDot:
        return !name.contains(u'.');
    case Impl::Kind::Extension:
        return name.endsWith(impl_->extension, Qt::CaseInsensitive);
    case Impl::Kind::Wildcard:
        break;
    }
    return impl_->re.match(name).hasMatch();
}

// Compiles the pattern on every call; find compiles it once for a whole listing.
bool matches(const QString& name, const QString& pattern) { return Pattern(pattern).matches(name); }

// A path that is not a folder gives an empty list. "." and ".." are added first, only when the
// Folder bit is asked for and the pattern takes them, and they are not sorted with the rest. Other
// entries are filtered by the Folder, Hidden and System bits and by the pattern.
QList<Entry> find(const QString& folder, const QString& pattern, int attrMask) {
    QList<Entry> out;
    const QString dir = resolve(folder);
    QFileInfo dirInfo(dir);
    if (!dirInfo.isDir()) return out;
    const bool folders = attrMask & Folder;
    const Pattern compiled(pattern);
    if (folders) {
        for (const QString& dot : {QStringLiteral("."), QStringLiteral("..")})
            if (compiled.matches(dot)) out.append({dot, true, false, false});
    }
    QList<Entry> found;
    const auto take = [&](const Entry& e) {
        if (e.isFolder && !folders) return;
        if (e.isHidden && !(attrMask & Hidden)) return;
        if (e.isSystem && !(attrMask & System)) return;
        if (compiled.matches(e.name)) found.append(e);
    };
    os::listFolder(dir, take);
    // Orders without case, then by exact comparison on a tie, so the order is the same on every
    // system. Example: "b", "A", "B" sort as "A", "B", "b".
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    out += found;
    return out;
}

QString FolderIndex::onDisk(const QString& name) const {
    // The lookup is by the folded key, so any spelling of a name finds the spelling on disk; an
    // empty string means the index has no such name.
    const QByteArrayView hit = byFolded_.find(os::foldedKey(name));
    return hit.isNull() ? QString() : QFile::decodeName(hit.toByteArray());
}

bool FolderIndex::holdsFile(const QString& name) const {
    const QString onDisk = this->onDisk(name);
    // The index may be older than the disk, so the file is checked again at its on-disk name.
    return !onDisk.isEmpty() && os::fileExists(folder_ + u'/' + onDisk);
}

FolderIndex folderIndex(const QString& folder) {
    FolderIndex out;
    // Resolved and cleaned once, so onDisk names can be joined with '/'.
    out.folder_ = QDir::cleanPath(resolve(folder));
    out.byFolded_ = os::folderNames(out.folder_);
    return out;
}

bool fileExists(const QString& path) {
    return os::fileExists(resolve(path));
}

bool folderExists(const QString& path) {
    return os::folderExists(resolve(path));
}

// Refuses empty, ".", "..", and any name holding '/', '\\', ':' or NUL, so it can be joined to a
// folder without reaching outside it. Example: "a:b" is not plain.
bool isPlainName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == QChar(0)) return false;
    return true;
}

// Flattens a tree into into: the files of folder are moved first, then each subfolder in turn, so
// a file nearer the top claims a name before a deeper one. A taken name leaves the source where it
// is, and skipped links keep their folder from being removed.
void liftFiles(const QString& into, const QString& folder) {
    QStringList subFolders;
    for (const Entry& e : find(folder, QStringLiteral("*.*"), AnyFile)) {
        if (!isPlainName(e.name) || e.isLink) continue;   // a link is never followed; it stays for its owner
        const QString path = folder + sep() + e.name;
        if (e.isFolder) {
            subFolders << path;
            continue;
        }
        const QString target = into + sep() + e.name;
        if (fileExists(target) || folderExists(target) || isSymLink(target)) continue;  // first one wins
        moveFile(path, target);   // a failed move leaves the file where it is
    }
    for (const QString& sub : std::as_const(subFolders)) liftFiles(into, sub);
    // rmdir fails on a folder that still holds anything, so only an emptied folder goes.
    removeFolder(folder);   // only when it is empty now
}

bool isSymLink(const QString& path) { return QFileInfo(resolve(path)).isSymLink(); }

qint64 fileSize(const QString& path) {
    const QFileInfo fi(resolve(path));
    // Anything but a file gives -1, so 0 always means an empty file.
    return fi.isFile() ? fi.size() : -1;
}

namespace os {

// Puts a whole new file in place. Its last bytes still sit in the write buffer, and a commit that meets
// a full disk flushing them would put a cut file in place and say nothing: they are flushed first.
bool commitWhole(QSaveFile& out, const QString& path, QString* error) {
    // A flush failure cancels the save file, so nothing is put in place; a commit failure is
    // reported with the same failure text.
    if (!out.flush()) {
        setError(error, writeFailure(path, out));
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        setError(error, writeFailure(path, out));
        return false;
    }
    return true;
}

}  // namespace os

using os::commitWhole;

// Checks come in order: the source must be a file, the target must not be a link (even a dangling
// one), and an existing target is refused only with failIfExists; otherwise it is replaced when
// the save file commits. Success records the new file and counts one step.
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
    // With failIfExists false, the existing target stays until commit replaces it whole.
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
    if (!copyBytes(in, out, from, to, error)) {
        out.cancelWriting();
        return false;
    }
    if (!commitWhole(out, to, error)) return false;
    noteCreated(to);
    stepDone();
    return true;
}

// Any existing target, file, folder or link, is refused, so a move never overwrites. Success
// records the old name as removed and the new one as created, and counts a single step.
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
    noteRemoved(from);
    noteCreated(to);
    stepDone();
    return true;
}

bool renameFile(const QString& src, const QString& dst, QString* error) { return moveFile(src, dst, error); }

namespace {

// Copies from into a fresh hidden file beside to, then renames it into to's place. Not synced.
bool copyIntoPlace(const QString& from, const QString& to, QString* error) {
    // The temporary file sits in the target's folder, so putting it in place is a rename within
    // one file system. It is made readable by all and writable by its owner before the replace.
    const QString shownTo = QDir::toNativeSeparators(to);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString()));
        return false;
    }
    QTemporaryFile out(QFileInfo(to).path() + QStringLiteral("/.tarrow-place-XXXXXX"));
    if (!out.open()) {
        setError(error, writeFailure(to, out));
        return false;
    }
    // Until setAutoRemove(false), the temporary file removes itself when out goes out of scope, so
    // every early return leaves no copy behind.
    if (!copyBytes(in, out, from, to, error)) return false;
    if (!out.flush()) {
        setError(error, writeFailure(to, out));
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!os::replaceWith(out, to, error)) return false;
    // Only after a successful replace: the file now lives under to's name and must not be removed
    // with out.
    out.setAutoRemove(false);
    return true;
}

}  // namespace

// os::placement resolves both paths and tells what each is. A missing source, a link at the target
// and a folder at the target are refused. A rename is tried first; only CopyNeeded falls back to
// copying, after which the source is removed and one step counted.
bool placeFile(const QString& src, const QString& dst, QString* error) {
    const os::Placement place = os::placement(src, dst);
    const QString& from = place.from;
    const QString& to = place.to;
    const QString& shownTo = place.shownTo;
    const bool sourceIsFile = place.sourceIsFile;
    const bool targetIsLink = place.targetIsLink;
    const bool targetIsFolder = place.targetIsFolder;
    if (!sourceIsFile) {
        setError(error, QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(from)));
        return false;
    }
    if (targetIsLink) {
        setError(error, QStringLiteral("%1 is a link; it is not written through").arg(shownTo));
        return false;
    }
    if (targetIsFolder) {
        setError(error, QStringLiteral("Cannot write %1: a folder of that name exists").arg(shownTo));
        return false;
    }
    if (const os::Renamed renamed = os::renameIntoPlace(place, error); renamed != os::Renamed::CopyNeeded)
        return renamed == os::Renamed::Done;
    if (!copyIntoPlace(from, to, error)) return false;
    noteCreated(to);
    QFile::remove(from);
    noteRemoved(from);
    stepDone();
    return true;
}

bool syncFileSystems(const QStringList& folders, QString* error) {
    return os::syncFileSystems(folders, error);
}

// A dangling link counts as present and can be deleted; folders are refused. A link is removed
// even when it reports as not writable, since only the link itself goes.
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
    noteRemoved(p);
    stepDone();
    return true;
}

// An existing folder is success with nothing recorded; a new one is recorded as created and as
// empty.
bool makeFolder(const QString& path) {
    const QString p = resolve(path);
    if (QFileInfo(p).isDir()) return true;
    if (!QDir().mkdir(p)) return false;
    noteCreated(p);
    noteEmptied(p);
    return true;
}

bool makeFolders(const QString& path) {
    const QString p = resolve(path);
    if (QFileInfo(p).isDir()) return true;
    // mkpath makes every missing level; an existing folder returns early above.
    if (!QDir().mkpath(p)) return false;
    // Every level made here is new to the index of the level above it; the last one is known empty.
    for (QString level = QDir::cleanPath(p); level.lastIndexOf(u'/') > 0; level.truncate(level.lastIndexOf(u'/')))
        noteCreated(level);
    noteEmptied(p);
    return true;
}

// rmdir refuses a folder that is not empty, so callers such as liftFiles use this as
// remove-if-empty.
bool removeFolder(const QString& path) {
    const QString p = resolve(path);
    if (!QDir().rmdir(p)) return false;
    noteRemoved(p);
    return true;
}

// A missing folder is already empty. Hidden and system entries go too; real subfolders are removed
// with all they hold, while links, even to folders, are removed as entries so their targets stay.
// It carries on after a failure, and error keeps the last one.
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
    if (ok) noteEmptied(p);   // what a failure left is read again: the folder's stamp moved
    return ok;
}

bool readFile(const QString& path, QByteArray& data, QString* error) {
    const QString p = resolve(path);
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
        return false;
    }
    // readAll gives what it could read, so the device error is checked afterwards.
    data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
        return false;
    }
    return true;
}

bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error) {
    bool given = false;
    // The generator hands data on its first call and an empty array on every later one.
    return writeFileAtomic(path, [&] { return std::exchange(given, true) ? QByteArray() : data; }, error);
}

namespace {

// A link at the name of a rewritten file: replaced by the new file (a game file), or refused (ours).
enum class AtLink { Replace, Refuse };

// Counts the call while a fault is armed; WriteFails fails before anything touches the disk. The
// other kinds are applied inside finish, which os::writeNew calls with its own cancel and commit
// steps.
bool writeAtomic(const QString& path, const std::function<QByteArray()>& nextPiece, QString* error, AtLink atLink) {
    const QString p = resolve(path);
    FaultState& fault = faultState();
    const bool armed = fault.kind != faults::Kind::None;
    const bool injected = armed && ++fault.writes == fault.nth;
    const QString shown = QDir::toNativeSeparators(p);
    if (injected && fault.kind == faults::Kind::WriteFails) {
        setError(error, QStringLiteral("Cannot write %1: Input/output error").arg(shown));
        return false;
    }
    const auto finish = [&](const std::function<void()>& cancel, const std::function<bool()>& commit) {
        // An injected DiskFull is also passed to writeNew below, so both sides see the same fault.
        if (injected && fault.kind == faults::Kind::DiskFull) {   // nothing to write: the disk was full all the same
            cancel();
            setError(error, diskFullText(p));
            return false;
        }
        // Torn discards the new file and ends the process, so the old file stays as if killed
        // before the rename.
        if (injected && fault.kind == faults::Kind::Torn) {   // the old file stays, as before the rename
            cancel();
            std::_Exit(9);
        }
        if (injected && fault.kind == faults::Kind::RenameFails) {
            cancel();
            setError(error, QStringLiteral("Cannot replace %1: Permission denied").arg(shown));
            return false;
        }
        // After a real commit the new file is recorded; Kill ends the process before the step is
        // counted.
        if (!commit()) return false;
        noteCreated(p);
        if (injected && fault.kind == faults::Kind::Kill) std::_Exit(9);   // as if killed right after the write
        stepDone();
        return true;
    };
    return os::writeNew(p, nextPiece, atLink == AtLink::Refuse, injected && fault.kind == faults::Kind::DiskFull, finish,
                        error);
}

// Opens a file of ours into out (already named) with the QFile mode; the text of a failure starts with verb.
bool openOwnFile(const QString& p, QFile& out, QIODevice::OpenMode mode, const QString& verb, QString* error) {
    // When the os layer refused the file, it has already set its own text, which must not be
    // overwritten here.
    bool refused = false;
    if (os::openOwnFile(p, out, mode, verb, &refused, error)) return true;
    if (refused) return false;
    setError(error, QStringLiteral("%1 %2: %3").arg(verb, QDir::toNativeSeparators(p), out.errorString()));
    return false;
}

}  // namespace

// The path is shown with native separators; isLink picks the link text over the not-a-plain-file
// text.
QString ownFileRefusal(const QString& path, bool isLink) {
    const QString shown = QDir::toNativeSeparators(path);
    if (isLink)
        return QStringLiteral("%1 is a symbolic link; Tarrow does not use its own files through a link").arg(shown);
    return QStringLiteral("%1 is not a plain file; Tarrow cannot use it").arg(shown);
}

bool writeFileAtomic(const QString& path, const std::function<QByteArray()>& nextPiece, QString* error) {
    return writeAtomic(path, nextPiece, error, AtLink::Replace);
}

bool writeOwnFileAtomic(const QString& path, const QByteArray& data, QString* error) {
    bool given = false;
    return writeOwnFileAtomic(path, [&] { return std::exchange(given, true) ? QByteArray() : data; }, error);
}

bool writeOwnFileAtomic(const QString& path, const std::function<QByteArray()>& nextPiece, QString* error) {
    return writeAtomic(path, nextPiece, error, AtLink::Refuse);
}

bool ownFileExists(const QString& path) {
    const QString p = resolve(path);
    return os::ownFileExists(p);
}

bool readOwnFile(const QString& path, QByteArray& data, QString* error) { return readOwnFile(path, -1, data, error); }

// A negative limit reads the whole file. With a limit, the size is checked on the open file, and
// reading stops one byte past the limit. Example: limit 1000, size 10: eleven bytes are asked for,
// ten arrive and the file is at its end; had it grown to 2000 meanwhile, reading stops at 1001 and
// the file is refused.
bool readOwnFile(const QString& path, qint64 limit, QByteArray& data, QString* error, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    const QString p = resolve(path);
    QFile f;
    if (!openOwnFile(p, f, QIODevice::ReadOnly, QStringLiteral("Cannot open"), error)) return false;
    // The size of the file opened, not of the name: what is read is what was weighed.
    if (limit >= 0 && f.size() > limit) {
        if (tooLarge) *tooLarge = true;
        setError(error, QStringLiteral("%1 is %2 bytes, more than such a file of ours can be (%3 bytes): it was not read")
                            .arg(QDir::toNativeSeparators(p))
                            .arg(f.size())
                            .arg(limit));
        return false;
    }
    if (limit < 0) {
        data = f.readAll();
    } else {
        // As much as the file holds (one byte more tells that it grew meanwhile), never a buffer of the
        // limit's size made up front.
        data = f.read(qMin(limit + 1, f.size() + 1));
        while (data.size() <= limit && !f.atEnd()) {
            // Each further read is at most 1 MB and never past limit + 1 in total.
            const QByteArray more = f.read(qMin<qint64>(limit + 1 - data.size(), qint64(1) << 20));
            if (more.isEmpty()) break;
            data += more;
        }
    }
    // The data read is cleared, so a caller never gets a cut file as if it were whole.
    if (limit >= 0 && data.size() > limit) {   // grew while it was read
        if (tooLarge) *tooLarge = true;
        data.clear();
        setError(error, QStringLiteral("%1 is more than such a file of ours can be (%2 bytes): it was not read")
                            .arg(QDir::toNativeSeparators(p))
                            .arg(limit));
        return false;
    }
    if (f.error() == QFileDevice::NoError) return true;
    setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
    return false;
}

bool deleteOwnFile(const QString& path, QString* error) {
    const QString p = resolve(path);
    return os::deleteOwnFile(p, error);
}

bool renameOwnFile(const QString& from, const QString& to, QString* error) {
    const QString src = resolve(from);
    const QString dst = resolve(to);
    return os::renameOwnFile(src, dst, error);
}

void removeLeftoverTemps(const QString& folder, const QStringList& names) {
    os::removeLeftoverTemps(resolve(folder), names);
}

QString ownFolderRefusal(const QString& path) {
    // An empty answer means the path may be used as a folder of ours, a missing path included.
    const QString p = resolve(path);
    const QString shown = QDir::toNativeSeparators(p);
    const QFileInfo fi(p);
    if (fi.isSymLink())
        return QStringLiteral("%1 is a symbolic link; Tarrow does not use its own folders through a link").arg(shown);
    if (fi.exists() && !fi.isDir()) return QStringLiteral("%1 is not a folder; Tarrow cannot use it").arg(shown);
    return {};
}

bool removeOwnEntry(const QString& folder, const QString& name, QString* error) {
    const QString p = resolve(folder);
    return os::removeOwnEntry(p, name, error);
}

bool emptyOwnFolder(const QString& folder, QString* error) {
    const QString p = resolve(folder);
    return os::emptyOwnFolder(p, error);
}

// Overwrites bytes inside an existing file without growing it. Example: a 100-byte file, offset 90
// and 20 bytes give 110 > 100 and are refused. ExistingOnly keeps it from creating a file, and
// Unbuffered sends the bytes straight to the descriptor before syncData.
bool writeInPlace(const QString& path, qint64 offset, const QByteArray& data, QString* error) {
    const QString p = resolve(path);
    const QString shown = QDir::toNativeSeparators(p);
    FaultState& fault = faultState();
    const bool injected = fault.kind != faults::Kind::None && ++fault.writes == fault.nth;
    if (injected && fault.kind == faults::Kind::WriteFails) {
        setError(error, QStringLiteral("Cannot write %1: Input/output error").arg(shown));
        return false;
    }
    // WriteFails and RenameFails both fail before the file is even opened.
    if (injected && fault.kind == faults::Kind::RenameFails) {
        setError(error, QStringLiteral("Cannot write %1: Permission denied").arg(shown));
        return false;
    }
    QFile out;
    if (!openOwnFile(p, out, QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered,
                     QStringLiteral("Cannot write"), error))
        return false;
    if (out.size() < offset + data.size() || !out.seek(offset)) {
        setError(error, QStringLiteral("Cannot write %1: the file is shorter than expected").arg(shown));
        return false;
    }
    // DiskFull and Torn write half the bytes, as a cut write would; Torn then ends the process
    // after the sync, DiskFull reports.
    const bool cut = injected && (fault.kind == faults::Kind::DiskFull || fault.kind == faults::Kind::Torn);
    if (!writeAll(out, data.constData(), cut ? data.size() / 2 : data.size(), p, error)) return false;
    // An empty text means the data reached the disk; its failure is reported only after the
    // injected cases.
    const QString notSynced = os::syncData(out, shown);
    if (injected && fault.kind == faults::Kind::Torn) std::_Exit(9);
    if (injected && fault.kind == faults::Kind::DiskFull) {
        setError(error, diskFullText(p));
        return false;
    }
    if (!notSynced.isEmpty()) {
        setError(error, notSynced);
        return false;
    }
    out.close();
    if (injected && fault.kind == faults::Kind::Kill) std::_Exit(9);   // as if killed right after the write
    stepDone();
    return true;
}

// A short read is a failure, so on success data holds exactly size bytes. Example: offset 90 and
// size 20 on a 100-byte file read 10 bytes and report that it ends early.
bool readAt(const QString& path, qint64 offset, qint64 size, QByteArray& data, QString* error) {
    const QString p = resolve(path);
    const QString shown = QDir::toNativeSeparators(p);
    QFile in;
    if (!openOwnFile(p, in, QIODevice::ReadOnly, QStringLiteral("Cannot read"), error)) return false;
    if (!in.seek(offset)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(shown, in.errorString()));
        return false;
    }
    data = in.read(size);
    if (data.size() == size) return true;
    setError(error, QStringLiteral("Cannot read %1: it ends early").arg(shown));
    return false;
}

namespace {

// At most 64 KB a call: a larger write makes the page cache take larger blocks of memory, which on a busy
// machine with fragmented memory cost several times the copy itself.
constexpr qint64 kWritePiece = 64 * 1024;

// Writes every byte to the descriptor, carrying on after a short write: 0, or the system's error number
// (ENOSPC for a write that made no progress, as a full disk does).
int writeDescriptor(int fd, const char* data, qint64 n) {
    if (pieceMeetsFullDisk()) {
        os::writeSome(fd, data, n / 2);
        return ENOSPC;
    }
    qint64 done = 0;
    while (done < n) {
        const qint64 w = os::writeSome(fd, data + done, qMin(kWritePiece, n - done));
        if (w < 0) return errno;
        if (w == 0) return ENOSPC;
        done += w;
    }
    return 0;
}

}  // namespace

// Writes in pieces of at most 64 KB and stops at the first write that returns nothing or fails.
// Example: 150 KB goes as 64, 64 and 22 KB.
bool writeAll(QFileDevice& out, const char* data, qint64 n, const QString& path, QString* error) {
    if (pieceMeetsFullDisk()) {
        out.write(data, n / 2);
        setError(error, diskFullText(path));
        return false;
    }
    qint64 done = 0;
    while (done < n) {
        // A short write is followed by one more: on a full disk that one fails and says why.
        const qint64 w = out.write(data + done, qMin(kWritePiece, n - done));
        if (w <= 0) break;
        done += w;
    }
    // Anything short of every byte is a failure, and writeFailure tells a full disk from other
    // causes.
    if (done == n) return true;
    setError(error, writeFailure(path, out));
    return false;
}

QString writeFailure(const QString& path, const QFileDevice& out) {
    // Qt reports "no space left" as a resource error; a write cut short leaves no error text at all.
    if (out.error() == QFileDevice::ResourceError || diskIsFull(path)) return diskFullText(path);
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), out.errorString());
}

namespace os {

QByteArray partFileName() {
    // The counter is atomic and the process id is part of the name, so threads and processes get
    // distinct names, all matching the pattern removePartFiles searches for. Example: the third
    // name in process 4242 ends "-4242-3.part".
    static std::atomic<int> counter{0};
    static const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());   // asked once
    return ".tarrow-" + pid + '-' + QByteArray::number(++counter) + ".part";
}

QString writeFailureText(const QString& path, int why) {
    // A full disk and an exhausted quota read alike; every other code gets the system's own text.
    if (why == ENOSPC) return diskFullText(path);
#ifdef EDQUOT
    if (why == EDQUOT) return diskFullText(path);
#endif
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(why)));
}

}  // namespace os

const EntryFolder* EntryFolders::open(const QString& path, QString* error) {
    // operator[] inserts an empty slot for a new path, so a failed open erases it again; a failure
    // is not kept, and a later call tries anew. The pointer stays owned by the map.
    std::unique_ptr<EntryFolder>& folder = folders_[path];
    if (folder) return folder.get();
    auto opened = std::make_unique<EntryFolder>();
    if (!opened->open(path, error)) {
        folders_.erase(path);
        return nullptr;
    }
    folder = std::move(opened);
    return folder.get();
}

PartFile::~PartFile() { discard(); }

QString PartFile::target() const { return folder_ ? folder_->path() + u'/' + name_ : name_; }

bool PartFile::open(const EntryFolder& folder, const QString& name, QString* error) {
    // Any part file held before is discarded first, so one PartFile never holds two.
    discard();
    folder_ = &folder;
    name_ = name;
    nativeName_ = QFile::encodeName(name);
    if (folder.isOpen() && create()) return true;
    // errno from create is reported when the folder was open; an unopened folder reports EBADF.
    setError(error, os::writeFailureText(target(), folder.isOpen() ? errno : EBADF));
    return false;
}

bool PartFile::write(const char* data, qint64 n, QString* error) {
    // A closed part file reports EBADF instead of writing.
    const int why = fd_ < 0 ? EBADF : writeDescriptor(fd_, data, n);
    if (why != 0) setError(error, os::writeFailureText(target(), why));
    return why == 0;
}

qint64 PartFile::readAt(qint64 offset, char* buffer, qint64 max, QString* error) {
    // A closed part file gives -1 with its own text, since errno says nothing then.
    const qint64 n = fd_ < 0 ? -1 : readDescriptor(offset, buffer, max);
    if (n < 0) setError(error, QStringLiteral("Cannot read %1 back: %2").arg(target(), fd_ < 0 ? QStringLiteral("it is closed") : QString::fromLocal8Bit(std::strerror(errno))));
    return n;
}

bool PartFile::commitNoReplace(bool* taken, QString* error) {
    if (taken) *taken = false;
    const int why = fd_ < 0 ? EBADF : nameNoReplace();
    if (why == 0) return true;
    // taken is set only for EEXIST, that is, when another file already has the name.
    if (taken) *taken = why == EEXIST;
    setError(error, os::writeFailureText(target(), why));
    return false;
}

bool PartFile::commitReplace(QString* error) {
    const int why = fd_ < 0 ? EBADF : nameReplace();
    if (why != 0) setError(error, os::writeFailureText(target(), why));
    return why == 0;
}

void PartFile::discard() {
    closeFile();   // an unnamed file goes with its descriptor
    removePart();
}

void removePartFiles(const QString& folder) {
    // Searches every subfolder, hidden and system files included; a file that cannot be removed is
    // left and the search goes on.
    QDirIterator it(resolve(folder), {QStringLiteral(".tarrow-*.part")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) QFile::remove(it.next());
}

struct InputFile::Impl {
    QFile file;
    QString shown;   // the file's name in errors
};

InputFile::InputFile() : impl_(new Impl) {}
InputFile::~InputFile() { delete impl_; }

bool InputFile::open(const QString& path, QString* error) {
    // Any file opened before is closed first, so one InputFile reads one file at a time.
    impl_->file.close();
    impl_->file.setFileName(resolve(path));
    // The shown name is set even if opening fails, so the error text names the right file.
    impl_->shown = QDir::toNativeSeparators(impl_->file.fileName());
    // The caller reads in pieces of its own: a second buffer would only copy them again, and read ahead
    // of every seek.
    if (!impl_->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(impl_->shown, impl_->file.errorString()));
        return false;
    }
    return true;
}

bool InputFile::openOwn(const QString& path, QString* error) {
    // The shown name comes from the resolved path, since openOwnFile may leave the QFile unnamed
    // when it refuses.
    impl_->file.close();
    const QString p = resolve(path);
    impl_->shown = QDir::toNativeSeparators(p);
    return openOwnFile(p, impl_->file, QIODevice::ReadOnly, QStringLiteral("Cannot open"), error);
}

qint64 InputFile::read(char* buffer, qint64 max, QString* error) {
    // Keeps reading until max bytes or the end, so fewer than max means the end was reached; an
    // error gives -1 and drops what was read.
    qint64 total = 0;
    while (total < max) {
        const qint64 n = impl_->file.read(buffer + total, max - total);
        if (n < 0) {
            setError(error, QStringLiteral("Cannot read %1: %2").arg(impl_->shown, impl_->file.errorString()));
            return -1;
        }
        if (n == 0) break;
        total += n;
    }
    return total;
}

bool InputFile::seek(qint64 offset, QString* error) {
    if (impl_->file.seek(offset)) return true;
    setError(error, QStringLiteral("Cannot read %1: %2")
                        .arg(QDir::toNativeSeparators(impl_->file.fileName()), impl_->file.errorString()));
    return false;
}

qint64 InputFile::size() const { return impl_->file.size(); }

void InputFile::close() { impl_->file.close(); }

namespace {

// Splits on '\n', drops a '\r' before it, and decodes each line as CP1252. Examples: "a\r\nb\n"
// gives "a", "b"; "a\nb" gives the same; "\n" gives one empty line; empty data gives none.
void splitLines(const QByteArray& data, QStringList& lines) {
    lines.clear();
    if (data.isEmpty()) return;
    const QList<QByteArray> raw = data.split('\n');
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        // Only an empty last piece is dropped, so a final line without a line end is kept.
        if (i == raw.size() - 1 && line.isEmpty()) break;  // text after the last line end
        if (line.endsWith('\r')) line.chop(1);
        lines << cp1252::decode(line);
    }
}

}  // namespace

bool readLines(const QString& path, QStringList& lines, QString* error) {
    QByteArray data;
    if (!readFile(path, data, error)) return false;
    splitLines(data, lines);
    return true;
}

bool readOwnLines(const QString& path, QStringList& lines, QString* error) { return readOwnLines(path, -1, lines, error); }

bool readOwnLines(const QString& path, qint64 limit, QStringList& lines, QString* error, bool* tooLarge) {
    QByteArray data;
    if (!readOwnFile(path, limit, data, error, tooLarge)) return false;
    splitLines(data, lines);
    return true;
}

// Every line, the last included, ends with "\r\n", so splitLines gives back the same lines.
// Example: "a", "b" become "a\r\nb\r\n".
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
// Resets the write count, so nth counts from this call.
void arm(Kind kind, int nth) {
    FaultState& f = faultState();
    f.kind = kind;
    f.nth = nth;
    f.writes = 0;
}
// Resets the piece count, so nth counts pieces from this call.
void fillDiskAt(int nth) {
    faultState().pieces = 0;
    faultState().pieceNth = nth;
}
// Resets the step count, so killStep counts from this call; 0 never ends the process.
void killAfterStep(int nth) {
    faultState().killStep = nth;
    faultState().steps = 0;
}
// Returns every fault to its never-firing setting.
void disarm() {
    arm(Kind::None, 0);
    fillDiskAt(0);
    killAfterStep(0);
}
// Counts only while a kind is armed, since writes are not counted otherwise.
int writesSinceArmed() { return faultState().writes; }
int stepsSinceArmed() { return faultState().steps; }
}  // namespace faults

}  // namespace fs
