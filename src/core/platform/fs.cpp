#include "platform/fs.h"

#include "platform/encoding.h"
#include "platform/ownfiles_posix.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs {

namespace {

struct FaultState {
    faults::Kind kind = faults::Kind::None;
    int nth = 0;
    int writes = 0;
    std::atomic<int> pieceNth{0};   // extraction writes run on several threads
    std::atomic<int> pieces{0};
    int killStep = 0;   // ends the process after this step that changes the disk (0: never)
    int steps = 0;
};

FaultState& faultState() {
    static FaultState state;  // test seam only; untouched by the program itself
    return state;
}

// Called after each step that changes the disk (a write, a copy, an unlink, a rename, a sync).
void stepDone() {
    FaultState& f = faultState();
    if (f.killStep > 0 && ++f.steps == f.killStep) std::_Exit(9);   // as if killed right after the step
}

const QString kDiskFull = QStringLiteral("not enough space on the disk");

QString diskFullText(const QString& path) {
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), kDiskFull);
}

// Is the disk under path (nearly) full? Asked only after a write failed without saying why.
bool diskIsFull(const QString& path) {
    QString folder = QFileInfo(path).absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) folder = QFileInfo(folder).absolutePath();
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() < 64 * 1024;
}

// Whether the piece about to be written is the one fillDiskAt() armed to meet a full disk.
bool pieceMeetsFullDisk() {
    FaultState& fault = faultState();
    const int nth = fault.pieceNth.load();
    return nth > 0 && ++fault.pieces == nth;
}

bool isSep(QChar c) { return c == u'/' || c == u'\\'; }

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// Copies every byte of in (the file from) to out (the file to). Returns false with the reason.
bool copyBytes(QFile& in, QFileDevice& out, const QString& from, const QString& to, QString* error) {
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString()));
            return false;
        }
        if (n == 0) return true;
        if (!writeAll(out, buf.constData(), n, to, error)) return false;
    }
}

