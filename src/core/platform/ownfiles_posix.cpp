/*
 * Works on files relative to an open folder descriptor, so each name is looked up in that one
 * folder instead of through a path again. Folder owns the descriptor (moved, never copied) and
 * offers stat, open, unlink and rename by name; openFile, removeEntry and TempFile open with
 * no-follow flags, so a link put in place of a name is not followed. removeEntry and removeEntries
 * call each other to delete a tree under a descriptor. TempFile writes a randomly named sibling of
 * its target and commits by syncing, closing and renaming it over the target; it keeps a pointer
 * to its Folder, which must outlive it.
 */
#include "platform/ownfiles_posix.h"

#include <QFile>
#include <QRandomGenerator>

#include <QList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace fs::posix {

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool Folder::open(const QString& path, QString* error) {
    if (fd_ >= 0) ::close(fd_);
    // An empty path opens "."; O_DIRECTORY makes a non-folder fail, leaving fd_ at -1.
    const QByteArray native = QFile::encodeName(path.isEmpty() ? QStringLiteral(".") : path);
    fd_ = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) return true;
    if (error) *error = QStringLiteral("Cannot open the folder %1: %2").arg(path, systemText(errno));
    return false;
}

bool Folder::openParentOf(const QString& path, QByteArray* name, QString* error) {
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/')) clean.chop(1);
    const qsizetype slash = clean.lastIndexOf(u'/');
    *name = QFile::encodeName(clean.mid(slash + 1));
    if (name->isEmpty() || *name == "." || *name == "..") {
        if (error) *error = QStringLiteral("%1 names no file").arg(path);
        return false;
    }
    return open(slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : clean.left(slash), error);
}

Kind Folder::kindOf(const QByteArray& name, struct stat* st) const {
    struct stat own;
    if (!st) st = &own;
    // The link itself is examined; any stat failure counts as Missing.
    if (::fstatat(fd_, name.constData(), st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
    if (S_ISLNK(st->st_mode)) return Kind::Link;
    if (S_ISDIR(st->st_mode)) return Kind::Folder;
    return S_ISREG(st->st_mode) ? Kind::File : Kind::Other;
}

int Folder::openFile(const QByteArray& name, int flags, mode_t mode) const {
    // O_NONBLOCK: a pipe planted under our name must not hang the open; it is refused below.
    const int fd = ::openat(fd_, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat st;
    const bool stated = ::fstat(fd, &st) == 0;
    // A folder is refused with EISDIR, anything else not regular with EINVAL; errno is set after
    // the close so the close cannot change it.
    if (!stated || !S_ISREG(st.st_mode)) {
        const int why = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = why;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int Folder::removeName(const QByteArray& name) const { return ::unlinkat(fd_, name.constData(), 0); }

int Folder::renameName(const QByteArray& from, const QByteArray& to) const {
    return ::renameat(fd_, from.constData(), fd_, to.constData());
}

bool removeEntry(int folderFd, const QByteArray& name, const QString& shown, QString* error) {
    struct stat st;
    // An entry already gone counts as removed; other stat errors return false without a message.
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    bool ok = true;
    if (S_ISDIR(st.st_mode)) {
        // A folder swapped for a link meanwhile fails to open here rather than lead elsewhere.
        const int sub = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            if (error) *error = QStringLiteral("Cannot remove %1: %2").arg(shown, systemText(errno));
            return false;
        }
        // Contents go first, and the folder itself only when all of them went.
        ok = removeEntries(sub, shown, error);
        ::close(sub);
        if (ok && ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) != 0) {
            if (error) *error = QStringLiteral("Cannot remove %1: %2").arg(shown, systemText(errno));
            ok = false;
        }
    } else if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT) {
        if (error) *error = QStringLiteral("Cannot delete %1: %2").arg(shown, systemText(errno));
        ok = false;
    }
    return ok;
}

bool removeEntries(int folderFd, const QString& shown, QString* error) {
    // fdopendir takes over the descriptor and closedir closes it, so a duplicate is used and
    // folderFd stays open.
    const int listFd = ::dup(folderFd);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (error) *error = QStringLiteral("Cannot read the folder %1: %2").arg(shown, systemText(errno));
        if (listFd >= 0) ::close(listFd);
        return false;
    }
    // All names are read before any is removed, so deleting does not disturb the listing.
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
    ::closedir(d);
    bool ok = true;
    for (const QByteArray& name : std::as_const(names))
        ok = removeEntry(folderFd, name, shown + u'/' + QFile::decodeName(name), error) && ok;
    return ok;
}

TempFile::~TempFile() { discard(); }

bool TempFile::create(const Folder& folder, const QByteArray& target, int* why) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    folder_ = &folder;
    target_ = target;
    struct stat st;
    // A replaced file keeps its permissions; a new one gets the usual ones (the umask applies).
    const mode_t mode = folder.kindOf(target, &st) == Kind::File ? (st.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = target + '.';
        // e.g. target "a.cfg" gives "a.cfg.Q7m2Kd".
        for (int i = 0; i < 6; ++i) name += kLetters[QRandomGenerator::global()->bounded(62)];
        const int fd = ::openat(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                mode);
        if (fd >= 0) {
            // open's mode is cut by the umask, so a kept mode is set again exactly.
            if (mode != 0666) ::fchmod(fd, mode);
            fd_ = fd;
            name_ = name;
            return true;
        }
        // Any error but a clash ends the attempts; after 100 clashes why is EEXIST.
        if (errno != EEXIST) break;
    }
    *why = errno;
    return false;
}

int TempFile::writeAll(const char* data, qint64 n) {
    qint64 done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, data + done, size_t(n - done));
        // An interrupted write is retried, and a zero-byte write becomes ENOSPC so the loop cannot
        // spin.
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return -1;
        if (w == 0) {
            errno = ENOSPC;
            return -1;
        }
        done += w;
    }
    return 0;
}

int TempFile::commit() {
    int why = 0;
    // The data is synced before the rename, so the target never names unsynced data; the first
    // error is kept.
    if (::fdatasync(fd_) != 0) why = errno;
    if (::close(std::exchange(fd_, -1)) != 0 && why == 0) why = errno;
    if (why == 0 && folder_->renameName(name_, target_) == 0) {
        // The temp name no longer exists, and clearing it keeps discard from unlinking whatever
        // later takes that name.
        name_.clear();
        return 0;
    }
    if (why == 0) why = errno;
    discard();
    // errno is set after discard so its own calls cannot change it.
    errno = why;
    return -1;
}

void TempFile::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    // The name is cleared as it is removed, so a second discard does nothing.
    if (!name_.isEmpty() && folder_) folder_->removeName(std::exchange(name_, {}));
}

bool isTempNameOf(const QString& name, const QString& target) {
    // Accepts only target, a dot and six ASCII letters or digits, the shape create builds.
    if (name.size() != target.size() + 7 || !name.startsWith(target) || name[target.size()] != u'.') return false;
    for (qsizetype i = target.size() + 1; i < name.size(); ++i) {
        const QChar c = name[i];
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z') && !(c >= u'0' && c <= u'9')) return false;
    }
    return true;
}

}  // namespace fs::posix
