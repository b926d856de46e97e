/*
 * Keeps one file of what was read from each archive or map file of the collection, so an unchanged
 * file is not read again. refresh() takes the paths from collectionPaths(), compares each file's
 * size and time with the index, drops paths that are gone with keepOnly(), reads the rest on
 * worker threads through readWithPictures() and hands each result to put() on the calling thread.
 * put() holds new pictures in memory until save() writes the head, the entries, their SHA-1 and
 * then every picture, copying those already saved out of the old file. load() must come before
 * find(), current() or screenshot() can find anything.
 */
#include "packages/packageindex.h"

#include "archives/archive.h"
#include "database/mapdatabase.h"
#include "database/update.h"
#include "platform/fs.h"
#include "platform/threads.h"
#include "settings/settings.h"
#include "state/appstate.h"
#include "state/gamefiles.h"
#include "state/pagecontext.h"
#include "packages/needs.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <atomic>

namespace packageindex {

namespace {

const QByteArray Magic = QByteArrayLiteral("TARROWPI");
constexpr quint32 FormatVersion = 1;
// The 8-byte magic, then the quint32 version and the quint64 size of the entries, both
// little-endian; load() reads the two numbers from head.mid(8).
constexpr qint64 HeadSize = 8 + 4 + 8;            // magic, version, size of the entries
// The file runs head, entries, this SHA-1 digest, then the pictures, so the picture area starts at
// HeadSize + entries size + HashSize.
constexpr qint64 HashSize = 20;                   // SHA-1 of the entries
// 64 << 20 is 67,108,864 bytes; once put() holds more pending pictures than this it calls save(),
// which bounds the memory a long refresh uses.
constexpr qint64 MaxPendingBytes = 64 << 20;      // pictures kept in memory before the file is written
constexpr int ReadingThreads = 4;

QByteArray md5(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); }

// The newline separates path from file name: put() drops an item's earlier pictures by the prefix
// path + '\n', and screenshot() matches by the suffix '\n' + file.
QString pendingKey(const QString& path, const QString& file) { return path + u'\n' + file; }

// The order of fields here must match operator>> exactly, and load() rejects a file whose version
// differs, so a change of fields or order goes with a new FormatVersion.
QDataStream& operator<<(QDataStream& s, const Map& m) {
    s << m.file << m.error << qint32(m.version) << qint32(m.licensee) << m.guid << m.generations << m.needs
      << m.hasSummary << m.title << m.author << m.description << m.decoText << m.defaultGameType
      << qint32(m.playersMin) << qint32(m.playersMax) << qint32(m.shotFormat) << qint32(m.shotWidth)
      << qint32(m.shotHeight) << m.shotOffset << m.shotLength << m.shotPalette << m.shotHash << m.screenshotError;
    return s;
}

QDataStream& operator>>(QDataStream& s, Map& m) {
    // The int fields travel as qint32 so that their width in the file is fixed; they are read into
    // these and then assigned.
    qint32 version = 0, licensee = 0, playersMin = 0, playersMax = 0, format = 0, width = 0, height = 0;
    s >> m.file >> m.error >> version >> licensee >> m.guid >> m.generations >> m.needs >> m.hasSummary >> m.title >>
        m.author >> m.description >> m.decoText >> m.defaultGameType >> playersMin >> playersMax >> format >> width >>
        height >> m.shotOffset >> m.shotLength >> m.shotPalette >> m.shotHash >> m.screenshotError;
    m.version = version;
    m.licensee = licensee;
    m.playersMin = playersMin;
    m.playersMax = playersMax;
    m.shotFormat = format;
    m.shotWidth = width;
    m.shotHeight = height;
    return s;
}

QDataStream& operator<<(QDataStream& s, const Item& item) {
    s << item.path << item.size << item.modified << item.error << item.packages << qint32(item.maps.size());
    for (const Map& m : item.maps) s << m;
    return s;
}

QDataStream& operator>>(QDataStream& s, Item& item) {
    qint32 count = 0;
    s >> item.path >> item.size >> item.modified >> item.error >> item.packages >> count;
    // A negative count or one above 4096 marks the stream corrupt; load() then sees a status that
    // is not Ok and clears the whole index.
    if (count < 0 || count > 4096) {
        s.setStatus(QDataStream::ReadCorruptData);
        return s;
    }
    // Stops at the first failed read; the map read last is still appended, but load() discards
    // everything in that case.
    for (qint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        Map m;
        s >> m;
        item.maps << m;
    }
    return s;
}

}  // namespace

