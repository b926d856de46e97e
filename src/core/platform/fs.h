#pragma once
// File-system calls with the game's (Windows) name semantics on every platform.
//
// Paths are built by plain concatenation with sep(). Every function here resolves the path it is given
// component by component, ignoring letter case, to the entry that exists on disk (so ".../maps/" finds
// a Linux install's "Maps/"); a component that exists in no case is used as written.
//
// Looking a name up ignoring case costs a hash lookup, not a folder listing: a folder's names are read
// once into an index (case-folded name -> name on disk) that is kept current as the program creates and
// deletes files through this module, and read again when the folder changed behind its back (its
// modification stamp moved). Code that creates files by other means tells the index with noteCreated().
//
// All writes of the program's own files go through writeOwnFileAtomic() (the game's files through
// writeFileAtomic()), or writeInPlace() for one record changed where it lies (its caller keeps the old
// bytes, to put back); none of them goes through a link. Tests can make writes fail
// through the fault-injection seam at the end of this header.

#include "platform/nametable.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>

namespace fs {

// The platform's path separator as a string ("/" on Linux, "\\" on Windows).
QString sep();

// Resolves each existing component of path case-insensitively. Trailing separators are kept.
QString resolve(const QString& path);

// The part of a name after its last separator ('/', '\\' or ':').
QString bareName(const QString& path);

// A name that names an entry directly inside a folder: not empty, not "." or "..", and holding no
// separator, colon or NUL, so it is safe to join to a folder.
bool isPlainName(const QString& name);

// Attributes of an entry, and the masks of find().
enum Attr : int { Normal = 0, Hidden = 0x02, System = 0x04, Folder = 0x10, AnyFile = 0x3F };

struct Entry {
    QString name;   // bare name as stored on disk
    bool isFolder = false;
    bool isHidden = false;
    bool isSystem = false;
    bool isLink = false;   // a symbolic link (isFolder then tells what it points to)
};

// Searches folder for entries whose name matches pattern ignoring case: "*.*" every entry, "*." names
// without a dot, "*.ext" that extension, "key*.uxx" as written ('*' and '?' wildcards).
// Plain files are always returned; folders, hidden and system entries only when attrMask allows them.
// "." and ".." come first when folders are allowed and the pattern matches them; the rest in name order,
// ignoring case.
QList<Entry> find(const QString& folder, const QString& pattern, int attrMask = Normal);
bool matches(const QString& name, const QString& pattern);

// Moves the files of folder, and of its sub-folders depth first, up into `into` under their own names,
// then removes the folders it emptied. In each folder its files come before its sub-folders, both in
// find() order. A name already taken in `into` stays where it is (the first one wins; nothing is
// overwritten); links are never followed or moved, and names that are not plain are left alone.
void liftFiles(const QString& into, const QString& folder);

// A pattern of find(), compiled once for matching many names.
class Pattern {
public:
    explicit Pattern(const QString& pattern);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    bool matches(const QString& name) const;

private:
    struct Impl;
    Impl* impl_;
};

// Tells the name index that a file or folder was created at path (already resolved) by code outside this
// module.
void noteCreated(const QString& path);

// The names of one folder, found ignoring case, as the index read them (one listing per folder, shared
// with every lookup of this module). A snapshot: what changes later does not show in it.
class FolderIndex {
public:
    // The entry's name as it is on disk (a file, a folder or a link), or an empty string when the folder
    // holds no entry of that name.
    QString onDisk(const QString& name) const;
    // Whether the folder holds a file of that name, not a folder: only a name it holds costs a call (it
    // may be a sub-folder, or a link leading nowhere).
    bool holdsFile(const QString& name) const;

private:
    friend FolderIndex folderIndex(const QString& folder);
    QString folder_;   // resolved and clean
    NameTable byFolded_;
};
FolderIndex folderIndex(const QString& folder);
// Deletes entries of one folder (resolved already) by their names as on disk, the folder opened once, so
// a file costs one check that it is not read-only and one unlink of its bare name, never a walk of the
// whole path. A link goes as the link itself (dangling or not); a read-only file and a folder are refused
// as deleteFile() refuses them; an entry gone since the folder was listed fails with "Cannot find".
// Removers of different folders may each work on a thread of its own.
class FileRemover {
public:
    explicit FileRemover(const QString& folder);
    ~FileRemover();
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;
    bool remove(const QString& name, QString* error = nullptr);

private:
    struct Impl;
    Impl* impl_;
};

bool fileExists(const QString& path);    // a file, not a folder
bool folderExists(const QString& path);
bool isSymLink(const QString& path);   // a symbolic link (to a file, a folder or nothing)
qint64 fileSize(const QString& path);    // -1 when missing

// Copies src to dst. With failIfExists, an existing dst is left alone and the copy fails.
bool copyFile(const QString& src, const QString& dst, bool failIfExists, QString* error = nullptr);
// Moves (renames) src to dst; fails when dst exists.
bool moveFile(const QString& src, const QString& dst, QString* error = nullptr);
bool renameFile(const QString& src, const QString& dst, QString* error = nullptr);
// Puts src in dst's place, replacing a file of that name: renamed when both lie on one file system,
// copied (then src deleted) otherwise. Never written through a link at dst. Nothing is synced to disk:
// the caller makes a whole batch durable with syncFileSystems().
bool placeFile(const QString& src, const QString& dst, QString* error = nullptr);
// Puts many files of one folder into another, the way placeFile() does, each folder opened once. A file
// whose name the target folder did not hold (in any case) when the placer was made costs one rename that
// never replaces: a file that turned up since under that very name is left alone, and this one is not
// placed. A file the user agreed to replace costs a look at the target (never a link, never a folder)
// and one rename over it. The source folder is one of ours (never reached through a link). What the
// folders' name index must learn is told it when the placer goes. Anything out of the ordinary (the
// folders on two file systems, a source that is not there) is left to placeFile().
class Placer {
public:
    Placer(const QString& from, const QString& to);
    ~Placer();
    Placer(const Placer&) = delete;
    Placer& operator=(const Placer&) = delete;
    // Moves the file name of the source folder to the target folder as `as`, or in place of the entry the
    // target folder holds under that name in another case. Not synced (see syncFileSystems()).
    bool place(const QString& name, const QString& as, QString* error = nullptr);

private:
    struct Impl;
    Impl* impl_;
};
// Makes everything written so far on the file systems holding these folders durable, one sync per file
// system. Returns false (with the reason) when the system reports an error.
bool syncFileSystems(const QStringList& folders, QString* error = nullptr);
bool deleteFile(const QString& path, QString* error = nullptr);
bool makeFolder(const QString& path);          // one level; true when it exists afterwards
bool makeFolders(const QString& path);         // all levels
bool removeFolder(const QString& path);        // only when empty
// Deletes every plain file directly in folder and every sub-folder below it; keeps folder itself.
bool emptyFolder(const QString& folder, QString* error = nullptr);

// Reads a whole file. On failure returns false and sets *error to a text naming the file.
bool readFile(const QString& path, QByteArray& data, QString* error = nullptr);
// Writes a whole file through a temporary file in the same folder and an atomic rename: the file on
// disk is either the old one or the new one, never a torn mixture. A link at path is replaced by the new
// file, never written through.
bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr);
// The same for a file written piece by piece: nextPiece() gives the pieces in order, an empty one at the
// end, so a large file never has to sit in memory whole. Each piece is written out before the next is
// asked for, so a piece may borrow a buffer that the next one fills again.
bool writeFileAtomic(const QString& path, const std::function<QByteArray()>& nextPiece, QString* error = nullptr);

