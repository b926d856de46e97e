/*
 * Keeps a folder of .uz2 files in step with the packages that installed maps brought. run() lists
 * those packages and checks each against a JSON manifest in the folder, which records what was
 * written, from which source and at which level. It then writes, keeps, skips or removes each one.
 * Compression runs on several threads that take job indexes from a shared counter; each thread
 * writes only its own Job, and the results enter the manifest after every thread has ended. A dry
 * run decides every action but changes nothing on disk.
 */
#include "redirect/redirect.h"

#include "platform/fs.h"
#include "platform/threads.h"
#include "state/gamefiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace redirect {

namespace {

const QString kUz2 = QStringLiteral(".uz2");

// ---- the manifest ----

// What the manifest knows of one .uz2 name of the folder.
struct Entry {
    // Written means the .uz2 is in the folder. Larger means compression gave no smaller file, so
    // none is kept. Pending means the name is claimed but no finished result is recorded.
    enum class State { Written, Larger, Pending };
    QString file;     // the .uz2's name in the folder
    QString source;   // the package's name in the game, as spelled there
    State state = State::Pending;
    int level = 0;
    // The level and source fields are stored only for Written and Larger entries, and the uz2
    // fields only for Written ones. -1 means the value is not known.
    qint64 sourceSize = -1, sourceTime = -1;
    QString sourceSha1;
    qint64 uz2Size = -1, uz2Time = -1;
    QString uz2Sha1;
};

using Manifest = QHash<QString, Entry>;   // by the .uz2 name's key

const char* stateName(Entry::State s) {
    return s == Entry::State::Written ? "written" : s == Entry::State::Larger ? "larger" : "pending";
}

bool readManifest(const QString& path, Manifest& manifest, QString* error) {
    manifest.clear();
    const QFileInfo info(path);
    // Neither a file nor a dangling link means an empty manifest. A link, even one that leads
    // nowhere, still goes to readOwnFile.
    if (!info.exists() && !info.isSymLink()) return true;   // a folder we never wrote into
    QByteArray bytes;
    if (!fs::readOwnFile(path, bytes, error)) return false;
    // The lambda always returns false, so each check can return its result directly.
    const auto damaged = [&](const QString& what) {
        *error = QStringLiteral("%1 is damaged (%2): move it away to start afresh; the .uz2 files already in the "
                                "folder are then left alone")
                     .arg(path, what);
        return false;
    };
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) return damaged(parse.errorString());
    const QJsonObject root = doc.object();
    // A missing version reads as 0 and counts as damaged.
    if (root.value(u"version").toInt() != 1) return damaged(QStringLiteral("not version 1"));
    for (const QJsonValue& v : root.value(u"files").toArray()) {
        const QJsonObject o = v.toObject();
        Entry e;
        e.file = o.value(u"file").toString();
        e.source = o.value(u"source").toString();
        // Names of this folder only: a manifest can never lead a removal anywhere else.
        if (!fs::isPlainName(e.file) || !e.file.endsWith(kUz2, Qt::CaseInsensitive) || !fs::isPlainName(e.source))
            return damaged(QStringLiteral("a name that is not a .uz2 file of the folder: %1").arg(e.file));
        const QString state = o.value(u"state").toString();
        // Any state text other than the two known ones reads as Pending.
        e.state = state == u"written" ? Entry::State::Written : state == u"larger" ? Entry::State::Larger : Entry::State::Pending;
        e.level = o.value(u"level").toInt();
        // JSON numbers are doubles, so sizes and millisecond times pass through double. A missing
        // field gives -1 through the default.
        e.sourceSize = qint64(o.value(u"sourceSize").toDouble(-1));
        e.sourceTime = qint64(o.value(u"sourceModified").toDouble(-1));
        e.sourceSha1 = o.value(u"sourceSha1").toString();
        e.uz2Size = qint64(o.value(u"uz2Size").toDouble(-1));
        e.uz2Time = qint64(o.value(u"uz2Modified").toDouble(-1));
        e.uz2Sha1 = o.value(u"uz2Sha1").toString();
        // Entries are keyed by the name's key, so a later entry with the same key replaces an
        // earlier one.
        manifest.insert(gamefiles::nameKey(e.file), e);
    }
    return true;
}

