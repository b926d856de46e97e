#pragma once
// The one way the program reads map archives: open an archive, get its entries, extract all or some of
// them into a folder. Which format reads an archive is decided here and nowhere else, by asking the table
// of formats (archiveformat.h). Entries come back as values and failures as texts, never through the
// window or application-wide state, so any caller (a page, a command, a tool, a test) gets the same.
//
// A password is asked through the Questions the caller hands in. What reading has to tell the user (an
// archive that cannot be read, entries skipped, encrypted archives) comes back as notices, in order, for
// the caller to show (tell()): no box comes from the archive code.

#include "archives/archiveformat.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Dialogs;
class RarArchive;
class ZipArchive;

namespace archive {

// Shows the notices in order, each in its box; after() runs after each box (a progress window repaints).
void tell(Dialogs& dialogs, const QList<Notice>& notices, const std::function<void()>& after = {});

// The front every caller reads archives through. An archive is read by the format its extension names,
// unless its first bytes are another format's (a RAR archive saved as .zip is read as RAR). The front
// keeps the passwords given for each archive, so extracting twice from one archive asks once; a refused
// password is asked again. Tests of commands whose archives are not the point put a stand-in in its place.
class Archives {
public:
    // zip: the window's ZIP component, lent to those who write ZIP archives (zip()); reading never uses it.
    explicit Archives(ZipArchive& zip, Questions* questions = nullptr) : zip_(zip), questions_(questions) {}
    // The RAR component is no longer used: every read has its own.
    Archives(ZipArchive& zip, RarArchive&, Questions* questions = nullptr) : Archives(zip, questions) {}
    virtual ~Archives() = default;
    Archives(const Archives&) = delete;
    Archives& operator=(const Archives&) = delete;
    void setQuestions(Questions* questions) { questions_ = questions; }

    // The format that reads the archive at path: the one its extension names, or the one its first bytes
    // are when that is another; none when the name is no map archive's.
    static const ArchiveFormat* readerOf(const QString& path);

    // The entries of the archive at path. ZIP folder entries are left out; RAR folder entries are listed
    // with folder set and a trailing '\'. Any other extension lists nothing, without an error. Told: an
    // archive that cannot be read gives a notice where its format tells one (ZIP: and lists nothing,
    // with no error here). Quiet: no notice about that; the error says why.
    virtual Listing list(const QString& path, Reading reading = Reading::Told);

    // Lists many archives quietly and hands each listing to `each` with its index in paths. Archives of a
    // format that lists side by side (ZIP) are read on as many threads as the machine has cores, and
    // `each` is called on those threads (so it must only touch what belongs to its index); such an
    // archive that cannot be read is passed over (list() tells why). The others are read one after the
    // other on this thread, and their listing carries the error.
    virtual void listEach(const QStringList& paths, const std::function<void(qsizetype, const Listing&)>& each);

    // Extracts the entries whose stored names are in `only` (every entry when empty) into folder, laid
    // out as asked. An existing file is not overwritten. Any other extension extracts nothing, without an
    // error. Flat: ZIP writes every file under its bare name; the other formats write each file as if
    // the archive had been extracted with folders and its files then moved up (the first of a name wins,
    // and an entry whose stored path would leave the folder is skipped either way).
    virtual Extraction extract(const QString& path, const QString& folder, Layout layout,
                               const QStringList& only = {});

    // Hands the data of the entry stored as `stored` (as listed) to sink, piece by piece from its start,
    // without a box; sink returns false to stop early, and the rest of the entry is never unpacked.
    // Empty, or why the entry cannot be read (encrypted entries cannot).
    virtual QString stream(const QString& path, const QString& stored,
                           const std::function<bool(const char*, qint64)>& sink);

    ZipArchive& zip() { return zip_; }

private:
    ZipArchive& zip_;
    Questions* questions_;
    QHash<QString, QString> passwords_;   // by archive path: the passwords given so far
};

}  // namespace archive
