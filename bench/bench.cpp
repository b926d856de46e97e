// What the user waits for, side by side with the standard tools that do the same job, on the same data,
// in the same run. Both sides run the same way: as whole processes (ours through tarrow-cli, bench_run or
// bench_extract), in turns, each under /usr/bin/time for its peak memory. Prints one table of medians,
// spreads and ratios.
//
//   tarrow_bench --data FOLDER [--rounds N] [--only install,cli,uninstall,zip,rar,files,update,cache,startup,save,scan,refill,redirect]
//
// FOLDER is scratch space (about 2.5 GB); the data is made there on first use and kept for reruns.

#include "database/maplists.h"
#include "database/records.h"
#include "support/game_fixture.h"
#include "support/rar_writer.h"
#include "support/real_map.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------
// Odds and ends


QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

void note(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

[[noreturn]] void die(const QString& text) {
    std::fprintf(stderr, "bench: %s\n", qPrintable(text));
    std::exit(2);
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Bytes in all plain files below folder.
qint64 bytesBelow(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
}

// Where the files a timed run wrote go when the case is put back. They are moved there and deleted
// only between rows: on ext4 without a journal, creating a file first steps over every inode
// of its block group freed in the last minute, so a side that creates thousands of files right after
// thousands were deleted pays for the deletion too (and more with every round). Set aside, the
// inodes stay in use and each timed run creates its files as a user's would.
QString& trashFolder() {
    static QString folder;
    return folder;
}

qint64& bytesSetAside() {
    static qint64 bytes = 0;
    return bytes;
}

void setAside(const QString& path) {
    static int counter = 0;
    const QFileInfo info(path);
    if (!info.exists()) return;
    bytesSetAside() += info.isDir() ? bytesBelow(path) : info.size();
    const QString to = trashFolder() + "/" + QString::number(++counter);
    if (trashFolder().isEmpty() || !QDir().mkpath(trashFolder()) || !QFile::rename(path, to)) die("cannot set aside " + path);
}

// Between two rows, once the files set aside take much room.
void emptyTrashIfLarge() {
    if (bytesSetAside() < (qint64(1) << 30)) return;
    QDir(trashFolder()).removeRecursively();
    bytesSetAside() = 0;
}

void freshFolder(const QString& path) {
    setAside(path);
    if (!QDir().mkpath(path)) die("cannot make " + path);
}

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 0) + " MB"; }

// ---------------------------------------------------------------------------------------------------
// Data: random bytes (incompressible, like packed textures) and word soup (compresses about 3:1, like
// the game's text-heavy packages and scripts).

std::mt19937_64& rng() {
    static std::mt19937_64 r(20030101);
    return r;
}

QByteArray randomBytes(qint64 size) {
    QByteArray b(size, Qt::Uninitialized);
    auto* p = reinterpret_cast<quint64*>(b.data());
    for (qint64 i = 0; i < size / 8; ++i) p[i] = rng()();
    for (qint64 i = size / 8 * 8; i < size; ++i) b[i] = char(rng()());
    return b;
}

QByteArray wordSoup(qint64 size) {
    static const char* const words[] = {"Engine",   "Texture",  "Mesh",    "Actor",    "Pawn",     "Bot",
                                        "Flag",     "Team",     "Red",     "Blue",     "Shield",   "Ammo",
                                        "Weapon",   "Light",    "Brush",   "Zone",     "Volume",   "Sound",
                                        "Path",     "Node",     "Spawn",   "Trigger",  "Mover",    "Emitter",
                                        "Material", "Shader",   "Combiner","Palette",  "Skybox",   "Terrain",
                                        "Decal",    "Karma",    "Ragdoll", "Vehicle",  "Jump",     "Pad"};
    constexpr int kWords = sizeof(words) / sizeof(words[0]);
    QByteArray b;
    b.reserve(size + 32);
    while (b.size() < size) {
        const quint64 r = rng()();
        b += words[r % kWords];
        b += char('0' + (r >> 8) % 10);
        b += (r >> 16) % 7 == 0 ? '\n' : ' ';
        if ((r >> 24) % 5 == 0) {
            const quint32 v = quint32(r >> 32);
            b.append(reinterpret_cast<const char*>(&v), 2);
        }
    }
    b.truncate(size);
    return b;
}

QByteArray mixed(qint64 size, int i) { return i % 2 ? randomBytes(size) : wordSoup(size); }

struct Content {
    QString name;
    QByteArray data;
};

// A ZIP archive written with libzip, deflated at level 6 (what map makers' tools write).
void makeZip(const QString& path, const QList<Content>& entries, int level = 6) {
    QFile::remove(path);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) die("cannot create " + path);
    for (const Content& c : entries) {
        zip_source_t* src = zip_source_buffer(za, c.data.constData(), zip_uint64_t(c.data.size()), 0);
        const zip_int64_t idx = zip_file_add(za, c.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) die("cannot add to " + path);
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, zip_uint32_t(level));
    }
    if (zip_close(za) != 0) die("cannot write " + path);
}

// ---------------------------------------------------------------------------------------------------
// Timing: every side is a process run under /usr/bin/time; wall time from here, CPU time from the
// children's resource usage, peak memory from time's report.

using Clock = std::function<void()>;

struct Sample {
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
    double work = 0;   // the time the process itself says its work took ("work-ms N"), when it says
};