#ifdef Q_OS_UNIX
// What tells that a folder's entries changed: its identity and its modification and change times.
struct FolderStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FolderStamp& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool stampOf(const QString& dir, FolderStamp& stamp) {
    struct stat st;
    if (::stat(QFile::encodeName(dir.isEmpty() ? QStringLiteral(".") : dir).constData(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return false;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.mtime = st.st_mtim;
    stamp.ctime = st.st_ctim;
    return true;
}

// The key a name is found by: its case-folded form in the file system's encoding. Names in plain ASCII
// (nearly all the game's) are folded byte by byte, without a conversion.
bool isAscii(const char* bytes, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

QByteArray foldedKey(const char* bytes, qsizetype size) {
    if (!isAscii(bytes, size)) return QFile::encodeName(QFile::decodeName(QByteArray(bytes, size)).toCaseFolded());
    QByteArray key(bytes, size);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

QByteArray foldedKey(const QString& name) {
    const QByteArray bytes = QFile::encodeName(name);
    return foldedKey(bytes.constData(), bytes.size());
}

// The names of one folder (in the file system's encoding) by their folded key. Of names that differ
// only in case the one first in name order answers.
struct FolderNames {
    FolderStamp stamp;
    // Listed in the same clock tick as the folder's last change: a change made later in that tick would
    // leave the stamp as it is, so such a listing is read again on its next use.
    bool racy = false;
    bool caseTwins = false;   // two names differ only in case: a removal calls for a fresh listing
    QHash<QByteArray, QByteArray> byFolded;

    void add(const QByteArray& name) {
        const QByteArray key = foldedKey(name.constData(), name.size());
        auto it = byFolded.find(key);
        if (it == byFolded.end()) byFolded.insert(key, name);
        else if (*it != name) {
            caseTwins = true;
            if (name < *it) *it = name;
        }
    }
};

// The folder and bare name of a path (already resolved), as the name index keys them.
std::pair<QString, QString> splitPath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    return {slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : clean.left(slash), clean.mid(slash + 1)};
}

// The process's index of folder names, shared by every thread (extraction writes from several).
class NameIndex {
public:
    static NameIndex& instance() {
        static NameIndex* index = new NameIndex;   // never freed: the names go with the process
        return *index;
    }

    // The name in dir that equals name ignoring case, or name itself when none does; nothing when dir is
    // no folder. *found says whether an entry of that name is there.
    std::optional<QString> lookup(const QString& dir, const QString& name, bool* found = nullptr) {
        const QMutexLocker lock(&mutex_);
        FolderStamp now;
        if (!stampOf(dir, now)) return std::nullopt;
        auto it = folders_.find(dir);
        if (it == folders_.end() || !(it->stamp == now) || it->racy) it = relist(dir, now);
        const auto hit = it->byFolded.constFind(foldedKey(name));
        if (found) *found = hit != it->byFolded.constEnd();
        return hit == it->byFolded.constEnd() ? name : QFile::decodeName(*hit);
    }

    // A copy of dir's names, read again first when the folder changed since the last listing.
    QHash<QByteArray, QByteArray> names(const QString& dir) {
        const QMutexLocker lock(&mutex_);
        FolderStamp now;
        if (!stampOf(dir, now)) return {};
        auto it = folders_.find(dir);
        if (it == folders_.end() || !(it->stamp == now) || it->racy) it = relist(dir, now);
        return it->byFolded;
    }

    // The name at path was just removed by us. The stamp is left as it was: a folder whose stamp moved is
    // read again at its next use, one whose stamp did not (a coarse clock) already lacks the name.
    void forget(const QString& dir, const QString& name) {
        const QMutexLocker lock(&mutex_);
        auto it = folders_.find(dir);
        if (it == folders_.end()) return;
        const auto hit = it->byFolded.find(foldedKey(name));
        if (it->caseTwins && hit != it->byFolded.end()) folders_.erase(it);
        else if (hit != it->byFolded.end() && *hit == QFile::encodeName(name)) it->byFolded.erase(hit);
    }

    void created(const QString& path) { change(path, true); }
    void removed(const QString& path) { change(path, false); }

    // Every entry of dir was just removed by us.
    void emptied(const QString& dir) {
        const QMutexLocker lock(&mutex_);
        FolderNames names;
        if (!stampOf(dir, names.stamp)) return;
        folders_.insert(dir, names);
    }

private:
    // Bounded: a command touches a handful of folders; a long session starts over now and then.
    static constexpr int kMaxFolders = 256;

    QHash<QString, FolderNames>::iterator relist(const QString& dir, const FolderStamp& before) {
        if (folders_.size() >= kMaxFolders) folders_.clear();
        FolderNames names;
        names.stamp = before;   // taken before reading: a change while reading shows at the next use
        timespec clock{};
        ::clock_gettime(CLOCK_REALTIME, &clock);
        const qint64 sinceChange = (qint64(clock.tv_sec) - before.mtime.tv_sec) * 1000000000LL +
                                   (clock.tv_nsec - before.mtime.tv_nsec);
        names.racy = sinceChange < kRacyNs && sinceChange > -kRacyNs;
        if (DIR* d = ::opendir(QFile::encodeName(dir.isEmpty() ? QStringLiteral(".") : dir).constData())) {
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                names.add(QByteArray(e->d_name));
            }
            ::closedir(d);
        }
        return folders_.insert(dir, names);
    }

    void change(const QString& path, bool created) {
        const auto [dir, name] = splitPath(path);
        const QMutexLocker lock(&mutex_);
        auto it = folders_.find(dir);
        if (it == folders_.end()) return;
        FolderStamp now;
        if (!stampOf(dir, now)) {
            folders_.erase(it);
            return;
        }
        if (created) {
            it->add(QFile::encodeName(name));
        } else {
            const auto hit = it->byFolded.find(foldedKey(name));
            if (it->caseTwins && hit != it->byFolded.end()) {
                folders_.erase(it);   // a twin may answer now: read the folder again when asked
                return;
            }
            if (hit != it->byFolded.end() && *hit == QFile::encodeName(name)) it->byFolded.erase(hit);
        }
        it->stamp = now;
    }

    static constexpr qint64 kRacyNs = 50 * 1000 * 1000;   // well above any file system's clock tick
    QMutex mutex_;
    QHash<QString, FolderNames> folders_;
};
#endif

// The entry of dir whose name equals name ignoring case (the exact name first), or name itself.
QString matchInFolder(const QString& dir, const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return name;
    const QString probe = dir.isEmpty() ? name : dir == u"/" ? dir + name : dir + u'/' + name;
    if (QFileInfo::exists(probe)) return name;
#ifdef Q_OS_UNIX
    return NameIndex::instance().lookup(dir, name).value_or(name);
#else
    return name;
#endif
}

void noteEmptied(const QString& dir) {
#ifdef Q_OS_UNIX
    NameIndex::instance().emptied(QDir::cleanPath(dir));
#else
    Q_UNUSED(dir);
#endif
}

}  // namespace

QString sep() { return QString(QDir::separator()); }

QString resolve(const QString& path) {
    if (path.isEmpty()) return path;
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path);
#else
    QString p = path;
    p.replace(u'\\', u'/');
    const bool absolute = p.startsWith(u'/');
    const bool trailing = p.size() > 1 && p.endsWith(u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    // A path that exists exactly as written needs no search: each of its components matches itself.
    QString exact = (absolute ? QStringLiteral("/") : QString()) + parts.join(u'/');
    if (trailing && !exact.endsWith(u'/')) exact += u'/';
    if (QFileInfo::exists(exact)) return exact;
    // Most often only the last component is missing as written (a new file, or one written in another
    // case): its folder answers from the index without a walk down the path.
    const QString& last = parts.isEmpty() ? exact : parts.last();
    if (!parts.isEmpty() && last != u"." && last != u"..") {
        const QString parent = (absolute ? QStringLiteral("/") : QString()) + parts.first(parts.size() - 1).join(u'/');
        if (const std::optional<QString> name = NameIndex::instance().lookup(parent, last)) {
            QString out = parent.isEmpty() ? *name : parent.endsWith(u'/') ? parent + *name : parent + u'/' + *name;
            if (trailing) out += u'/';
            return out;
        }
    }
    QString out = absolute ? QStringLiteral("/") : QString();
    QString dir = absolute ? QStringLiteral("/") : QString();
    bool missing = false;
    for (int i = 0; i < parts.size(); ++i) {
        const QString name = missing ? parts[i] : matchInFolder(dir, parts[i]);
        if (!missing && !QFileInfo::exists(dir.isEmpty() ? name : dir + u'/' + name)) missing = true;
        if (!out.isEmpty() && !out.endsWith(u'/')) out += u'/';
        out += name;
        dir = out;
    }
    if (trailing && !out.endsWith(u'/')) out += u'/';
    return out;
#endif
}

QString bareName(const QString& path) {
    for (int i = path.size() - 1; i >= 0; --i)
        if (isSep(path[i]) || path[i] == u':') return path.mid(i + 1);
    return path;
}

struct Pattern::Impl {
    enum class Kind { All, NoDot, Extension, Wildcard } kind = Kind::All;
    QString extension;   // ".ext" of a "*.ext" pattern
    QRegularExpression re;
};

Pattern::Pattern(const QString& pattern) : impl_(new Impl) {
    using Kind = Impl::Kind;
    const QString tail = pattern.mid(1);
    if (pattern == u"*.*" || pattern == u"*") {
        impl_->kind = Kind::All;
    } else if (pattern == u"*.") {
        impl_->kind = Kind::NoDot;
    } else if (pattern.startsWith(u"*.") && !tail.contains(u'*') && !tail.contains(u'?') && !tail.contains(u'[')) {
        impl_->kind = Kind::Extension;
        impl_->extension = tail;
    } else {
        impl_->kind = Kind::Wildcard;
        const QString rx =
            QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::UnanchoredWildcardConversion);
        impl_->re = QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::CaseInsensitiveOption);
    }
}

Pattern::~Pattern() { delete impl_; }

bool Pattern::matches(const QString& name) const {
    switch (impl_->kind) {
    case Impl::Kind::All:
        return true;
    case Impl::Kind::NoDot:
        return !name.contains(u'.');
    case Impl::Kind::Extension:
        return name.endsWith(impl_->extension, Qt::CaseInsensitive);
    case Impl::Kind::Wildcard:
        break;
    }
    return impl_->re.match(name).hasMatch();
}

bool matches(const QString& name, const QString& pattern) { return Pattern(pattern).matches(name); }

void noteCreated(const QString& path) {
#ifdef Q_OS_UNIX
    NameIndex::instance().created(path);
#else
    Q_UNUSED(path);
#endif
}

namespace {

void noteRemoved(const QString& path) {
#ifdef Q_OS_UNIX
    NameIndex::instance().removed(path);
#else
    Q_UNUSED(path);
#endif
}

#ifdef Q_OS_UNIX
// The file at path was moved away by us: its name leaves the index without a look at the folder (the
// temp folder a placement empties is not looked up again file by file).
void forgetRemoved(const QString& path) {
    const auto [dir, name] = splitPath(path);
    NameIndex::instance().forget(dir, name);
}
#endif

}  // namespace

