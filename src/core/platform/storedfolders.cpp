/*
 * Walks a folder path below the base one part at a time. Each part that is a symbolic link is
 * refused, and each missing part is made. Every part found or made is remembered in ready_, so
 * later calls through the same parts skip the checks.
 */
#include "platform/storedfolders.h"

#include "platform/entrynames.h"
#include "platform/fs.h"

#include <QDir>

// The base is made absolute and cleaned once, so make() can compare and cut cleaned paths by plain
// string prefix.
StoredFolders::StoredFolders(const QString& base) : base_(QDir::cleanPath(QDir(base).absolutePath())) {}

StoredFolders::Outcome StoredFolders::make(const QString& folder, QString* error) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (clean == base_ || ready_.contains(clean)) return Outcome::Ready;
    if (!entrynames::isInside(clean, base_)) return Outcome::Refused;
    QString walked = base_;
    // mid(base_.size() + 1) drops the base and its separator. Base "/x" with folder "/x/a/b"
    // leaves "a/b", walked as "/x/a" and then "/x/a/b".
    for (const QString& part : clean.mid(base_.size() + 1).split(u'/')) {
        walked += u'/' + part;
        if (ready_.contains(walked)) continue;
        if (fs::isSymLink(walked)) return Outcome::Refused;
        // A link put in place between the look and the making is caught by the look after it.
        if (!fs::folderExists(walked) && (fs::fileExists(walked) || !fs::makeFolder(walked) || fs::isSymLink(walked))) {
            // A part that became a link during the attempt is refused rather than reported as a
            // failure.
            if (fs::isSymLink(walked)) return Outcome::Refused;
            if (error) *error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(walked));
            return Outcome::Failed;
        }
        ready_.insert(walked);
    }
    return Outcome::Ready;
}
