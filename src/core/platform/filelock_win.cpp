#include "platform/filelock.h"

#include "platform/fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qt_windows.h>

namespace fs {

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
    if (QFileInfo(path).isSymLink()) {   // our own lock file is never reached through a link
        if (error) *error = ownFileRefusal(path, true);
        return Attempt::Failed;
    }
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


LockedFile::LockedFile(const QString& path, std::unique_ptr<Handle> handle)
    : path_(path), handle_(std::move(handle)) {}

}  // namespace fs