QList<Entry> find(const QString& folder, const QString& pattern, int attrMask) {
    QList<Entry> out;
    const QString dir = resolve(folder);
    QFileInfo dirInfo(dir);
    if (!dirInfo.isDir()) return out;
    const bool folders = attrMask & Folder;
    const Pattern compiled(pattern);
    if (folders) {
        for (const QString& dot : {QStringLiteral("."), QStringLiteral("..")})
            if (compiled.matches(dot)) out.append({dot, true, false, false});
    }
    QList<Entry> found;
    const auto take = [&](const Entry& e) {
        if (e.isFolder && !folders) return;
        if (e.isHidden && !(attrMask & Hidden)) return;
        if (e.isSystem && !(attrMask & System)) return;
        if (compiled.matches(e.name)) found.append(e);
    };
#ifdef Q_OS_UNIX
    // The entry types come with the listing; only links (followed, as a search does) and file systems
    // that leave the type out cost a call of their own.
    const QByteArray native = QFile::encodeName(dir);
    if (DIR* d = ::opendir(native.constData())) {
        while (const dirent* de = ::readdir(d)) {
            if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
            bool isDir = de->d_type == DT_DIR;
            bool isFile = de->d_type == DT_REG;
            bool isLink = de->d_type == DT_LNK;
            if (de->d_type == DT_LNK || de->d_type == DT_UNKNOWN) {
                const QByteArray entry = native + '/' + de->d_name;
                struct stat st;
                if (de->d_type == DT_UNKNOWN && ::lstat(entry.constData(), &st) == 0) isLink = S_ISLNK(st.st_mode);
                if (::stat(entry.constData(), &st) == 0) {
                    isDir = S_ISDIR(st.st_mode);
                    isFile = S_ISREG(st.st_mode);
                }
            }
            Entry e;
            e.name = QFile::decodeName(de->d_name);
            e.isFolder = isDir;
            e.isHidden = de->d_name[0] == '.';
            e.isSystem = !isDir && !isFile && !isLink;
            e.isLink = isLink;
            take(e);
        }
        ::closedir(d);
    }
#else
    QDir d(dir);
    const QFileInfoList infos =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& fi : infos) {
        Entry e;
        e.name = fi.fileName();
        e.isFolder = fi.isDir();
        e.isHidden = fi.isHidden();
        e.isSystem = !fi.isDir() && !fi.isFile() && !fi.isSymLink();
        e.isLink = fi.isSymLink();
        take(e);
    }
#endif
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    out += found;
    return out;
}

QString FolderIndex::onDisk(const QString& name) const {
#ifdef Q_OS_UNIX
    const auto hit = byFolded_.constFind(foldedKey(name));
#else
    const auto hit = byFolded_.constFind(QFile::encodeName(name.toCaseFolded()));
#endif
    return hit == byFolded_.constEnd() ? QString() : QFile::decodeName(*hit);
}

FolderIndex folderIndex(const QString& folder) {
    FolderIndex out;
    const QString dir = QDir::cleanPath(resolve(folder));
#ifdef Q_OS_UNIX
    out.byFolded_ = NameIndex::instance().names(dir);
#else
    for (const Entry& e : find(dir, QStringLiteral("*.*"), AnyFile)) {
        if (e.name == u"." || e.name == u"..") continue;
        const QByteArray key = QFile::encodeName(e.name.toCaseFolded());
        if (!out.byFolded_.contains(key)) out.byFolded_.insert(key, QFile::encodeName(e.name));
    }
#endif
    return out;
}

bool deleteListedFile(const QString& folder, const QString& name, QString* error) {
    const QString dir = QDir::cleanPath(folder);
    const QString path = dir + u'/' + name;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // The common case, a writable file: one check, one unlink. Anything else takes the careful way.
    if (::access(native.constData(), W_OK) != 0) {
        if (errno == ENOENT) {
            setError(error, QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(path)));
            return false;
        }
        return deleteFile(path, error);
    }
    if (::unlink(native.constData()) != 0) {
        if (errno == EISDIR || errno == EPERM) return deleteFile(path, error);
        setError(error, QStringLiteral("Cannot delete %1: %2")
                            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    NameIndex::instance().forget(dir, name);
    stepDone();
    return true;
#else
    return deleteFile(path, error);
#endif
}

bool fileExists(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st;   // one call for the answer, where Qt's file info makes two
    return ::stat(QFile::encodeName(resolve(path)).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
#else
    const QFileInfo fi(resolve(path));
    return fi.exists() && !fi.isDir();
#endif
}

bool folderExists(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st;
    return ::stat(QFile::encodeName(resolve(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
#else
    return QFileInfo(resolve(path)).isDir();
#endif
}

bool isPlainName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == QChar(0)) return false;
    return true;
}

void liftFiles(const QString& into, const QString& folder) {
    QStringList subFolders;
    for (const Entry& e : find(folder, QStringLiteral("*.*"), AnyFile)) {
        if (!isPlainName(e.name) || e.isLink) continue;   // a link is never followed; it stays for its owner
        const QString path = folder + sep() + e.name;
        if (e.isFolder) {
            subFolders << path;
            continue;
        }
        const QString target = into + sep() + e.name;
        if (fileExists(target) || folderExists(target) || isSymLink(target)) continue;  // first one wins
        moveFile(path, target);   // a failed move leaves the file where it is
    }
    for (const QString& sub : std::as_const(subFolders)) liftFiles(into, sub);
    removeFolder(folder);   // only when it is empty now
}

bool isSymLink(const QString& path) { return QFileInfo(resolve(path)).isSymLink(); }

qint64 fileSize(const QString& path) {
    const QFileInfo fi(resolve(path));
    return fi.isFile() ? fi.size() : -1;
}

namespace {

// Puts a whole new file in place. Its last bytes still sit in the write buffer, and a commit that meets
// a full disk flushing them would put a cut file in place and say nothing: they are flushed first.
bool commitWhole(QSaveFile& out, const QString& path, QString* error) {
    if (!out.flush()) {
        setError(error, writeFailure(path, out));
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        setError(error, writeFailure(path, out));
        return false;
    }
    return true;
}

}  // namespace

bool copyFile(const QString& src, const QString& dst, bool failIfExists, QString* error) {
    const QString from = resolve(src);
    const QString to = resolve(dst);
    if (!QFileInfo(from).isFile()) {
        setError(error, QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(from)));
        return false;
    }
    if (QFileInfo(to).isSymLink()) {
        setError(error, QStringLiteral("%1 is a link; it is not written through").arg(QDir::toNativeSeparators(to)));
        return false;
    }
    if (QFileInfo::exists(to)) {
        if (failIfExists) {
            setError(error, QStringLiteral("%1 already exists").arg(QDir::toNativeSeparators(to)));
            return false;
        }
    }
    // Copy through a temporary file so a failed copy (disk full) never leaves a torn target behind.
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString()));
        return false;
    }
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, writeFailure(to, out));
        return false;
    }
    if (!copyBytes(in, out, from, to, error)) {
        out.cancelWriting();
        return false;
    }
    if (!commitWhole(out, to, error)) return false;
    noteCreated(to);
    stepDone();
    return true;
}