// Our own files: the record files, the settings file, the journals and the lock in the program folder.
// None of them is ever reached through a symbolic link. Each is opened, created, renamed and removed
// relative to its folder with no link followed, and a name of ours that is a link, a folder or anything
// but a plain file is refused with an error naming it (on a rewrite as much as on a read). Links in the
// folder's own path are the user's set-up and are followed. A rewrite leaves a temporary file named
// after the file ("ut2k3mapsv2.dat.a1B2c3") only when the program is killed during it.
// Why a name of ours cannot be used: it is a link (isLink), or a folder or anything but a plain file.
QString ownFileRefusal(const QString& path, bool isLink);
bool ownFileExists(const QString& path);   // a plain file; false for a link, whatever it points to
bool readOwnFile(const QString& path, QByteArray& data, QString* error = nullptr);
// The same, refusing a file of more than limit bytes (a negative limit: any size) without reading it;
// tooLarge tells that refusal from the others.
bool readOwnFile(const QString& path, qint64 limit, QByteArray& data, QString* error = nullptr, bool* tooLarge = nullptr);
bool writeOwnFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr);
bool writeOwnFileAtomic(const QString& path, const std::function<QByteArray()>& nextPiece, QString* error = nullptr);
// Removes the name, a link as the link itself; a folder is refused.
bool deleteOwnFile(const QString& path, QString* error = nullptr);
// Renames a plain file of ours within its folder; fails when `to` exists (a link included).
bool renameOwnFile(const QString& from, const QString& to, QString* error = nullptr);
// Removes the temporary files a killed rewrite of one of names left in folder: only plain files whose
// names are one of names followed by a dot and six letters or digits.
void removeLeftoverTemps(const QString& folder, const QStringList& names);

