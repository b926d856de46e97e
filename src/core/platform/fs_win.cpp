/*
 * Implements the fs layer's platform hooks on Windows through paths and Qt's file classes instead
 * of folder handles. EntryFolder only checks and keeps a cleaned folder path, and Placer and
 * FileRemover join each name onto their stored folder before passing it to the single-file
 * placeFile and deleteFile. PartFile creates an exclusively named part file with the C runtime,
 * reads and writes through its descriptor, then closes it before renaming it onto its target, with
 * or without replacing. The os hooks that note changes, rename into place or sync data do nothing,
 * and renameIntoPlace answers that a copy is needed.
 */
#include "platform/fs_os.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <sys/utime.h>
#include <utility>

// Windows keeps no name index: its file system finds names ignoring case by itself.
namespace fs {

using os::diskFullText;
using os::setError;

void noteCreated(const QString& path) { Q_UNUSED(path); }

EntryFolder::~EntryFolder() = default;

// Windows names files through their paths: the folder is checked once and kept by its path.
bool EntryFolder::open(const QString& path, QString* error) {
    // Cleared first, so a failed open leaves no earlier folder behind.
    path_.clear();
    // cleanPath drops "." segments and a trailing slash, so "C:/a/./b/" is kept as "C:/a/b".
    const QString clean = QDir::cleanPath(path);
    if (!QFileInfo(clean).isDir()) {
        setError(error, QStringLiteral("Cannot open the folder %1: it is not a folder").arg(QDir::toNativeSeparators(clean)));
        return false;
    }
    path_ = clean;
    return true;
}

QString EntryFolder::onDisk(const QString& name, bool* found) const {
    const QFileInfo info(path_ + u'/' + name);
    // A link whose target is gone is not counted by exists() but is counted by isSymLink(), so it
    // still counts as found.
    if (found) *found = info.exists() || info.isSymLink();
    return name;   // the system finds the name in any case
}

namespace {

// Backslashes and a wide string, as _wopen expects.
std::wstring nativePath(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

}  // namespace

// Each file is placed the way of a single file.
struct Placer::Impl {
    QString from;
    QString to;
};

Placer::Placer(const QString& from, const QString& to) : impl_(new Impl{from, to}) {}

Placer::~Placer() { delete impl_; }

bool Placer::place(const QString& name, const QString& as, QString* error) {
    const QString& from = impl_->from;
    const QString& to = impl_->to;
    // sep() is added only when the folder does not already end with it, so a folder given with a
    // trailing separator gets no doubled one.
    return placeFile(from + (from.endsWith(sep()) ? QString() : sep()) + name, to + (to.endsWith(sep()) ? QString() : sep()) + as,
                     error);
}

// Each file is deleted the way of a single file.
struct FileRemover::Impl {
    QString dir;
};

// Cleaned once here, so each remove only appends '/' and the name.
FileRemover::FileRemover(const QString& folder) : impl_(new Impl{QDir::cleanPath(folder)}) {}

FileRemover::~FileRemover() { delete impl_; }

bool FileRemover::remove(const QString& name, QString* error) { return deleteFile(impl_->dir + u'/' + name, error); }

bool PartFile::create() {
    // Up to 100 names are tried: a clash (EEXIST) moves on to a fresh os::partFileName, any other
    // error stops at once with errno left for the caller.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray part = os::partFileName();
        const std::wstring path = nativePath(folder_->path() + u'/' + QString::fromLatin1(part));
        // _O_EXCL fails when the name already exists, so an existing file is never opened;
        // _O_NOINHERIT keeps the descriptor from child processes and _O_BINARY turns off newline
        // translation.
        fd_ = ::_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd_ >= 0) {
            partName_ = part;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

int PartFile::closeFile() {
    if (fd_ < 0) return 0;
    // fd_ is set to -1 before the close, so a second call returns 0 without closing again; a
    // failed close gives its errno.
    return ::_close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

qint64 PartFile::readDescriptor(qint64 offset, char* buffer, qint64 max) {
    if (::_lseeki64(fd_, offset, SEEK_SET) < 0) return -1;
    // _read takes an unsigned count, so one call reads at most 1 << 30 bytes; the caller may get
    // fewer than max. Seek failures give -1.
    const int n = ::_read(fd_, buffer, unsigned(std::min<qint64>(max, 1 << 30)));
    if (::_lseeki64(fd_, 0, SEEK_END) < 0) return -1;   // writing goes on at the end
    return n;
}

void PartFile::removePart() {
    // After a successful rename partName_ is empty, so the renamed file is not removed here.
    if (!partName_.isEmpty() && folder_) QFile::remove(folder_->path() + u'/' + QString::fromLatin1(partName_));
    partName_.clear();
}

int PartFile::nameNoReplace() {
    // The part file is closed before it is renamed; a failed close returns its errno and leaves
    // the part in place.
    if (const int why = closeFile(); why != 0) return why;
    const QString to = target();
    const QFileInfo info(to);
    // An existing target, or a link to a missing one, gives EEXIST without touching anything.
    if (info.exists() || info.isSymLink()) return EEXIST;
    // QFile::rename reports no errno, so any rename failure becomes EIO.
    if (!QFile::rename(folder_->path() + u'/' + QString::fromLatin1(partName_), to)) return EIO;
    partName_.clear();
    return 0;
}

int PartFile::nameReplace() {
    if (const int why = closeFile(); why != 0) return why;
    const QString to = target();
    // The target is removed first because QFile::rename does not overwrite; it is briefly absent
    // until the rename succeeds.
    if (QFileInfo::exists(to) && !QFile::remove(to)) return EACCES;
    if (!QFile::rename(folder_->path() + u'/' + QString::fromLatin1(partName_), to)) return EIO;
    partName_.clear();
    return 0;
}

void PartFile::setModified(qint64 secondsSinceEpoch) {
    if (fd_ < 0) return;
    // Access and modification time both get the same value; the result of _futime64 is not
    // checked.
    __utimbuf64 times{secondsSinceEpoch, secondsSinceEpoch};
    ::_futime64(fd_, &times);
}

namespace os {

void noteRemoved(const QString& path) { Q_UNUSED(path); }

void noteEmptied(const QString& dir) { Q_UNUSED(dir); }

// Only converts separators; no link is followed.
QString resolve(const QString& path) { return QDir::toNativeSeparators(path); }

void listFolder(const QString& dir, const std::function<void(const Entry&)>& take) {
    QDir d(dir);
    // Hidden and system entries are listed, "." and ".." are not, and the order is left as the
    // folder gives it.
    const QFileInfoList infos =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& fi : infos) {
        Entry e;
        e.name = fi.fileName();
        e.isFolder = fi.isDir();
        e.isHidden = fi.isHidden();
        // Anything that is neither folder, file nor link counts as system.
        e.isSystem = !fi.isDir() && !fi.isFile() && !fi.isSymLink();
        e.isLink = fi.isSymLink();
        take(e);
    }
}

// The same key NameTable builds for these bytes, so "Tex.PNG" is found by "tex.png".
QByteArray foldedKey(const QString& name) { return NameTable::keyOf(QFile::encodeName(name)); }

NameTable folderNames(const QString& dir) {
    NameTable names;
    for (const Entry& e : find(dir, QStringLiteral("*.*"), AnyFile))
        if (e.name != u"." && e.name != u"..") names.add(QFile::encodeName(e.name));
    return names;
}

bool fileExists(const QString& path) {
    const QFileInfo fi(path);
    // True for anything existing that is not a folder.
    return fi.exists() && !fi.isDir();
}

bool folderExists(const QString& path) { return QFileInfo(path).isDir(); }

bool replaceWith(QTemporaryFile& out, const QString& to, QString* error) {
    const QString shownTo = QDir::toNativeSeparators(to);
    // The existing target is removed before the rename, since a Qt rename does not overwrite; the
    // message text comes from out.
    if ((QFileInfo::exists(to) && !QFile::remove(to)) || !out.rename(to)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(shownTo, out.errorString()));
        return false;
    }
    return true;
}

Placement placement(const QString& src, const QString& dst) {
    const QString from = fs::resolve(src);
    const QString to = fs::resolve(dst);
    const QString shownTo = QDir::toNativeSeparators(to);
    const bool sourceIsFile = QFileInfo(from).isFile();
    const QFileInfo target(to);
    const bool targetIsLink = target.isSymLink();
    const bool targetIsFolder = target.isDir();
    // The two encoded names are left empty.
    return {from, to, shownTo, QByteArray(), QByteArray(), sourceIsFile, targetIsLink, targetIsFolder};
}

Renamed renameIntoPlace(const Placement& place, QString* error) {
    Q_UNUSED(place);
    Q_UNUSED(error);
    // Never renames: answering CopyNeeded leaves the move to the copying path.
    return Renamed::CopyNeeded;
}

bool syncFileSystems(const QStringList& folders, QString* error) {
    Q_UNUSED(folders);
    Q_UNUSED(error);
    return true;   // the files were closed by their writers; Windows writes them back on its own
}

bool writeNew(const QString& p, const std::function<QByteArray()>& nextPiece, bool refuseLink, bool cutWrites,
              const FinishWrite& finish, QString* error) {
    const QString shown = QDir::toNativeSeparators(p);
    if (refuseLink && QFileInfo(p).isSymLink()) {
        setError(error, ownFileRefusal(shown, true));
        return false;
    }
    QSaveFile out(p);
    // Without the fallback, a save whose temporary file cannot be made fails instead of writing
    // over p in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, writeFailure(p, out));
        return false;
    }
    // Pieces are pulled until nextPiece returns an empty one.
    for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece()) {
        // With cutWrites only half of the first piece is written (5 of 10 bytes), the save is
        // cancelled so p is left as it was, and disk-full is reported.
        if (cutWrites) {
            out.write(piece.left(piece.size() / 2));
            out.cancelWriting();
            setError(error, diskFullText(p));
            return false;
        }
        if (!writeAll(out, piece.constData(), piece.size(), p, error)) {
            out.cancelWriting();
            return false;
        }
    }
    const auto cancel = [&out] { out.cancelWriting(); };
    // finish decides between cancelling and committing; its answer is the result.
    const auto commit = [&out, &p, error] { return commitWhole(out, p, error); };
    return finish(cancel, commit);
}

bool openOwnFile(const QString& p, QFile& out, QIODevice::OpenMode mode, const QString& verb, bool* refused,
                 QString* error) {
    Q_UNUSED(verb);
    *refused = QFileInfo(p).isSymLink();
    if (*refused) {
        setError(error, ownFileRefusal(QDir::toNativeSeparators(p), true));
        return false;
    }
    out.setFileName(p);
    return out.open(mode);
}

bool ownFileExists(const QString& p) {
    const QFileInfo fi(p);
    return fi.isFile() && !fi.isSymLink();
}

bool deleteOwnFile(const QString& p, QString* error) { return deleteFile(p, error); }

bool renameOwnFile(const QString& src, const QString& dst, QString* error) {
    // Only the source is checked for being a link.
    if (QFileInfo(src).isSymLink()) {
        setError(error, ownFileRefusal(QDir::toNativeSeparators(src), true));
        return false;
    }
    return moveFile(src, dst, error);
}

void removeLeftoverTemps(const QString& folder, const QStringList& names) {
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (fi.isSymLink()) continue;
        for (const QString& own : names) {
            const QString name = fi.fileName();
            // A leftover is the name, a dot and six more characters: for "save.dat" (8) a name of
            // 15 such as "save.dat.Ab3xZ9"; the six characters are not checked here.
            if (name.size() == own.size() + 7 && name.startsWith(own + u'.')) QFile::remove(fi.absoluteFilePath());
        }
    }
}