bool moveFile(const QString& src, const QString& dst, QString* error) {
    const QString from = resolve(src);
    const QString to = resolve(dst);
    // A dangling link counts as existing: a move never writes through a link to somewhere else.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        setError(error, QStringLiteral("%1 already exists").arg(QDir::toNativeSeparators(to)));
        return false;
    }
    QFile f(from);
    if (!f.rename(to)) {
        setError(error, QStringLiteral("Cannot move %1 to %2: %3")
                            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), f.errorString()));
        return false;
    }
    noteRemoved(from);
    noteCreated(to);
    stepDone();
    return true;
}

bool renameFile(const QString& src, const QString& dst, QString* error) { return moveFile(src, dst, error); }

namespace {

// Copies from into a fresh hidden file beside to, then renames it into to's place. Not synced.
bool copyIntoPlace(const QString& from, const QString& to, QString* error) {
    const QString shownTo = QDir::toNativeSeparators(to);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString()));
        return false;
    }
    QTemporaryFile out(QFileInfo(to).path() + QStringLiteral("/.tarrow-place-XXXXXX"));
    if (!out.open()) {
        setError(error, writeFailure(to, out));
        return false;
    }
    if (!copyBytes(in, out, from, to, error)) return false;
    if (!out.flush()) {
        setError(error, writeFailure(to, out));
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(shownTo, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
#else
    if ((QFileInfo::exists(to) && !QFile::remove(to)) || !out.rename(to)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(shownTo, out.errorString()));
        return false;
    }
#endif
    out.setAutoRemove(false);
    return true;
}

}  // namespace

bool placeFile(const QString& src, const QString& dst, QString* error) {
#ifdef Q_OS_UNIX
    // This runs once for every placed file, so the usual case costs one stat of the source (a temp file
    // named as on disk), one look at the target folder's name index and the rename; the target is only
    // looked at itself when the index holds its name.
    QString from = src;
    QByteArray nativeFrom = QFile::encodeName(from);
    struct stat st;
    bool sourceThere = ::stat(nativeFrom.constData(), &st) == 0;
    if (!sourceThere) {
        from = resolve(src);
        nativeFrom = QFile::encodeName(from);
        sourceThere = ::stat(nativeFrom.constData(), &st) == 0;
    }
    const bool sourceIsFile = sourceThere && S_ISREG(st.st_mode);
    QString to;
    bool targetListed = true;
    const QString cleanDst = QDir::cleanPath(dst);
    const qsizetype slash = cleanDst.lastIndexOf(u'/');
    if (slash > 0 && !cleanDst.contains(u'\\') && isPlainName(cleanDst.mid(slash + 1))) {
        const QString dir = cleanDst.left(slash);
        if (const std::optional<QString> name = NameIndex::instance().lookup(dir, cleanDst.mid(slash + 1), &targetListed))
            to = dir + u'/' + *name;
    }
    if (to.isEmpty()) {
        to = resolve(dst);
        targetListed = true;
    }
    const QString shownTo = QDir::toNativeSeparators(to);
    const QByteArray nativeTo = QFile::encodeName(to);
    const bool targetThere = targetListed && ::lstat(nativeTo.constData(), &st) == 0;
    const bool targetIsLink = targetThere && S_ISLNK(st.st_mode);
    const bool targetIsFolder = targetThere && S_ISDIR(st.st_mode);
#else
    const QString from = resolve(src);
    const QString to = resolve(dst);
    const QString shownTo = QDir::toNativeSeparators(to);
    const bool sourceIsFile = QFileInfo(from).isFile();
    const QFileInfo target(to);
    const bool targetIsLink = target.isSymLink();
    const bool targetIsFolder = target.isDir();
#endif
    if (!sourceIsFile) {
        setError(error, QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(from)));
        return false;
    }
    if (targetIsLink) {
        setError(error, QStringLiteral("%1 is a link; it is not written through").arg(shownTo));
        return false;
    }
    if (targetIsFolder) {
        setError(error, QStringLiteral("Cannot write %1: a folder of that name exists").arg(shownTo));
        return false;
    }
#ifdef Q_OS_UNIX
    // A rename replaces the entry itself in one step: a link appearing meanwhile is replaced, not followed.
    if (::rename(nativeFrom.constData(), nativeTo.constData()) == 0) {
        forgetRemoved(from);
        noteCreated(to);
        stepDone();
        return true;
    }
    if (errno != EXDEV) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(shownTo, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
#endif
    if (!copyIntoPlace(from, to, error)) return false;
    noteCreated(to);
    QFile::remove(from);
    noteRemoved(from);
    stepDone();
    return true;
}

bool syncFileSystems(const QStringList& folders, QString* error) {
#if defined(Q_OS_LINUX)
    QList<dev_t> done;
    for (const QString& folder : folders) {
        const QString p = resolve(folder);
        if (p.isEmpty()) continue;
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;   // a folder that is not there holds nothing to sync
        struct stat st;
        const bool fresh = ::fstat(fd, &st) == 0 && !done.contains(st.st_dev);
        const bool ok = !fresh || ::syncfs(fd) == 0;
        const int why = errno;
        ::close(fd);
        if (!ok) {
            setError(error, QStringLiteral("Cannot save the files in %1 to disk: %2")
                                .arg(QDir::toNativeSeparators(p), QString::fromLocal8Bit(std::strerror(why))));
            return false;
        }
        if (fresh) done << st.st_dev;
    }
    stepDone();
    return true;
#elif defined(Q_OS_UNIX)
    Q_UNUSED(folders);
    Q_UNUSED(error);
    ::sync();
    return true;
#else
    Q_UNUSED(folders);
    Q_UNUSED(error);
    return true;   // the files were closed by their writers; Windows writes them back on its own
#endif
}