// Our own folders (mi_temp and the work folders in it) are never reached through a link either; only the
// program folder above them may be one (the user's set-up).
// Why the folder of ours at path cannot be used: it is a link, or not a folder. Empty when it can be, or
// when nothing is there.
QString ownFolderRefusal(const QString& path);
// Removes the entry name of our own folder: a sub-folder with everything in it, anything else as the
// name itself (a link as the link). Relative to the folder, nothing ever followed.
bool removeOwnEntry(const QString& folder, const QString& name, QString* error = nullptr);
// Removes every entry of our own folder that way; the folder stays. A folder refused by ownFolderRefusal
// is left alone: false with that text.
bool emptyOwnFolder(const QString& folder, QString* error = nullptr);

// Writes data over bytes of an existing file at offset and makes them durable before it returns, for a
// fixed-size record of ours changed where it lies (never through a link). The file is never created,
// grown or cut: false (with the reason) when it is missing or shorter than offset plus the data. A
// failure may leave part of the data written; the caller puts the old bytes back.
bool writeInPlace(const QString& path, qint64 offset, const QByteArray& data, QString* error = nullptr);
// Reads size bytes of a file of ours at offset; false when it cannot be read or holds fewer.
bool readAt(const QString& path, qint64 offset, qint64 size, QByteArray& data, QString* error = nullptr);

// Writes n bytes to an open file, carrying on after a short write, so that a full disk shows up as the
// error it is. On failure sets *error to writeFailure()'s text for path.
bool writeAll(QFileDevice& out, const char* data, qint64 n, const QString& path, QString* error = nullptr);
// The text for a failed write of path: "Cannot write <path>: not enough space on the disk" when the disk
// is full (a short write leaves no error text of its own), else with the file's own error text.
QString writeFailure(const QString& path, const QFileDevice& out);

// A folder that archive entries are written into, opened once for a whole extraction. Every entry is
// made and named through the open folder: the folder is not looked up again for each file, and a link
// planted under its path meanwhile cannot lead the files anywhere else. Entries may be written into one
// folder from several threads.
class EntryFolder {
public:
    EntryFolder() = default;
    ~EntryFolder();
    EntryFolder(const EntryFolder&) = delete;
    EntryFolder& operator=(const EntryFolder&) = delete;

    // Opens the folder at path (resolved). False with the reason in *error.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    // The name of the folder's entry (a file, a folder or a link) that equals name ignoring case, or name
    // itself when there is none; *found says which. Answered by the name index, the folder looked at
    // through its descriptor.
    QString onDisk(const QString& name, bool* found = nullptr) const;

private:
    friend class PartFile;
    QString path_;
    int fd_ = -1;
};

// The folders one extraction writes into, each opened once, when its first entry is written.
class EntryFolders {
public:
    // The folder at path (resolved), opened on first use; null with the reason in *error.
    const EntryFolder* open(const QString& path, QString* error = nullptr);
    bool contains(const QString& path) const { return folders_.count(path) != 0; }

private:
    std::unordered_map<QString, std::unique_ptr<EntryFolder>> folders_;
};

