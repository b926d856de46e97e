#include "archives/ziparchive.h"

#include "archives/archiveformat.h"
#include "archives/sidebyside.h"
#include "platform/storedfolders.h"
#include "platform/entrynames.h"
#include "platform/fs.h"
#include "platform/threads.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr zip_int64_t kBufferSize = 1 << 20;  // one read/write chunk while extracting

QString libzipError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

QString libzipError(zip_error_t* e) { return QString::fromUtf8(zip_error_strerror(e)); }

// libzip takes paths in UTF-8 on Windows and in the local encoding elsewhere.
QByteArray nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The name an entry is listed under: its stored path with '/' turned into '\\'.
QString listedName(const char* raw) {
    QString name = QString::fromUtf8(raw);
    name.replace(u'/', u'\\');
    return name;
}

bool isFolderEntry(const QString& listed) { return listed.isEmpty() || listed.endsWith(u'\\'); }

bool isLinkEntry(zip_t* za, zip_uint64_t index);

// The listed names of an open archive's entries, folder entries left out, and which of them are links.
ZipArchive::Directory fileEntryNames(zip_t* za) {
    ZipArchive::Directory dir;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    dir.names.reserve(qsizetype(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        const QString listed = listedName(raw);
        if (isFolderEntry(listed)) continue;
        if (isLinkEntry(za, static_cast<zip_uint64_t>(i))) dir.links.insert(dir.names.size());
        dir.names << listed;
    }
    return dir;
}

// The file name an entry is written under: the last part of its stored path. Names that would mean
// something else than a plain file in the destination folder give "".
QString safeBareName(const QString& listed) {
    const QString bare = fs::bareName(listed);
    if (bare == u"." || bare == u"..") return {};
    return bare;
}

bool hasWildcard(const QString& s) { return s.contains(u'*') || s.contains(u'?'); }

// How an FSpecArgs line chooses entries: by stored path (either separator) or bare name, ignoring case;
// '*' and '?' work as wildcards. A line naming one entry exactly as stored chooses that one alone, so
// entries whose names differ only in letter case can be told apart.
struct Pick {
    QString text;
    bool byPath = false;
    bool wildcard = false;
    bool exact = false;   // some entry's stored path or bare name is exactly text
};

QList<Pick> parsePicks(zip_t* za, const QStringList& lines) {
    QList<Pick> picks;
    for (QString line : lines) {
        line.replace(u'/', u'\\');
        // A name with a colon is a stored path too: its bare name is only what follows the colon.
        picks.append({line, line.contains(u'\\') || line.contains(u':'), hasWildcard(line), false});
    }
    if (picks.isEmpty()) return picks;   // every entry is chosen: no names to compare
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        const QString listed = listedName(raw);
        for (Pick& pick : picks)
            if (!pick.wildcard && pick.text == (pick.byPath ? listed : fs::bareName(listed))) pick.exact = true;
    }
    return picks;
}