bool deleteFile(const QString& path, QString* error) {
    const QString p = resolve(path);
    const QFileInfo fi(p);
    if (!fi.exists() && !fi.isSymLink()) {
        setError(error, QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(p)));
        return false;
    }
    if (fi.isDir()) {
        setError(error, QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(p)));
        return false;
    }
    // A read-only file in a writable folder can still be unlinked on Linux; the game's files on Windows
    // cannot. Keep the Windows behaviour: a read-only file is not deleted.
    if (!fi.isWritable() && !fi.isSymLink()) {
        setError(error, QStringLiteral("Cannot delete %1: the file is read-only").arg(QDir::toNativeSeparators(p)));
        return false;
    }
    QFile f(p);
    if (!f.remove()) {
        setError(error, QStringLiteral("Cannot delete %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
        return false;
    }
    noteRemoved(p);
    stepDone();
    return true;
}

bool makeFolder(const QString& path) {
    const QString p = resolve(path);
    if (QFileInfo(p).isDir()) return true;
    if (!QDir().mkdir(p)) return false;
    noteCreated(p);
    noteEmptied(p);
    return true;
}

bool makeFolders(const QString& path) {
    const QString p = resolve(path);
    if (QFileInfo(p).isDir()) return true;
    if (!QDir().mkpath(p)) return false;
    // Every level made here is new to the index of the level above it; the last one is known empty.
    for (QString level = QDir::cleanPath(p); level.lastIndexOf(u'/') > 0; level.truncate(level.lastIndexOf(u'/')))
        noteCreated(level);
    noteEmptied(p);
    return true;
}

bool removeFolder(const QString& path) {
    const QString p = resolve(path);
    if (!QDir().rmdir(p)) return false;
    noteRemoved(p);
    return true;
}

bool emptyFolder(const QString& folder, QString* error) {
    const QString p = resolve(folder);
    QDir d(p);
    if (!d.exists()) return true;
    bool ok = true;
    const QFileInfoList infos =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : infos) {
        if (fi.isDir() && !fi.isSymLink()) {
            if (!QDir(fi.absoluteFilePath()).removeRecursively()) {
                ok = false;
                setError(error, QStringLiteral("Cannot remove %1").arg(QDir::toNativeSeparators(fi.absoluteFilePath())));
            }
        } else if (!QFile::remove(fi.absoluteFilePath())) {
            ok = false;
            setError(error, QStringLiteral("Cannot delete %1").arg(QDir::toNativeSeparators(fi.absoluteFilePath())));
        }
    }
    if (ok) noteEmptied(p);   // what a failure left is read again: the folder's stamp moved
    return ok;
}

bool readFile(const QString& path, QByteArray& data, QString* error) {
    const QString p = resolve(path);
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
        return false;
    }
    data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
        return false;
    }
    return true;
}

bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error) {
    bool given = false;
    return writeFileAtomic(path, [&] { return std::exchange(given, true) ? QByteArray() : data; }, error);
}

namespace {

#ifdef Q_OS_UNIX
QString writeFailureText(const QString& path, int why) {
    if (why == ENOSPC || why == EDQUOT) return diskFullText(path);
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), posix::systemText(why));
}

// Opens a file of ours (p already resolved) with flags, never through a link. -1 with *error set; the
// text starts with verb ("Cannot open", "Cannot write") unless the name is refused outright.
int openOwn(const QString& p, int flags, const QString& verb, QString* error) {
    const QString shown = QDir::toNativeSeparators(p);
    posix::Folder folder;
    QByteArray name;
    if (!folder.openParentOf(p, &name, nullptr)) {
        setError(error, QStringLiteral("%1 %2: %3").arg(verb, shown, posix::systemText(errno)));
        return -1;
    }
    const int fd = folder.openFile(name, flags);
    if (fd >= 0) return fd;
    const int why = errno;
    if (why == ELOOP || why == EISDIR || why == EINVAL)
        setError(error, ownFileRefusal(shown, folder.kindOf(name) == posix::Kind::Link));
    else
        setError(error, QStringLiteral("%1 %2: %3").arg(verb, shown, posix::systemText(why)));
    return -1;
}
#endif

// A link at the name of a rewritten file: replaced by the new file (a game file), or refused (ours).
enum class AtLink { Replace, Refuse };

bool writeAtomic(const QString& path, const std::function<QByteArray()>& nextPiece, QString* error, AtLink atLink) {
    const QString p = resolve(path);
    FaultState& fault = faultState();
    const bool armed = fault.kind != faults::Kind::None;
    const bool injected = armed && ++fault.writes == fault.nth;
    const QString shown = QDir::toNativeSeparators(p);
    if (injected && fault.kind == faults::Kind::WriteFails) {
        setError(error, QStringLiteral("Cannot write %1: Input/output error").arg(shown));
        return false;
    }
#ifdef Q_OS_UNIX
    // The new file is made beside the old one and renamed over its name, relative to the folder: whatever
    // lies under the name (a link included) is replaced, nothing is written through it.
    posix::Folder folder;
    QByteArray name;
    if (!folder.openParentOf(p, &name, nullptr)) {
        setError(error, writeFailureText(p, errno));
        return false;
    }
    const posix::Kind kind = folder.kindOf(name);
    if (kind == posix::Kind::Folder || (atLink == AtLink::Refuse && kind != posix::Kind::Missing &&
                                        kind != posix::Kind::File)) {
        setError(error, kind == posix::Kind::Folder && atLink == AtLink::Replace
                            ? QStringLiteral("Cannot write %1: a folder of that name exists").arg(shown)
                            : ownFileRefusal(shown, kind == posix::Kind::Link));
        return false;
    }
    posix::TempFile out;
    int why = 0;
    if (!out.create(folder, name, &why)) {
        setError(error, writeFailureText(p, why));
        return false;
    }
    for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece()) {
        if ((injected && fault.kind == faults::Kind::DiskFull) || pieceMeetsFullDisk()) {
            out.writeAll(piece.constData(), piece.size() / 2);
            out.discard();
            setError(error, diskFullText(p));
            return false;
        }
        if (out.writeAll(piece.constData(), piece.size()) != 0) {
            setError(error, writeFailureText(p, errno));
            out.discard();
            return false;
        }
    }
    const auto cancel = [&out] { out.discard(); };
    const auto commit = [&out, &p, error] {
        if (out.commit() == 0) return true;
        setError(error, writeFailureText(p, errno));
        return false;
    };
#else
    if (atLink == AtLink::Refuse && QFileInfo(p).isSymLink()) {
        setError(error, ownFileRefusal(shown, true));
        return false;
    }
    QSaveFile out(p);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, writeFailure(p, out));
        return false;
    }
    for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece()) {
        if (injected && fault.kind == faults::Kind::DiskFull) {
            out.write(piece.left(piece.size() / 2));
            out.cancelWriting();
            setError(error, diskFullText(p));
            return false;
        }
        if (!writeAll(out, piece.constData(), piece.size(), p, error)) {
            out.cancelWriting();
            return false;
        }
    }
    const auto cancel = [&out] { out.cancelWriting(); };
    const auto commit = [&out, &p, error] { return commitWhole(out, p, error); };
#endif
    if (injected && fault.kind == faults::Kind::DiskFull) {   // nothing to write: the disk was full all the same
        cancel();
        setError(error, diskFullText(p));
        return false;
    }
    if (injected && fault.kind == faults::Kind::Torn) {   // the old file stays, as before the rename
        cancel();
        std::_Exit(9);
    }
    if (injected && fault.kind == faults::Kind::RenameFails) {
        cancel();
        setError(error, QStringLiteral("Cannot replace %1: Permission denied").arg(shown));
        return false;
    }
    if (!commit()) return false;
    noteCreated(p);
    if (injected && fault.kind == faults::Kind::Kill) std::_Exit(9);   // as if killed right after the write
    stepDone();
    return true;
}

