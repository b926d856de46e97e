#pragma once
// One writer at a time in a program folder. The window, the command-line program and a second window
// on the same folder share tarrow.ini, the map database, the shared-files file, mi_temp and the game's
// folders; each command that changes any of them holds the folder's lock (the file tarrow.lock in it)
// while it works, so two of them never read the same records and write back each other's losses.
//
// The holder writes who it is into the lock file, so a program that waits in vain can say which one
// holds the folder. A holder that was killed leaves the lock free (the system frees it) and at most a
// leftover file, which the next one takes over.

#include <QDateTime>
#include <QString>

#include <optional>

struct AppState;

// Who holds a program folder, as the holder wrote it.
struct FolderHolder {
    QString program;   // the program's name ("Tarrow", "tarrow-cli")
    qint64 process = 0;
    QString host;
    QDateTime since;
};

class FolderLock {
public:
    // Holds nothing.
    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Takes the lock on programFolder, waiting up to waitMs while another program holds it. Within this
    // process it is taken again at once, however often (a command run inside another one), and freed
    // when the last taker lets go. A lock that cannot be taken at all (the lock file is a link, a folder
    // or a file this user may not open; a folder this user cannot write) is refused like a held one, with
    // the reason: without it nothing keeps another program out.
    static FolderLock take(const QString& programFolder, int waitMs);
    // The state's program folder, with its wait.
    static FolderLock take(const AppState& state);

    bool held() const { return held_; }
    // Why it was not taken (which program holds the folder, or why it cannot be locked), for the user.
    const QString& refusal() const { return refusal_; }
    // Lets go now rather than at the end of the object's life.
    void release();

    // Who holds the folder now, as far as the lock file says.
    static std::optional<FolderHolder> holderOf(const QString& programFolder);
    // What a writer is told when another program holds the folder.
    static QString refusalText(const QString& programFolder, const std::optional<FolderHolder>& holder);
    // What a writer is told when the folder cannot be locked at all, and why.
    static QString cannotLockText(const QString& programFolder, const QString& why);

private:
    QString key_;        // the lock file this object counts in, empty when it counts in none
    bool held_ = false;
    QString refusal_;
};