// A file being written out for an archive entry, which takes its name only once it is complete. On
// Linux it has no name at all until then (an unnamed file of its folder, named in one step), so a killed
// extraction leaves nothing behind; elsewhere it is a hidden part file in the folder. Unless it took its
// name, it is deleted when the object goes.
class PartFile {
public:
    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // A fresh file in folder, to be named `name` (a plain name) once complete. False when the folder
    // refuses new files, with the reason in *error.
    bool open(const EntryFolder& folder, const QString& name, QString* error = nullptr);
    // Writes the next bytes of the file. False with the reason (a full disk told as such).
    bool write(const char* data, qint64 n, QString* error = nullptr);
    // Reads back up to max bytes written at offset, before the file takes its name (to check what is on
    // disk). The count, fewer only at the end, or -1 on a read error (the reason in *error).
    qint64 readAt(qint64 offset, char* buffer, qint64 max, QString* error = nullptr);
    // Dates the file's last change (seconds since 1970, UTC).
    void setModified(qint64 secondsSinceEpoch);
    // Gives the finished file its name unless an entry of that name (file, folder or link, even one
    // pointing nowhere) exists: it is never replaced or written through. On failure *taken says whether
    // the name was taken, and *error why it could not be given otherwise.
    bool commitNoReplace(bool* taken = nullptr, QString* error = nullptr);
    // Puts the finished file in place of the entry of its name, replacing it in one step.
    bool commitReplace(QString* error = nullptr);
    void discard();
    // The path the file is named by once complete (shown in errors).
    QString target() const;

private:
    // The system's side. create(): a fresh file, an unnamed one where the system has them, else under a
    // part name (false with errno). nameNoReplace(): the finished file takes its name unless an entry of
    // that name exists; nameReplace(): over that entry. closeFile(), removePart(): the descriptor and
    // the part name go. Those that can fail give 0 or the system's error number.
    bool create();
    int nameNoReplace();
    int nameReplace();
    int closeFile();
    void removePart();
    qint64 readDescriptor(qint64 offset, char* buffer, qint64 max);
    const EntryFolder* folder_ = nullptr;
    QString name_;
    QByteArray nativeName_;
    QByteArray partName_;   // the hidden part name, when the file has one
    int fd_ = -1;
};
// Deletes the part files a killed extraction left in folder and its sub-folders.
void removePartFiles(const QString& folder);

// Sequential reading of a large file in pieces (the cache's packages are scanned this way).
class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool open(const QString& path, QString* error = nullptr);
    // Opens a file of ours, never through a link (see the own files above).
    bool openOwn(const QString& path, QString* error = nullptr);
    // Reads up to max bytes into buffer, fewer only at the end of the file. Returns the count (0 at the
    // end) or -1 on a read error (the text in *error).
    qint64 read(char* buffer, qint64 max, QString* error = nullptr);
    // Moves to offset for the next read (a package's tables are read where they lie). False on an error.
    bool seek(qint64 offset, QString* error = nullptr);
    qint64 size() const;
    void close();

private:
    struct Impl;
    Impl* impl_;
};

// Text files of the game and of the program: single-byte (Windows-1252) lines, CR LF on write.
bool readLines(const QString& path, QStringList& lines, QString* error = nullptr);
bool readOwnLines(const QString& path, QStringList& lines, QString* error = nullptr);   // a file of ours
bool readOwnLines(const QString& path, qint64 limit, QStringList& lines, QString* error = nullptr, bool* tooLarge = nullptr);
QByteArray joinLines(const QStringList& lines);   // every line followed by CR LF
bool writeLinesAtomic(const QString& path, const QStringList& lines, QString* error = nullptr);

// Fault injection for tests: the n-th writeFileAtomic(), writeOwnFileAtomic() or writeInPlace() from now
// (1 = the next one) fails in the way given, (Kill) completes and then ends the process at once, as a kill would, or (Torn)
// ends the process half-way, as a power loss would: half the bytes of an in-place write are on disk, an
// atomic write leaves the old file. In place, RenameFails is the file refusing to be opened for writing.
// Counting starts when a fault is armed; disarm() clears it. fillDiskAt(n) makes the n-th piece written through writeAll() from
// now (extraction, copies) stop half-way on a full disk; it counts separately.
namespace faults {
enum class Kind { None, WriteFails, DiskFull, RenameFails, Kill, Torn };
void arm(Kind kind, int nth);
void fillDiskAt(int nth);
// Ends the process at once right after the n-th step that changes the disk from now (a write, a copy, an
// unlink, a rename or a sync), as a kill would; they count separately from the writes above.
void killAfterStep(int nth);
void disarm();
int writesSinceArmed();
int stepsSinceArmed();
}

}  // namespace fs