QString fileName() { return QStringLiteral("packages.idx"); }

QString Map::name() const { return needs::packageStem(file); }

// On false, size and modified are left as the caller set them; the time is in milliseconds and
// compared exactly by current() and refresh().
bool stampOf(const QString& path, qint64& size, qint64& modified) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    size = info.size();
    modified = info.lastModified().toMSecsSinceEpoch();
    return true;
}

// shotFormat stays -1 when the catalogue has no screenshot, so hasScreenshot() is false;
// shotOffset stays -1 until save() places the picture.
Map fromInfo(const QString& file, const catalogue::MapInfo& info, QByteArray* picture) {
    Map m;
    m.file = file;
    m.error = info.error;
    m.version = info.version;
    m.licensee = info.licensee;
    m.guid = info.guid;
    m.generations = info.generations;
    m.needs = info.needs;
    m.hasSummary = info.hasSummary;
    m.title = info.title;
    m.author = info.author;
    m.description = info.description;
    m.decoText = info.decoText;
    m.defaultGameType = info.defaultGameType;
    m.playersMin = info.playersMin;
    m.playersMax = info.playersMax;
    m.screenshotError = info.screenshotError;
    if (!info.screenshot.isNull()) {
        m.shotFormat = info.screenshot.format;
        m.shotWidth = info.screenshot.width;
        m.shotHeight = info.screenshot.height;
        // Mip bytes then palette: 4096 data bytes and a 1024-byte palette give shotLength 5120 and
        // shotPalette 1024, and screenshot() splits at 5120 - 1024 = 4096.
        const QByteArray bytes = info.screenshot.data + info.screenshot.palette;
        m.shotLength = qint32(bytes.size());
        m.shotPalette = qint32(info.screenshot.palette.size());
        m.shotHash = md5(bytes);
        if (picture) *picture = bytes;
    }
    return m;
}

namespace {

// An item read with its pictures (in the order of its maps that have one).
struct Read {
    Item item;
    QList<QByteArray> pictures;
};

// With no archives the path is a single map file read directly; the stamp is taken before reading,
// and stays size -1 when the file is not there.
Read readWithPictures(archive::Archives* archives, const QString& path) {
    Read out;
    out.item.path = path;
    stampOf(path, out.item.size, out.item.modified);
    // A picture is appended only for a map with a screenshot, so pictures follow the order of
    // those maps, which is the order put() expects.
    const auto add = [&](const QString& file, const catalogue::MapInfo& info) {
        QByteArray picture;
        out.item.maps << fromInfo(file, info, &picture);
        if (out.item.maps.last().hasScreenshot()) out.pictures << picture;
    };
    if (!archives) {
        add(fs::bareName(path), catalogue::readFile(path));
        return out;
    }
    const archive::Listing listing = archives->list(path, archive::Reading::Quiet);
    // The item is still returned with its error and no maps, so a broken archive is indexed and
    // not read again until its size or time changes.
    if (!listing.ok()) {
        out.item.error = listing.error;
        return out;
    }
    // Map entries are compared case-folded: a name repeated in the listing, even in another case,
    // is read once, and the first entry wins.
    QSet<QString> seen;
    for (const archive::Entry& e : listing.entries)
        if (!e.folder && packagereader::isPackageName(e.name())) out.item.packages << e.name();
    for (const archive::Entry& e : listing.entries) {
        if (e.folder || !packagereader::isMapName(e.name()) || seen.contains(e.name().toCaseFolded())) continue;
        seen.insert(e.name().toCaseFolded());
        // The map is streamed through the sink straight out of the archive; e.size tells the
        // reader how much to expect.
        add(e.name(), catalogue::readStreamed(e.size, [&](const std::function<bool(const char*, qint64)>& sink) {
                return archives->stream(path, e.stored, sink);
            }));
    }
    return out;
}

}  // namespace

Item readArchive(archive::Archives& archives, const QString& path) { return readWithPictures(&archives, path).item; }

Item readMapFile(const QString& path) { return readWithPictures(nullptr, path).item; }

Index::Index(const QString& programFolder) : path_(programFolder + fs::sep() + fileName()) {}

