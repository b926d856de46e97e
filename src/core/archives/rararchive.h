#pragma once
// RAR archives: RAR 4 through libunarr (small entries through libarchive where that is exact:
// rar4wholeentries.h), RAR 5 through libarchive (its RAR 5 reader only); the stored entries of
// archives that are not solid are copied straight from the archive, their CRC checked. Neither
// library decrypts RAR: encrypted entries are detected, the password is asked for through OnPassword,
// and the user is told plainly that encrypted RAR archives cannot be extracted; nothing undecryptable
// is ever written. Entries whose stored path would leave Directory are not written.

#include "archives/archivenotice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

enum TDFRarMode { DFRAR_LIST, DFRAR_EXTRACT };
enum TDFRarOverride { OR_ALWAYS, OR_EVENT, OR_NEVER };

struct RarEntryHeader {
    QString FileName;        // stored name, path inside the archive with '\\'
    qint64 UnpSize = 0;
    bool isFolder = false;
    bool isLink = false;     // a link, or a name the reader cannot decode: never extracted
    bool encrypted = false;
};

class RarArchive {
public:
    QString FileName;                    // full path of the archive
    QString Directory;                   // extraction folder; entries keep their stored folders below it
    TDFRarMode Mode = DFRAR_EXTRACT;
    bool CanProgress = false;
    TDFRarOverride OverrideEvent = OR_ALWAYS;   // OR_EVENT without a handler skips existing files
    bool StopProcessing = false;
    QStringList FileList;                // when not empty, only these entries (stored names) are extracted
    bool PromptForPass = true;
    // Every file goes straight into Directory under its bare name (the part after its last folder), as
    // if the archive were extracted with folders and its files then moved up, files before sub-folders
    // and each folder in name order: the first file of a name wins, and a name already in Directory
    // (ignoring case) is left as it is. The stored folders are never made.
    bool Flat = false;

    // Raised once for every entry (listing and extraction), and for the password.
    std::function<void(const RarEntryHeader& hdrData, int status)> OnFileProcessing;
    std::function<void(QString& password)> OnPassword;

    // The processing operation: lists or extracts FileName. Returns true when the whole archive was read
    // without an error and every entry asked for was written (entries skipped because their file exists
    // and OverrideEvent is not OR_ALWAYS do not count as errors).
    //
    // Folder entries are reported with a trailing '\\' (so they never look like a file with an extension)
    // and are not created themselves: the folders of written files are. FileList items are matched
    // against the stored name, or against Directory + separator + stored name, ignoring separator kind
    // and letter case (unless an item names an entry exactly as stored: then that entry alone is
    // chosen). CanProgress has no effect.
    //
    // Encrypted entries are never written. The first one that would be extracted (or, in either mode,
    // an archive whose headers are encrypted) raises OnPassword once when PromptForPass is set, and then
    // an error notice tells the user that encrypted RAR archives cannot be extracted; plain entries of the
    // same archive are still extracted. Listing an archive whose headers are plain needs no password.
    // Entries whose stored path has a ".." component, is absolute or names a drive, link entries, and
    // names with control characters or too long for a file are not written; one warning notice per
    // archive lists them, and the rest of the archive is extracted (skipping them is no error). A damaged
    // entry leaves no file behind: data goes to a temporary file in the target folder that takes the
    // entry's name only when complete and verified.
    //
    // Without OnFileProcessing, the entries of an archive that is not solid (and has no encrypted or
    // damaged entry) are written on several threads when there is enough of them; the files are the same,
    // but when one fails, entries after it may already be written (each whole and verified).
    bool Extract();

    // Sets up a run the way every command of the program uses the component: the archive and the mode,
    // no progress pre-scan, existing files offered to the override event (which has no handler, so they
    // are skipped) and processing to the end.
    void prepare(const QString& fileName, TDFRarMode mode) {
        FileName = fileName;
        Mode = mode;
        CanProgress = false;
        OverrideEvent = OR_EVENT;
        StopProcessing = false;
    }

    // Hands the data of the entry stored as `stored` (its name as listed) to sink, piece by piece from
    // its start, without a box; sink returns false to stop early (the rest is never unpacked). Empty, or
    // why it cannot be read (encrypted entries cannot).
    static QString streamEntry(const QString& path, const QString& stored,
                               const std::function<bool(const char*, qint64)>& sink);

    QString lastError() const { return lastError_; }
    bool hadEncryptedEntries() const { return encrypted_; }
    QStringList unsafeEntries() const { return unsafe_; }
    // What the user must be told about the runs so far, in order (the component shows no box itself);
    // taking them empties the list.
    QList<ArchiveNotice> takeNotices();

private:
    struct Run;

    QList<ArchiveNotice> notices_;
    QString lastError_;
    bool encrypted_ = false;
    QStringList unsafe_;
};

namespace rar {
// CRC-32 (the zip/RAR polynomial) of size bytes, continuing from crc (0 to start).
quint32 crc32(quint32 crc, const char* data, qint64 size);
}

namespace archive {
class ArchiveFormat;
// The RAR format of the table.
const ArchiveFormat& rarFormat();
}  // namespace archive