bool chosen(const QList<Pick>& picks, const QString& listed, const QString& bare) {
    if (picks.isEmpty()) return true;
    for (const Pick& pick : picks) {
        const QString& against = pick.byPath ? listed : bare;
        if (pick.wildcard ? fs::matches(against, pick.text)
                          : against.compare(pick.text, pick.exact ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A link entry: stored by a Unix archiver with the link's file type. Its data is the link's target.
bool isLinkEntry(zip_t* za, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0) return false;
    constexpr zip_uint32_t kTypeMask = 0170000, kLink = 0120000;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kLink;
}

bool wrongPasswordError(int ze) { return ze == ZIP_ER_WRONGPASSWD || ze == ZIP_ER_CRC || ze == ZIP_ER_ZLIB; }

struct ArchiveCloser {
    void operator()(zip_t* za) const {
        if (za) zip_discard(za);
    }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

#ifdef Q_OS_UNIX
// An archive file read through pread() and a read-ahead buffer. libzip asks its file source for 8 KB at
// a time and seeks before each request, which through stdio costs a seek and two reads for every 8 KB;
// here a seek only moves a position.
struct FileSource {
    static constexpr zip_uint64_t kReadAhead = 256 << 10;
    int fd = -1;
    zip_uint64_t size = 0;
    zip_uint64_t pos = 0;
    QByteArray buffer;
    zip_uint64_t bufferStart = 0;
    zip_error_t error;

    zip_int64_t read(char* out, zip_uint64_t len) {
        zip_uint64_t done = 0;
        while (done < len && pos < size) {
            const zip_uint64_t bufferEnd = bufferStart + zip_uint64_t(buffer.size());
            if (pos >= bufferStart && pos < bufferEnd) {
                const zip_uint64_t n = std::min(len - done, bufferEnd - pos);
                std::memcpy(out + done, buffer.constData() + (pos - bufferStart), size_t(n));
                pos += n;
                done += n;
                continue;
            }
            const bool large = len - done >= kReadAhead;   // straight into the caller's memory
            char* target = large ? out + done : nullptr;
            if (!large) {
                buffer.resize(qsizetype(kReadAhead));
                target = buffer.data();
            }
            const zip_uint64_t want = large ? len - done : kReadAhead;
            ssize_t got;
            do {
                got = ::pread(fd, target, size_t(want), off_t(pos));
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                zip_error_set(&error, ZIP_ER_READ, errno);
                return -1;
            }
            if (got == 0) break;
            if (large) {
                pos += zip_uint64_t(got);
                done += zip_uint64_t(got);
            } else {
                buffer.resize(got);
                bufferStart = pos;
            }
        }
        return zip_int64_t(done);
    }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* s = static_cast<FileSource*>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            s->pos = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return s->read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = s->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            ::close(s->fd);
            zip_error_fini(&s->error);
            delete s;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to = zip_source_seek_compute_offset(s->pos, s->size, data, len, &s->error);
            if (to < 0) return -1;
            s->pos = zip_uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(s->pos);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};
#endif

// Opens an archive for reading; on failure *err holds libzip's error code.
zip_t* openForReading(const QString& path, int* err) {
#ifdef Q_OS_UNIX
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = errno;
        if (fd >= 0) ::close(fd);
        if (fd >= 0 && S_ISDIR(st.st_mode)) return zip_open(nativePath(path).constData(), ZIP_RDONLY, err);
        *err = why == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
        return nullptr;
    }
    if (st.st_size == 0) {   // nothing to read ahead: libzip's own answer for an empty file
        ::close(fd);
        return zip_open(nativePath(path).constData(), ZIP_RDONLY, err);
    }
    auto* state = new FileSource;
    state->fd = fd;
    state->size = zip_uint64_t(st.st_size);
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&FileSource::callback, state, &error);
    if (!source) {
        FileSource::callback(state, nullptr, 0, ZIP_SOURCE_FREE);
        *err = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!za) {
        zip_source_free(source);
        *err = zip_error_code_zip(&error);
    }
    zip_error_fini(&error);
    return za;
#else
    return zip_open(nativePath(path).constData(), ZIP_RDONLY, err);
#endif
}

// A file, folder or link (even one pointing nowhere) of that name, ignoring case.
bool existsInAnyForm(const QString& path) {
    const QFileInfo fi(fs::resolve(path));
    return fi.exists() || fi.isSymLink();
}

// One entry to extract, and how it went.
struct ExtractJob {
    zip_uint64_t index = 0;
    QString listed;
    QString bare;
    QString dir;              // the folder it is written into
    const fs::EntryFolder* folder = nullptr;   // that folder, open while the entries are written
    bool encrypted = false;
    zip_uint64_t size = 0;
    bool sizeKnown = false;
    int code = ZipArchive::ZipOk;
    QString reason;
    bool written = false;
};

// Where an entry goes below folder when it keeps its stored folders: false when a part of its stored path
// is no plain name ("", ".", "..", a drive) or a link is on the way, so the entry would not stay inside
// folder. The folders are made here, before any entry is written.
bool placeInFolders(ExtractJob& job, const QString& folder, StoredFolders& storedFolders) {
    const QStringList parts = job.listed.split(u'\\');
    for (const QString& part : parts)
        if (!fs::isPlainName(part) || entrynames::tooLong(part)) return false;
    job.dir = folder;
    for (const QString& part : parts.mid(0, parts.size() - 1)) job.dir += fs::sep() + part;
    QString error;
    switch (storedFolders.make(job.dir, &error)) {
    case StoredFolders::Outcome::Ready: break;
    case StoredFolders::Outcome::Refused: return false;
    case StoredFolders::Outcome::Failed:
        job.code = ZipArchive::ZipErrWrite;
        job.reason = QStringLiteral("cannot make the folder %1").arg(shown(job.dir));
        break;
    }
    return true;
}

// The entries chosen by specs whose file is not there yet; of several entries with the same target only
// the first is taken (an existing file is never overwritten, so the first one wins). Flat, every entry
// goes to folder under its bare name; with folders, below folder with its stored folders. Entries that
// are never written (entrynames::writtenPath) go to *skipped.
QList<ExtractJob> planExtraction(zip_t* za, const QList<Pick>& picks, const QString& folder, bool keepFolders,
                                 QStringList* skipped) {
    QList<ExtractJob> jobs;
    QSet<QString> taken;
    StoredFolders storedFolders(folder);
    // Flat, every target lies in folder: its names are read once, not looked up entry by entry.
    if (!keepFolders)
        for (const fs::Entry& e : fs::find(folder, QStringLiteral("*.*"), fs::AnyFile))
            taken.insert((folder + fs::sep() + e.name).toCaseFolded());
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0 || !st.name) continue;
        ExtractJob job;
        job.index = static_cast<zip_uint64_t>(i);
        job.listed = listedName(st.name);
        job.bare = safeBareName(job.listed);
        if (isFolderEntry(job.listed) || job.bare.isEmpty() || !chosen(picks, job.listed, job.bare)) continue;
        const entrynames::Kind kind = isLinkEntry(za, job.index) ? entrynames::Kind::Link : entrynames::Kind::File;
        const entrynames::Layout layout = keepFolders ? entrynames::Layout::WithFolders : entrynames::Layout::BareNames;
        if (!entrynames::writtenPath(job.listed, kind, layout) || (keepFolders && !placeInFolders(job, folder, storedFolders))) {
            *skipped << job.listed;
            continue;
        }
        if (!keepFolders) job.dir = folder;
        const QString target = job.dir + fs::sep() + job.bare;
        if (taken.contains(target.toCaseFolded()) || (keepFolders && existsInAnyForm(target))) continue;
        taken.insert(target.toCaseFolded());
        job.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        job.sizeKnown = st.valid & ZIP_STAT_SIZE;
        job.size = job.sizeKnown ? st.size : 0;
        jobs << job;
    }
    return jobs;
}