// Everything is reset first, so any early false leaves an empty index.
bool Index::load() {
    items_.clear();
    pending_.clear();
    pendingBytes_ = 0;
    changed_ = false;
    fs::InputFile file;
    if (!fs::ownFileExists(path_) || !file.openOwn(path_)) return false;
    QByteArray head(HeadSize, '\0');
    if (file.read(head.data(), HeadSize) != HeadSize || !head.startsWith(Magic)) return false;
    QDataStream hs(head.mid(8));
    quint32 version = 0;
    quint64 size = 0;
    hs.setByteOrder(QDataStream::LittleEndian);
    hs >> version >> size;
    // The stated size must fit the file: for a 1000-byte file it may be at most 1000 - 20 - 20 =
    // 960, which keeps a damaged size from allocating a huge buffer.
    if (version != FormatVersion || qint64(size) > file.size() - HeadSize - HashSize) return false;
    QByteArray entries(qsizetype(size), '\0');
    QByteArray hash(HashSize, '\0');
    if (file.read(entries.data(), qint64(size)) != qint64(size) || file.read(hash.data(), HashSize) != HashSize ||
        QCryptographicHash::hash(entries, QCryptographicHash::Sha1) != hash)
        return false;
    QDataStream s(entries);
    // Must be the same stream version that save() writes with.
    s.setVersion(QDataStream::Qt_6_4);
    qint32 count = 0;
    s >> count;
    for (qint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        Item item;
        s >> item;
        items_.insert(item.path, item);
    }
    // A negative count skips the loop without a read error, so it is checked here as damage too.
    if (s.status() != QDataStream::Ok || count < 0) {
        items_.clear();
        return false;
    }
    // Saved shotOffsets are relative to this start of the picture area.
    pictureBase_ = HeadSize + qint64(size) + HashSize;
    return true;
}

const Item* Index::find(const QString& path) const {
    const auto it = items_.constFind(path);
    return it == items_.constEnd() ? nullptr : &*it;
}

// nullptr also when the file is gone now; any change of size or millisecond time counts as
// changed.
const Item* Index::current(const QString& path) const {
    const Item* item = find(path);
    qint64 size = 0, modified = 0;
    if (!item || !stampOf(path, size, modified) || size != item->size || modified != item->modified) return nullptr;
    return item;
}

// The earlier pictures of the same path are taken out of pending_ and their bytes out of the count
// before the new ones go in.
void Index::put(Item item, const QList<QByteArray>& pictures) {
    for (const QString& key : pending_.keys())
        if (key.startsWith(item.path + u'\n')) pendingBytes_ -= pending_.take(key).size();
    qsizetype next = 0;
    for (Map& m : item.maps) {
        if (!m.hasScreenshot()) continue;
        // -1 marks the picture as pending, so save() takes its bytes from pending_ and not from
        // the old file.
        m.shotOffset = -1;
        const QByteArray picture = pictures.value(next++);
        pending_.insert(pendingKey(item.path, m.file), picture);
        pendingBytes_ += picture.size();
    }
    items_.insert(item.path, std::move(item));
    changed_ = true;
    // A failed write here leaves its reason in saveError_ for refresh()'s caller.
    if (pendingBytes_ > MaxPendingBytes) save();
}

void Index::keepOnly(const QSet<QString>& paths) {
    for (auto it = items_.begin(); it != items_.end();) {
        if (paths.contains(it.key())) {
            ++it;
            continue;
        }
        // Pending pictures of a forgotten item are dropped with it and their bytes subtracted.
        for (const Map& m : it->maps) pendingBytes_ -= pending_.take(pendingKey(it.key(), m.file)).size();
        it = items_.erase(it);
        changed_ = true;
    }
}