// Opens a file of ours into out (already named) with the QFile mode; the text of a failure starts with verb.
bool openOwnFile(const QString& p, QFile& out, QIODevice::OpenMode mode, const QString& verb, QString* error) {
#ifdef Q_OS_UNIX
    const int fd = openOwn(p, mode.testFlag(QIODevice::WriteOnly) ? O_RDWR : O_RDONLY, verb, error);
    if (fd < 0) return false;
    if (out.open(fd, mode, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
#else
    if (QFileInfo(p).isSymLink()) {
        setError(error, ownFileRefusal(QDir::toNativeSeparators(p), true));
        return false;
    }
    out.setFileName(p);
    if (out.open(mode)) return true;
#endif
    setError(error, QStringLiteral("%1 %2: %3").arg(verb, QDir::toNativeSeparators(p), out.errorString()));
    return false;
}

}  // namespace

QString ownFileRefusal(const QString& path, bool isLink) {
    const QString shown = QDir::toNativeSeparators(path);
    if (isLink)
        return QStringLiteral("%1 is a symbolic link; Tarrow does not use its own files through a link").arg(shown);
    return QStringLiteral("%1 is not a plain file; Tarrow cannot use it").arg(shown);
}

bool writeFileAtomic(const QString& path, const std::function<QByteArray()>& nextPiece, QString* error) {
    return writeAtomic(path, nextPiece, error, AtLink::Replace);
}

bool writeOwnFileAtomic(const QString& path, const QByteArray& data, QString* error) {
    bool given = false;
    return writeOwnFileAtomic(path, [&] { return std::exchange(given, true) ? QByteArray() : data; }, error);
}

bool writeOwnFileAtomic(const QString& path, const std::function<QByteArray()>& nextPiece, QString* error) {
    return writeAtomic(path, nextPiece, error, AtLink::Refuse);
}

bool ownFileExists(const QString& path) {
    const QString p = resolve(path);
#ifdef Q_OS_UNIX
    posix::Folder folder;
    QByteArray name;
    return folder.openParentOf(p, &name, nullptr) && folder.kindOf(name) == posix::Kind::File;
#else
    const QFileInfo fi(p);
    return fi.isFile() && !fi.isSymLink();
#endif
}

bool readOwnFile(const QString& path, QByteArray& data, QString* error) {
    const QString p = resolve(path);
    QFile f;
    if (!openOwnFile(p, f, QIODevice::ReadOnly, QStringLiteral("Cannot open"), error)) return false;
    data = f.readAll();
    if (f.error() == QFileDevice::NoError) return true;
    setError(error, QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(p), f.errorString()));
    return false;
}

bool deleteOwnFile(const QString& path, QString* error) {
    const QString p = resolve(path);
    const QString shown = QDir::toNativeSeparators(p);
#ifdef Q_OS_UNIX
    posix::Folder folder;
    QByteArray name;
    if (!folder.openParentOf(p, &name, error)) return false;
    const posix::Kind kind = folder.kindOf(name);
    if (kind == posix::Kind::Missing || kind == posix::Kind::Folder) {
        setError(error, kind == posix::Kind::Missing ? QStringLiteral("Cannot find %1").arg(shown)
                                                     : QStringLiteral("%1 is a folder").arg(shown));
        return false;
    }
    if (folder.removeName(name) != 0) {
        setError(error, QStringLiteral("Cannot delete %1: %2").arg(shown, posix::systemText(errno)));
        return false;
    }
    noteRemoved(p);
    return true;
#else
    return deleteFile(p, error);
#endif
}

bool renameOwnFile(const QString& from, const QString& to, QString* error) {
    const QString src = resolve(from);
    const QString dst = resolve(to);
#ifdef Q_OS_UNIX
    posix::Folder folder;
    QByteArray fromName;
    QByteArray toName;
    if (!folder.openParentOf(src, &fromName, error)) return false;
    if (QFileInfo(src).absolutePath() != QFileInfo(dst).absolutePath()) {
        setError(error, QStringLiteral("Cannot move %1 out of its folder").arg(QDir::toNativeSeparators(src)));
        return false;
    }
    toName = QFile::encodeName(QFileInfo(dst).fileName());
    const posix::Kind kind = folder.kindOf(fromName);
    if (kind != posix::Kind::File) {
        setError(error, kind == posix::Kind::Missing ? QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(src))
                                                     : ownFileRefusal(src, kind == posix::Kind::Link));
        return false;
    }
    if (folder.kindOf(toName) != posix::Kind::Missing) {
        setError(error, QStringLiteral("%1 already exists").arg(QDir::toNativeSeparators(dst)));
        return false;
    }
    if (folder.renameName(fromName, toName) != 0) {
        setError(error, QStringLiteral("Cannot move %1 to %2: %3")
                            .arg(QDir::toNativeSeparators(src), QDir::toNativeSeparators(dst), posix::systemText(errno)));
        return false;
    }
    noteRemoved(src);
    noteCreated(dst);
    return true;
#else
    if (QFileInfo(src).isSymLink()) {
        setError(error, ownFileRefusal(QDir::toNativeSeparators(src), true));
        return false;
    }
    return moveFile(src, dst, error);
#endif
}

void removeLeftoverTemps(const QString& folder, const QStringList& names) {
#ifdef Q_OS_UNIX
    posix::Folder dir;
    if (!dir.open(resolve(folder), nullptr)) return;
    const int listFd = ::dup(dir.fd());
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    QList<QByteArray> leftovers;
    while (const dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        for (const QString& own : names)
            if (posix::isTempNameOf(name, own)) leftovers << QByteArray(e->d_name);
    }
    ::closedir(d);
    for (const QByteArray& name : std::as_const(leftovers))
        if (dir.kindOf(name) == posix::Kind::File) dir.removeName(name);   // a link or a folder stays
#else
    for (const QFileInfo& fi : QDir(resolve(folder)).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (fi.isSymLink()) continue;
        for (const QString& own : names) {
            const QString name = fi.fileName();
            if (name.size() == own.size() + 7 && name.startsWith(own + u'.')) QFile::remove(fi.absoluteFilePath());
        }
    }
#endif
}

QString ownFolderRefusal(const QString& path) {
    const QString p = resolve(path);
    const QString shown = QDir::toNativeSeparators(p);
    const QFileInfo fi(p);
    if (fi.isSymLink())
        return QStringLiteral("%1 is a symbolic link; Tarrow does not use its own folders through a link").arg(shown);
    if (fi.exists() && !fi.isDir()) return QStringLiteral("%1 is not a folder; Tarrow cannot use it").arg(shown);
    return {};
}