double cpuOfChildren() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs an outside program to its end. Dies when it cannot be started or (when it must succeed) fails.
Sample runProcess(const QString& program, const QStringList& args, bool mustSucceed = true, QString* output = nullptr) {
    QProcess p;
    // What bench_run says is read (its work time, its counts); the standard tools' output goes nowhere.
    if (!output && !program.endsWith(QStringLiteral("/bench_run"))) p.setStandardOutputFile(QProcess::nullDevice());
    const double cpuBefore = cpuOfChildren();
    QElapsedTimer t;
    t.start();
    p.start("/usr/bin/time", QStringList{"-f", "tarrow-bench-peak %M", program} + args);
    if (!p.waitForStarted(-1)) die("/usr/bin/time cannot be started (scripts/deps.sh installs it)");
    p.waitForFinished(-1);
    Sample s;
    s.wall = double(t.nsecsElapsed()) / 1e9;
    s.cpu = cpuOfChildren() - cpuBefore;
    const QString report = QString::fromLocal8Bit(p.readAllStandardError());
    const auto m = QRegularExpression("tarrow-bench-peak (\\d+)").match(report);
    if (m.hasMatch()) s.peakMb = m.captured(1).toDouble() / 1024;
    const QString said = QString::fromLocal8Bit(p.readAllStandardOutput());
    const auto work = QRegularExpression("work-ms ([0-9.]+)").match(said);
    if (work.hasMatch()) s.work = work.captured(1).toDouble() / 1000;
    if (output) *output = said;
    if (mustSucceed && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
        die(QStringLiteral("%1 %2 failed:\n%3").arg(program, args.join(' '), report));
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Stats {
    double median = 0, min = 0, max = 0, cpu = 0, peakMb = 0, work = 0;
};

Stats statsOf(const std::vector<Sample>& samples) {
    std::vector<double> wall, cpu, work;
    Stats st;
    for (const Sample& s : samples) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
        work.push_back(s.work);
        st.peakMb = std::max(st.peakMb, s.peakMb);
    }
    st.median = median(wall);
    st.min = *std::min_element(wall.begin(), wall.end());
    st.max = *std::max_element(wall.begin(), wall.end());
    st.cpu = median(cpu);
    st.work = median(work);
    return st;
}

struct Side {
    QString name;
    Clock prepare;   // not timed (emptying the destination folder)
    QString program;
    QStringList args;
    bool mustSucceed = true;
    Sample run() const {
        if (prepare) prepare();
        ::sync();   // what the last side (or the preparation) left dirty is not written back on this side's time
        return runProcess(program, args, mustSucceed);
    }
};

struct Row {
    QString operation;
    QString data;
    std::optional<Stats> ours;
    QString peerName;
    std::optional<Stats> peer;
    QString goal;
    std::optional<double> limit;   // ratio goal
    QString remark;
    std::optional<double> ratio;   // set for rows whose ratio is not ours / peer
};

QList<Row>& rows() {
    static QList<Row> r;
    return r;
}

// Runs ours and each peer in turns (one warm-up of each first), `rounds` times; the row compares ours
// with the first peer, the remark with the others. Short operations get three times the rounds.
Row& compare(const QString& operation, const QString& data, const Side& ours, const QList<Side>& peers, int rounds,
             const QString& goal, std::optional<double> limit) {
    note(QStringLiteral("== %1 (%2)").arg(operation, data));
    const double warm = ours.run().wall;
    for (const Side& p : peers) p.run();
    const int n = warm < 0.25 ? rounds * 3 : rounds;
    std::vector<Sample> mine;
    std::vector<std::vector<Sample>> theirs(size_t(peers.size()));
    for (int r = 0; r < n; ++r) {
        mine.push_back(ours.run());
        for (qsizetype i = 0; i < peers.size(); ++i) theirs[size_t(i)].push_back(peers[i].run());
    }
    Row row{operation, data, statsOf(mine), {}, {}, goal, limit, {}, {}};
    note(QStringLiteral("   ours %1 s").arg(row.ours->median, 0, 'f', 3));
    QStringList others;
    for (qsizetype i = 0; i < peers.size(); ++i) {
        const Stats st = statsOf(theirs[size_t(i)]);
        note(QStringLiteral("   %1 %2 s").arg(peers[i].name).arg(st.median, 0, 'f', 3));
        if (i == 0) {
            row.peer = st;
            row.peerName = peers[i].name;
        } else {
            others << QStringLiteral("against %1: %2 ms, ratio %3")
                          .arg(peers[i].name)
                          .arg(st.median * 1000, 0, 'f', 0)
                          .arg(row.ours->median / st.median, 0, 'f', 2);
        }
    }
    row.remark = others.join(QStringLiteral("; "));
    rows() << row;
    emptyTrashIfLarge();
    return rows().last();
}

// ---------------------------------------------------------------------------------------------------
// The cases

struct Bench {
    QString data;     // the data folder
    QString runner;      // bench_run
    QString extractor;   // bench_extract
    QString cli = QStringLiteral(TARROW_CLI);
    int rounds = 5;

    QString path(const QString& rel) const { return data + "/" + rel; }

    // A made thing is kept for reruns: a marker beside it says it is complete.
    bool made(const QString& p) const { return QFile::exists(p + ".made"); }
    void markMade(const QString& p) const { writeFile(p + ".made", ""); }

    // ~200 MB archive: six random 25 MiB packages, four word-soup 25 MiB packages, 30 small files.
    QString mapZip() {
        const QString p = path("map.zip");
        if (made(p)) return p;
        note("making " + p);
        QList<Content> entries;
        for (int i = 0; i < 10; ++i)
            entries << Content{QStringLiteral("Textures/Big%1.utx").arg(i), i < 6 ? randomBytes(25 << 20) : wordSoup(25 << 20)};
        for (int i = 0; i < 30; ++i)
            entries << Content{QStringLiteral("System/Small%1.u").arg(i), mixed(100 << 10, i)};
        entries << Content{QStringLiteral("Maps/CTF-Bench.ut2"), wordSoup(3 << 20)};
        makeZip(p, entries);
        markMade(p);
        return p;
    }

    // Many 20 KB textures (half random, half word soup) and the map that uses them.
    QList<Content> manyFiles(int count, const QString& map, int size = 20 << 10) {
        QList<Content> entries;
        for (int i = 0; i < count; ++i)
            entries << Content{QStringLiteral("Textures/%1-Tex%2.utx").arg(map).arg(i, 4, 10, QLatin1Char('0')), mixed(size, i)};
        entries << Content{"Maps/" + map + ".ut2", wordSoup(size)};
        return entries;
    }

    QString manyZip(int count) {
        const QString p = path(QStringLiteral("many%1.zip").arg(count));
        if (made(p)) return p;
        note("making " + p);
        makeZip(p, manyFiles(count, QStringLiteral("DM-Many%1").arg(count)));
        markMade(p);
        return p;
    }

    // Stored entries, named as the rar compressor names them: RAR 4 with '\', RAR 5 with '/'.
    QString manyRar(int version, int count) {
        const QString p = path(QStringLiteral("many%1-rar%2.rar").arg(count).arg(version));
        if (made(p)) return p;
        note("making " + p);
        QList<RarEntry> entries;
        for (const Content& c : manyFiles(count, QStringLiteral("DM-Many%1").arg(count)))
            entries << RarEntry{version == 4 ? QString(c.name).replace('/', '\\') : c.name, c.data};
        if (!writeFile(p, version == 4 ? rar4Bytes(entries) : rar5Bytes(entries))) die("cannot write " + p);
        markMade(p);
        return p;
    }

    // Compressed entries as the rar compressor wrote them: the 20,111-byte LZ entry of the real RAR 4
    // sample (or its PPMd twin), the 4,096-byte entry of the real RAR 5 sample, each repeated under
    // count texture names and a map name.
    QString compressedRar(int version, int count, bool ppmd = false) {
        const QString p = path(QStringLiteral("many%1-rar%2%3-packed.rar").arg(count).arg(version).arg(ppmd ? "-ppmd" : ""));
        if (made(p)) return p;
        note("making " + p);
        const QString sample = QStringLiteral(TARROW_TEST_DATA_DIR "/rar/") +
                               (version == 5 ? "rar5-compressed.rar" : ppmd ? "rar4-ppmd.rar" : "rar4-compressed.rar");
        QFile f(sample);
        if (!f.open(QIODevice::ReadOnly)) die("cannot read " + sample);
        QStringList names;
        const QString map = QStringLiteral("DM-Packed%1").arg(count);
        const QString sep = version == 5 ? "/" : "\\";
        for (int i = 0; i < count; ++i) names << QStringLiteral("Textures%1%2-Tex%3.utx").arg(sep, map).arg(i, 4, 10, QLatin1Char('0'));
        names << "Maps" + sep + map + ".ut2";
        const QByteArray bytes = rarCopiesOf(f.readAll(), version == 5 ? "test1.bin" : "LibarchiveAddingTest.html", names);
        if (bytes.isEmpty() || !writeFile(p, bytes)) die("cannot make " + p);
        markMade(p);
        return p;
    }

    QString bigEntryZip() {
        const QString p = path("bigentry.zip");
        if (made(p)) return p;
        note("making " + p);
        makeZip(p, {Content{"Textures/Huge.utx", randomBytes(150 << 20) + wordSoup(150 << 20)}});
        markMade(p);
        return p;
    }

    // Stored RAR archives made by the test writer: four 25 MiB entries in folders, named as the rar
    // compressor names them (RAR 4 with '\\', RAR 5 with '/').
    QString storedRar(int version) {
        const QString p = path(QStringLiteral("stored-rar%1-v2.rar").arg(version));
        if (made(p)) return p;
        note("making " + p);
        const QString sep = version == 4 ? "\\" : "/";
        QList<RarEntry> entries;
        for (int i = 0; i < 4; ++i)
            entries << RarEntry{QStringLiteral("Textures%1Big%2.utx").arg(sep).arg(i), mixed(25 << 20, i)};
        entries << RarEntry{"Maps" + sep + "DM-Bench.ut2", wordSoup(1 << 20)};
        if (!writeFile(p, version == 4 ? rar4Bytes(entries) : rar5Bytes(entries))) die("cannot write " + p);
        markMade(p);
        return p;
    }

    // -----------------------------------------------------------------------------------------------
    // Extraction alone

    // bsdtar must succeed, except where it is known to fail (peerFails says why; its time is then of
    // a run that wrote corrupt output, shown as such).
    void extraction(const QString& kind, const QString& archive, const QString& label, const QString& goal,
                    double limit, const QString& peerFails = {}) {
        const QString dest = path("out");
        const Clock empty = [=] { freshFolder(dest); };
        const Side ours{"ours", empty, extractor, {kind, archive, dest}};
        const Side bsdtar{"bsdtar -xf", empty, "bsdtar", {"-xf", archive, "-C", dest}, peerFails.isEmpty()};
        ours.run();   // a check that ours writes every byte
        const qint64 written = bytesBelow(dest);
        Row& row = compare(QStringLiteral("extraction, %1").arg(kind.toUpper()), label + ", " + megabytes(written) + " unpacked",
                           ours, {bsdtar}, rounds, goal, limit > 0 ? std::optional<double>(limit) : std::nullopt);
        if (!peerFails.isEmpty()) row.remark = QStringLiteral("bsdtar fails here (%1)").arg(peerFails);
    }

    void extractions() {
        extraction("zip", manyZip(2000), "2,000 files of 20 KB", "<= 1.20", 1.2);
        extraction("zip", mapZip(), "41 entries, " + megabytes(QFileInfo(mapZip()).size()), "<= 1.00", 1.0);
        extraction("zip", bigEntryZip(), "one 300 MB entry", "<= 1.00", 1.0);
    }

    void rarExtractions() {
        extraction("rar", compressedRar(4, 2000), "RAR 4, 2,001 LZ-compressed files of 20 KB", "<= 1.00", 1.0);
        extraction("rar", compressedRar(4, 2000, true), "RAR 4, 2,001 PPMd-compressed files of 20 KB", "<= 1.00", 1.0);
        extraction("rar", compressedRar(5, 2000), "RAR 5, 2,001 compressed files of 4 KB", "<= 1.00", 1.0);
        extraction("rar", manyRar(4, 2000), "RAR 4, 2,001 stored files of 20 KB", "<= 1.00", 1.0);
        extraction("rar", manyRar(5, 2000), "RAR 5, 2,001 stored files of 20 KB", "<= 1.00", 1.0);
        extraction("rar", storedRar(4), "RAR 4, 101 MB stored", "<= 1.00", 1.0);
        extraction("rar", storedRar(5), "RAR 5, 101 MB stored", "<= 1.00", 1.0);
        extraction("rar", QStringLiteral(TARROW_TEST_DATA_DIR "/rar/rar4-large-entry.rar"),
                   "RAR 4, rar4-large-entry.rar (one LZ entry, 19 KB packed)", "report", 0,
                   "File CRC error: libarchive 3.6 cannot unpack entries larger than the dictionary");
    }

    // CPU time per extracted file must not grow with the number of files.
    void cpuPerFile() {
        QList<int> counts{250, 1000, 4000};
        QList<double> perFile;
        const QString dest = path("out");
        for (const int n : counts) {
            const QString archive = manyZip(n);
            std::vector<Sample> samples;
            for (int r = 0; r < rounds; ++r) {
                freshFolder(dest);
                samples.push_back(runProcess(extractor, {"zip", archive, dest}));
            }
            const Stats st = statsOf(samples);
            perFile << st.cpu / (n + 1);
            Row row{QStringLiteral("extraction CPU per file, ZIP"), QStringLiteral("%1 files of 20 KB").arg(n), st, {}, {},
                    "report", {}, QStringLiteral("%1 ms CPU per file").arg(perFile.last() * 1000, 0, 'f', 3), {}};
            rows() << row;
        }
        Row flat{"extraction CPU per file, 4,000 against 250 files", "same archives", {}, {}, {}, "<= 1.30 (flat)", 1.3,
                 {}, perFile.last() / perFile.first()};
        rows() << flat;
    }

    // -----------------------------------------------------------------------------------------------
    // The whole Install command

    // A configured program and game below root, with archive saved and recorded as not installed.
    struct InstallCase {
        GameFixture g;
        QString archiveName;
        QSet<QString> baseline;   // the game folder's files before any install
    };

    static QStringList filesBelow(const QString& folder) {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        return out;
    }

    InstallCase installCase(const QString& name, const QString& archive, int filesInTextures) {
        InstallCase c;
        const QString root = path("install-" + name);
        if (!made(root)) {
            QDir(root).removeRecursively();
            QDir().mkpath(root);
            c.g = makeGameFixture(root);
            for (int i = 0; i < filesInTextures; ++i)
                writeFile(c.g.gameFolder + QStringLiteral("/Textures/Old%1.utx").arg(i), "x");
            writeFile(root + "/baseline.txt", filesBelow(c.g.gameFolder).join('\n').toUtf8());
            markMade(root);
        }
        c.g = makeGameFixture(root);   // the same folders; rewrites tarrow.ini only
        c.archiveName = QFileInfo(archive).fileName();
        const QString saved = c.g.savedMaps + "/" + c.archiveName;
        if (!QFile::exists(saved) && !QFile::link(archive, saved)) die("cannot link " + saved);
        QFile list(root + "/baseline.txt");
        if (!list.open(QIODevice::ReadOnly)) die("cannot read " + list.fileName());
        for (const QString& f : QString::fromUtf8(list.readAll()).split('\n')) c.baseline.insert(f);
        resetInstall(c);
        return c;
    }

    // Back to before the install: the placed files go, the record says not installed.
    static void resetInstall(const InstallCase& c) {
        for (const QString& f : filesBelow(c.g.gameFolder))
            if (!c.baseline.contains(f)) setAside(f);
        setAside(c.g.programFolder + "/mi_temp");
        writeFile(c.g.programFolder + "/sharedfiles.dat", "");
        MapRecord r;
        r.archive_name = c.archiveName;
        r.folder = c.g.savedMaps + "/";
        if (!records::writeMaps(c.g.programFolder + "/ut2k3mapsv2.dat", {r}, nullptr)) die("cannot write the database");
    }

    void installCommand(const QString& name, const QString& archive, const QString& label, const QString& goal,
                        double limit) {
        const InstallCase c = installCase(name, archive, 0);
        const Clock reset = [c] { resetInstall(c); };
        const Side ours{"ours", reset, cli, {"--home", c.g.programFolder, "install", c.archiveName}};
        const Side bsdtar{"bsdtar -xf into the game folder", reset, "bsdtar", {"-xf", archive, "-C", c.g.gameFolder}};
        // Ours makes the placed files durable before the database says installed; this peer does the same.
        const Side durable{"bsdtar -xf, then sync -f", reset, "sh",
                           {"-c", QStringLiteral("bsdtar -xf '%1' -C '%2' && sync -f '%2'").arg(archive, c.g.gameFolder)}};
        // Ours also checks the whole archive before any game file changes: it extracts into its temp
        // folder and then renames each file into the game. This peer does the same with standard tools.
        const QString stage = c.g.root + "/stage";
        const Side staged{"bsdtar -xf into a staging folder, each file renamed into the game (mv), then sync -f",
                          reset, "sh",
                          {"-c", QStringLiteral("s='%1'; g='%2'; rm -rf \"$s\" && mkdir \"$s\" && bsdtar -xf '%3' -C \"$s\" && "
                                                "find \"$s\" -maxdepth 1 -type f -exec mv -t \"$g\" {} + && "
                                                "for d in \"$s\"/*/; do n=$(basename \"$d\"); mkdir -p \"$g/$n\" && "
                                                "find \"$d\" -maxdepth 1 -type f -exec mv -t \"$g/$n\" {} + || exit 1; done && "
                                                "sync -f \"$g\"")
                                     .arg(stage, c.g.gameFolder, archive)}};
        ours.run();
        const int placed = int(filesBelow(c.g.gameFolder).size() - c.baseline.size());
        if (placed <= 0) die("our install placed nothing");
        Row& row = compare("tarrow-cli install ARCHIVE (update, extract, place, record)", label, ours,
                           {bsdtar, durable, staged}, rounds, goal, limit);
        row.remark = QStringLiteral("%1 files placed; %2").arg(placed).arg(row.remark);
    }

    void installs() {
        installCommand("many", manyZip(2000), "ZIP of 2,000 files of 20 KB", "<= 1.50", 1.5);
        installCommand("map", mapZip(), "ZIP of 41 entries, " + megabytes(QFileInfo(mapZip()).size()), "<= 1.20", 1.2);
        installCommand("rar4", compressedRar(4, 2000), "RAR 4 of 2,001 LZ-compressed files of 20 KB", "<= 1.10", 1.1);
        installCommand("rar5", compressedRar(5, 2000), "RAR 5 of 2,001 compressed files of 4 KB", "<= 1.10", 1.1);
        installCommand("rar5-stored", manyRar(5, 2000), "RAR 5 of 2,001 stored files of 20 KB", "<= 1.10", 1.1);

        // A 40-file map into a Textures folder of 8,000 files, against the same into an empty one.
        QString small = path("map40.zip");
        if (!made(small)) {
            makeZip(small, manyFiles(39, "DM-Forty", 100 << 10));
            markMade(small);
        }
        const InstallCase full = installCase("full", small, 8000);
        const InstallCase empty = installCase("empty", small, 0);
        const Side ours{"ours", [full] { resetInstall(full); }, cli, {"--home", full.g.programFolder, "install", full.archiveName}};
        const Side same{"the same into an empty folder", [empty] { resetInstall(empty); }, cli,
                        {"--home", empty.g.programFolder, "install", empty.archiveName}};
        compare("tarrow-cli install ARCHIVE, 40-file map", "into a Textures folder of 8,000 files", ours, {same}, rounds, "<= 1.10", 1.1);
    }

    // A server's folder of map archives installed from the command line, the whole command: 500
    // archives of a map and its texture each, against unpacking them one after the other with bsdtar.
    void commandLineInstall() {
        const int count = 500;
        const QString root = path("cli-many");
        GameFixture g;
        if (!made(root)) {
            QDir(root).removeRecursively();
            QDir().mkpath(root);
            g = makeGameFixture(root);
            for (int i = 0; i < count; ++i)
                makeZip(g.savedMaps + QStringLiteral("/DM-Srv%1.zip").arg(i),
                        {{QStringLiteral("Maps/DM-Srv%1.ut2").arg(i), mixed(200 << 10, i)},
                         {QStringLiteral("Textures/Srv%1.utx").arg(i), mixed(300 << 10, i + 1)}});
            writeFile(root + "/baseline.txt", filesBelow(g.gameFolder).join('\n').toUtf8());
            // The map database as an update leaves it: every archive known, none installed.
            runProcess(cli, {"--home", g.programFolder, "update"});
            QFile::remove(root + "/baseline.dat");
            if (!QFile::copy(g.programFolder + "/ut2k3mapsv2.dat", root + "/baseline.dat")) die("cannot keep the database");
            markMade(root);
        }
        g = makeGameFixture(root);   // the same folders; rewrites tarrow.ini only
        QSet<QString> baseline;
        QFile list(root + "/baseline.txt");
        if (!list.open(QIODevice::ReadOnly)) die("cannot read " + list.fileName());
        for (const QString& f : QString::fromUtf8(list.readAll()).split('\n')) baseline.insert(f);
        const Clock reset = [g, baseline, root] {
            for (const QString& f : filesBelow(g.gameFolder))
                if (!baseline.contains(f)) setAside(f);
            setAside(g.programFolder + "/mi_temp");
            writeFile(g.programFolder + "/sharedfiles.dat", "");
            QFile::remove(g.programFolder + "/ut2k3mapsv2.dat");
            if (!QFile::copy(root + "/baseline.dat", g.programFolder + "/ut2k3mapsv2.dat")) die("cannot reset the database");
        };
        const QString loop = QStringLiteral("for f in '%1'/*.zip; do bsdtar -xf \"$f\" -C '%2' || exit 1; done")
                                 .arg(g.savedMaps, g.gameFolder);
        const Side ours{"ours", reset, cli, {"--home", g.programFolder, "install", "--all"}};
        const Side bsdtar{"bsdtar -xf of each archive", reset, "sh", {"-c", loop}};
        const Side durable{"the same, then sync -f", reset, "sh",
                           {"-c", loop + QStringLiteral(" && sync -f '%1'").arg(g.gameFolder)}};
        compare("tarrow-cli install --all (update, then install each archive)",
                QStringLiteral("%1 ZIP archives of a map and a texture").arg(count), ours, {bsdtar, durable}, rounds,
                "report", {});
    }

    // Uninstalling every map of a server's collection: 2,000 installed maps of a map and a texture
    // (20 KB each), against deleting the same files with rm and making that durable.
    void commandLineUninstall() {
        const int count = 2000;
        const QString root = path("cli-uninstall");
        const QString stash = root + "/stash";
        GameFixture g;
        if (!made(root)) {
            note("making " + root);
            QDir(root).removeRecursively();
            QDir().mkpath(root);
            g = makeGameFixture(root);
            const QStringList before = filesBelow(g.gameFolder);
            for (int i = 0; i < count; ++i)
                makeZip(g.savedMaps + QStringLiteral("/DM-Gone%1.zip").arg(i),
                        {{QStringLiteral("Maps/DM-Gone%1.ut2").arg(i), mixed(20 << 10, i)},
                         {QStringLiteral("Textures/Gone%1.utx").arg(i), mixed(20 << 10, i + 1)}});
            runProcess(cli, {"--home", g.programFolder, "install", "--all"});
            QStringList placed;
            const QSet<QString> old(before.cbegin(), before.cend());
            for (const QString& f : filesBelow(g.gameFolder)) {
                if (old.contains(f)) continue;
                placed << f;
                const QString kept = stash + f.mid(g.gameFolder.size());
                QDir().mkpath(QFileInfo(kept).path());
                if (!QFile::copy(f, kept)) die("cannot keep " + f);
            }
            if (placed.size() < 2 * count) die("the install placed too few files");
            writeFile(root + "/placed.txt", placed.join('\n').toUtf8() + '\n');
            for (const char* file : {"/ut2k3mapsv2.dat", "/sharedfiles.dat"}) {
                QFile::remove(stash + file);
                if (!QFile::copy(g.programFolder + file, stash + file)) die("cannot keep the records");
            }
            markMade(root);
        }
        g = makeGameFixture(root);
        QFile list(root + "/placed.txt");
        if (!list.open(QIODevice::ReadOnly)) die("cannot read " + list.fileName());
        const QStringList placed = QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts);
        const Clock reset = [g, placed, stash] {
            for (const QString& f : placed) {
                QFile kept(stash + f.mid(g.gameFolder.size()));
                if (!QFile::exists(f) && !kept.copy(f)) die("cannot put back " + f + ": " + kept.errorString());
            }
            for (const char* file : {"/ut2k3mapsv2.dat", "/sharedfiles.dat"}) {
                QFile::remove(g.programFolder + file);
                if (!QFile::copy(stash + file, g.programFolder + file)) die("cannot put back the records");
            }
        };
        const QString rm = QStringLiteral("xargs -d '\\n' rm -f -- < '%1/placed.txt'").arg(root);
        const Side ours{"ours", reset, cli, {"--home", g.programFolder, "uninstall", "--all"}};
        const Side durable{"rm -f of the same files, then sync -f", reset, "sh",
                           {"-c", rm + QStringLiteral(" && sync -f '%1'").arg(g.gameFolder)}};
        const Side bare{"rm -f of the same files", reset, "sh", {"-c", rm}};
        // Ours writes and syncs its journal (272 KB for these maps) before the first file goes, and rewrites
        // and syncs the map database after: this peer pays the same.
        const QString db = g.programFolder + "/ut2k3mapsv2.dat";
        const Side journaled{"rm -f between a synced 272 KB journal and the database rewritten and synced", reset, "sh",
                             {"-c", QStringLiteral("head -c 278528 '%1' > '%1.journal' && sync -f '%1.journal' && %2 && "
                                                   "cp '%1' '%1.new' && mv '%1.new' '%1' && sync -f '%3' && rm '%1.journal'")
                                        .arg(db, rm, g.gameFolder)}};
        compare("tarrow-cli uninstall --all", QStringLiteral("%1 maps of 2 files of 20 KB (%2 files)").arg(count).arg(placed.size()),
                           ours, {durable, bare, journaled}, rounds, "<= 1.00", 1.0);
    }

    // -----------------------------------------------------------------------------------------------
    // A redirect server's folder

    // Packages as maps bring them, from a real map made by the game's editor: a map package is a stretch
    // of it (it compresses about 7 to 1); a texture package mixes its stretches with packed texture data
    // that does not compress (about 2 to 1 as a whole).
    static QByteArray packageLike(qint64 size, int i, bool texture) {
        const QByteArray& map = realTorpedoMap();
        if (map.size() < 2 * size) die("the real map of tests/data/real cannot be read");
        QByteArray b;
        b.reserve(size);
        for (qint64 piece = 0; b.size() < size; ++piece) {
            const qint64 at = (qint64(i) * 7919 * 64 + piece * (16 << 10)) % (map.size() - (16 << 10));
            b += texture && (piece + i) % 2 ? randomBytes(16 << 10) : map.mid(at, 16 << 10);
        }
        b.truncate(size);
        return b;
    }

    // 1,000 installed maps of a map and a texture package each (2,000 packages, 1 GB): the whole redirect
    // command against pigz -9 over the same files into the same folder, on as many threads; then the
    // run that finds nothing changed against the first.
    void redirectFolder() {
        const int maps = 1000;
        const qint64 size = 500 << 10;
        const QString root = path("redirect");
        GameFixture g;
        if (!made(root)) {
            note("making " + root);
            QDir(root).removeRecursively();
            QDir().mkpath(root);
            g = makeGameFixture(root);
            QList<MapRecord> table;
            for (int i = 0; i < maps; ++i) {
                const QString map = QStringLiteral("DM-Redirect%1.ut2").arg(i), tex = QStringLiteral("Redirect%1.utx").arg(i);
                if (!writeFile(g.gameFolder + "/Maps/" + map, packageLike(size, 2 * i, false)) ||
                    !writeFile(g.gameFolder + "/Textures/" + tex, packageLike(size, 2 * i + 1, true)))
                    die("cannot write the packages");
                MapRecord r;
                r.archive_name = QStringLiteral("DM-Redirect%1.zip").arg(i);
                r.folder = g.savedMaps + "/";
                r.installed = 1;
                r.archive_deleted = 1;   // installed, its archive deleted since: the record stays
                r.files = {map, tex};
                r.file_count = 2;
                table << r;
            }
            if (!records::writeMaps(g.programFolder + "/ut2k3mapsv2.dat", table, nullptr)) die("cannot write the database");
            markMade(root);
        }
        g = makeGameFixture(root);
        const QString out = root + "/out";
        const int threads = QThread::idealThreadCount();
        const Clock empty = [out] {
            setAside(out);
            QDir().mkpath(out);
        };
        // pigz writes FILE.gz beside each file it is given: it is given links in the folder to the packages.
        const QStringList packages = filesBelow(g.gameFolder + "/Maps") + filesBelow(g.gameFolder + "/Textures");
        const Clock links = [out, packages] {
            setAside(out);
            QDir().mkpath(out);
            for (const QString& p : packages)
                if (!QFile::link(p, out + "/" + QFileInfo(p).fileName())) die("cannot link " + p);
        };
        const Side ours{"ours", empty, cli, {"--home", g.programFolder, "--quiet", "redirect", out}};
        const Side pigz{QStringLiteral("pigz -9 -p %1 of the same files into the folder").arg(threads), links, "sh",
                        {"-c", QStringLiteral("pigz -9 -k -f -p %1 '%2'/*").arg(threads).arg(out)}};
        Row& row = compare("tarrow-cli redirect DIR, first run (compress, read back, check, manifest)",
                           QStringLiteral("%1 packages, %2").arg(packages.size()).arg(megabytes(qint64(packages.size()) * size)),
                           ours, {pigz}, rounds, "<= 1.10", 1.1);
        ours.run();
        qint64 uz2 = 0;
        for (const QString& f : QDir(out).entryList({"*.uz2"}, QDir::Files)) uz2 += QFileInfo(out + "/" + f).size();
        row.remark = QStringLiteral("%1 threads; .uz2 files %2").arg(threads).arg(megabytes(uz2));

        // Nothing changed: ours again on the folder the first run filled.
        const Clock filled = [this, out, g] {
            if (!QFile::exists(out + "/.tarrow-redirect")) runProcess(cli, {"--home", g.programFolder, "--quiet", "redirect", out});
        };
        const Side again{"ours", filled, cli, {"--home", g.programFolder, "--quiet", "redirect", out}};
        const Side first{"the first run", empty, cli, {"--home", g.programFolder, "--quiet", "redirect", out}};
        compare("tarrow-cli redirect DIR, nothing changed", QStringLiteral("the same %1 packages").arg(packages.size()), again,
                {first}, rounds, "<= 0.05", 0.05);
    }

    // -----------------------------------------------------------------------------------------------
    // The database update, start-up and the Cached files page

    // A configured program whose saved-map folder holds count archives of 30 entries in 30 sub-folders.
    GameFixture collection(int count) {
        const QString root = path(QStringLiteral("collection%1").arg(count));
        GameFixtureOptions options;
        options.lookInSubdirs = true;
        if (made(root)) return makeGameFixture(root, options);
        note("making " + root);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        const GameFixture g = makeGameFixture(root, options);
        for (int f = 0; f < 30; ++f) QDir().mkpath(g.savedMaps + QStringLiteral("/Set%1").arg(f, 2, 10, QLatin1Char('0')));
        for (int a = 0; a < count; ++a) {
            QList<Content> entries;
            const QString map = QStringLiteral("DM-Bench%1").arg(a, 4, 10, QLatin1Char('0'));
            entries << Content{"Maps/" + map + ".ut2", wordSoup(4096)};
            for (int e = 1; e < 29; ++e) entries << Content{QStringLiteral("Textures/%1-%2.utx").arg(map).arg(e), wordSoup(512)};
            entries << Content{"Readme.txt", "a map"};
            makeZip(g.savedMaps + QStringLiteral("/Set%1/").arg(a % 30, 2, 10, QLatin1Char('0')) + map + ".zip", entries);
        }
        markMade(root);
        return makeGameFixture(root, options);
    }

    void databaseUpdate() {
        QList<double> perArchive;
        for (const int count : {500, 5000}) {
            const GameFixture g = collection(count);
            const QString db = g.programFolder + "/ut2k3mapsv2.dat";
            const Side ours{"ours", [db] { QFile::remove(db); }, runner, {"update", g.root}};
            const Side loop{"serial libzip listing loop", {}, runner, {"ziploop", g.savedMaps}};
            Row& row = compare("database update, new archives", QStringLiteral("%1 ZIP archives of 30 entries in 30 folders").arg(count),
                               ours, {loop}, count > 1000 ? std::max(3, rounds - 2) : rounds, "<= 0.60", 0.6);
            perArchive << row.ours->median / count;
            row.remark = QStringLiteral("%1 ms per archive; the work alone, without the start-up both pay: %2 ms "
                                        "against %3 ms, ratio %4")
                             .arg(perArchive.last() * 1000, 0, 'f', 3)
                             .arg(row.ours->work * 1000, 0, 'f', 1)
                             .arg(row.peer->work * 1000, 0, 'f', 1)
                             .arg(row.ours->work / row.peer->work, 0, 'f', 2);
        }
        rows() << Row{"database update, time per archive, 5,000 against 500", "same archives", {}, {}, {}, "<= 1.20 (flat)",
                      1.2, {}, perArchive.last() / perArchive.first()};

        // Every archive known: nothing is opened.
        const GameFixture g = collection(5000);
        QString output;
        runProcess(runner, {"update", g.root});
        std::vector<Sample> again;
        for (int r = 0; r < rounds * 3; ++r) again.push_back(runProcess(runner, {"update", g.root}, true, &output));
        const auto opened = QRegularExpression("opened (\\d+)").match(output);
        Row row{"database update, known archives", "the 5,000 archives, second run", statsOf(again), {}, {}, "report", {},
                QStringLiteral("%1 archives opened").arg(opened.captured(1)), {}};
        rows() << row;
    }

    void startUp() {
        const GameFixture g = collection(5000);
        if (!QFile::exists(g.programFolder + "/ut2k3mapsv2.dat")) runProcess(runner, {"update", g.root});
        QList<MapRecord> table;
        records::readMaps(g.programFolder + "/ut2k3mapsv2.dat", table, nullptr);
        const Side ours{"ours", {}, runner, {"startup", g.root}};
        const Side bare{"bare Qt window, two lists of 5,000 lines", {}, runner, {"barewindow", "5000"}};
        compare("start-up to the shown window", QStringLiteral("%1 records").arg(table.size()), ours, {bare}, rounds,
                "<= 1.50", 1.5);
    }

    void cachePage() {
        const QString root = path("cache10000");
        if (!made(root)) {
            note("making " + root);
            QDir(root).removeRecursively();
            QDir().mkpath(root);
            const GameFixture g = makeGameFixture(root);
            QByteArray index = "[Cache]\r\n";
            for (int i = 0; i < 10000; ++i) {
                const QString key = QStringLiteral("%1").arg(quint64(rng()()), 16, 16, QLatin1Char('0')).toUpper() +
                                    QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0'));
                writeFile(g.gameFolder + "/Cache/" + key + ".uxx", "x");
                index += (key + "=" + QStringLiteral("%1-Cached%2.%3").arg(i % 7 ? "Tex" : "DM").arg(i).arg(i % 7 ? "utx" : "ut2")).toLatin1() + "\r\n";
            }
            writeFile(g.gameFolder + "/Cache/cache.ini", index);
            markMade(root);
        }
        std::vector<double> ms;
        double peak = 0;
        for (int r = 0; r < rounds * 3; ++r) {
            QString output;
            peak = std::max(peak, runProcess(runner, {"cachepage", root}, true, &output).peakMb);
            const auto m = QRegularExpression("page-ms ([0-9.]+)").match(output);
            if (!m.hasMatch()) die("no page time in: " + output);
            ms.push_back(m.captured(1).toDouble() / 1000);
        }
        Stats st;
        st.median = median(ms);
        st.min = *std::min_element(ms.begin(), ms.end());
        st.max = *std::max_element(ms.begin(), ms.end());
        st.peakMb = peak;
        Row row{"Cached files page shown (in the process)", "10,000 cached files", st, {}, {}, "<= 100 ms", {}, {}, {}};
        row.remark = st.median <= 0.1 ? QStringLiteral("met") : QStringLiteral("MISSED");
        rows() << row;
    }

    // -----------------------------------------------------------------------------------------------
    // Saving to ZIP, the dependency scan, the list refill

    void saveToZip() {
        const QString files = path("cachesave");
        if (!made(files)) {
            note("making " + files);
            for (int i = 0; i < 5; ++i) writeFile(files + QStringLiteral("/Pack%1.utx").arg(i), mixed(20 << 20, i + 1));
            writeFile(files + "/DM-Saved.ut2", wordSoup(1 << 20));
            markMade(files);
        }
        const QString archive = path("saved.zip");
        const Clock remove = [=] { QFile::remove(archive); };
        const Side ours{"ours", remove, runner, {"save", files, archive}};
        QStringList args{"-9", "-j", "-q", archive};
        for (const QString& f : QDir(files).entryList(QDir::Files, QDir::Name)) args << files + "/" + f;
        const Side zip9{"zip -9 -j -q", remove, "zip", args};
        Row& row = compare("saving cached files to ZIP (level 9)", megabytes(bytesBelow(files)) + " of files", ours, {zip9},
                           std::max(3, rounds - 2), "<= 1.00", 1.0);
        ours.run();
        const qint64 mine = QFileInfo(archive).size();
        zip9.run();
        row.remark = QStringLiteral("archive %1 vs %2").arg(megabytes(mine), megabytes(QFileInfo(archive).size()));
    }

    void dependencyScan() {
        const QString package = path("package.u");
        if (!made(package)) {
            note("making " + package);
            QByteArray bytes = randomBytes(100 << 20);
            // A name table at the front, as the game writes it.
            QByteArray names;
            for (int i = 0; i < 200; ++i) {
                const QByteArray n = QStringLiteral("Pack%1").arg(i).toLatin1();
                names += QByteArray("\x10\x00\x07\x00", 4) + char(n.size() + 1) + n + '\0';
            }
            bytes.replace(0, names.size(), names);
            // The scan ends at a name length of 52 or more, which random bytes offer within the first
            // few kilobytes; a real package's bytes do not, so such lengths are taken out.
            auto* p = reinterpret_cast<unsigned char*>(bytes.data());
            for (qsizetype i = names.size(); i + 4 < bytes.size(); ++i)
                if (p[i] == 0x10 && (p[i + 2] == 4 || p[i + 2] == 7) && p[i + 4] >= 52) p[i + 4] = 1;
            writeFile(package, bytes);
            markMade(package);
        }
        const Side ours{"ours", {}, runner, {"scan", package}};
        const Side cat{"cat FILE >/dev/null", {}, "cat", {package}};
        compare("dependency scan", megabytes(QFileInfo(package).size()) + " package", ours, {cat}, rounds, "<= 1.50", 1.5);
    }

    // In this process: reading the database and building both lists, as every refill does.
    void listRefill() {
        const QString db = path("refill.dat");
        QList<MapRecord> table;
        for (int i = 0; i < 5000; ++i) {
            MapRecord r;
            r.archive_name = QStringLiteral("%1-Bench%2.zip").arg(i % 3 ? "DM" : "CTF").arg(i);
            r.folder = data + "/saved/";
            r.installed = quint8(i % 2);
            r.file_count = 30;
            for (int f = 0; f < 30; ++f) r.files << QStringLiteral("File%1.utx").arg(f);
            table << r;
        }
        if (!records::writeMaps(db, table, nullptr)) die("cannot write " + db);
        std::vector<double> times;
        qsizetype listed = 0;
        for (int r = 0; r < 30; ++r) {
            QElapsedTimer t;
            t.start();
            QList<MapRecord> read;
            if (!records::readMaps(db, read, nullptr)) die("cannot read " + db);
            const maplists::Lists lists = maplists::build(read, "CTF", "ALL", false, data + "/saved");
            listed = lists.install.size() + lists.uninstall.size();
            times.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        Stats st;
        st.median = median(times);
        st.min = *std::min_element(times.begin(), times.end());
        st.max = *std::max_element(times.begin(), times.end());
        rows() << Row{"list refill with a filter (in the process)", "5,000 records", st, {}, {}, "report", {},
                      QStringLiteral("%1 lines listed").arg(listed), {}};
    }
};

QString secondsText(double s) {
    return s < 0.01 ? QStringLiteral("%1 ms").arg(s * 1000, 0, 'f', 2)
           : s < 1  ? QStringLiteral("%1 ms").arg(s * 1000, 0, 'f', 0)
                    : QStringLiteral("%1 s").arg(s, 0, 'f', 2);
}

QString statsText(const std::optional<Stats>& st) {
    if (!st) return QStringLiteral("-");
    return QStringLiteral("%1 (%2–%3)").arg(secondsText(st->median), secondsText(st->min), secondsText(st->max));
}

QString memoryText(const std::optional<Stats>& st) {
    if (!st || st->peakMb <= 0) return QStringLiteral("-");
    return QStringLiteral("%1 MB").arg(st->peakMb, 0, 'f', 0);
}

void printTable() {
    out() << "\n| operation | data | ours: median (min–max) | CPU | peak | peer | peer: median (min–max) | peak | ratio | goal | result |\n";
    out() << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows()) {
        QString ratio = QStringLiteral("-");
        QString result = r.remark;
        std::optional<double> q = r.ratio;
        if (!q && r.ours && r.peer && r.peer->median > 0) q = r.ours->median / r.peer->median;
        if (q) {
            ratio = QString::number(*q, 'f', 2);
            if (r.limit) {
                const bool met = r.operation.contains("known archives") ? *q < *r.limit : *q <= *r.limit;
                result = (met ? QStringLiteral("met") : QStringLiteral("MISSED")) + (r.remark.isEmpty() ? "" : "; " + r.remark);
            }
        }
        if (r.ours && r.ours->peakMb >= 64) result += QStringLiteral(" (memory MISSED)");
        const QString cpu = r.ours && r.ours->cpu > 0 ? secondsText(r.ours->cpu) : QStringLiteral("-");
        out() << "| " << r.operation << " | " << r.data << " | " << statsText(r.ours) << " | " << cpu << " | "
              << memoryText(r.ours) << " | " << (r.peerName.isEmpty() ? "-" : r.peerName) << " | " << statsText(r.peer)
              << " | " << memoryText(r.peer) << " | " << ratio << " | " << r.goal << " | " << result << " |\n";
    }
    out().flush();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Bench b;
    QStringList only;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--data" && i + 1 < args.size()) b.data = args[++i];
        else if (args[i] == "--rounds" && i + 1 < args.size()) b.rounds = std::max(1, args[++i].toInt());
        else if (args[i] == "--only" && i + 1 < args.size()) only = args[++i].split(',');
        else die("usage: tarrow_bench --data FOLDER [--rounds N] [--only install,cli,uninstall,zip,rar,files,update,cache,startup,save,scan,refill,redirect]");
    }
    if (b.data.isEmpty()) die("--data FOLDER is needed");
    QDir().mkpath(b.data);
    b.data = QFileInfo(b.data).absoluteFilePath();
    b.runner = app.applicationDirPath() + "/bench_run";
    b.extractor = app.applicationDirPath() + "/bench_extract";
    trashFolder() = b.data + "/set-aside";
    QDir(trashFolder()).removeRecursively();   // a killed run's
    const auto want = [&](const char* name) { return only.isEmpty() || only.contains(name); };

    if (want("install")) b.installs();
    if (want("cli")) b.commandLineInstall();
    if (want("uninstall")) b.commandLineUninstall();
    if (want("zip")) b.extractions();
    if (want("rar")) b.rarExtractions();
    if (want("files")) b.cpuPerFile();
    if (want("update")) b.databaseUpdate();
    if (want("startup")) b.startUp();
    if (want("cache")) b.cachePage();
    if (want("save")) b.saveToZip();
    if (want("scan")) b.dependencyScan();
    if (want("refill")) b.listRefill();
    if (want("redirect")) b.redirectFolder();
    printTable();
    QDir(trashFolder()).removeRecursively();
    return 0;
}