bool writeManifest(const QString& path, const Manifest& manifest, QString* error) {
    QList<Entry> entries = manifest.values();
    // Sorting by name, letter case ignored, gives the file the same order on every run, whatever
    // the hash order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.file.compare(b.file, Qt::CaseInsensitive) < 0; });
    QJsonArray files;
    for (const Entry& e : std::as_const(entries)) {
        QJsonObject o{{QStringLiteral("file"), e.file},
                      {QStringLiteral("source"), e.source},
                      {QStringLiteral("state"), QString::fromLatin1(stateName(e.state))}};
        if (e.state != Entry::State::Pending) {
            o.insert(QStringLiteral("level"), e.level);
            o.insert(QStringLiteral("sourceSize"), double(e.sourceSize));
            o.insert(QStringLiteral("sourceModified"), double(e.sourceTime));
            o.insert(QStringLiteral("sourceSha1"), e.sourceSha1);
        }
        if (e.state == Entry::State::Written) {
            o.insert(QStringLiteral("uz2Size"), double(e.uz2Size));
            o.insert(QStringLiteral("uz2Modified"), double(e.uz2Time));
            o.insert(QStringLiteral("uz2Sha1"), e.uz2Sha1);
        }
        files.append(o);
    }
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("files"), files}};
    return fs::writeOwnFileAtomic(path, QJsonDocument(root).toJson(QJsonDocument::Indented), error);
}

// ---- the folder and the game ----

struct Stat {
    bool exists = false;
    bool plain = false;   // a plain file, not a link
    qint64 size = -1;
    qint64 time = -1;     // last change, milliseconds since 1970
};

Stat statOf(const QString& path) {
    const QFileInfo info(path);
    Stat s;
    // A dangling link counts as existing but not plain. Its size and time stay -1, because they
    // are read only when the target exists.
    s.exists = info.exists() || info.isSymLink();
    s.plain = info.isFile() && !info.isSymLink();
    if (info.exists()) {
        s.size = info.size();
        s.time = info.lastModified().toMSecsSinceEpoch();
    }
    return s;
}

bool sha1Of(const QString& path, QString& hex, QString* error) {
    fs::InputFile in;
    if (!in.open(path, error)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // 1 << 18 gives a 262144-byte read buffer.
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size(), error);
        if (n < 0) return false;
        if (n == 0) break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    // The 20-byte digest becomes 40 hexadecimal characters.
    hex = QString::fromLatin1(hash.result().toHex());
    return true;
}

// A package an installed map brought, as the game has it.
struct Source {
    QString key;    // of its .uz2 name
    QString name;   // as spelled in the game
    QString path;
    Stat stat;
};

// The packages the installed maps brought, once each, in the order the records name them.
QList<Source> sourcesOf(const FolderLayout& layout, const QList<MapRecord>& table, QList<Item>& missing) {
    QList<Source> out;
    QSet<QString> seen;
    for (const MapRecord& r : table) {
        // Only records whose installed value is 1 count.
        if (r.installed != 1) continue;
        for (const QString& f : r.files) {
            // Names that are not plain are skipped, as are ".int" files.
            if (!fs::isPlainName(f) || gamefiles::sameName(gamefiles::extensionOf(f), QStringLiteral(".int"))) continue;
            const QString folder = gamefiles::folderFor(layout, f);   // package kinds only: no help files
            if (folder.isEmpty()) continue;
            // The key is that of the package name with ".uz2" added. `seen` makes a package that
            // two maps brought give only one source.
            const QString key = gamefiles::nameKey(f + kUz2);
            if (seen.contains(key)) continue;
            seen.insert(key);
            Source s;
            s.key = key;
            s.path = fs::resolve(folder + f);
            s.stat = statOf(s.path);
            s.name = fs::bareName(s.path);
            // A package the game lacks becomes a Missing item and gets no job. Its key is still
            // marked seen.
            if (!s.stat.exists || !fs::fileExists(s.path)) {
                missing << Item{f + kUz2, s.path, Action::Missing, -1, -1,
                                QStringLiteral("an installed map brought %1, but the game has no such file").arg(f)};
                continue;
            }
            out << s;
        }
    }
    return out;
}

