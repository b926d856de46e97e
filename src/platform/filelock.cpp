#include "platform/filelock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs {

#ifdef Q_OS_WIN

// The lock covers one byte far beyond the text, so others can still read who holds the file.
struct LockedFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

OVERLAPPED lockedRange() {
    OVERLAPPED range = {};
    range.OffsetHigh = 1;
    return range;
}

QString systemText(DWORD code) { return qt_error_string(int(code)); }

}  // namespace

LockedFile::Attempt LockedFile::tryLock(const QString& path, std::unique_ptr<LockedFile>* held, QString* error) {
    // A handle made without inheritable security attributes stays with this process.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) return Attempt::Busy;
        if (error) *error = QStringLiteral("Cannot open %1: %2").arg(path, systemText(code));
        return Attempt::Failed;
    }
    OVERLAPPED range = lockedRange();
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Attempt::Busy;
        if (error) *error = QStringLiteral("Cannot lock %1: %2").arg(path, systemText(code));
        return Attempt::Failed;
    }
    auto handle = std::make_unique<Handle>();
    handle->file = file;
    held->reset(new LockedFile(path, std::move(handle)));
    return Attempt::Taken;
}

LockedFile::~LockedFile() {
    // Others may have the file open to read it: it stays, emptied.
    setContents({});
    OVERLAPPED range = lockedRange();
    UnlockFileEx(handle_->file, 0, 1, 0, &range);
    CloseHandle(handle_->file);
}

bool LockedFile::setContents(const QByteArray& bytes) {
    const HANDLE file = handle_->file;
    DWORD written = 0;
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(file) &&
           WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
           written == DWORD(bytes.size());
}

#else

struct LockedFile::Handle {
    int fd = -1;
};

namespace {

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Opens the lock file for locking, not inherited by programs started later. One that another user made
// and this one may only read still takes the lock.
int openForLock(const QByteArray& native) {
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::open(native.constData(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

LockedFile::Attempt LockedFile::tryLock(const QString& path, std::unique_ptr<LockedFile>* held, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    // A holder removes the file as it lets go: whoever locked the removed one tries the new one. A few
    // rounds are plenty, as that only happens in the moment a holder leaves.
    for (int round = 0; round < 8; ++round) {
        const int fd = openForLock(native);
        if (fd < 0) {
            if (error) *error = QStringLiteral("Cannot open %1: %2").arg(path, systemText(errno));
            return Attempt::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EINTR) continue;
            if (code == EWOULDBLOCK) return Attempt::Busy;
            if (error) *error = QStringLiteral("Cannot lock %1: %2").arg(path, systemText(code));
            return Attempt::Failed;
        }
        struct stat locked = {};
        struct stat atPath = {};
        if (::fstat(fd, &locked) == 0 && ::stat(native.constData(), &atPath) == 0 && locked.st_dev == atPath.st_dev &&
            locked.st_ino == atPath.st_ino) {
            auto handle = std::make_unique<Handle>();
            handle->fd = fd;
            held->reset(new LockedFile(path, std::move(handle)));
            return Attempt::Taken;
        }
        ::close(fd);
    }
    return Attempt::Busy;
}

LockedFile::~LockedFile() {
    // Removed while still locked: nobody can lock the removed file and believe they hold the folder.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(handle_->fd);
}

bool LockedFile::setContents(const QByteArray& bytes) {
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

#endif

LockedFile::LockedFile(const QString& path, std::unique_ptr<Handle> handle)
    : path_(path), handle_(std::move(handle)) {}

}  // namespace fs
