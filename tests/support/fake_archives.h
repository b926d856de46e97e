#pragma once
// A stand-in for the archive interface, for command tests where the archive format is not the point:
// archives are named lists of entries kept in memory; extracting writes them into the folder, flat or
// below it with their stored folders. An archive marked damaged writes its first entry and then fails, as
// a real one cut short would.

#include "archives/archive.h"
#include "platform/fs.h"
#include "archives/ziparchive.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>

namespace fakearchives {
// The components the real interface borrows; the stand-in never uses them.
struct Components {
    ZipArchive zipComponent;
};
}  // namespace fakearchives

class FakeArchives : private fakearchives::Components, public archive::Archives {
public:
    using Entries = QList<QPair<QString, QByteArray>>;   // stored name, contents

    FakeArchives() : archive::Archives(zipComponent) {}

    // The archive at path (a bare name matches any folder) holds these entries.
    void add(const QString& name, const Entries& entries) { archives_[fs::bareName(name)] = entries; }
    void damage(const QString& name) { damaged_.insert(fs::bareName(name)); }
    QStringList extracted;   // bare names of the archives extracted, in order

    archive::Listing list(const QString& path, archive::Reading) override {
        archive::Listing listing;
        listing.format = archive::formatOf(path);
        for (const auto& [stored, data] : archives_.value(fs::bareName(path)))
            listing.entries.append({stored, data.size(), false, false});
        return listing;
    }

    void listEach(const QStringList& paths,
                  const std::function<void(qsizetype, const archive::Listing&)>& each) override {
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (archives_.contains(fs::bareName(paths[i]))) each(i, list(paths[i], archive::Reading::Quiet));
    }

    archive::Extraction extract(const QString& path, const QString& folder, archive::Layout layout,
                                const QStringList& only) override {
        archive::Extraction result;
        const QString name = fs::bareName(path);
        extracted << name;
        for (const auto& [stored, data] : archives_.value(name)) {
            if (!only.isEmpty() && !only.contains(stored)) continue;
            QString target = folder + fs::sep() + fs::bareName(stored);
            if (layout == archive::Layout::Folders) {
                target = folder + fs::sep() + QString(stored).replace(u'\\', fs::sep());
                fs::makeFolders(target.left(target.lastIndexOf(fs::sep())));
            }
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
                result.error = QStringLiteral("cannot write ") + fs::bareName(stored);
                return result;
            }
            if (damaged_.contains(name)) {
                result.error = name + QStringLiteral(" is damaged");
                return result;
            }
        }
        return result;
    }

private:
    QHash<QString, Entries> archives_;
    QSet<QString> damaged_;
};