// Streams one entry into a fresh hidden file in its folder, then renames it to its bare name. On any
// failure the hidden file is deleted, so no partial or garbage file is ever left.
void writeEntry(zip_t* za, ExtractJob& job, const QByteArray& password, char* buffer) {
    zip_file_t* zf = job.encrypted ? zip_fopen_index_encrypted(za, job.index, 0, password.constData())
                                   : zip_fopen_index(za, job.index, 0);
    if (!zf) {
        const int ze = zip_error_code_zip(zip_get_error(za));
        job.code = job.encrypted && ze == ZIP_ER_WRONGPASSWD ? ZipArchive::ZipErrPassword : ZipArchive::ZipErrRead;
        job.reason = ze == ZIP_ER_WRONGPASSWD ? QStringLiteral("wrong password") : libzipError(zip_get_error(za));
        zip_error_clear(za);
        return;
    }
    fs::PartFile part;
    if (!part.open(*job.folder, job.bare, &job.reason)) {
        zip_fclose(zf);
        job.code = ZipArchive::ZipErrWrite;
        return;
    }
    zip_uint64_t total = 0;
    for (;;) {
        // Never more than one byte past the declared size: that byte already shows the entry is damaged.
        zip_uint64_t want = static_cast<zip_uint64_t>(kBufferSize);
        if (job.sizeKnown) want = std::min(want, job.size - total + 1);
        const zip_int64_t got = zip_fread(zf, buffer, want);
        if (got < 0) {
            const int ze = zip_error_code_zip(zip_file_get_error(zf));
            const bool wrongPassword = job.encrypted && wrongPasswordError(ze);
            job.code = wrongPassword ? ZipArchive::ZipErrPassword : ZipArchive::ZipErrRead;
            job.reason = wrongPassword ? QStringLiteral("wrong password") : libzipError(zip_file_get_error(zf));
            break;
        }
        if (got == 0) break;
        if (job.sizeKnown && total + static_cast<zip_uint64_t>(got) > job.size) {
            job.code = ZipArchive::ZipErrRead;
            job.reason = QStringLiteral("the archive is damaged: the entry holds more than its declared size");
            break;
        }
        if (!part.write(buffer, got, &job.reason)) {
            job.code = ZipArchive::ZipErrWrite;
            break;
        }
        total += static_cast<zip_uint64_t>(got);
    }
    zip_fclose(zf);

    zip_stat_t st;
    if (job.code == ZipArchive::ZipOk && zip_stat_index(za, job.index, 0, &st) == 0) {
        if ((st.valid & ZIP_STAT_SIZE) && st.size != total) {
            job.code = ZipArchive::ZipErrRead;
            job.reason = QStringLiteral("the entry's data is incomplete");
        } else if (st.valid & ZIP_STAT_MTIME) {
            part.setModified(qint64(st.mtime));
        }
    }
    if (job.code != ZipArchive::ZipOk) return;   // the part file goes with `part`
    // The plan found no entry of this name in any case, so it is written as named.
    bool taken = false;
    QString error;
    if (part.commitNoReplace(&taken, &error)) {
        job.written = true;
        return;
    }
    // Another entry of that name appeared meanwhile: it stays, as an existing file always does.
    if (!taken) {
        job.code = ZipArchive::ZipErrWrite;
        job.reason = error;
    }
}

