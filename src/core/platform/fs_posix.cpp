#include "platform/fs_os.h"

#include "platform/ownfiles_posix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs {

using os::diskFullText;
using os::setError;
using os::stepDone;
using os::writeFailureText;

namespace {

// What tells that a folder's entries changed: its identity and its modification and change times.
struct FolderStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FolderStamp& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FolderStamp stampFrom(const struct stat& st) {
    FolderStamp stamp;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.mtime = st.st_mtim;
    stamp.ctime = st.st_ctim;
    return stamp;
}

bool stampOf(const QString& dir, FolderStamp& stamp) {
    struct stat st;
    if (::stat(QFile::encodeName(dir.isEmpty() ? QStringLiteral(".") : dir).constData(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return false;
    stamp = stampFrom(st);
    return true;
}

QByteArray foldedKey(const QString& name) { return NameTable::keyOf(QFile::encodeName(name)); }

// The names of one folder (in the file system's encoding) by their folded key. Of names that differ
// only in case the one first in name order answers.
struct FolderNames {
    FolderStamp stamp;
    // Listed in the same clock tick as the folder's last change: a change made later in that tick would
    // leave the stamp as it is, so such a listing is read again on its next use.
    bool racy = false;
    bool caseTwins = false;   // two names differ only in case: a removal calls for a fresh listing
    NameTable byFolded;

    void add(QByteArrayView name) {
        if (byFolded.add(name)) caseTwins = true;
    }
};

// The folder and bare name of a path (already resolved), as the name index keys them.
std::pair<QString, QString> splitPath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    return {slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : clean.left(slash), clean.mid(slash + 1)};
}

// The process's index of folder names, shared by every thread (extraction writes from several).
class NameIndex {
public:
    static NameIndex& instance() {
        static NameIndex* index = new NameIndex;   // never freed: the names go with the process
        return *index;
    }

    // The name in dir that equals name ignoring case, or name itself when none does; nothing when dir is
    // no folder. *found says whether an entry of that name is there.
    std::optional<QString> lookup(const QString& dir, const QString& name, bool* found = nullptr) {
        const QMutexLocker lock(&mutex_);
        FolderStamp now;
        if (!stampOf(dir, now)) return std::nullopt;
        return lookupLocked(dir, now, name, found);
    }

    // The same for a folder open as dirFd: its stamp is taken from the open folder.
    QString lookupIn(const QString& dir, int dirFd, const QString& name, bool* found) {
        const QMutexLocker lock(&mutex_);
        struct stat st;
        if (::fstat(dirFd, &st) != 0) {
            *found = false;
            return name;
        }
        return lookupLocked(dir, stampFrom(st), name, found).value_or(name);
    }

private:
    std::optional<QString> lookupLocked(const QString& dir, const FolderStamp& now, const QString& name, bool* found) {
        auto it = folders_.find(dir);
        if (it == folders_.end() || !(it->stamp == now) || it->racy) it = relist(dir, now);
        const QByteArrayView hit = it->byFolded.find(foldedKey(name));
        if (found) *found = !hit.isNull();
        return hit.isNull() ? name : QFile::decodeName(hit.toByteArray());
    }

public:
    // A copy of dir's names, read again first when the folder changed since the last listing.
    NameTable names(const QString& dir) {
        const QMutexLocker lock(&mutex_);
        FolderStamp now;
        if (!stampOf(dir, now)) return {};
        auto it = folders_.find(dir);
        if (it == folders_.end() || !(it->stamp == now) || it->racy) it = relist(dir, now);
        return it->byFolded;
    }

    // The name at path was just removed by us. The stamp is left as it was: a folder whose stamp moved is
    // read again at its next use, one whose stamp did not (a coarse clock) already lacks the name.
    void forget(const QString& dir, const QString& name) {
        const QMutexLocker lock(&mutex_);
        auto it = folders_.find(dir);
        if (it == folders_.end()) return;
        const QByteArray key = foldedKey(name);
        const QByteArrayView hit = it->byFolded.find(key);
        if (it->caseTwins && !hit.isNull()) folders_.erase(it);
        else if (!hit.isNull() && hit == QFile::encodeName(name)) it->byFolded.remove(key);
    }

    // Names we just created in dir: one look at the folder for its new stamp, for all of them.
    void createdMany(const QString& dir, const QList<QByteArray>& names) {
        const QMutexLocker lock(&mutex_);
        FolderStamp now;
        const auto it = listedNow(dir, now);
        if (it == folders_.end()) return;
        for (const QByteArray& name : names) it->add(name);
        it->stamp = now;
    }

    void created(const QString& path) {
        const auto [dir, name] = splitPath(path);
        createdMany(dir, {QFile::encodeName(name)});
    }

    void removed(const QString& path) {
        const auto [dir, name] = splitPath(path);
        const QMutexLocker lock(&mutex_);
        FolderStamp now;
        const auto it = listedNow(dir, now);
        if (it == folders_.end()) return;
        const QByteArray key = foldedKey(name);
        const QByteArrayView hit = it->byFolded.find(key);
        if (it->caseTwins && !hit.isNull()) {
            folders_.erase(it);   // a twin may answer now: read the folder again when asked
            return;
        }
        if (!hit.isNull() && hit == QFile::encodeName(name)) it->byFolded.remove(key);
        it->stamp = now;
    }

    // The file name (in the file system's encoding) was just made by us in dir, which is open as dirFd:
    // its stamp is taken from the open folder, without a walk down its path.
    void createdIn(const QString& dir, const QByteArray& name, int dirFd) {
        const QMutexLocker lock(&mutex_);
        auto it = folders_.find(dir);
        if (it == folders_.end()) return;
        struct stat st;
        if (::fstat(dirFd, &st) != 0) {
            folders_.erase(it);
            return;
        }
        it->add(name);
        it->stamp = stampFrom(st);
    }

    // Every entry of dir was just removed by us.
    void emptied(const QString& dir) {
        const QMutexLocker lock(&mutex_);
        FolderNames names;
        if (!stampOf(dir, names.stamp)) return;
        folders_.insert(dir, names);
    }

private:
    // Bounded: a command touches a handful of folders; a long session starts over now and then.
    static constexpr int kMaxFolders = 256;

    // dir's listing, about to be changed by our hand, and the folder's stamp now (the lock held); end()
    // when dir is not listed, or when the folder cannot be looked at (its listing is dropped then).
    QHash<QString, FolderNames>::iterator listedNow(const QString& dir, FolderStamp& now) {
        auto it = folders_.find(dir);
        if (it == folders_.end() || stampOf(dir, now)) return it;
        folders_.erase(it);
        return folders_.end();
    }

    QHash<QString, FolderNames>::iterator relist(const QString& dir, const FolderStamp& before) {
        if (folders_.size() >= kMaxFolders) folders_.clear();
        FolderNames names;
        names.stamp = before;   // taken before reading: a change while reading shows at the next use
        timespec clock{};
        ::clock_gettime(CLOCK_REALTIME, &clock);
        const qint64 sinceChange = (qint64(clock.tv_sec) - before.mtime.tv_sec) * 1000000000LL +
                                   (clock.tv_nsec - before.mtime.tv_nsec);
        names.racy = sinceChange < kRacyNs && sinceChange > -kRacyNs;
        if (DIR* d = ::opendir(QFile::encodeName(dir.isEmpty() ? QStringLiteral(".") : dir).constData())) {
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                names.add(QByteArrayView(e->d_name));
            }
            ::closedir(d);
        }
        return folders_.insert(dir, names);
    }

    static constexpr qint64 kRacyNs = 50 * 1000 * 1000;   // well above any file system's clock tick
    QMutex mutex_;
    QHash<QString, FolderNames> folders_;
};

// The entry of dir whose name equals name ignoring case (the exact name first), or name itself.
QString matchInFolder(const QString& dir, const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return name;
    const QString probe = dir.isEmpty() ? name : dir == u"/" ? dir + name : dir + u'/' + name;
    if (QFileInfo::exists(probe)) return name;
    return NameIndex::instance().lookup(dir, name).value_or(name);
}

// The file at path was moved away by us: its name leaves the index without a look at the folder (the
// temp folder a placement empties is not looked up again file by file).
void forgetRemoved(const QString& path) {
    const auto [dir, name] = splitPath(path);
    NameIndex::instance().forget(dir, name);
}

// Opens a file of ours (p already resolved) with flags, never through a link. -1 with *error set; the
// text starts with verb ("Cannot open", "Cannot write") unless the name is refused outright.
int openOwn(const QString& p, int flags, const QString& verb, QString* error) {
    const QString shown = QDir::toNativeSeparators(p);
    posix::Folder folder;
    QByteArray name;
    if (!folder.openParentOf(p, &name, nullptr)) {
        setError(error, QStringLiteral("%1 %2: %3").arg(verb, shown, posix::systemText(errno)));
        return -1;
    }
    const int fd = folder.openFile(name, flags);
    if (fd >= 0) return fd;
    const int why = errno;
    if (why == ELOOP || why == EISDIR || why == EINVAL)
        setError(error, ownFileRefusal(shown, folder.kindOf(name) == posix::Kind::Link));
    else
        setError(error, QStringLiteral("%1 %2: %3").arg(verb, shown, posix::systemText(why)));
    return -1;
}

// Opens our own folder at p (resolved) for removals inside it: false with the reason when it is refused.
bool openOwnFolder(const QString& p, posix::Folder& folder, QString* error) {
    const QString refusal = ownFolderRefusal(p);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    QByteArray name;
    posix::Folder parent;
    if (!parent.openParentOf(p, &name, error)) return false;
    const int fd = ::openat(parent.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno == ELOOP || errno == ENOTDIR ? ownFolderRefusal(p)
                                                           : QStringLiteral("Cannot open the folder %1: %2")
                                                                 .arg(QDir::toNativeSeparators(p), posix::systemText(errno)));
        return false;
    }
    folder = posix::Folder(fd);
    return true;
}

#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
// An unnamed file is named through its /proc/self/fd link; without /proc it could not be named at all.
bool unnamedFilesUsable() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}
#endif

