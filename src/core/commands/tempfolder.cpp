#include "commands/tempfolder.h"

#include "platform/fs.h"

namespace tempfolder {

namespace {

bool isDotEntry(const QString& name) { return name == u"." || name == u".."; }

}  // namespace

bool empty(const QString& temp, QString* error, const std::function<void()>& eachEntry) {
    // A temp folder that is a link (or no folder at all) is never emptied: what it leads to is not ours.
    const QString refusal = fs::ownFolderRefusal(temp);
    if (!refusal.isEmpty()) {
        if (error) *error = refusal;
        return false;
    }
    if (!fs::folderExists(temp)) return true;
    bool ok = true;
    const QList<fs::Entry> entries = fs::find(temp, QStringLiteral("*.*"), fs::AnyFile);
    for (const fs::Entry& e : entries) {
        if (eachEntry) eachEntry();
        if (isDotEntry(e.name)) {   // the folder's own entries: nothing to remove, but they count as entries
            if (eachEntry) eachEntry();
            continue;
        }
        // Relative to the temp folder: a link is removed as the link, a sub-folder (never a linked one)
        // with everything in it.
        ok = fs::removeOwnEntry(temp, e.name, error) && ok;
        if (eachEntry) eachEntry();
    }
    // The sweep removes whatever the listing above did not name as it is on disk.
    ok = fs::emptyOwnFolder(temp, error) && ok;
    if (!ok && error && error->isEmpty()) *error = QStringLiteral("The temp folder %1 could not be emptied").arg(temp);
    return ok;
}

bool ready(const QString& temp, QString* error) {
    const QString refusal = fs::ownFolderRefusal(temp);
    if (!refusal.isEmpty()) {
        if (error) *error = refusal;
        return false;
    }
    if (fs::makeFolders(temp)) return true;
    if (error) *error = QStringLiteral("Cannot create the folder %1").arg(temp);
    return false;
}

}  // namespace tempfolder
