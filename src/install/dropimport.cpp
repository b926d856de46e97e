#include "install/dropimport.h"

#include "database/mapdatabase.h"
#include "platform/archive.h"
#include "platform/dialogs.h"
#include "platform/fs.h"

#include <QFileInfo>

namespace dropimport {

Outcome importArchives(const QStringList& paths, const QString& savedMaps, Dialogs& dialogs) {
    Outcome out;
    if (savedMaps.isEmpty() || !fs::folderExists(savedMaps)) {
        dialogs.error(QStringLiteral("Set your saved-maps folder on the Config page before you add archives."));
        return out;
    }
    QStringList notArchives;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (!archive::isArchiveName(name) || !QFileInfo(path).isFile()) {
            notArchives << name;
            continue;
        }
        const QString target = savedMaps + fs::sep() + name;
        if (QFileInfo(fs::resolve(target)) == QFileInfo(path)) continue;   // already in its place
        const bool exists = fs::fileExists(target);
        if (exists && dialogs.confirm(QStringLiteral("An archive named %1 is already in your saved-maps folder.\n"
                                                     "Replace it?").arg(name),
                                      Dialogs::Yes | Dialogs::No) != Dialogs::Yes)
            continue;
        QString error;
        if (!fs::copyFile(path, target, false, &error)) {
            out.failed << name + QStringLiteral(": ") + error;
            continue;
        }
        out.copied << name;
        if (exists) out.replaced << name;
    }
    if (!notArchives.isEmpty())
        dialogs.information(QStringLiteral("Only ZIP and RAR archives can be added. Left alone:\n") +
                            notArchives.join(u'\n'));
    if (!out.failed.isEmpty())
        dialogs.error(QStringLiteral("These archives could not be copied:\n") + out.failed.join(u'\n'));
    return out;
}

bool forgetReplaced(MapDatabase& maps, const QString& savedMaps, const QStringList& names, QString* error) {
    if (names.isEmpty()) return true;
    const QString folder = savedMaps + fs::sep();
    return maps.remove(
        [&](const MapRecord& r) { return r.installed != 1 && r.folder == folder && names.contains(r.archive_name); },
        error);
}

}  // namespace dropimport
