/*
 * Makes the missing parent folders of extraction targets one part at a time below base_, refusing
 * links. ready_ caches each folder walked, so later targets in it return at once.
 */
#include "platform/entryfolders.h"

#include "platform/entrynames.h"
#include "platform/fs.h"

#include <QDir>

EntryFolders::EntryFolders(const QString& base) : base_(QDir::cleanPath(QDir(base).absolutePath())) {}

EntryFolders::Outcome EntryFolders::prepare(const QString& target, QString* error) {
    const QString clean = QDir::cleanPath(QDir(target).absolutePath());
    if (!entrynames::isInside(clean, base_)) return Outcome::Refused;
    const QString parent = clean.left(clean.lastIndexOf(u'/'));
    // Example: with base /x, the target /x/a/b/f walks /x/a then /x/a/b; a target straight in the
    // base needs no walk.
    if (parent == base_ || ready_.contains(parent)) return Outcome::Ready;
    QString walked = base_;
    for (const QString& part : parent.mid(base_.size() + 1).split(u'/')) {
        walked += u'/' + part;
        if (ready_.contains(walked)) continue;
        if (fs::isSymLink(walked)) return Outcome::Refused;
        // A link put in place between the look and the making is caught by the look after it.
        if (!fs::folderExists(walked) && (fs::fileExists(walked) || !fs::makeFolder(walked) || fs::isSymLink(walked))) {
            // A link seen after a failed or raced make is Refused rather than Failed.
            if (fs::isSymLink(walked)) return Outcome::Refused;
            if (error) *error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(walked));
            return Outcome::Failed;
        }
        ready_.insert(walked);
    }
    return Outcome::Ready;
}