// Works on a copy of the items: their offsets are rewritten for the new file while items_ keeps
// the old ones, which a failed write must leave valid.
bool Index::save(QString* error) {
    if (!changed_) return true;
    // The pictures in their new places, then the entries that name those places.
    QList<Item> items = items_.values();
    // Sorting by path keeps the file's order independent of the hash's order.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.path < b.path; });
    struct Piece {
        qint64 from;        // in the old file; -1: pending
        QString key;
        qint32 length;
    };
    QList<Piece> pieces;
    qint64 at = 0;
    for (Item& item : items)
        for (Map& m : item.maps) {
            if (!m.hasScreenshot() || m.shotLength <= 0) continue;
            const bool pending = m.shotOffset < 0;
            // Each piece records where its bytes come from before the offset is overwritten:
            // pictures of 5120 and 3000 bytes get offsets 0 and 5120, and at ends at 8120.
            pieces << Piece{pending ? -1 : pictureBase_ + m.shotOffset, pendingKey(item.path, m.file), m.shotLength};
            m.shotOffset = at;
            at += m.shotLength;
        }
    QByteArray entries;
    {
        QDataStream s(&entries, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_4);
        s << qint32(items.size());
        for (const Item& item : std::as_const(items)) s << item;
    }
    QByteArray head = Magic;
    {
        QDataStream hs(&head, QIODevice::Append);
        hs.setByteOrder(QDataStream::LittleEndian);
        hs << FormatVersion << quint64(entries.size());
    }
    // The old file is opened before the atomic write replaces it, so saved pictures can still be
    // copied out of it.
    fs::InputFile old;
    const bool oldOpen = fs::ownFileExists(path_) && old.openOwn(path_);
    int step = 0;
    qsizetype piece = 0;
    // The callback hands out head, entries and checksum, then one picture per call in the order of
    // pieces, and an empty array once all are given.
    const bool ok = fs::writeOwnFileAtomic(path_, [&]() -> QByteArray {
        switch (step) {
        case 0: ++step; return head;
        case 1: ++step; return entries;
        case 2: ++step; return QCryptographicHash::hash(entries, QCryptographicHash::Sha1);
        default: break;
        }
        if (piece >= pieces.size()) return {};
        const Piece& p = pieces[piece++];
        QByteArray bytes;
        if (p.from < 0) {
            bytes = pending_.value(p.key);
        } else if (oldOpen && old.seek(p.from)) {
            bytes.resize(p.length);
            if (old.read(bytes.data(), p.length) != p.length) bytes.clear();
        }
        // The old file changed under us: the place is kept, and the picture's checksum no longer agrees.
        if (bytes.size() != p.length) bytes = QByteArray(p.length, '\0');
        return bytes;
    }, &saveError_);
    if (error) *error = saveError_;
    if (!ok) return false;
    saveError_.clear();
    // Only after a successful write do the copies, whose offsets point into the new file, replace
    // items_; the pending pictures are now in the file.
    items_.clear();
    for (Item& item : items) items_.insert(item.path, std::move(item));
    pending_.clear();
    pendingBytes_ = 0;
    pictureBase_ = HeadSize + entries.size() + HashSize;
    changed_ = false;
    return true;
}

// A palette size outside 0..shotLength gives a null mip before anything is read.
texture::Mip Index::screenshot(const Map& map) const {
    texture::Mip mip;
    if (!map.hasScreenshot() || map.shotPalette < 0 || map.shotPalette > map.shotLength) return mip;
    QByteArray bytes;
    bool found = false;
    // Pending pictures are found by file name and MD5 together, since a Map does not carry its
    // path and two archives may hold maps of the same name.
    for (auto it = pending_.constBegin(); it != pending_.constEnd() && !found; ++it)
        if (it.key().endsWith(u'\n' + map.file) && md5(*it) == map.shotHash) {
            bytes = *it;
            found = true;
        }
    if (!found) {
        if (map.shotOffset < 0) return mip;
        fs::InputFile file;
        if (!file.openOwn(path_) || !file.seek(pictureBase_ + map.shotOffset)) return mip;
        bytes.resize(map.shotLength);
        // The MD5 check also turns away a picture that save() had to fill with zeros.
        if (file.read(bytes.data(), map.shotLength) != map.shotLength || md5(bytes) != map.shotHash) return mip;
    }
    mip.format = map.shotFormat;
    mip.width = map.shotWidth;
    mip.height = map.shotHeight;
    mip.data = bytes.left(map.shotLength - map.shotPalette);
    mip.palette = bytes.mid(map.shotLength - map.shotPalette);
    return mip;
}