// One .uz2 to write, and what became of it.
struct Job {
    Source source;
    QString onDisk;   // the name our .uz2 has in the folder now (may differ in letter case), or ""
    std::optional<Entry> entry;
    Item item;
    Entry result;
};

QString takenText(const QString& file) {
    return QStringLiteral("%1 is not a file Tarrow wrote: left alone (remove it and run again to have it written)").arg(file);
}

void compressOne(const QString& folder, const fs::EntryFolder& into, int level, Job& job) {
    const Source& s = job.source;
    Item& item = job.item;
    // A failed job keeps its default result entry; run() stores the results of Write and
    // SkipLarger jobs only.
    const auto fail = [&](const QString& why) {
        item.action = Action::Failed;
        item.error = why;
    };
    fs::PartFile part;
    QString error;
    // The .uz2 is written into a PartFile in the folder and takes its real name only at
    // commitReplace.
    if (!part.open(into, item.file, &error)) return fail(error);
    const uz2::FileResult made = uz2::compressInto(s.path, part, level);
    if (!made.ok) return fail(made.error);
    Entry& e = job.result;
    e.file = item.file;
    e.source = s.name;
    e.level = level;
    e.sourceSize = s.stat.size;
    e.sourceTime = s.stat.time;
    e.sourceSha1 = QString::fromLatin1(made.sha1.toHex());
    item.sourceSize = made.sourceSize;
    // An output no smaller than its source is dropped. A 1000-byte package that compresses to 1000
    // bytes or more is recorded as Larger.
    if (made.outputSize >= made.sourceSize) {
        part.discard();
        // An older .uz2 of ours would give clients another version of the package: it goes.
        if (!job.onDisk.isEmpty() && !fs::deleteFile(folder + u'/' + job.onDisk, &error)) return fail(error);
        e.state = Entry::State::Larger;
        item.action = Action::SkipLarger;
        item.uz2Size = made.outputSize;
        return;
    }
    QByteArray uz2Sha1;
    // The part is read back and inflated. Its SHA-1 and inflated size must equal the source's
    // before it may replace anything.
    const uz2::FileResult back = uz2::verifyPart(part, &uz2Sha1);
    if (!back.ok) return fail(back.error);
    if (back.sha1 != made.sha1 || back.outputSize != made.sourceSize)
        return fail(QStringLiteral("%1 as written does not inflate to %2").arg(item.file, s.path));
    if (!part.commitReplace(&error)) return fail(error);
    // The package's name changed its letter case: the .uz2 under the old spelling goes.
    if (!job.onDisk.isEmpty() && job.onDisk != item.file) fs::deleteFile(folder + u'/' + job.onDisk);
    // The size and time written here let a later run recognise the .uz2 as unchanged.
    const Stat written = statOf(folder + u'/' + item.file);
    e.state = Entry::State::Written;
    e.uz2Size = written.size;
    e.uz2Time = written.time;
    e.uz2Sha1 = QString::fromLatin1(uz2Sha1.toHex());
    item.action = Action::Write;
    item.uz2Size = written.size;
}

}  // namespace

QString manifestName() { return QStringLiteral(".tarrow-redirect"); }

QString actionName(Action action) {
    switch (action) {
    case Action::Write: return QStringLiteral("write");
    case Action::Keep: return QStringLiteral("keep");
    case Action::Remove: return QStringLiteral("remove");
    case Action::SkipLarger: return QStringLiteral("skip-larger");
    case Action::Missing: return QStringLiteral("missing");
    case Action::Taken: return QStringLiteral("taken");
    case Action::Failed: return QStringLiteral("failed");
    }
    return {};
}

int Report::count(Action action) const {
    return int(std::count_if(items.cbegin(), items.cend(), [&](const Item& i) { return i.action == action; }));
}

