#pragma once
// An exclusive lock on a file, held through an open handle. The system frees it when the handle closes
// or the process ends in any way, killed included, so a crashed holder never leaves the lock taken: its
// leftover file is simply locked by the next one. The lock is advisory: it keeps out only those who ask
// for it too. The handle is not handed on to programs this process starts.

#include <QByteArray>
#include <QString>

#include <memory>

namespace fs {

class LockedFile {
public:
    enum class Attempt { Taken, Busy, Failed };

    // Tries once, without waiting, to lock the file at path, creating it when it is missing.
    // Taken: *held holds the lock. Busy: someone else holds it. Failed: the file cannot be opened or
    // locked at all (error says why).
    static Attempt tryLock(const QString& path, std::unique_ptr<LockedFile>* held, QString* error);

    // Releases the lock. The file goes first where the system allows it, so an idle folder keeps no
    // lock file; whoever was waiting on the removed file sees that and locks the one at the path.
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Replaces what the file says (who holds it). False when it cannot be written.
    bool setContents(const QByteArray& bytes);

    struct Handle;

private:
    LockedFile(const QString& path, std::unique_ptr<Handle> handle);
    QString path_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace fs
