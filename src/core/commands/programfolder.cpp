/*
 * Lists the program's own file names, tells what a name in the program folder holds, and moves a
 * damaged one to a free ".damaged" name. nameState and keepAside both resolve the path with
 * fs::resolve first, so they judge and move the same name. keepAside chooses a free target before
 * moving anything.
 */
#include "commands/programfolder.h"

#include "platform/fs.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace programfolder {

QStringList ownFileNames() {
    return {QStringLiteral("ut2k3mapsv2.dat"), QStringLiteral("sharedfiles.dat"), QStringLiteral("tarrow.ini"),
            QStringLiteral("sharedfiles.undo"), QStringLiteral("ut2k3maps.dat"), QStringLiteral("uninstall.undo"),
            QStringLiteral("backups.dat"), QStringLiteral("mapfiles.checked"), QStringLiteral("unreadable.dat"),
            QStringLiteral("packages.idx")};
}

FileState nameState(const QString& path, QString* why) {
    const QString p = fs::resolve(path);
    const QFileInfo fi(p);
    // The link test comes before exists(): QFileInfo::exists follows links, so a dangling link
    // would otherwise read as Missing.
    if (fi.isSymLink()) {
        if (why) *why = fs::ownFileRefusal(p, true);
        return FileState::Damaged;
    }
    if (!fi.exists()) return FileState::Missing;
    if (!fi.isFile()) {
        if (why) *why = fs::ownFileRefusal(p, false);
        return FileState::Damaged;
    }
    return FileState::Sound;
}

bool keepAside(const QString& path, QString* keptAs, QString* error) {
    const QString p = fs::resolve(path);
    QString target = p + QStringLiteral(".damaged");
    // For "x", the names tried are x.damaged, x.damaged.2, x.damaged.3. A dangling link does not
    // "exist" but still holds its name, hence the second test.
    for (int n = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n)
        target = p + QStringLiteral(".damaged.") + QString::number(n);
    // A plain file through the checked rename of our own files; a link or a folder as the name itself.
    const bool plain = QFileInfo(p).isFile() && !QFileInfo(p).isSymLink();
    std::error_code failed;
    if (!plain) std::filesystem::rename(std::filesystem::path(p.toStdU16String()), std::filesystem::path(target.toStdU16String()), failed);
    const bool moved = plain ? fs::renameOwnFile(p, target, error) : !failed;
    if (!moved) {
        // For a plain file, the text renameOwnFile set is kept; the generic one fills in only when
        // it left none.
        if (error && (!plain || error->isEmpty()))
            *error = QStringLiteral("Cannot keep %1 aside as %2").arg(QDir::toNativeSeparators(p), QDir::toNativeSeparators(target));
        return false;
    }
    if (keptAs) *keptAs = QDir::toNativeSeparators(target);
    return true;
}

QString repairAdvice() {
    return QStringLiteral("Run \"tarrow-cli check --repair\" in this program folder: it keeps the damaged file "
                          "aside and rebuilds what can be rebuilt.");
}

}  // namespace programfolder