// Several large entries are extracted side by side, each thread with its own handle on the archive.
int workerCount(const QList<ExtractJob>& jobs) {
    archive::ExtractionLoad load;
    for (const ExtractJob& j : jobs)
        if (j.code == ZipArchive::ZipOk) load.add(qint64(qMin<zip_uint64_t>(j.size, zip_uint64_t(std::numeric_limits<qint64>::max()))));
    return load.threads();
}

void runExtraction(const QString& archivePath, zip_t* za, QList<ExtractJob>& jobs, const QByteArray& password) {
    // Each folder written into is opened once, before any entry is written.
    fs::EntryFolders folders;
    for (ExtractJob& job : jobs) {
        if (job.code != ZipArchive::ZipOk) continue;
        job.folder = folders.open(job.dir, &job.reason);
        if (!job.folder) job.code = ZipArchive::ZipErrWrite;
    }
    ExtractJob* const all = jobs.data();
    const qsizetype count = jobs.size();
    std::atomic<qsizetype> next{0};
    const auto work = [&](zip_t* handle) {
        const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        for (qsizetype k = next++; k < count; k = next++)
            if (all[k].code == ZipArchive::ZipOk) writeEntry(handle, all[k], password, buffer.get());
    };
    const int workers = workerCount(jobs);
    std::vector<ArchivePtr> handles;
    for (int t = 1; t < workers; ++t) {
        int err = 0;
        zip_t* handle = openForReading(archivePath, &err);
        if (!handle) break;
        handles.emplace_back(handle);
    }
    std::atomic<size_t> taken{0};   // handle 0 is za, the others each thread's own
    threads::run(int(handles.size()) + 1, [&] {
        const size_t mine = taken++;
        work(mine == 0 ? za : handles[mine - 1].get());
    });
}

}  // namespace

void settleTimeZoneForArchives() {
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
#endif
}

ZipArchive::ZipArchive() {
    AddStoreSuffixes = {"gif", "png", "z",   "zip", "zoo", "arc", "lzh", "arj", "taz",
                        "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar"};
}

ZipArchive::~ZipArchive() = default;

void ZipArchive::fail(int code, const QString& message) {
    if (errCode_ == ZipOk) {
        errCode_ = code;
        errMessage_ = message;
    }
}

void ZipArchive::begin() {
    errCode_ = ZipOk;
    errMessage_.clear();
    successCnt_ = 0;
    if (passwordArchive_ != zipFileName_) {
        password_.clear();
        passwordArchive_ = zipFileName_;
        passwordState_ = PasswordState::Unknown;
    }
    // A refusal or a cancel counts for one operation; the next one may ask again.
    if (passwordState_ != PasswordState::Known) passwordState_ = PasswordState::Unknown;
}

void ZipArchive::tell(const QString& text, bool warning) { notices_.append({warning, text}); }

QList<ArchiveNotice> ZipArchive::takeNotices() { return std::exchange(notices_, {}); }

void ZipArchive::setZipFileName(const QString& path) {
    zipFileName_ = path;
    readDirectory(true);
}

bool ZipArchive::readQuietly(const QString& path) {
    zipFileName_ = path;
    errCode_ = ZipOk;
    errMessage_.clear();
    if (readDirectory(false)) return true;
    fail(ZipErrArchive, readError_.isEmpty() ? QStringLiteral("the archive is gone") : readError_);
    return false;
}

