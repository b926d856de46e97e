/*
 * Draws the install and uninstall lists from the map records. A mask ending in "*" matches a
 * line's start; any other mask matches the text before its first '-'. The mask ALL, in any letter
 * case, passes every line.
 */
#include "database/maplists.h"

#include "archives/archiveformat.h"
#include "platform/fs.h"

namespace maplists {

namespace {

struct Filter {
    QString matchText;
    bool prefixMode = false;
};

Filter filterFor(const QString& mask) {
    Filter f;
    f.prefixMode = mask.endsWith(u'*');
    f.matchText = f.prefixMode ? mask.left(mask.size() - 1) : mask;
    return f;
}

bool passes(const QString& line, const Filter& f) {
    const QString match = f.matchText.toUpper();
    if (match == u"ALL") return true;
    // Mask "DM*" compares "DM-Deck".left(2) = "DM". Mask "CTF" compares "CTF-Face" up to its '-' =
    // "CTF"; a line with no '-' has an empty key, so it passes only an empty mask.
    const QString key = f.prefixMode ? line.left(f.matchText.size()) : line.section(u'-', 0, 0);
    const QString keyOrEmpty = (!f.prefixMode && !line.contains(u'-')) ? QString() : key;
    return match == keyOrEmpty.toUpper();
}

}  // namespace

bool passesGametype(const QString& line, const QString& mask) { return passes(line, filterFor(mask)); }

QString uninstallLine(const QString& archiveName) {
    if (archive::isArchiveName(archiveName)) return archiveName.left(archiveName.lastIndexOf(u'.'));
    // The max keeps a name shorter than 4 characters from giving a negative length: it yields "".
    return archiveName.left(std::max<qsizetype>(0, archiveName.size() - 4));
}

Lists build(const QList<MapRecord>& table, const QString& installMask, const QString& uninstallMask,
            bool lookInSubdirs, const QString& savedMapsFolder) {
    const Filter install = filterFor(installMask);
    const Filter uninstall = filterFor(uninstallMask);
    const QString directFolder = savedMapsFolder + fs::sep();
    Lists out;
    for (const MapRecord& r : table) {
        const QString line = uninstallLine(r.archive_name);
        if (r.installed == 1) {
            if (passes(line, uninstall)) out.uninstall << line;
            continue;
        }
        // The recorded folder ends with a separator, so the saved-maps folder gets one before the
        // comparison.
        if (!lookInSubdirs && r.folder != directFolder) continue;
        if (passes(line, install)) out.install << r.archive_name;
    }
    return out;
}

}  // namespace maplists
