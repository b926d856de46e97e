#include "install/tempfolder.h"

#include "platform/fs.h"

namespace tempfolder {

namespace {

bool isDotEntry(const QString& name) { return name == u"." || name == u".."; }

}  // namespace

bool empty(const QString& temp, QString* error, const std::function<void()>& eachEntry) {
    if (!fs::folderExists(temp)) return true;
    bool ok = true;
    const QList<fs::Entry> entries = fs::find(temp, QStringLiteral("*.*"), fs::AnyFile);
    for (const fs::Entry& e : entries) {
        if (eachEntry) eachEntry();
        if (isDotEntry(e.name)) {   // the folder's own entries: nothing to remove, but they count as entries
            if (eachEntry) eachEntry();
            continue;
        }
        const QString path = temp + fs::sep() + e.name;
        if (!fs::isPlainName(e.name)) {
            // Not a name we can join safely: left for the sweep below, which lists the folder itself.
        } else if (e.isFolder && !e.isLink) {
            ok = fs::emptyFolder(path, error) && ok;
            if (!fs::removeFolder(path)) ok = false;
        } else if (!e.isFolder) {
            fs::deleteFile(path);   // a read-only file or a link is left for the sweep below
        }
        if (eachEntry) eachEntry();
    }
    // The sweep removes links (never following them) and anything the loop above could not.
    ok = fs::emptyFolder(temp, error) && ok;
    if (!ok && error && error->isEmpty()) *error = QStringLiteral("The temp folder %1 could not be emptied").arg(temp);
    return ok;
}

}  // namespace tempfolder