// Names the unnamed file open as fd `name` in the folder dir, never over an entry of that name: 0, or the
// system's error number. The descriptor itself is linked where the system allows it (a process that may
// read any file); otherwise through its /proc link, which costs a walk of that path.
int linkUnnamed([[maybe_unused]] int fd, [[maybe_unused]] int dir, [[maybe_unused]] const char* name) {
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    static std::atomic<int> direct{-1};   // whether linking the descriptor works; -1 until known
    if (direct.load(std::memory_order_relaxed) != 0) {
        if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) {
            direct.store(1, std::memory_order_relaxed);
            return 0;
        }
        if (errno != ENOENT || direct.load(std::memory_order_relaxed) == 1) return errno;
    }
    char from[32];
    std::snprintf(from, sizeof from, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, from, dir, name, AT_SYMLINK_FOLLOW) != 0) return errno;
    direct.store(0, std::memory_order_relaxed);   // refused above, allowed here
    return 0;
#else
    return ENOSYS;
#endif
}

}  // namespace

void noteCreated(const QString& path) { NameIndex::instance().created(path); }

EntryFolder::~EntryFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool EntryFolder::open(const QString& path, QString* error) {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    path_.clear();
    const QString clean = QDir::cleanPath(path);
    fd_ = ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        setError(error, QStringLiteral("Cannot open the folder %1: %2").arg(QDir::toNativeSeparators(clean), posix::systemText(errno)));
        return false;
    }
    path_ = clean;
    return true;
}

