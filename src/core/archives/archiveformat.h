#pragma once
// The kinds of map archive the program reads, each one ArchiveFormat in one table (formats()). A format
// says which files are its archives (by extension and by their first bytes), lists an archive's entries,
// extracts all or some of them flat or with their folders, and hands the data of one entry to a caller.
// Nothing here shows a box: what the user must be told comes back as notices, failures as texts, and a
// password is asked through the Questions the caller hands in (through a Context).
//
// A new kind of archive is one new file with a class derived from ArchiveFormat and one line in the table
// in archiveformat.cpp; the database update, install, uninstall, the inspector, drag-and-drop, the file
// dialogs and tarrow-cli then take its archives like every other.

#include "archives/archivenotice.h"
#include "platform/entrynames.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace archive {

class ArchiveFormat;

// Whether reading an archive that cannot be read gives a notice (Told) or only the error (Quiet).
enum class Reading { Told, Quiet };

// One entry of an archive.
struct Entry {
    QString stored;          // its path inside the archive, folders separated by '\'
    qint64 size = -1;        // unpacked size; -1 when the format does not tell it up front
    bool encrypted = false;
    bool folder = false;
    bool link = false;       // a link (or a name the reader cannot decode): never extracted

    // The part of the stored name after its last '\' or ':'.
    QString name() const;
    // Does the entry's file name have an extension (text after its last '.')?
    bool hasExtension() const;
};

using Notice = ArchiveNotice;

// How extracted entries are laid out in the folder.
enum class Layout {
    Flat,      // every file under its bare name directly in the folder
    Folders,   // every file below the folder with its stored folders
};

// What an archive asks its caller while it is read.
class Questions {
public:
    virtual ~Questions() = default;
    // The password of an encrypted archive; "" when none is given.
    virtual QString password(const QString& archivePath) = 0;
};

// A file an archive brings, as the program records and shows it.
struct ListedFile {
    QString name;            // its bare name
    QString stored;          // its name in the archive, to extract it by
};

struct Listing {
    const ArchiveFormat* format = nullptr;   // none: the name is no map archive's
    QList<Entry> entries;    // in archive order; what was read before a fault
    QString error;           // why the archive could not be read whole; empty when it could
    QList<Notice> notices;   // what the caller shows the user, in order
    bool ok() const { return error.isEmpty(); }

    // The files of the archive, as its format counts them (ArchiveFormat::files).
    QList<ListedFile> files() const;
    // The files extracting the archive writes, and so the files installing it can place: files() less
    // the entries extraction skips (see entrynames). A map's record names only these.
    QList<ListedFile> writtenFiles() const;
};

struct Extraction {
    QString error;           // why not every entry asked for was written; empty when all were
    bool told = false;       // the notices tell the user why, or the user chose it (gave no password)
    QList<Notice> notices;   // what the caller shows the user, in order
    bool ok() const { return error.isEmpty(); }
};

// Takes an entry's data piece by piece; returns false to stop early.
using Sink = std::function<bool(const char*, qint64)>;

// What a format is lent for one call: the caller's questions, and the passwords given so far for each
// archive (kept by the front that makes the call, so a second extraction from one archive does not ask
// again). Only used on the thread that made the call.
class Context {
public:
    Context(Questions* questions, QHash<QString, QString>* known) : questions_(questions), known_(known) {}
    // Asks the caller for the archive's password ("" when there are no questions or none is given).
    QString ask(const QString& archivePath);
    // The password given before for the archive, else the caller's answer, kept for the next call.
    QString password(const QString& archivePath);
    // The archive refused the password it was given: the next call asks again.
    void refused(const QString& archivePath);

private:
    Questions* questions_;
    QHash<QString, QString>* known_;
};

// One kind of map archive. Its objects hold no state: one is shared by every caller and thread.
class ArchiveFormat {
public:
    virtual ~ArchiveFormat() = default;

    // Its name as the user reads it ("ZIP", "RAR", "7z").
    virtual QString name() const = 0;
    // The extensions of its archives, lower case, with the dot (".zip").
    virtual QStringList extensions() const = 0;
    // Does the file open on device (readable, at its start) look like one of its archives? It may seek.
    virtual bool recognises(QIODevice& device) const = 0;

    // The entries of the archive at path (Listing::format set to this format). Told: an archive that
    // cannot be read may give a notice saying so.
    virtual Listing list(const QString& path, Reading reading, Context& context) const = 0;
    // Should the front list many of its archives on several threads at once (list(path, Quiet), each
    // archive on one thread)? It then passes over such an archive that cannot be read: list() on the
    // caller's thread says why. Any format's quiet list() must be safe beside another's (it holds no
    // state), as an archive named like one format may turn out to be another's.
    virtual bool listsSideBySide() const { return false; }

    // Extracts the entries whose stored names are in `only` (every entry when empty) into folder, laid
    // out as asked, never over an existing file, never outside folder (entrynames decides which entries
    // are written), and never leaving a partial file under an entry's name.
    virtual Extraction extract(const QString& path, const QString& folder, Layout layout, const QStringList& only,
                               Context& context) const = 0;

    // Hands the data of the entry stored as `stored` (as listed) to sink from its start, without a box.
    // Empty, or why the entry cannot be read (encrypted entries cannot).
    virtual QString stream(const QString& path, const QString& stored, const Sink& sink) const = 0;

    // The files of its listed entries (Listing::files). By default: every entry that is no folder under
    // the part of its name after the last '\' or ':'; names that are no file of their own ("", ".", "..")
    // are left out.
    virtual QList<ListedFile> files(const QList<Entry>& entries) const;
    // The files extracting writes (Listing::writtenFiles). By default: files() less what entrynames
    // never writes with the stored folders kept (links, paths leaving the folder, names no file can have).
    virtual QList<ListedFile> writtenFiles(const QList<Entry>& entries) const;
    // Is a file's extension matched ignoring case when a map's record is made from the archive?
    virtual bool extensionsIgnoreCase() const { return true; }

    // The files the entries become when extraction lays them out so (what entrynames writes).
    static QList<ListedFile> writtenAs(const QList<Entry>& entries, entrynames::Layout layout);
};

// ---------------------------------------------------------------------------------------------------
// The table of formats.

// Every format the program reads, in the order they are tried.
const QList<const ArchiveFormat*>& formats();
// The format whose archives have the name's extension (ignoring case); none for any other name.
const ArchiveFormat* formatOf(const QString& name);
// The format that recognises the file's first bytes; none when no format does or it cannot be read.
const ArchiveFormat* formatOfContent(const QString& path);
// Is this a map archive by its name (an extension of a format in the table, any case)?
inline bool isArchiveName(const QString& name) { return formatOf(name) != nullptr; }
// Every extension of the table, lower case with the dot, in table order.
QStringList archiveExtensions();
// File-dialog patterns for every map archive ("*.zip", "*.rar", ...).
QStringList nameFilters();
// The formats' names for texts that list them: "ZIP, RAR and 7z".
QString formatNames();

}  // namespace archive
