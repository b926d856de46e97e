#pragma once
// What the file functions ask of the operating system: one implementation per system (fs_posix.cpp,
// fs_win.cpp), chosen by the build. The second half is the portable side those files share with fs.cpp.
#include "platform/fs.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFile;
class QFileDevice;
class QSaveFile;
class QTemporaryFile;

namespace fs::os {

// ---- The system's side ----

// path (not empty) with each component in the case it has on disk, as far as the path exists.
QString resolve(const QString& path);
// The name index's bookkeeping: an entry removed by us, a folder we just emptied.
void noteRemoved(const QString& path);
void noteEmptied(const QString& dir);

// Hands every entry of the folder dir (resolved; "." and ".." left out) to take.
void listFolder(const QString& dir, const std::function<void(const Entry&)>& take);
// The key a name is found by in a FolderIndex, and the names of dir (resolved and clean) by that key.
QByteArray foldedKey(const QString& name);
NameTable folderNames(const QString& dir);
bool fileExists(const QString& path);     // path resolved
bool folderExists(const QString& path);   // path resolved

// Renames the finished temporary file out over to (its folder's entry is replaced). False with the reason.
bool replaceWith(QTemporaryFile& out, const QString& to, QString* error);

// A file about to be placed: where it comes from and goes to, and what lies at both ends.
struct Placement {
    QString from;
    QString to;
    QString shownTo;
    QByteArray nativeFrom;
    QByteArray nativeTo;
    bool sourceIsFile = false;
    bool targetIsLink = false;
    bool targetIsFolder = false;
};
Placement placement(const QString& src, const QString& dst);
enum class Renamed { Done, Failed, CopyNeeded };
// Puts the placed file in its place by a rename, when the system can; Failed with *error set.
Renamed renameIntoPlace(const Placement& place, QString* error);

bool syncFileSystems(const QStringList& folders, QString* error);

// Writes a new file for p piece by piece beside it, then hands the way to drop it (cancel) and to put it
// in p's place (commit) to finish, whose answer is returned. refuseLink: a link at p is refused rather
// than replaced. cutWrites: the disk is to be full at the first piece.
using FinishWrite = std::function<bool(const std::function<void()>& cancel, const std::function<bool()>& commit)>;
bool writeNew(const QString& p, const std::function<QByteArray()>& nextPiece, bool refuseLink, bool cutWrites,
              const FinishWrite& finish, QString* error);

// Opens a file of ours (p resolved) into out with the QFile mode, never through a link. On failure
// *refused says whether it was refused with *error set (the text starting with verb); otherwise out's
// error says why it did not open.
bool openOwnFile(const QString& p, QFile& out, QIODevice::OpenMode mode, const QString& verb, bool* refused,
                 QString* error);
bool ownFileExists(const QString& p);
bool deleteOwnFile(const QString& p, QString* error);
bool renameOwnFile(const QString& src, const QString& dst, QString* error);
void removeLeftoverTemps(const QString& folder, const QStringList& names);
bool removeOwnEntry(const QString& p, const QString& name, QString* error);
bool emptyOwnFolder(const QString& p, QString* error);
// Makes the bytes written to out durable: the text of a failure, or an empty string.
QString syncData(QFile& out, const QString& shown);

// Writes up to n bytes of data to the open descriptor: the count written, or -1 with errno.
qint64 writeSome(int fd, const char* data, qint64 n);

// ---- The portable side (fs.cpp) ----

void setError(QString* error, const QString& text);
void stepDone();
QString diskFullText(const QString& path);
bool pieceMeetsFullDisk();
bool commitWhole(QSaveFile& out, const QString& path, QString* error);
// A hidden name for a part file (".tarrow-<process>-<n>.part"), not used before by this process.
QByteArray partFileName();
// The text for a write of path that failed with the system's error number why (a full disk as such).
QString writeFailureText(const QString& path, int why);

}  // namespace fs::os