// Installed records give each plain-named map file in the resolved Maps folder; others give their
// saved archive unless it was deleted or lies in the folder "cache". A path seen twice is kept
// once, in first order.
QStringList collectionPaths(const AppState& state, const QList<MapRecord>& table) {
    QStringList paths;
    QSet<QString> seen;
    const QString maps = fs::resolve(state.layout.maps);
    const auto add = [&](const QString& path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            paths << path;
        }
    };
    for (const MapRecord& r : table) {
        if (r.installed == 1) {
            for (const QString& file : r.files)
                if (packagereader::isMapName(file) && fs::isPlainName(file)) add(fs::resolve(maps + file));
        } else if (r.archive_deleted == 0 && r.folder != u"cache") {
            add(fs::resolve(r.folder + r.archive_name));
        }
    }
    return paths;
}

// The Map pointers point into the index's items, so they last only until the index is next loaded,
// changed or saved.
QList<Found> mapsOf(const AppState& state, const MapRecord& record, const Index& index) {
    QList<Found> out;
    if (record.installed == 1) {
        const QString maps = fs::resolve(state.layout.maps);
        for (const QString& file : record.files) {
            if (!packagereader::isMapName(file) || !fs::isPlainName(file)) continue;
            const QString path = fs::resolve(maps + file);
            if (const Item* item = index.find(path))
                for (const Map& m : item->maps) out << Found{record.archive_name, path, &m};
        }
        return out;
    }
    const QString path = fs::resolve(record.folder + record.archive_name);
    if (const Item* item = index.find(path))
        for (const Map& m : item->maps) out << Found{record.archive_name, path, &m};
    return out;
}

// Files that cannot be stamped are neither read nor kept. With 130 stale paths the batches are 64,
// 64 and 2, and 130 is returned.
int refresh(const AppState& state, const QList<MapRecord>& table, archive::Archives& archives, Index& index) {
    const QStringList paths = collectionPaths(state, table);
    QStringList stale;
    QSet<QString> present;
    for (const QString& path : paths) {
        qint64 size = 0, modified = 0;
        if (!stampOf(path, size, modified)) continue;
        present.insert(path);
        const Item* item = index.find(path);
        if (!item || item->size != size || item->modified != modified) stale << path;
    }
    index.keepOnly(present);
    // Read side by side in batches, put in (and saved when the pictures add up) on this thread.
    constexpr qsizetype Batch = 64;
    for (qsizetype from = 0; from < stale.size(); from += Batch) {
        const QStringList batch = stale.mid(from, Batch);
        QList<Read> read(batch.size());
        std::atomic<qsizetype> next{0};
        threads::run(ReadingThreads, [&] {
            // The atomic counter hands each position to exactly one thread; threads stop once it
            // passes the batch's end.
            for (qsizetype i = next++; i < batch.size(); i = next++) {
                const QString& path = batch[i];
                read[i] = readWithPictures(archive::isArchiveName(path) ? &archives : nullptr, path);
            }
        });
        // Only this thread touches the index, after every reader of the batch has finished.
        for (Read& r : read) index.put(std::move(r.item), r.pictures);
    }
    // Writes what is still pending after the last batch; its error stays in index.saveError().
    index.save();
    return int(stale.size());
}

// A failed load() leaves an empty index, which refresh() fills by reading the whole collection
// again; a table that cannot be loaded adds no message.
dbupdate::Result updateDatabase(const CommandContext& ctx) {
    return dbupdate::run(ctx, [&ctx]() -> QString {
        QList<MapRecord> table;
        if (!ctx.maps.load(table, nullptr)) return {};
        Index index(ctx.state.programFolder);
        index.load();
        refresh(ctx.state, table, ctx.archives, index);
        if (index.saveError().isEmpty()) return {};
        return QStringLiteral("The package index could not be saved: %1\nThe maps' titles and screenshots are read "
                              "again at the next update.").arg(index.saveError());
    });
}

// Entries are tried in order and the first match wins, ignoring case. "CTF" matches CTF-Foo but
// not CTF4-Bar because a dash must follow; "CTF4*" matches CTF4-Bar by prefix and returns "CTF4".
QString gametype(const QString& filterString, const Map& map) {
    const QString name = map.name();
    for (const auto& [upper, key] : settings::filterEntries(filterString)) {
        if (upper == u"ALL" || key.isEmpty()) continue;
        const bool prefixMode = key.endsWith(u'*');
        const QString bare = prefixMode ? key.chopped(1) : key;
        if (!bare.isEmpty() && name.startsWith(prefixMode ? bare : bare + u'-', Qt::CaseInsensitive)) return bare;
    }
    return map.defaultGameType;
}

}  // namespace packageindex
