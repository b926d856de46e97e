#include "archives/archive.h"

#include "platform/dialogs.h"
#include "platform/entrynames.h"
#include "platform/fs.h"
#include "archives/rararchive.h"
#include "archives/ziparchive.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace archive {

namespace {

// The RAR component's event handlers for one run; they are taken off again when the run ends.
class RarRun {
public:
    explicit RarRun(RarArchive& rar) : rar_(rar) {}
    ~RarRun() {
        rar_.OnFileProcessing = nullptr;
        rar_.OnPassword = nullptr;
        rar_.FileList.clear();
        rar_.Flat = false;
    }
    RarRun(const RarRun&) = delete;
    RarRun& operator=(const RarRun&) = delete;

private:
    RarArchive& rar_;
};

// The ZIP component's settings for one run; its notices and its password question go to the caller.
class ZipRun {
public:
    ZipRun(ZipArchive& zip, std::function<void(QString&)> askPassword) : zip_(zip) {
        zip_.OnPassword = std::move(askPassword);
    }
    ~ZipRun() {
        zip_.OnPassword = nullptr;
        zip_.KeepFolders = false;
    }
    ZipRun(const ZipRun&) = delete;
    ZipRun& operator=(const ZipRun&) = delete;
    QList<Notice> notices() { return zip_.takeNotices(); }

private:
    ZipArchive& zip_;
};

QString rarError(const RarArchive& rar) {
    return rar.lastError().isEmpty() ? QStringLiteral("the archive could not be read") : rar.lastError();
}

}  // namespace

void tell(Dialogs& dialogs, const QList<Notice>& notices, const std::function<void()>& after) {
    for (const Notice& notice : notices) {
        if (notice.warning)
            dialogs.warning(notice.text);
        else
            dialogs.error(notice.text);
        if (after) after();
    }
}

Format formatOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return Format::None;
    const QString ext = name.mid(dot).toLower();
    if (ext == u".zip") return Format::Zip;
    if (ext == u".rar") return Format::Rar;
    return Format::None;
}

QString Entry::name() const {
    for (qsizetype i = stored.size() - 1; i >= 0; --i)
        if (stored[i] == u'\\' || stored[i] == u':') return stored.mid(i + 1);
    return stored;
}

bool Entry::hasExtension() const {
    const QString file = name();
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot >= 0 && dot < file.size() - 1;
}

void Archives::askPassword(const QString& path, QString& password) {
    password = questions_ ? questions_->password(path) : QString();
}

QList<ListedFile> Listing::files() const {
    QList<ListedFile> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (format == Format::Rar && (entry.folder || !entry.hasExtension())) continue;
        const QString bare = format == Format::Zip ? fs::bareName(entry.stored) : entry.name();
        if (bare.isEmpty() || bare == u"." || bare == u"..") continue;
        out.append({bare, entry.stored});
    }
    return out;
}

QList<ListedFile> Listing::writtenFiles() const {
    using entrynames::Kind;
    const entrynames::Layout layout =
        format == Format::Zip ? entrynames::Layout::BareNames : entrynames::Layout::WithFolders;
    QList<ListedFile> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (format == Format::Rar && !entry.hasExtension()) continue;
        const Kind kind = entry.folder ? Kind::Folder : entry.link ? Kind::Link : Kind::File;
        const QString name = entrynames::writtenName(entry.stored, kind, layout);
        if (!name.isEmpty()) out.append({name, entry.stored});
    }
    return out;
}

