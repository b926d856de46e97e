#pragma once
// The program's own files on POSIX systems. Each is reached through its folder's descriptor and its bare
// name, and the name is opened, created, renamed and removed with no symbolic link followed: a link
// planted under one of our names can never lead a read, a write or a removal somewhere else. Only
// fs_posix.cpp and the lock use this; the rest of the program calls the own-file functions of fs.h.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace fs::posix {

// What lies under a name, the name itself (a link is a link, whatever it points to).
enum class Kind { Missing, File, Link, Folder, Other };

// An open folder. Links in the folder's own path are the user's set-up and are followed; names inside it
// are not.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd) : fd_(fd) {}   // takes over an open folder's descriptor
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens the folder at path (empty: the current folder). False with the reason when it is no folder.
    bool open(const QString& path, QString* error);
    // Opens the folder that holds path and gives the bare name of path in *name.
    bool openParentOf(const QString& path, QByteArray* name, QString* error);
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    Kind kindOf(const QByteArray& name, struct stat* st = nullptr) const;
    // Opens a name that must be a plain file (never through a link, never a folder, a pipe or a device).
    // flags are the open flags beyond the ones that keep links out (O_CREAT allowed). -1 with errno set,
    // ELOOP for a link.
    int openFile(const QByteArray& name, int flags, mode_t mode = 0666) const;
    // Removes the name itself (a link as a link). 0 or -1 with errno.
    int removeName(const QByteArray& name) const;
    int renameName(const QByteArray& from, const QByteArray& to) const;

private:
    int fd_ = -1;
};

// Removes name in folder: a sub-folder (not a link) is emptied and removed, anything else is unlinked as
// the name itself. Nothing is ever followed. shown is the entry's path for errors.
bool removeEntry(int folderFd, const QByteArray& name, const QString& shown, QString* error);
// Removes every entry of the open folder that way; the folder stays.
bool removeEntries(int folderFd, const QString& shown, QString* error);

// The system's text for an error number.
QString systemText(int code);

// A fresh file beside a file of ours, named after it with six random letters or digits appended
// ("ut2k3mapsv2.dat.a1B2c3"), to be renamed over it when it is complete.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();   // removes the file unless it was committed
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates the file in folder for target, with target's permissions when it is a plain file.
    bool create(const Folder& folder, const QByteArray& target, int* why);
    // Writes every byte, carrying on after a short write. -1 with errno set, else 0.
    int writeAll(const char* data, qint64 n);
    // Makes the bytes durable and renames the file over target. A link at target is replaced, never
    // written through. 0, or -1 with errno set (the file is then removed).
    int commit();
    void discard();

private:
    const Folder* folder_ = nullptr;
    QByteArray target_;
    QByteArray name_;
    int fd_ = -1;
};

// True for a name a TempFile made for target: target, a dot and six letters or digits.
bool isTempNameOf(const QString& name, const QString& target);

}  // namespace fs::posix