bool ZipArchive::readDirectory(bool report) {
    directory_ = {};
    unreadableReported_ = false;
    readError_.clear();
    if (zipFileName_.isEmpty()) return false;
    // The name as given is opened straight away (the database update lists hundreds of archives this
    // way); only a name that does not exist as written is looked up ignoring case.
    QString path = zipFileName_;
    int err = 0;
    ArchivePtr za(openForReading(path, &err));
    if (!za && err == ZIP_ER_NOENT) {
        path = fs::resolve(zipFileName_);
        if (path == zipFileName_ || !QFile::exists(path)) return false;  // a new archive, made by Add()
        za.reset(openForReading(path, &err));
    }
    if (!za) {
        readError_ = libzipError(err);
        if (report) tell(QStringLiteral("Cannot read the ZIP archive %1:\n%2").arg(shown(path), readError_));
        unreadableReported_ = report;
        return false;
    }
    directory_ = fileEntryNames(za.get());
    return true;
}

std::optional<ZipArchive::Directory> ZipArchive::listEntries(const QString& path) {
    int err = 0;
    const ArchivePtr za(openForReading(path, &err));
    if (!za) return std::nullopt;
    return fileEntryNames(za.get());
}

QString ZipArchive::streamEntry(const QString& path, const QString& stored,
                                const std::function<bool(const char*, qint64)>& sink) {
    int err = 0;
    const ArchivePtr za(openForReading(path, &err));
    if (!za) return QStringLiteral("Cannot read %1: %2").arg(shown(path), libzipError(err));
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    zip_int64_t index = -1;
    for (zip_int64_t i = 0; i < n && index < 0; ++i) {
        const char* raw = zip_get_name(za.get(), zip_uint64_t(i), 0);
        if (raw && listedName(raw) == stored) index = i;
    }
    const QString where = fs::bareName(path) + QStringLiteral(": ") + stored;
    if (index < 0) return where + QStringLiteral(": no such entry");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        st.encryption_method != ZIP_EM_NONE)
        return where + QStringLiteral(": the entry is encrypted");
    zip_file_t* zf = zip_fopen_index(za.get(), zip_uint64_t(index), 0);
    if (!zf) return where + QStringLiteral(": ") + libzipError(zip_get_error(za.get()));
    std::vector<char> buffer(size_t(64 * 1024));
    QString error;
    for (;;) {
        const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
        if (got < 0) {
            error = where + QStringLiteral(": ") + libzipError(zip_file_get_error(zf));
            break;
        }
        if (got == 0 || !sink(buffer.data(), qint64(got))) break;
    }
    zip_fclose(zf);
    return error;
}

QString ZipArchive::extractionFolder() {
    QString folder = ExtrBaseDir;
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
    if (folder.isEmpty()) return {};
    if (!fs::folderExists(folder) && !fs::makeFolders(folder)) return {};
    return fs::resolve(folder);
}

ZipArchive::PasswordState ZipArchive::askPassword() {
    if (passwordState_ != PasswordState::Unknown) return passwordState_;
    QString answer;
    if (OnPassword) OnPassword(answer);
    if (answer.isEmpty()) return passwordState_ = PasswordState::Cancelled;
    password_ = answer;
    return passwordState_ = PasswordState::Known;
}