bool removeOwnEntry(const QString& p, const QString& name, QString* error) {
    // A non-empty refusal text means the folder is not to be touched.
    const QString refusal = ownFolderRefusal(p);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    const QString entry = p + sep() + name;
    const QFileInfo fi(entry);
    // A link to a folder counts as a file and is removed as a link, not followed.
    const bool isFolder = fi.isDir() && !fi.isSymLink();
    // For a file, an entry already gone after a failed remove also counts as success; a folder
    // relies on removeRecursively alone.
    if (isFolder ? QDir(entry).removeRecursively() : QFile::remove(entry) || !QFileInfo::exists(entry)) return true;
    const QString text = isFolder ? QStringLiteral("Cannot remove %1") : QStringLiteral("Cannot delete %1");
    setError(error, text.arg(QDir::toNativeSeparators(entry)));
    return false;
}

bool emptyOwnFolder(const QString& p, QString* error) {
    const QString refusal = ownFolderRefusal(p);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    return emptyFolder(p, error);
}

QString syncData(QFile& out, const QString& shown) {
    Q_UNUSED(out);
    Q_UNUSED(shown);
    return {};   // the bytes were written unbuffered; Windows writes them back on its own
}

qint64 writeSome(int fd, const char* data, qint64 n) {
    // One call writes at most 1 << 30 bytes and returns _write's count or -1; the caller loops for
    // the rest.
    return ::_write(fd, data, unsigned(qMin(n, qint64(1) << 30)));
}

}  // namespace os

}  // namespace fs