struct Placer::Impl {
    QString from;   // resolved and clean
    QString to;
    int fromFd = -1;
    int toFd = -1;
    NameTable listed;                       // the target folder's names when the placer was made
    QHash<QByteArray, QByteArray> placed;   // names placed since, by the same key
    QList<QByteArray> moved;                // names gone from the source folder
    QList<QByteArray> created;              // names placed into the target folder

    // The way of a single file, for anything out of the ordinary.
    bool careful(const QString& name, const QString& as, QString* error) const {
        return placeFile(from + u'/' + name, to + u'/' + as, error);
    }
};

Placer::Placer(const QString& from, const QString& to) : impl_(new Impl) {
    Impl& d = *impl_;
    d.from = QDir::cleanPath(fs::resolve(from));
    d.to = QDir::cleanPath(fs::resolve(to));
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    // Our own folder is never reached through a link; the game folder's path is the user's set-up.
    d.fromFd = ::open(QFile::encodeName(d.from).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    d.toFd = ::open(QFile::encodeName(d.to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.toFd >= 0) d.listed = NameIndex::instance().names(d.to);
#endif
}

Placer::~Placer() {
    Impl& d = *impl_;
    d.listed = {};   // let go of the listing first: the index then changes its own copy in place
    for (const QByteArray& name : std::as_const(d.moved)) NameIndex::instance().forget(d.from, QFile::decodeName(name));
    if (!d.created.isEmpty()) NameIndex::instance().createdMany(d.to, d.created);
    if (d.fromFd >= 0) ::close(d.fromFd);
    if (d.toFd >= 0) ::close(d.toFd);
    delete impl_;
}

struct FileRemover::Impl {
    QString dir;   // resolved and clean
    int fd = -1;
};

FileRemover::FileRemover(const QString& folder) : impl_(new Impl) {
    impl_->dir = QDir::cleanPath(folder);
    // The game folder's path is the user's set-up: a link in it is followed, as it always was.
    impl_->fd = ::open(QFile::encodeName(impl_->dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FileRemover::~FileRemover() {
    if (impl_->fd >= 0) ::close(impl_->fd);
    delete impl_;
}

bool FileRemover::remove(const QString& name, QString* error) {
    const Impl& d = *impl_;
    const QString path = d.dir + u'/' + name;
    // The folder could not be opened, or the name is not one of its entries: the whole path, as for
    // any other file.
    const int at = d.fd >= 0 && isPlainName(name) ? d.fd : AT_FDCWD;
    const QByteArray native = QFile::encodeName(at == AT_FDCWD ? path : name);
    // A read-only file stays, as the game's folders keep one on Windows: one check of the entry itself
    // (a link is asked about as the link), then one unlink, whose refusal tells the rest. A folder takes
    // the careful way, which refuses it with its own text.
    if (::faccessat(at, native.constData(), W_OK, AT_SYMLINK_NOFOLLOW) != 0 && errno == EACCES)
        return deleteFile(path, error);
    if (::unlinkat(at, native.constData(), 0) != 0) {
        if (errno == ENOENT) {   // gone since the folder was listed
            NameIndex::instance().forget(d.dir, name);
            setError(error, QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(path)));
            return false;
        }
        if (errno == EISDIR || errno == EPERM) return deleteFile(path, error);
        setError(error, QStringLiteral("Cannot delete %1: %2")
                            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    NameIndex::instance().forget(d.dir, name);
    stepDone();
    return true;
}

bool Placer::place(const QString& name, const QString& as, QString* error) {
    Impl& d = *impl_;
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (d.fromFd < 0 || d.toFd < 0 || !isPlainName(name) || !isPlainName(as)) return d.careful(name, as, error);
    const QByteArray src = QFile::encodeName(name);
    const QByteArray key = foldedKey(as);
    QByteArray dst;
    if (const auto hit = d.placed.constFind(key); hit != d.placed.constEnd()) dst = *hit;
    else if (const QByteArrayView old = d.listed.find(key); !old.isNull()) dst = old.toByteArray();
    const bool replacing = !dst.isEmpty();
    if (!replacing) dst = QFile::encodeName(as);
    const QString shown = QDir::toNativeSeparators(d.to + u'/' + QFile::decodeName(dst));
    int rc = 0;
    if (!replacing) {
        // Never replaces: a name that came in since the folder was listed was not agreed to.
        rc = ::renameat2(d.fromFd, src.constData(), d.toFd, dst.constData(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EEXIST) {
            setError(error, QStringLiteral("Cannot write %1: a file of that name came into the folder meanwhile").arg(shown));
            return false;
        }
    } else {
        struct stat st;
        if (::fstatat(d.toFd, dst.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) {
                setError(error, QStringLiteral("%1 is a link; it is not written through").arg(shown));
                return false;
            }
            if (S_ISDIR(st.st_mode)) {
                setError(error, QStringLiteral("Cannot write %1: a folder of that name exists").arg(shown));
                return false;
            }
        }
        // A rename replaces the entry itself in one step: a link appearing meanwhile is replaced, not followed.
        rc = ::renameat(d.fromFd, src.constData(), d.toFd, dst.constData());
    }
    if (rc != 0) {
        const int why = errno;
        // Two file systems (a copy), a file system without the no-replace rename, a source gone.
        if (why == EXDEV || why == EINVAL || why == ENOSYS || why == ENOENT) return d.careful(name, as, error);
        setError(error, QStringLiteral("Cannot write %1: %2").arg(shown, posix::systemText(why)));
        return false;
    }
    d.moved << src;
    d.created << dst;
    d.placed.insert(key, dst);
    stepDone();
    return true;
#else
    return d.careful(name, as, error);
#endif
}

bool PartFile::create() {
    const int dir = folder_->fd_;
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    if (unnamedFilesUsable()) {
        fd_ = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) return true;
        // A file system without unnamed files, or a folder refusing them: a named part file says why.
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray part = os::partFileName();
        fd_ = ::openat(dir, part.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            partName_ = part;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

QString EntryFolder::onDisk(const QString& name, bool* found) const {
    bool there = false;
    const QString onDisk = fd_ < 0 ? name : NameIndex::instance().lookupIn(path_, fd_, name, &there);
    if (found) *found = there;
    return onDisk;
}

int PartFile::closeFile() {
    if (fd_ < 0) return 0;
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

qint64 PartFile::readDescriptor(qint64 offset, char* buffer, qint64 max) {
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, size_t(max), off_t(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

void PartFile::removePart() {
    if (!partName_.isEmpty() && folder_) ::unlinkat(folder_->fd_, partName_.constData(), 0);
    partName_.clear();
}

int PartFile::nameNoReplace() {
    const int dir = folder_->fd_;
    const char* to = nativeName_.constData();
    if (partName_.isEmpty()) {
        // linkat never replaces an entry, nor follows a link at the name.
        if (const int why = linkUnnamed(fd_, dir, to); why != 0) return why;
        closeFile();
    } else {
        if (const int why = closeFile(); why != 0) return why;
        const char* from = partName_.constData();
        bool done = false;
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
        done = ::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0;
        if (!done && errno != EINVAL && errno != ENOSYS) return errno;
#endif
        if (!done && ::linkat(dir, from, dir, to, 0) == 0) {
            ::unlinkat(dir, from, 0);
        } else if (!done && errno == EEXIST) {
            return EEXIST;
        } else if (!done) {
            struct stat st;   // a file system without hard links: a checked plain rename
            if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return EEXIST;
            if (::renameat(dir, from, dir, to) != 0) return errno;
        }
        partName_.clear();
    }
    NameIndex::instance().createdIn(folder_->path(), nativeName_, dir);
    return 0;
}

int PartFile::nameReplace() {
    const int dir = folder_->fd_;
    if (partName_.isEmpty()) {
        const int why = linkUnnamed(fd_, dir, nativeName_.constData());
        if (why == 0) {   // nothing to replace: named in one step
            closeFile();
            NameIndex::instance().createdIn(folder_->path(), nativeName_, dir);
            return 0;
        }
        if (why != EEXIST) return why;
        // Only a rename replaces an entry in one step: the file takes a part name first.
        for (int attempt = 0; partName_.isEmpty(); ++attempt) {
            const QByteArray part = os::partFileName();
            const int failed = linkUnnamed(fd_, dir, part.constData());
            if (failed == 0) partName_ = part;
            else if (failed != EEXIST || attempt == 100) return failed;
        }
    }
    if (const int why = closeFile(); why != 0) return why;
    if (::renameat(dir, partName_.constData(), dir, nativeName_.constData()) != 0) return errno;
    partName_.clear();
    NameIndex::instance().createdIn(folder_->path(), nativeName_, dir);
    return 0;
}

void PartFile::setModified(qint64 secondsSinceEpoch) {
    if (fd_ < 0) return;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(secondsSinceEpoch), 0}};
    ::futimens(fd_, times);
}

namespace os {

void noteRemoved(const QString& path) { NameIndex::instance().removed(path); }

void noteEmptied(const QString& dir) { NameIndex::instance().emptied(QDir::cleanPath(dir)); }

QString resolve(const QString& path) {
    QString p = path;
    p.replace(u'\\', u'/');
    const bool absolute = p.startsWith(u'/');
    const bool trailing = p.size() > 1 && p.endsWith(u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    // A path that exists exactly as written needs no search: each of its components matches itself.
    QString exact = (absolute ? QStringLiteral("/") : QString()) + parts.join(u'/');
    if (trailing && !exact.endsWith(u'/')) exact += u'/';
    if (QFileInfo::exists(exact)) return exact;
    // Most often only the last component is missing as written (a new file, or one written in another
    // case): its folder answers from the index without a walk down the path.
    const QString& last = parts.isEmpty() ? exact : parts.last();
    if (!parts.isEmpty() && last != u"." && last != u"..") {
        const QString parent = (absolute ? QStringLiteral("/") : QString()) + parts.first(parts.size() - 1).join(u'/');
        if (const std::optional<QString> name = NameIndex::instance().lookup(parent, last)) {
            QString out = parent.isEmpty() ? *name : parent.endsWith(u'/') ? parent + *name : parent + u'/' + *name;
            if (trailing) out += u'/';
            return out;
        }
    }
    QString out = absolute ? QStringLiteral("/") : QString();
    QString dir = absolute ? QStringLiteral("/") : QString();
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
}

void listFolder(const QString& dir, const std::function<void(const Entry&)>& take) {
    // The entry types come with the listing; only links (followed, as a search does) and file systems
    // that leave the type out cost a call of their own.
    const QByteArray native = QFile::encodeName(dir);
    if (DIR* d = ::opendir(native.constData())) {
        while (const dirent* de = ::readdir(d)) {
            if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
            bool isDir = de->d_type == DT_DIR;
            bool isFile = de->d_type == DT_REG;
            bool isLink = de->d_type == DT_LNK;
            if (de->d_type == DT_LNK || de->d_type == DT_UNKNOWN) {
                const QByteArray entry = native + '/' + de->d_name;
                struct stat st;
                if (de->d_type == DT_UNKNOWN && ::lstat(entry.constData(), &st) == 0) isLink = S_ISLNK(st.st_mode);
                if (::stat(entry.constData(), &st) == 0) {
                    isDir = S_ISDIR(st.st_mode);
                    isFile = S_ISREG(st.st_mode);
                }
            }
            Entry e;
            e.name = QFile::decodeName(de->d_name);
            e.isFolder = isDir;
            e.isHidden = de->d_name[0] == '.';
            e.isSystem = !isDir && !isFile && !isLink;
            e.isLink = isLink;
            take(e);
        }
        ::closedir(d);
    }
}

QByteArray foldedKey(const QString& name) { return fs::foldedKey(name); }

NameTable folderNames(const QString& dir) { return NameIndex::instance().names(dir); }

bool fileExists(const QString& path) {
    struct stat st;   // one call for the answer, where Qt's file info makes two
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool replaceWith(QTemporaryFile& out, const QString& to, QString* error) {
    const QString shownTo = QDir::toNativeSeparators(to);
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(shownTo, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

Placement placement(const QString& src, const QString& dst) {
    // This runs once for every placed file, so the usual case costs one stat of the source (a temp file
    // named as on disk), one look at the target folder's name index and the rename; the target is only
    // looked at itself when the index holds its name.
    QString from = src;
    QByteArray nativeFrom = QFile::encodeName(from);
    struct stat st;
    bool sourceThere = ::stat(nativeFrom.constData(), &st) == 0;
    if (!sourceThere) {
        from = fs::resolve(src);
        nativeFrom = QFile::encodeName(from);
        sourceThere = ::stat(nativeFrom.constData(), &st) == 0;
    }
    const bool sourceIsFile = sourceThere && S_ISREG(st.st_mode);
    QString to;
    bool targetListed = true;
    const QString cleanDst = QDir::cleanPath(dst);
    const qsizetype slash = cleanDst.lastIndexOf(u'/');
    if (slash > 0 && !cleanDst.contains(u'\\') && isPlainName(cleanDst.mid(slash + 1))) {
        const QString dir = cleanDst.left(slash);
        if (const std::optional<QString> name = NameIndex::instance().lookup(dir, cleanDst.mid(slash + 1), &targetListed))
            to = dir + u'/' + *name;
    }
    if (to.isEmpty()) {
        to = fs::resolve(dst);
        targetListed = true;
    }
    const QString shownTo = QDir::toNativeSeparators(to);
    const QByteArray nativeTo = QFile::encodeName(to);
    const bool targetThere = targetListed && ::lstat(nativeTo.constData(), &st) == 0;
    const bool targetIsLink = targetThere && S_ISLNK(st.st_mode);
    const bool targetIsFolder = targetThere && S_ISDIR(st.st_mode);
    return {from, to, shownTo, nativeFrom, nativeTo, sourceIsFile, targetIsLink, targetIsFolder};
}

Renamed renameIntoPlace(const Placement& place, QString* error) {
    // A rename replaces the entry itself in one step: a link appearing meanwhile is replaced, not followed.
    if (::rename(place.nativeFrom.constData(), place.nativeTo.constData()) == 0) {
        forgetRemoved(place.from);
        noteCreated(place.to);
        stepDone();
        return Renamed::Done;
    }
    if (errno != EXDEV) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(place.shownTo, QString::fromLocal8Bit(std::strerror(errno))));
        return Renamed::Failed;
    }
    return Renamed::CopyNeeded;
}

bool syncFileSystems(const QStringList& folders, QString* error) {
#if defined(Q_OS_LINUX)
    QList<dev_t> done;
    for (const QString& folder : folders) {
        const QString p = fs::resolve(folder);
        if (p.isEmpty()) continue;
        // Only the first folder of each file system is opened: the game's folders mostly share one.
        const QByteArray native = QFile::encodeName(p);
        struct stat st;
        if (::stat(native.constData(), &st) != 0 || done.contains(st.st_dev)) continue;
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;   // a folder that is not there holds nothing to sync
        const bool ok = ::fstat(fd, &st) == 0 && ::syncfs(fd) == 0;
        const int why = errno;
        ::close(fd);
        if (!ok) {
            setError(error, QStringLiteral("Cannot save the files in %1 to disk: %2")
                                .arg(QDir::toNativeSeparators(p), QString::fromLocal8Bit(std::strerror(why))));
            return false;
        }
        done << st.st_dev;
    }
    stepDone();
    return true;
#else
    Q_UNUSED(folders);
    Q_UNUSED(error);
    ::sync();
    return true;
#endif
}

bool writeNew(const QString& p, const std::function<QByteArray()>& nextPiece, bool refuseLink, bool cutWrites,
              const FinishWrite& finish, QString* error) {
    const QString shown = QDir::toNativeSeparators(p);
    // The new file is made beside the old one and renamed over its name, relative to the folder: whatever
    // lies under the name (a link included) is replaced, nothing is written through it.
    posix::Folder folder;
    QByteArray name;
    if (!folder.openParentOf(p, &name, nullptr)) {
        setError(error, writeFailureText(p, errno));
        return false;
    }
    const posix::Kind kind = folder.kindOf(name);
    if (kind == posix::Kind::Folder || (refuseLink && kind != posix::Kind::Missing &&
                                        kind != posix::Kind::File)) {
        setError(error, kind == posix::Kind::Folder && !refuseLink
                            ? QStringLiteral("Cannot write %1: a folder of that name exists").arg(shown)
                            : ownFileRefusal(shown, kind == posix::Kind::Link));
        return false;
    }
    posix::TempFile out;
    int why = 0;
    if (!out.create(folder, name, &why)) {
        setError(error, writeFailureText(p, why));
        return false;
    }
    for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece()) {
        if (cutWrites || pieceMeetsFullDisk()) {
            out.writeAll(piece.constData(), piece.size() / 2);
            out.discard();
            setError(error, diskFullText(p));
            return false;
        }
        if (out.writeAll(piece.constData(), piece.size()) != 0) {
            setError(error, writeFailureText(p, errno));
            out.discard();
            return false;
        }
    }
    const auto cancel = [&out] { out.discard(); };
    const auto commit = [&out, &p, error] {
        if (out.commit() == 0) return true;
        setError(error, writeFailureText(p, errno));
        return false;
    };
    return finish(cancel, commit);
}

bool openOwnFile(const QString& p, QFile& out, QIODevice::OpenMode mode, const QString& verb, bool* refused,
                 QString* error) {
    const int fd = openOwn(p, mode.testFlag(QIODevice::WriteOnly) ? O_RDWR : O_RDONLY, verb, error);
    *refused = fd < 0;
    if (fd < 0) return false;
    if (out.open(fd, mode, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

bool ownFileExists(const QString& p) {
    posix::Folder folder;
    QByteArray name;
    return folder.openParentOf(p, &name, nullptr) && folder.kindOf(name) == posix::Kind::File;
}

bool deleteOwnFile(const QString& p, QString* error) {
    const QString shown = QDir::toNativeSeparators(p);
    posix::Folder folder;
    QByteArray name;
    if (!folder.openParentOf(p, &name, error)) return false;
    const posix::Kind kind = folder.kindOf(name);
    if (kind == posix::Kind::Missing || kind == posix::Kind::Folder) {
        setError(error, kind == posix::Kind::Missing ? QStringLiteral("Cannot find %1").arg(shown)
                                                     : QStringLiteral("%1 is a folder").arg(shown));
        return false;
    }
    if (folder.removeName(name) != 0) {
        setError(error, QStringLiteral("Cannot delete %1: %2").arg(shown, posix::systemText(errno)));
        return false;
    }
    noteRemoved(p);
    return true;
}

bool renameOwnFile(const QString& src, const QString& dst, QString* error) {
    posix::Folder folder;
    QByteArray fromName;
    QByteArray toName;
    if (!folder.openParentOf(src, &fromName, error)) return false;
    if (QFileInfo(src).absolutePath() != QFileInfo(dst).absolutePath()) {
        setError(error, QStringLiteral("Cannot move %1 out of its folder").arg(QDir::toNativeSeparators(src)));
        return false;
    }
    toName = QFile::encodeName(QFileInfo(dst).fileName());
    const posix::Kind kind = folder.kindOf(fromName);
    if (kind != posix::Kind::File) {
        setError(error, kind == posix::Kind::Missing ? QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(src))
                                                     : ownFileRefusal(src, kind == posix::Kind::Link));
        return false;
    }
    if (folder.kindOf(toName) != posix::Kind::Missing) {
        setError(error, QStringLiteral("%1 already exists").arg(QDir::toNativeSeparators(dst)));
        return false;
    }
    if (folder.renameName(fromName, toName) != 0) {
        setError(error, QStringLiteral("Cannot move %1 to %2: %3")
                            .arg(QDir::toNativeSeparators(src), QDir::toNativeSeparators(dst), posix::systemText(errno)));
        return false;
    }
    noteRemoved(src);
    noteCreated(dst);
    return true;
}

void removeLeftoverTemps(const QString& folder, const QStringList& names) {
    posix::Folder dir;
    if (!dir.open(folder, nullptr)) return;
    const int listFd = ::dup(dir.fd());
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    QList<QByteArray> leftovers;
    while (const dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        for (const QString& own : names)
            if (posix::isTempNameOf(name, own)) leftovers << QByteArray(e->d_name);
    }
    ::closedir(d);
    for (const QByteArray& name : std::as_const(leftovers))
        if (dir.kindOf(name) == posix::Kind::File) dir.removeName(name);   // a link or a folder stays
}

bool removeOwnEntry(const QString& p, const QString& name, QString* error) {
    posix::Folder dir;
    if (!openOwnFolder(p, dir, error)) return false;
    const QString entry = p + u'/' + name;
    const bool ok = posix::removeEntry(dir.fd(), QFile::encodeName(name), QDir::toNativeSeparators(entry), error);
    noteRemoved(entry);
    return ok;
}

bool emptyOwnFolder(const QString& p, QString* error) {
    posix::Folder dir;
    if (!openOwnFolder(p, dir, error)) return false;
    const bool ok = posix::removeEntries(dir.fd(), QDir::toNativeSeparators(p), error);
    if (ok) noteEmptied(p);   // what a failure left is read again: the folder's stamp moved
    return ok;
}

QString syncData(QFile& out, const QString& shown) {
    if (::fdatasync(out.handle()) == 0) return {};
    const int why = errno;
    return QStringLiteral("Cannot save %1 to disk: %2").arg(shown, QString::fromLocal8Bit(std::strerror(why)));
}

qint64 writeSome(int fd, const char* data, qint64 n) {
    for (;;) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w >= 0 || errno != EINTR) return qint64(w);
    }
}

}  // namespace os

}  // namespace fs