// Only an error, or a Failed, Missing or Taken item, makes a report not whole. Skipped and removed
// items do not.
bool Report::whole() const {
    return error.isEmpty() && count(Action::Failed) == 0 && count(Action::Missing) == 0 && count(Action::Taken) == 0;
}

Report run(const FolderLayout& layout, const QList<MapRecord>& table, const Request& request) {
    Report report;
    const QString folder = QDir::cleanPath(QFileInfo(request.folder).absoluteFilePath());
    const bool folderThere = fs::folderExists(folder);
    // A dry run never makes the folder. With no folder, every onDisk stays empty below.
    if (!folderThere && !request.dryRun && !fs::makeFolders(folder)) {
        report.error = QStringLiteral("Cannot make the folder %1").arg(folder);
        return report;
    }
    const QString manifestPath = folder + u'/' + manifestName();
    Manifest manifest;
    // A damaged or unreadable manifest stops the run with the error and no items.
    if (!readManifest(manifestPath, manifest, &report.error)) return report;

    QList<Source> sources = sourcesOf(layout, table, report.items);
    QSet<QString> wanted;
    // The keys of Missing items count as wanted, so their manifest entries and .uz2 files stay
    // while the game lacks the file.
    for (const Item& m : std::as_const(report.items)) wanted.insert(gamefiles::nameKey(m.file));   // kept as they are
    const fs::FolderIndex index = fs::folderIndex(folder);

    // What each package needs.
    QList<Job> jobs;
    bool manifestChanged = false;
    for (const Source& s : std::as_const(sources)) {
        wanted.insert(s.key);
        Item item{s.name + kUz2, s.path, Action::Write, s.stat.size, -1, {}};
        // onDisk is the folder's spelling of the name, which may differ from item.file in letter
        // case.
        const QString onDisk = folderThere ? index.onDisk(item.file) : QString();
        const Stat there = onDisk.isEmpty() ? Stat{} : statOf(folder + u'/' + onDisk);
        const auto found = manifest.constFind(s.key);
        const std::optional<Entry> entry = found == manifest.cend() ? std::nullopt : std::optional<Entry>(*found);
        // A file under our name that the manifest does not know, or one that is not a plain file,
        // is Taken and never overwritten. A Pending entry with a file present goes on to be
        // written again.
        if (!onDisk.isEmpty() && (!entry || !there.plain)) {
            item.action = Action::Taken;
            item.error = takenText(onDisk);
            report.items << item;
            continue;
        }
        if (entry && entry->state != Entry::State::Pending) {
            // The source must match in spelling, level and size; its time is checked on its own
            // below.
            const bool sameSource = entry->source == s.name && entry->level == request.level &&
                                    entry->sourceSize == s.stat.size;
            // A Larger entry needs no .uz2 in the folder. A Written one needs its file under the
            // same spelling, with the recorded size and time.
            const bool uz2Intact = entry->state == Entry::State::Larger
                                       ? onDisk.isEmpty()
                                       : onDisk == entry->file && there.size == entry->uz2Size && there.time == entry->uz2Time;
            bool same = sameSource && uz2Intact && entry->sourceTime == s.stat.time;
            // When only the source's time differs, the hash decides. A map installed again with
            // the same bytes is kept, and its new time goes into the manifest.
            if (sameSource && uz2Intact && !same) {
                // Written again with the same bytes (a map installed anew): its SHA-1 tells.
                QString sha1, error;
                if (sha1Of(s.path, sha1, &error) && sha1 == entry->sourceSha1) {
                    same = true;
                    manifest[s.key].sourceTime = s.stat.time;
                    manifestChanged = true;
                }
            }
            if (same) {
                item.action = entry->state == Entry::State::Larger ? Action::SkipLarger : Action::Keep;
                item.uz2Size = entry->state == Entry::State::Larger ? -1 : entry->uz2Size;
                report.items << item;
                continue;
            }
        }
        // Everything else becomes a job: no entry, a Pending entry, a changed source or level, or
        // a changed .uz2.
        jobs << Job{s, onDisk, entry, item, {}};
    }

    // What the manifest holds that no installed map brings any more.
    QList<Item> removals;
    QStringList dropped;
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it) {
        if (wanted.contains(it.key())) continue;
        const Entry& e = it.value();
        dropped << it.key();
        const QString onDisk = folderThere ? index.onDisk(e.file) : QString();
        // A Larger entry, or a name with no file in the folder, leaves only a manifest entry to
        // drop.
        if (onDisk.isEmpty() || e.state == Entry::State::Larger) continue;   // nothing of ours there
        const Stat there = statOf(folder + u'/' + onDisk);
        Item item{onDisk, e.source, Action::Remove, e.sourceSize, there.size, {}};
        // A name that is not a plain file is Taken and left in place, but its entry is still
        // dropped.
        if (!there.plain) {
            item.action = Action::Taken;
            item.error = takenText(onDisk);
        }
        removals << item;
    }

    if (!request.dryRun) {
        // Part files left by a run that was killed are removed.
        fs::removePartFiles(folder);   // what a killed run left half-named
        // New names are ours from now on, even if this run is killed before it says what it wrote.
        for (const Job& j : std::as_const(jobs)) {
            if (j.entry) continue;
            Entry pending;
            pending.file = j.item.file;
            pending.source = j.source.name;
            // A new name is claimed as Pending before writing, so if this run is killed a leftover
            // .uz2 under it is rewritten next time rather than called Taken.
            manifest.insert(j.source.key, pending);
            manifestChanged = true;
        }
        // If this write fails, the run stops before any file is removed or written.
        if (manifestChanged && !writeManifest(manifestPath, manifest, &report.error)) return report;

        for (Item& r : removals) {
            if (r.action != Action::Remove) continue;
            QString error;
            if (!fs::deleteFile(folder + u'/' + r.file, &error)) {
                r.action = Action::Failed;
                r.error = error;
                // A failed removal keeps its entry, so the next run tries again.
                dropped.removeOne(gamefiles::nameKey(r.file));
            }
        }
        for (const QString& key : std::as_const(dropped)) manifest.remove(key);

        fs::EntryFolder into;
        // The folder is opened only when there is something to write.
        if (!jobs.isEmpty() && !into.open(fs::resolve(folder), &report.error)) return report;
        std::atomic<int> next{0};
        int done = 0;
        std::mutex told;
        const int total = int(jobs.size());
        // With threads 0, eight ideal threads and three jobs, clamp(8, 1, 3) gives 3. With no jobs
        // it gives 1.
        const int threads = std::clamp(request.threads > 0 ? request.threads : QThread::idealThreadCount(), 1,
                                       std::max(total, 1));
        threads::run(threads, [&] {
            // next++ is atomic, so each index goes to exactly one thread.
            for (int i = next++; i < total; i = next++) {
                compressOne(folder, into, request.level, jobs[i]);
                if (!request.progress) continue;
                // Progress calls are made one at a time, and done is counted under the same lock.
                const std::lock_guard<std::mutex> lock(told);
                request.progress(++done, total, jobs[i].item.file);
            }
        });
        for (const Job& j : std::as_const(jobs)) {
            // Failed jobs leave their manifest entry as it was: the Pending claim or the older
            // result.
            if (j.item.action == Action::Write || j.item.action == Action::SkipLarger)
                manifest.insert(j.source.key, j.result);
        }
        QString error;
        // A failed sync is reported, but the manifest is still written.
        if (!jobs.isEmpty() && !fs::syncFileSystems({folder}, &error)) report.error = error;
        // The manifest is rewritten whenever jobs ran, entries were dropped or a time was
        // refreshed.
        if (!jobs.isEmpty() || !dropped.isEmpty() || manifestChanged) {
            if (!writeManifest(manifestPath, manifest, &error)) report.error = error;
        }
    }

    // In a dry run the job items still read Write, the action that would be taken.
    for (const Job& j : std::as_const(jobs)) report.items << j.item;
    report.items += removals;
    std::sort(report.items.begin(), report.items.end(),
              [](const Item& a, const Item& b) { return a.file.compare(b.file, Qt::CaseInsensitive) < 0; });
    return report;
}

}  // namespace redirect