int ZipArchive::Extract() {
    QStringList specs;
    for (const QString& line : std::as_const(FSpecArgs))
        if (!line.trimmed().isEmpty()) specs << line.trimmed();
    FSpecArgs.clear();
    const bool keepFolders = std::exchange(KeepFolders, false);
    begin();

    const QString archive = fs::resolve(zipFileName_);
    int err = 0;
    ArchivePtr za(archive.isEmpty() ? nullptr : openForReading(archive, &err));
    if (!za) {
        const QString why = archive.isEmpty() ? QStringLiteral("no archive given") : libzipError(err);
        fail(ZipErrArchive, QStringLiteral("Cannot open the ZIP archive %1:\n%2").arg(shown(archive), why));
        // Naming the archive already told the user it cannot be read: one box is enough.
        if (!unreadableReported_) tell(errMessage_);
        return errCode_;
    }
    const QString folder = extractionFolder();
    if (folder.isEmpty()) {
        fail(ZipErrFolder, QStringLiteral("Cannot extract %1: the folder %2 cannot be made")
                               .arg(fs::bareName(archive), shown(ExtrBaseDir)));
        tell(errMessage_);
        return errCode_;
    }

    QStringList skipped;
    QList<ExtractJob> jobs = planExtraction(za.get(), parsePicks(za.get(), specs), folder, keepFolders, &skipped);
    if (!skipped.isEmpty()) tell(entrynames::skippedWarning(fs::bareName(archive), skipped), true);
    if (std::any_of(jobs.cbegin(), jobs.cend(), [](const ExtractJob& j) { return j.encrypted; }) &&
        askPassword() != PasswordState::Known) {
        for (ExtractJob& j : jobs)
            if (j.encrypted) j.code = ZipErrPasswordCancelled, j.reason = QStringLiteral("no password given");
    }
    runExtraction(archive, za.get(), jobs, password_.toUtf8());

    QStringList failures;
    for (const ExtractJob& j : jobs) {
        if (j.written) ++successCnt_;
        if (j.code == ZipOk) continue;
        fail(j.code, j.listed + ": " + j.reason);
        if (j.code == ZipErrPasswordCancelled) continue;  // the user chose it: no box
        if (j.code == ZipErrPassword) {
            password_.clear();
            passwordState_ = PasswordState::Rejected;
        }
        failures << j.listed + ": " + j.reason;
    }
    reportEntryFailures(failures);
    return errCode_;
}

void ZipArchive::reportEntryFailures(const QStringList& lines) {
    if (lines.isEmpty()) return;
    constexpr int kShown = 10;
    QString text = QStringLiteral("Some files could not be extracted from the ZIP archive %1:\n")
                       .arg(shown(fs::resolve(zipFileName_)));
    text += lines.mid(0, kShown).join(u'\n');
    if (lines.size() > kShown) text += QStringLiteral("\n... and %1 more").arg(lines.size() - kShown);
    tell(text);
}

bool ZipArchive::isStored(const QString& file) const {
    const QString bare = fs::bareName(file);
    const int dot = bare.lastIndexOf(u'.');
    if (dot < 0) return false;
    return AddStoreSuffixes.contains(bare.mid(dot + 1), Qt::CaseInsensitive);
}

// The files the FSpecArgs lines name: a path, or a folder with a pattern in its last part.
QStringList ZipArchive::filesToAdd(const QStringList& specs, QStringList& missing) const {
    QStringList files;
    for (const QString& raw : specs) {
        const QString spec = raw.trimmed();
        if (spec.isEmpty()) continue;
        const QString bare = fs::bareName(spec);
        if (hasWildcard(bare)) {
            const QString folder =
                bare.size() < spec.size() ? spec.left(spec.size() - bare.size() - 1) : QStringLiteral(".");
            for (const fs::Entry& e : fs::find(folder, bare, fs::Hidden | fs::System))
                if (!e.isFolder) files << fs::resolve(folder + fs::sep() + e.name);
        } else if (fs::fileExists(spec)) {
            files << fs::resolve(spec);
        } else {
            missing << spec;
        }
    }
    return files;
}

int ZipArchive::Add() {
    const QStringList specs = FSpecArgs;
    FSpecArgs.clear();
    begin();

    QStringList missing;
    QStringList files = filesToAdd(specs, missing);
    const QString archive = fs::resolve(zipFileName_);
    files.removeAll(archive);  // never add the archive to itself
    QStringList failures;
    for (const QString& m : missing) failures << QStringLiteral("%1: file not found").arg(shown(m));
    for (const QString& f : failures) fail(ZipErrAddFile, f);
    if (files.isEmpty()) {
        if (!failures.isEmpty())
            tell(QStringLiteral("Nothing could be added to the ZIP archive %1:\n%2")
                          .arg(shown(archive), failures.join(u'\n')));
        return errCode_;
    }

    int err = 0;
    ArchivePtr za(archive.isEmpty() ? nullptr : zip_open(nativePath(archive).constData(), ZIP_CREATE, &err));
    if (!za) {
        const QString why = archive.isEmpty() ? QStringLiteral("no archive given") : libzipError(err);
        errCode_ = ZipOk;
        fail(ZipErrArchive, QStringLiteral("Cannot open the ZIP archive %1:\n%2").arg(shown(archive), why));
        // Naming the archive already told the user it cannot be read: one box is enough.
        if (!unreadableReported_) tell(errMessage_);
        return errCode_;
    }

    int added = 0;
    for (const QString& file : files) {
        const QByteArray name = fs::bareName(file).toUtf8();
        zip_source_t* src = zip_source_file(za.get(), nativePath(file).constData(), 0, -1);  // -1: to the end of the file
        const zip_int64_t idx =
            src ? zip_file_add(za.get(), name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            if (src) zip_source_free(src);
            failures << QStringLiteral("%1: %2").arg(shown(file), QString::fromUtf8(zip_strerror(za.get())));
            fail(ZipErrAddFile, failures.last());
            continue;
        }
        const bool store = isStored(file) || AddCompLevel <= 0;
        zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 store ? 0 : static_cast<zip_uint32_t>(qBound(1, AddCompLevel, 9)));
        ++added;
    }

    if (zip_close(za.get()) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(za.get()));
        errCode_ = ZipOk;
        fail(ZipErrSave, QStringLiteral("Cannot write the ZIP archive %1:\n%2").arg(shown(archive), why));
        tell(errMessage_);
        readDirectory(false);
        return errCode_;
    }
    za.release();  // zip_close freed it
    successCnt_ = added;
    if (!failures.isEmpty())
        tell(QStringLiteral("Some files could not be added to the ZIP archive %1:\n%2")
                      .arg(shown(archive), failures.join(u'\n')));
    readDirectory(false);
    return errCode_;
}