namespace {

// Opens our own folder at p (resolved) for removals inside it: false with the reason when it is refused.
#ifdef Q_OS_UNIX
bool openOwnFolder(const QString& p, posix::Folder& folder, QString* error) {
    const QString refusal = ownFolderRefusal(p);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    QByteArray name;
    posix::Folder parent;
    if (!parent.openParentOf(p, &name, error)) return false;
    const int fd = ::openat(parent.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno == ELOOP || errno == ENOTDIR ? ownFolderRefusal(p)
                                                           : QStringLiteral("Cannot open the folder %1: %2")
                                                                 .arg(QDir::toNativeSeparators(p), posix::systemText(errno)));
        return false;
    }
    folder = posix::Folder(fd);
    return true;
}
#endif

}  // namespace

bool removeOwnEntry(const QString& folder, const QString& name, QString* error) {
    const QString p = resolve(folder);
#ifdef Q_OS_UNIX
    posix::Folder dir;
    if (!openOwnFolder(p, dir, error)) return false;
    const QString entry = p + u'/' + name;
    const bool ok = posix::removeEntry(dir.fd(), QFile::encodeName(name), QDir::toNativeSeparators(entry), error);
    noteRemoved(entry);
    return ok;
#else
    const QString refusal = ownFolderRefusal(p);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    const QString entry = p + sep() + name;
    const QFileInfo fi(entry);
    const bool isFolder = fi.isDir() && !fi.isSymLink();
    if (isFolder ? QDir(entry).removeRecursively() : QFile::remove(entry) || !QFileInfo::exists(entry)) return true;
    setError(error, QStringLiteral(isFolder ? "Cannot remove %1" : "Cannot delete %1").arg(QDir::toNativeSeparators(entry)));
    return false;
#endif
}

bool emptyOwnFolder(const QString& folder, QString* error) {
    const QString p = resolve(folder);
#ifdef Q_OS_UNIX
    posix::Folder dir;
    if (!openOwnFolder(p, dir, error)) return false;
    const bool ok = posix::removeEntries(dir.fd(), QDir::toNativeSeparators(p), error);
    if (ok) noteEmptied(p);   // what a failure left is read again: the folder's stamp moved
    return ok;
#else
    const QString refusal = ownFolderRefusal(p);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    return emptyFolder(p, error);
#endif
}

bool writeInPlace(const QString& path, qint64 offset, const QByteArray& data, QString* error) {
    const QString p = resolve(path);
    const QString shown = QDir::toNativeSeparators(p);
    FaultState& fault = faultState();
    const bool injected = fault.kind != faults::Kind::None && ++fault.writes == fault.nth;
    if (injected && fault.kind == faults::Kind::WriteFails) {
        setError(error, QStringLiteral("Cannot write %1: Input/output error").arg(shown));
        return false;
    }
    if (injected && fault.kind == faults::Kind::RenameFails) {
        setError(error, QStringLiteral("Cannot write %1: Permission denied").arg(shown));
        return false;
    }
    QFile out;
    if (!openOwnFile(p, out, QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered,
                     QStringLiteral("Cannot write"), error))
        return false;
    if (out.size() < offset + data.size() || !out.seek(offset)) {
        setError(error, QStringLiteral("Cannot write %1: the file is shorter than expected").arg(shown));
        return false;
    }
    const bool cut = injected && (fault.kind == faults::Kind::DiskFull || fault.kind == faults::Kind::Torn);
    if (!writeAll(out, data.constData(), cut ? data.size() / 2 : data.size(), p, error)) return false;
    bool synced = true;
#if defined(Q_OS_UNIX)
    synced = ::fdatasync(out.handle()) == 0;
    const int why = errno;
#endif
    if (injected && fault.kind == faults::Kind::Torn) std::_Exit(9);
    if (injected && fault.kind == faults::Kind::DiskFull) {
        setError(error, diskFullText(p));
        return false;
    }
    if (!synced) {
#if defined(Q_OS_UNIX)
        setError(error, QStringLiteral("Cannot save %1 to disk: %2").arg(shown, QString::fromLocal8Bit(std::strerror(why))));
#endif
        return false;
    }
    out.close();
    if (injected && fault.kind == faults::Kind::Kill) std::_Exit(9);   // as if killed right after the write
    stepDone();
    return true;
}

bool readAt(const QString& path, qint64 offset, qint64 size, QByteArray& data, QString* error) {
    const QString p = resolve(path);
    const QString shown = QDir::toNativeSeparators(p);
    QFile in;
    if (!openOwnFile(p, in, QIODevice::ReadOnly, QStringLiteral("Cannot read"), error)) return false;
    if (!in.seek(offset)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(shown, in.errorString()));
        return false;
    }
    data = in.read(size);
    if (data.size() == size) return true;
    setError(error, QStringLiteral("Cannot read %1: it ends early").arg(shown));
    return false;
}

bool writeAll(QFileDevice& out, const char* data, qint64 n, const QString& path, QString* error) {
    if (pieceMeetsFullDisk()) {
        out.write(data, n / 2);
        setError(error, diskFullText(path));
        return false;
    }
    // At most 64 KB a call: a larger write makes the page cache take larger blocks of memory, which on a
    // busy machine with fragmented memory cost several times the copy itself.
    constexpr qint64 kPiece = 64 * 1024;
    qint64 done = 0;
    while (done < n) {
        // A short write is followed by one more: on a full disk that one fails and says why.
        const qint64 w = out.write(data + done, qMin(kPiece, n - done));
        if (w <= 0) break;
        done += w;
    }
    if (done == n) return true;
    setError(error, writeFailure(path, out));
    return false;
}

QString writeFailure(const QString& path, const QFileDevice& out) {
    // Qt reports "no space left" as a resource error; a write cut short leaves no error text at all.
    if (out.error() == QFileDevice::ResourceError || diskIsFull(path)) return diskFullText(path);
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), out.errorString());
}

namespace {

// A hidden name for a part file in folder, not used before by this process.
QString partFileName(const QString& folder) {
    static std::atomic<int> counter{0};
    static const QString pid = QString::number(QCoreApplication::applicationPid());   // asked once
    return folder + u'/' + QStringLiteral(".tarrow-%1-%2.part").arg(pid).arg(++counter);
}

#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
// An unnamed file is named through its /proc/self/fd link; without /proc it could not be named at all.
bool unnamedFilesUsable() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}
#endif

}  // namespace

PartFile::~PartFile() { discard(); }

bool PartFile::open(const QString& folder) {
    discard();
    folder_ = folder;
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    if (unnamedFilesUsable()) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 && file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            unnamed_ = true;
            return true;
        }
        if (fd >= 0) ::close(fd);
        // A file system without unnamed files, or a folder refusing them: a named part file says why.
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        file_.setFileName(partFileName(folder));
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return true;
        if (!file_.exists()) return false;   // not a name clash: the folder refuses new files
    }
    return false;
}

bool PartFile::link(const QString& to) {
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    const QByteArray from = "/proc/self/fd/" + QByteArray::number(file_.handle());
    if (!to.isEmpty())
        return ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(to).constData(), AT_SYMLINK_FOLLOW) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = partFileName(folder_);
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
            file_.setFileName(name);
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
#else
    Q_UNUSED(to);
    errno = ENOSYS;
    return false;
