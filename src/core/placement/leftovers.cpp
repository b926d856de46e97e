/*
 * Lists what interrupted commands leave behind: temporary names in the game sub-folders, files in
 * the backups folder that the index does not name, and the entries of mi_temp. Each function only
 * gathers paths or names; none deletes anything. gameTemps judges each file by isGameTemp, which
 * looks at the name's form alone.
 */
#include "placement/leftovers.h"

#include "platform/fs.h"
#include "state/gamefiles.h"

#include <QSet>

namespace leftovers {

namespace {

// The six letters and digits a temporary name ends in.
bool isTempTail(const QString& tail) {
    if (tail.size() != 6) return false;
    for (const QChar c : tail)
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z') && !(c >= u'0' && c <= u'9')) return false;
    return true;
}

}  // namespace

bool isGameTemp(const QString& name) {
    // ".tarrow-place-" is 14 characters, so mid(14) is the tail: ".tarrow-place-Ab12Cd" gives
    // "Ab12Cd".
    if (name.startsWith(QStringLiteral(".tarrow-place-"))) return isTempTail(name.mid(14));
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot <= 0 rejects names with no dot or only a leading one.
    if (dot <= 0 || !isTempTail(name.mid(dot + 1))) return false;
    QString target = name.left(dot);
    // "XMaps.int.old.Ab12Cd" becomes "XMaps.int.old", then "XMaps.int", so a .old copy's temporary
    // file counts too.
    if (target.endsWith(QStringLiteral(".old"), Qt::CaseInsensitive)) target.chop(4);
    return gamefiles::isMergedList(target);
}

QStringList gameTemps(const FolderLayout& layout) {
    QStringList out;
    QSet<QString> listed;
    for (const QString& folder : {layout.animations, layout.maps, layout.music, layout.karmaData, layout.staticMeshes,
                                  layout.sounds, layout.textures, layout.system, layout.help}) {
        // Several layout fields may name one folder; it is listed once, so no path is reported
        // twice.
        if (folder.isEmpty() || listed.contains(folder)) continue;
        listed.insert(folder);
        for (const fs::Entry& e : fs::find(folder, QStringLiteral("*.*"), fs::AnyFile))
            if (!e.isFolder && !e.isLink && isGameTemp(e.name)) out << folder + e.name;
    }
    return out;
}

QStringList unownedBackups(const AppState& state, const QList<backups::Entry>& index) {
    QSet<QString> named;
    for (const backups::Entry& e : index)
        if (!e.backup.isEmpty()) named.insert(e.backup);
    QStringList out;
    for (const QString& name : backups::files(state))
        if (!named.contains(name)) out << backups::folderPath(state) + fs::sep() + name;
    return out;
}

QStringList tempFolderEntries(const AppState& state) {
    QStringList out;
    const QString temp = state.tempFolder();
    if (!fs::ownFolderRefusal(temp).isEmpty()) return out;
    for (const fs::Entry& e : fs::find(temp, QStringLiteral("*.*"), fs::AnyFile))
        if (e.name != u"." && e.name != u"..") out << e.name;
    return out;
}

}  // namespace leftovers