// ---------------------------------------------------------------------------------------------------
// ZIP in the table of formats: each call has its own component, so no setting of one run is left for the
// next and several threads may list at once.

namespace archive {

namespace {

class ZipFormat final : public ArchiveFormat {
public:
    QString name() const override { return QStringLiteral("ZIP"); }
    QStringList extensions() const override { return {QStringLiteral(".zip")}; }
    bool recognises(QIODevice& device) const override {
        const QByteArray head = device.read(4);
        // A local file header, an empty archive's directory end, or a spanned archive's marker.
        return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4) ||
               head == QByteArray("PK\x07\x08", 4);
    }

    Listing list(const QString& path, Reading reading, Context&) const override {
        Listing listing;
        listing.format = this;
        ZipArchive zip;
        if (reading == Reading::Quiet) {
            if (!zip.readQuietly(path)) listing.error = zip.ErrMessage();
        } else {
            zip.setZipFileName(path);   // a damaged archive lists nothing; the notice says why
        }
        const QStringList names = zip.entryNames();
        listing.entries.reserve(names.size());
        for (int i = 0; i < names.size(); ++i) listing.entries.append({names[i], -1, false, false, zip.isLink(i)});
        listing.notices = zip.takeNotices();
        return listing;
    }
    bool listsSideBySide() const override { return true; }

    // Flat is the component's own layout; with folders each chosen entry keeps its stored folders.
    Extraction extract(const QString& path, const QString& folder, Layout layout, const QStringList& only,
                       Context& context) const override {
        Extraction result;
        ZipArchive zip;
        zip.OnPassword = [&](QString& password) { password = context.password(path); };
        zip.ExtrBaseDir = folder;
        zip.FSpecArgs = only;
        zip.KeepFolders = layout == Layout::Folders;
        zip.setZipFileName(path);
        const int code = zip.Extract();
        if (code == ZipArchive::ZipErrPassword) context.refused(path);
        if (code >= 10) {
            result.error = zip.ErrMessage().isEmpty() ? QStringLiteral("error %1").arg(code) : zip.ErrMessage();
            result.told = true;
        }
        result.notices = zip.takeNotices();
        return result;
    }

    QString stream(const QString& path, const QString& stored, const Sink& sink) const override {
        return ZipArchive::streamEntry(path, stored, sink);
    }

    // Every entry the component lists (it leaves folders out) is a file, with or without an extension.
    QList<ListedFile> files(const QList<Entry>& entries) const override {
        QList<ListedFile> out;
        out.reserve(entries.size());
        for (const Entry& entry : entries) {
            const QString bare = fs::bareName(entry.stored);
            if (bare.isEmpty() || bare == u"." || bare == u"..") continue;
            out.append({bare, entry.stored});
        }
        return out;
    }
    // Extracted flat, an entry is written under its bare name whatever folders it is stored in.
    QList<ListedFile> writtenFiles(const QList<Entry>& entries) const override {
        return writtenAs(entries, entrynames::Layout::BareNames);
    }
};

}  // namespace

const ArchiveFormat& zipFormat() {
    static const ZipFormat format;
    return format;
}

}  // namespace archive