#endif
}

// Closes a named part file; an unnamed one stays open until it is named (closing it would delete it).
bool PartFile::close(const QString& to, QString* error) {
    if (!unnamed_) file_.close();
    if (file_.error() == QFileDevice::NoError) return true;
    setError(error, writeFailure(to, file_));
    return false;
}

bool PartFile::commitNoReplace(const QString& to, bool* taken, QString* error) {
    if (taken) *taken = false;
    if (!close(to, error)) return false;
    const auto failed = [&](int why) {
        if (taken) *taken = why == EEXIST;
        if (why == ENOSPC) setError(error, diskFullText(to));
        else setError(error, QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(to), QString::fromLocal8Bit(std::strerror(why))));
        return false;
    };
#ifdef Q_OS_UNIX
    if (unnamed_) {
        // linkat never replaces an entry, nor follows a link at `to`.
        if (!link(to)) return failed(errno);
        unnamed_ = false;
        file_.close();
        file_.setFileName(QString());
        noteCreated(to);   // the file's name was never in the index
        return true;
    }
    const QByteArray f = QFile::encodeName(file_.fileName());
    const QByteArray t = QFile::encodeName(to);
    bool done = false;
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    done = ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0;
    if (!done && errno != EINVAL && errno != ENOSYS) return failed(errno);
#endif
    if (!done && ::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        done = true;
    } else if (!done && errno == EEXIST) {
        return failed(EEXIST);
    } else if (!done) {
        struct stat st;   // a file system without hard links: a checked plain rename
        if (::lstat(t.constData(), &st) == 0 || errno != ENOENT) return failed(EEXIST);
        if (::rename(f.constData(), t.constData()) != 0) return failed(errno);
        done = true;
    }
#else
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink()) return failed(EEXIST);
    if (!QFile::rename(file_.fileName(), to)) return failed(EIO);
#endif
    file_.setFileName(QString());
    noteCreated(to);   // the part file's name was never in the index
    return true;
}

bool PartFile::commitReplace(const QString& to, QString* error) {
    if (!close(to, error)) return false;
    bool done = false;
#ifdef Q_OS_WIN
    done = !(QFileInfo::exists(to) && !QFile::remove(to)) && QFile::rename(file_.fileName(), to);
#else
    if (unnamed_ && link(to)) {   // nothing to replace: named in one step
        unnamed_ = false;
        file_.close();
        file_.setFileName(QString());
        noteCreated(to);
        return true;
    }
    // Only a rename replaces an entry in one step: an unnamed file takes a part name first.
    if (unnamed_ && errno == EEXIST && link(QString())) file_.close();
    done = !unnamed_ && std::rename(QFile::encodeName(file_.fileName()).constData(), QFile::encodeName(to).constData()) == 0;
#endif
    if (!done) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(to), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    file_.setFileName(QString());
    noteCreated(to);
    return true;
}

void PartFile::discard() {
    file_.close();   // an unnamed file goes with its last handle
    if (!file_.fileName().isEmpty()) QFile::remove(file_.fileName());
    file_.setFileName(QString());
    unnamed_ = false;
}

void removePartFiles(const QString& folder) {
    QDirIterator it(resolve(folder), {QStringLiteral(".tarrow-*.part")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) QFile::remove(it.next());
}

struct InputFile::Impl {
    QFile file;
    QString shown;   // the file's name in errors
};

InputFile::InputFile() : impl_(new Impl) {}
InputFile::~InputFile() { delete impl_; }

bool InputFile::open(const QString& path, QString* error) {
    impl_->file.close();
    impl_->file.setFileName(resolve(path));
    impl_->shown = QDir::toNativeSeparators(impl_->file.fileName());
    // The caller reads in pieces of its own: a second buffer would only copy them again, and read ahead
    // of every seek.
    if (!impl_->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(impl_->shown, impl_->file.errorString()));
        return false;
    }
    return true;
}

bool InputFile::openOwn(const QString& path, QString* error) {
    impl_->file.close();
    const QString p = resolve(path);
    impl_->shown = QDir::toNativeSeparators(p);
    return openOwnFile(p, impl_->file, QIODevice::ReadOnly, QStringLiteral("Cannot open"), error);
}

qint64 InputFile::read(char* buffer, qint64 max, QString* error) {
    qint64 total = 0;
    while (total < max) {
        const qint64 n = impl_->file.read(buffer + total, max - total);
        if (n < 0) {
            setError(error, QStringLiteral("Cannot read %1: %2").arg(impl_->shown, impl_->file.errorString()));
            return -1;
        }
        if (n == 0) break;
        total += n;
    }
    return total;
}

bool InputFile::seek(qint64 offset, QString* error) {
    if (impl_->file.seek(offset)) return true;
    setError(error, QStringLiteral("Cannot read %1: %2")
                        .arg(QDir::toNativeSeparators(impl_->file.fileName()), impl_->file.errorString()));
    return false;
}

qint64 InputFile::size() const { return impl_->file.size(); }

void InputFile::close() { impl_->file.close(); }

namespace {

void splitLines(const QByteArray& data, QStringList& lines) {
    lines.clear();
    if (data.isEmpty()) return;
    const QList<QByteArray> raw = data.split('\n');
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (i == raw.size() - 1 && line.isEmpty()) break;  // text after the last line end
        if (line.endsWith('\r')) line.chop(1);
        lines << cp1252::decode(line);
    }
}

}  // namespace

bool readLines(const QString& path, QStringList& lines, QString* error) {
    QByteArray data;
    if (!readFile(path, data, error)) return false;
    splitLines(data, lines);
    return true;
}

bool readOwnLines(const QString& path, QStringList& lines, QString* error) {
    QByteArray data;
    if (!readOwnFile(path, data, error)) return false;
    splitLines(data, lines);
    return true;
}

QByteArray joinLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) {
        out += cp1252::encode(l);
        out += "\r\n";
    }
    return out;
}

bool writeLinesAtomic(const QString& path, const QStringList& lines, QString* error) {
    return writeFileAtomic(path, joinLines(lines), error);
}

namespace faults {
void arm(Kind kind, int nth) {
    FaultState& f = faultState();
    f.kind = kind;
    f.nth = nth;
    f.writes = 0;
}
void fillDiskAt(int nth) {
    faultState().pieces = 0;
    faultState().pieceNth = nth;
}
void killAfterStep(int nth) {
    faultState().killStep = nth;
    faultState().steps = 0;
}
void disarm() {
    arm(Kind::None, 0);
    fillDiskAt(0);
    killAfterStep(0);
}
int writesSinceArmed() { return faultState().writes; }
int stepsSinceArmed() { return faultState().steps; }
}  // namespace faults

}  // namespace fs
