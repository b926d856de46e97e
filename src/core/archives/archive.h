#pragma once
// The one way the program reads map archives: open an archive, get its entries, extract all or some of
// them into a folder. ZIP archives go through ZipArchive, RAR archives through RarArchive; which is which is
// decided here and nowhere else. Entries come back as values and failures as texts, never through the
// window or application-wide state, so any caller (a page, a command, a tool, a test) gets the same.
//
// A password (ZIP or RAR) is asked through the Questions the caller hands in. What the components have to
// tell the user (an archive that cannot be read, entries skipped, encrypted RAR archives) comes back as
// notices, in order, for the caller to show (tell()): no box comes from the archive code.

#include "archives/archivenotice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Dialogs;
class RarArchive;
class ZipArchive;

namespace archive {

enum class Format { None, Zip, Rar };

// Whether a component may tell the user in its own box that an archive cannot be read.
enum class Reading { Told, Quiet };

// The kind of archive a file name names, by its extension, ignoring letter case.
Format formatOf(const QString& name);
// Is this a map archive by its name (".zip" or ".rar", any case)?
inline bool isArchiveName(const QString& name) { return formatOf(name) != Format::None; }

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

// Shows the notices in order, each in its box; after() runs after each box (a progress window repaints).
void tell(Dialogs& dialogs, const QList<Notice>& notices, const std::function<void()>& after = {});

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
    Format format = Format::None;
    QList<Entry> entries;    // in archive order; what was read before a fault
    QString error;           // why the archive could not be read whole; empty when it could
    QList<Notice> notices;   // what the caller shows the user, in order
    bool ok() const { return error.isEmpty(); }

    // The files of the archive: every ZIP entry the component lists (it leaves folders out), and the
    // RAR entries whose name has an extension. Names that are no file of their own ("", ".", "..") are
    // left out.
    QList<ListedFile> files() const;
    // The files extracting the archive writes, and so the files installing it can place: files() less
    // the entries the components skip (see entrynames). A map's record names only these.
    QList<ListedFile> writtenFiles() const;
};

struct Extraction {
    QString error;           // why not every entry asked for was written; empty when all were
    bool told = false;       // ZIP: the notices tell the user why, or the user chose it (no password)
    QList<Notice> notices;   // what the caller shows the user, in order
    bool ok() const { return error.isEmpty(); }
};

// The archive interface over the two components. It borrows them (the window owns them, so their own
// settings, such as where their boxes go, stay the window's) and leaves no setting of a run behind.
// Tests of commands whose archives are not the point put a stand-in in its place.
class Archives {
public:
    Archives(ZipArchive& zip, RarArchive& rar, Questions* questions = nullptr)
        : zip_(zip), rar_(rar), questions_(questions) {}
    virtual ~Archives() = default;
    Archives(const Archives&) = delete;
    Archives& operator=(const Archives&) = delete;
    void setQuestions(Questions* questions) { questions_ = questions; }

    // The entries of the archive at path. ZIP folder entries are left out; RAR folder entries are listed
    // with folder set and a trailing '\'. Any other extension lists nothing, without an error. Told: a
    // ZIP archive that cannot be read gives a notice (and lists nothing, with no error here). Quiet: no
    // notice about that; the error says why.
    virtual Listing list(const QString& path, Reading reading = Reading::Told);

    // Lists many archives quietly and hands each listing to `each` with its index in paths. ZIP archives
    // are read side by side, as many at once as the machine has cores, and `each` is called on those
    // threads (so it must only touch what belongs to its index); the others are read one after the other
    // on this thread. A ZIP archive that cannot be read is passed over (list() tells why); for the others
    // the listing carries the error.
    virtual void listEach(const QStringList& paths, const std::function<void(qsizetype, const Listing&)>& each);

    // Extracts the entries whose stored names are in `only` (every entry when empty) into folder, laid
    // out as asked. An existing file is not overwritten. Any other extension extracts nothing, without an
    // error. Each component does one layout itself (ZIP flat, RAR with folders); the other one is made
    // from it: a ZIP archive asked for folders gives each chosen entry its stored folders, one at a time
    // (for the few entries a viewer lifts out); a RAR archive asked to be flat writes each file straight
    // under its bare name, the first of a name winning as if it had been extracted with folders and its
    // files then moved up.
    virtual Extraction extract(const QString& path, const QString& folder, Layout layout,
                               const QStringList& only = {});

    // Hands the data of the entry stored as `stored` (as listed) to sink, piece by piece from its start,
    // without a box; sink returns false to stop early, and the rest of the entry is never inflated.
    // Empty, or why the entry cannot be read (encrypted entries cannot).
    virtual QString stream(const QString& path, const QString& stored,
                           const std::function<bool(const char*, qint64)>& sink);

    ZipArchive& zip() { return zip_; }

private:
    void askPassword(const QString& path, QString& password);
    // Extracts RAR entries into folder, laid out as asked; why not all were written, or "".
    QString extractRar(const QString& path, const QString& folder, Layout layout, const QStringList& only);

    ZipArchive& zip_;
    RarArchive& rar_;
    Questions* questions_;
};

}  // namespace archive