Listing Archives::list(const QString& path, Reading reading) {
    Listing listing;
    listing.format = formatOf(path);
    switch (listing.format) {
    case Format::None:
        break;
    case Format::Zip: {
        ZipRun run(zip_, nullptr);
        if (reading == Reading::Quiet) {
            if (!zip_.readQuietly(path)) listing.error = zip_.ErrMessage();
        } else {
            zip_.setZipFileName(path);   // a damaged archive lists nothing; the notice says why
        }
        const QStringList names = zip_.entryNames();
        for (int i = 0; i < names.size(); ++i) listing.entries.append({names[i], -1, false, false, zip_.isLink(i)});
        listing.notices = run.notices();
        break;
    }
    case Format::Rar: {
        RarRun run(rar_);
        rar_.prepare(path, DFRAR_LIST);
        rar_.OnFileProcessing = [&listing](const RarEntryHeader& hdr, int) {
            listing.entries.append({hdr.FileName, hdr.UnpSize, hdr.encrypted, hdr.isFolder, hdr.isLink});
        };
        rar_.OnPassword = [this, &path](QString& password) { askPassword(path, password); };
        if (!rar_.Extract()) listing.error = rarError(rar_);
        listing.notices = rar_.takeNotices();
        break;
    }
    }
    return listing;
}

void Archives::listEach(const QStringList& paths, const std::function<void(qsizetype, const Listing&)>& each) {
    std::vector<qsizetype> zips;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (formatOf(paths[i]) == Format::Zip) {
            zips.push_back(i);
            continue;
        }
        const Listing listing = list(paths[i], Reading::Quiet);
        if (listing.format != Format::None) each(i, listing);
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t k = next++; k < zips.size(); k = next++) {
            const std::optional<ZipArchive::Directory> dir = ZipArchive::listEntries(paths[zips[k]]);
            if (!dir) continue;
            Listing listing;
            listing.format = Format::Zip;
            listing.entries.reserve(dir->names.size());
            for (qsizetype i = 0; i < dir->names.size(); ++i)
                listing.entries.append({dir->names[i], -1, false, false, dir->links.contains(i)});
            each(zips[k], listing);
        }
    };
    constexpr size_t kArchivesPerThread = 8;   // below that a thread costs more than it saves
    const int threads = int(std::clamp<size_t>(zips.size() / kArchivesPerThread, 1, size_t(QThread::idealThreadCount())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;   // no more threads: the others do the rest
        }
    }
    work();
    for (std::thread& t : pool) t.join();
}

Extraction Archives::extract(const QString& path, const QString& folder, Layout layout, const QStringList& only) {
    Extraction result;
    switch (formatOf(path)) {
    case Format::None:
        break;
    case Format::Zip: {
        ZipRun run(zip_, [this, &path](QString& password) { askPassword(path, password); });
        zip_.ExtrBaseDir = folder;
        zip_.FSpecArgs = only;
        zip_.KeepFolders = layout == Layout::Folders;
        zip_.setZipFileName(path);
        const int code = zip_.Extract();
        if (code >= 10) {
            result.error = zip_.ErrMessage().isEmpty() ? QStringLiteral("error %1").arg(code) : zip_.ErrMessage();
            result.told = true;
        }
        result.notices = run.notices();
        break;
    }
    case Format::Rar:
        result.error = extractRar(path, folder, layout, only);
        result.notices = rar_.takeNotices();
        break;
    }
    return result;
}

QString Archives::extractRar(const QString& path, const QString& folder, Layout layout, const QStringList& only) {
    RarRun run(rar_);
    rar_.prepare(path, DFRAR_EXTRACT);   // an existing file is skipped
    rar_.Directory = folder;
    rar_.Flat = layout == Layout::Flat;
    for (const QString& stored : only) rar_.FileList << folder + fs::sep() + stored;
    rar_.OnPassword = [this, &path](QString& password) { askPassword(path, password); };
    return rar_.Extract() ? QString() : rarError(rar_);
}

QString Archives::stream(const QString& path, const QString& stored,
                         const std::function<bool(const char*, qint64)>& sink) {
    switch (formatOf(path)) {
    case Format::Zip: return ZipArchive::streamEntry(path, stored, sink);
    case Format::Rar: return RarArchive::streamEntry(path, stored, sink);
    case Format::None: break;
    }
    return QStringLiteral("%1 is not a map archive").arg(fs::bareName(path));
}

}  // namespace archive
