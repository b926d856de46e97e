#include "platform/filelock.h"

#include "platform/fs.h"
#include "platform/ownfiles_posix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

// The lock file is reached through the program folder's descriptor and its name, never through a link.
struct LockedFile::Handle {
    posix::Folder folder;
    QByteArray name;
    int fd = -1;
    bool writable = false;   // opened for writing and ours to write: the holder text goes in
};

namespace {

// Opens the lock file for locking, not inherited by programs started later, and never through a link.
// One made here is ours; one found there is used only when it is a plain file with no other name. One
// that another user made and this one may only read still takes the lock (nothing is written into it).
int openForLock(const posix::Folder& folder, const QByteArray& name, bool* writable) {
    const int made = ::openat(folder.fd(), name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (made >= 0 || errno != EEXIST) {
        *writable = made >= 0;
        return made;
    }
    int fd = folder.openFile(name, O_RDWR);
    *writable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = folder.openFile(name, O_RDONLY);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_nlink != 1) {
        ::close(fd);
        errno = EMLINK;
        return -1;
    }
    *writable = *writable && st.st_uid == ::geteuid();
    return fd;
}

bool sameFile(int fd, const posix::Folder& folder, const QByteArray& name) {
    struct stat locked = {};
    struct stat atName = {};
    return ::fstat(fd, &locked) == 0 && folder.kindOf(name, &atName) == posix::Kind::File &&
           locked.st_dev == atName.st_dev && locked.st_ino == atName.st_ino;
}

}  // namespace

LockedFile::Attempt LockedFile::tryLock(const QString& path, std::unique_ptr<LockedFile>* held, QString* error) {
    const QString shown = QDir::toNativeSeparators(path);
    auto handle = std::make_unique<Handle>();
    if (!handle->folder.openParentOf(path, &handle->name, error)) return Attempt::Failed;
    // A holder removes the file as it lets go: whoever locked the removed one tries the new one. A few
    // rounds are plenty, as that only happens in the moment a holder leaves.
    for (int round = 0; round < 8; ++round) {
        bool writable = false;
        const int fd = openForLock(handle->folder, handle->name, &writable);
        if (fd < 0) {
            const int code = errno;
            if (code == ENOENT) continue;   // removed by its holder between our two looks
            const posix::Kind kind = handle->folder.kindOf(handle->name);
            if (error) {
                if (code == EMLINK)
                    *error = QStringLiteral("%1 has other names (a hard link); Tarrow does not lock through it")
                                 .arg(shown);
                else if (kind != posix::Kind::File && kind != posix::Kind::Missing)
                    *error = ownFileRefusal(path, kind == posix::Kind::Link);
                else
                    *error = QStringLiteral("Cannot open %1: %2").arg(shown, posix::systemText(code));
            }
            return Attempt::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EINTR) continue;
            if (code == EWOULDBLOCK) return Attempt::Busy;
            if (error) *error = QStringLiteral("Cannot lock %1: %2").arg(shown, posix::systemText(code));
            return Attempt::Failed;
        }
        if (sameFile(fd, handle->folder, handle->name)) {
            handle->fd = fd;
            handle->writable = writable;
            held->reset(new LockedFile(path, std::move(handle)));
            return Attempt::Taken;
        }
        ::close(fd);
    }
    return Attempt::Busy;
}

LockedFile::~LockedFile() {
    // Removed while still locked: nobody can lock the removed file and believe they hold the folder. Only
    // the file this lock holds goes; whatever else took its name meanwhile stays.
    if (sameFile(handle_->fd, handle_->folder, handle_->name)) handle_->folder.removeName(handle_->name);
    ::close(handle_->fd);
}

bool LockedFile::setContents(const QByteArray& bytes) {
    if (!handle_->writable) return false;
    const int fd = handle_->fd;
    if (::ftruncate(fd, 0) != 0) return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}


LockedFile::LockedFile(const QString& path, std::unique_ptr<Handle> handle)
    : path_(path), handle_(std::move(handle)) {}

}  // namespace fs
