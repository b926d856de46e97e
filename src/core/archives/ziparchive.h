#pragma once
// ZIP archives over libzip, with the behaviour the program relies on from its ZIP component:
// setting ZipFileName reads the archive's directory; Extract() writes entries flat (bare names) into
// ExtrBaseDir without overwriting; Add() adds files to a new or existing archive. The component shows no
// box itself: what the user must be told comes back as notices for the caller to show, and a password is
// asked through OnPassword.

#include "archives/archivenotice.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Called once at the start of a program, before any other thread runs. libzip works out the local time
// of every entry when it opens an archive, and glibc reads the time-zone file again for each of them
// (under a lock all threads share) unless TZ names it: naming the system's own zone file spares that.
void settleTimeZoneForArchives();

class ZipArchive {
public:
    // Error codes of Extract() and Add(); 0 means all went well.
    enum ErrorCode : int {
        ZipOk = 0,
        ZipErrArchive = 10,            // the archive cannot be opened or is not a ZIP archive
        ZipErrRead = 11,               // an entry's data is damaged or cannot be read
        ZipErrWrite = 12,              // an extracted file cannot be written
        ZipErrPassword = 13,           // wrong password for an encrypted entry
        ZipErrPasswordCancelled = 14,  // no password given: encrypted entries skipped
        ZipErrFolder = 15,             // the extraction folder is not set or cannot be made
        ZipErrAddFile = 16,            // a file to add is missing or cannot be added
        ZipErrSave = 17,               // the archive cannot be written
    };

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Setting the archive reads its directory (entry names; folder entries are left out). A damaged
    // archive lists nothing and leaves a notice. A missing archive lists nothing without a notice: it
    // is how a new archive is named for Add().
    void setZipFileName(const QString& path);
    QString ZipFileName() const { return zipFileName_; }
    // Names the archive and reads its directory without a notice, for a caller that tells the user itself.
    // False when it cannot be read, missing archives included; ErrMessage() says why.
    bool readQuietly(const QString& path);

    int Count() const { return static_cast<int>(directory_.names.size()); }
    // Stored name of entry i (its path inside the archive, '/' turned into '\\').
    QString entryName(int i) const { return directory_.names.value(i); }
    QStringList entryNames() const { return directory_.names; }
    // Is entry i a link (never extracted)?
    bool isLink(int i) const { return directory_.links.contains(i); }

    // An archive's entries as listed: their stored names, and which of them (by index) are links.
    struct Directory {
        QStringList names;
        QSet<qsizetype> links;
    };
    // The directory of the archive at path, read without any box and without touching a component;
    // none when the archive cannot be read. Several threads may list archives at once.
    static std::optional<Directory> listEntries(const QString& path);
    // Hands the data of the entry listed as `stored` to sink, piece by piece from its start, without a
    // box; sink returns false to stop early (the rest is never inflated). Empty, or why it cannot be read.
    static QString streamEntry(const QString& path, const QString& stored,
                               const std::function<bool(const char*, qint64)>& sink);

    QString ExtrBaseDir;        // extraction folder (no trailing separator needed)
    QStringList FSpecArgs;      // Extract: stored names or bare names of the entries to extract (all when
                                // empty; '*' and '?' wildcards allowed); Add: file paths or "folder/*.*"
                                // patterns. Emptied after each operation.
    bool KeepFolders = false;   // Extract: below ExtrBaseDir with the stored folders, not flat. Reset after
                                // each extraction.
    int AddCompLevel = 9;
    QStringList AddStoreSuffixes;  // extensions (no dot, lower case) stored without compression

    // Extracts the chosen entries (all when FSpecArgs is empty) flat into ExtrBaseDir (or, with
    // KeepFolders, with their stored folders); an existing file is not overwritten. Returns 0, or an
    // error code of 10 or more. A read error (wrong password, CRC, damaged data) never leaves a partial
    // file behind.
    int Extract();
    // Adds the FSpecArgs files to ZipFileName (created when missing) under their bare names; an entry of
    // the same name is replaced. Returns 0 or an error code of 10 or more.
    int Add();

    int ErrCode() const { return errCode_; }
    QString ErrMessage() const { return errMessage_; }
    int SuccessCnt() const { return successCnt_; }

    // Asked once per operation (and archive) when an entry to extract is encrypted; "" gives none.
    std::function<void(QString& password)> OnPassword;
    // What the user must be told about the operations so far, in order; taking them empties the list.
    QList<ArchiveNotice> takeNotices();

private:
    enum class PasswordState { Unknown, Known, Cancelled, Rejected };

    void fail(int code, const QString& message);
    void begin();
    void tell(const QString& text, bool warning = false);
    bool readDirectory(bool report);
    QString extractionFolder();
    PasswordState askPassword();
    void reportEntryFailures(const QStringList& lines);
    QStringList filesToAdd(const QStringList& specs, QStringList& missing) const;
    bool isStored(const QString& file) const;

    QString zipFileName_;
    QList<ArchiveNotice> notices_;
    Directory directory_;
    int errCode_ = 0;
    QString errMessage_;
    int successCnt_ = 0;
    QString password_;
    QString passwordArchive_;  // the archive password_ belongs to
    bool unreadableReported_ = false;  // naming the archive showed that it cannot be read
    QString readError_;                // why the directory could not be read
    PasswordState passwordState_ = PasswordState::Unknown;
};

namespace archive {
class ArchiveFormat;
// The ZIP format of the table.
const ArchiveFormat& zipFormat();
}  // namespace archive
