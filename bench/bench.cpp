// The program's heavy operations side by side with the standard tools that do the same job, on the same
// data, in the same run. Prints one table of medians and ratios; asserts no absolute time.
//
//   tarrow_bench --data FOLDER [--rounds N] [--only zip,rar,save,update,scan,refill,memory]
//
// FOLDER is scratch space (several hundred MB); the data is made there on first use and kept for reruns.

#include "cache/depscan.h"
#include "database/maplists.h"
#include "database/records.h"
#include "database/update.h"
#include "support/unattended_dialogs.h"
#include "database/mapdatabase.h"
#include "platform/archive.h"
#include "platform/fs.h"
#include "platform/rar.h"
#include "platform/zip.h"
#include "support/rar_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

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

void freshFolder(const QString& path) {
    QDir(path).removeRecursively();
    if (!QDir().mkpath(path)) die("cannot make " + path);
}

// Bytes in all plain files below folder.
qint64 bytesBelow(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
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
// Timing

using Clock = std::function<void()>;

double seconds(const Clock& prepare, const Clock& run) {
    if (prepare) prepare();
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs an outside program to its end; its output goes nowhere. Dies when it fails to start.
void tool(const QString& program, const QStringList& args, bool mustSucceed = true) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(-1)) die(program + " cannot be started (scripts/deps.sh installs it)");
    p.waitForFinished(-1);
    if (mustSucceed && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
        die(QStringLiteral("%1 %2 failed with %3").arg(program, args.join(' ')).arg(p.exitCode()));
}

struct Contender {
    QString name;
    Clock prepare;   // not timed (emptying the destination folder)
    Clock run;
};

struct Row {
    QString operation;
    QString data;
    double ours = 0;
    QString peerName;
    std::optional<double> peer;
    QString goal;
    std::optional<double> limit;   // ratio goal
    QString remark;
};

QList<Row>& rows() {
    static QList<Row> r;
    return r;
}

// Times ours and each peer in turns (one warm-up of each first), `rounds` times; the row compares ours
// with the fastest peer.
void compare(const QString& operation, const QString& data, const Contender& ours, const QList<Contender>& peers,
             int rounds, const QString& goal, std::optional<double> limit) {
    note(QStringLiteral("== %1 (%2)").arg(operation, data));
    const double warm = seconds(ours.prepare, ours.run);
    for (const Contender& p : peers) seconds(p.prepare, p.run);
    // Short operations are at the mercy of the machine's other work: they get more rounds.
    const int n = warm < 0.25 ? rounds * 3 : rounds;
    std::vector<double> mine;
    std::vector<std::vector<double>> theirs(size_t(peers.size()));
    for (int r = 0; r < n; ++r) {
        mine.push_back(seconds(ours.prepare, ours.run));
        for (qsizetype i = 0; i < peers.size(); ++i) theirs[size_t(i)].push_back(seconds(peers[i].prepare, peers[i].run));
    }
    Row row{operation, data, median(mine), {}, {}, goal, limit, {}};
    note(QStringLiteral("   ours %1 s").arg(row.ours, 0, 'f', 3));
    for (qsizetype i = 0; i < peers.size(); ++i) {
        const double m = median(theirs[size_t(i)]);
        note(QStringLiteral("   %1 %2 s").arg(peers[i].name).arg(m, 0, 'f', 3));
        if (!row.peer || m < *row.peer) {
            row.peer = m;
            row.peerName = peers[i].name;
        }
    }
    rows() << row;
}

// ---------------------------------------------------------------------------------------------------
// The cases

struct Bench {
    QString data;     // the data folder
    int rounds = 5;
    UnattendedDialogs dialogs;

    QString path(const QString& rel) const { return data + "/" + rel; }

    // ~200 MB archive: six random 25 MiB packages, four word-soup 25 MiB packages, 30 small files.
    QString mapZip() {
        const QString p = path("map.zip");
        if (QFile::exists(p)) return p;
        note("making " + p);
        QList<Content> entries;
        for (int i = 0; i < 10; ++i)
            entries << Content{QStringLiteral("Textures/Big%1.utx").arg(i), i < 6 ? randomBytes(25 << 20) : wordSoup(25 << 20)};
        for (int i = 0; i < 30; ++i)
            entries << Content{QStringLiteral("System/Small%1.u").arg(i), mixed(100 << 10, i)};
        entries << Content{QStringLiteral("Maps/CTF-Bench.ut2"), wordSoup(3 << 20)};
        makeZip(p + ".part", entries);
        QFile::rename(p + ".part", p);
        return p;
    }

    // Stored RAR archives made by the test writer: four 25 MiB random entries in folders.
    QString storedRar(int version) {
        const QString p = path(QStringLiteral("stored-rar%1.rar").arg(version));
        if (QFile::exists(p)) return p;
        note("making " + p);
        QList<RarEntry> entries;
        for (int i = 0; i < 4; ++i)
            entries << RarEntry{QStringLiteral("Textures\\Big%1.utx").arg(i), mixed(25 << 20, i)};
        entries << RarEntry{QStringLiteral("Maps\\DM-Bench.ut2"), wordSoup(1 << 20)};
        const QByteArray bytes = version == 4 ? rar4Bytes(entries) : rar5Bytes(entries);
        if (!writeFile(p, bytes)) die("cannot write " + p);
        return p;
    }

    void zipExtraction() {
        const QString archive = mapZip();
        const QString dest = path("out");
        const Clock empty = [=] { freshFolder(dest); };
        const Contender ours{"ours", empty, [&, archive, dest] {
                                 TZipMaster zip(&dialogs);
                                 zip.ExtrBaseDir = dest;
                                 zip.setZipFileName(archive);
                                 if (zip.Extract() != 0) die("our ZIP extraction failed");
                             }};
        const Contender bsdtar{"bsdtar -xf", empty, [=] { tool("bsdtar", {"-xf", archive, "-C", dest}); }};
        const Contender unzip{"unzip -o -q -j", empty, [=] { tool("unzip", {"-o", "-q", "-j", archive, "-d", dest}); }};
        // A check that ours writes every byte before it is timed.
        empty();
        ours.run();
        const qint64 written = bytesBelow(dest);
        compare("install extraction, ZIP", megabytes(QFileInfo(archive).size()) + " archive, " + megabytes(written) +
                    " unpacked", ours, {bsdtar, unzip}, rounds, "<= 1.00", 1.0);
    }

    void rarExtraction(const QString& archive, const QString& label) {
        const QString dest = path("out");
        const Clock empty = [=] { freshFolder(dest); };
        const Contender ours{"ours", empty, [&, archive, dest] {
                                 TDFUnRar rar(&dialogs);
                                 rar.FileName = archive;
                                 rar.Directory = dest;
                                 rar.Mode = DFRAR_EXTRACT;
                                 rar.OverrideEvent = OR_EVENT;
                                 rar.OnFileProcessing = [](const TDFRARHeaderData&, int) {};
                                 if (!rar.Extract()) die("our RAR extraction failed: " + rar.lastError());
                             }};
        // libarchive 3.6 reports errors on large compressed RAR 4 entries; it is timed all the same.
        const Contender bsdtar{"bsdtar -xf", empty, [=] { tool("bsdtar", {"-xf", archive, "-C", dest}, false); }};
        empty();
        ours.run();
        const qint64 written = bytesBelow(dest);
        compare("install extraction, RAR", label + ", " + megabytes(written) + " unpacked", ours, {bsdtar}, rounds,
                "<= 1.05", 1.05);
    }

    // 100 MB of cached files saved into a new archive at level 9.
    void saveToZip() {
        const QString files = path("cachesave");
        if (!QDir(files).exists()) {
            note("making " + files);
            for (int i = 0; i < 5; ++i)
                writeFile(files + QStringLiteral("/Pack%1.utx").arg(i), mixed(20 << 20, i + 1));
            writeFile(files + "/DM-Saved.ut2", wordSoup(1 << 20));
        }
        const QString archive = path("saved.zip");
        const Clock remove = [=] { QFile::remove(archive); };
        const Contender ours{"ours", remove, [&, files, archive] {
                                 TZipMaster zip(&dialogs);
                                 zip.setZipFileName(archive);
                                 zip.AddCompLevel = 9;
                                 zip.FSpecArgs = QStringList{files + "/*.*"};
                                 if (zip.Add() != 0) die("our ZIP saving failed");
                             }};
        QStringList args{"-9", "-j", "-q", archive};
        for (const QString& f : QDir(files).entryList(QDir::Files, QDir::Name)) args << files + "/" + f;
        const Contender zip9{"zip -9 -j -q", remove, [=] { tool("zip", args); }};
        compare("saving cached files to ZIP (level 9)", megabytes(bytesBelow(files)) + " of files", ours, {zip9},
                std::max(3, rounds - 2), "<= 1.00", 1.0);
        note(QStringLiteral("   archive sizes: ours vs zip -9 are compared in the remark"));
        ours.run();
        const qint64 mine = QFileInfo(archive).size();
        remove();
        tool("zip", args);
        rows().last().remark = QStringLiteral("archive %1 vs %2").arg(megabytes(mine), megabytes(QFileInfo(archive).size()));
    }

    // 500 saved archives of 30 entries each.
    QString savedMaps() {
        const QString folder = path("saved");
        const QString made = path("saved.made");   // beside the folder: the folder holds archives only
        if (QFile::exists(made)) return folder;
        note("making " + folder);
        freshFolder(folder);
        for (int a = 0; a < 500; ++a) {
            QList<Content> entries;
            const QString map = QStringLiteral("DM-Bench%1").arg(a, 3, 10, QLatin1Char('0'));
            entries << Content{"Maps/" + map + ".ut2", wordSoup(4096)};
            for (int e = 1; e < 29; ++e)
                entries << Content{QStringLiteral("Textures/%1-%2.utx").arg(map).arg(e), wordSoup(512)};
            entries << Content{"Readme.txt", "a map"};
            makeZip(folder + "/" + map + ".zip", entries);
        }
        writeFile(made, "");
        return folder;
    }

    void databaseUpdate() {
        const QString folder = savedMaps();
        const QString program = path("program");
        freshFolder(program);
        AppState state;
        state.programFolder = program;
        state.layout.savedMaps = folder;
        state.layout.savedMapFolders = {folder + fs::sep()};
        const Clock forget = [=] { QFile::remove(program + "/ut2k3mapsv2.dat"); };
        int opened = 0;
        const Contender ours{"ours", forget, [&] {
                                 TZipMaster zip(&dialogs);
                                 TDFUnRar rar(&dialogs);
                                 archive::Archives archives(zip, rar);
                                 MapDatabase maps(state.mapDatabasePath());
                                 const dbupdate::Result r = dbupdate::run(state, archives, maps, dialogs);
                                 if (!r.ok) die("the database update failed: " + r.error);
                                 opened = r.archivesOpened;
                             }};
        const QStringList archives = QDir(folder).entryList({"*.zip"}, QDir::Files, QDir::Name);
        const Contender loop{"libzip loop", {}, [=] {
                                 qint64 names = 0;
                                 for (const QString& a : archives) {
                                     int err = 0;
                                     zip_t* za = zip_open(QFile::encodeName(folder + "/" + a).constData(), ZIP_RDONLY, &err);
                                     if (!za) die("libzip cannot open " + a);
                                     const zip_int64_t n = zip_get_num_entries(za, 0);
                                     for (zip_int64_t i = 0; i < n; ++i)
                                         names += zip_get_name(za, zip_uint64_t(i), 0) != nullptr;
                                     zip_discard(za);
                                 }
                                 if (names == 0) die("no names read");
                             }};
        compare("database update, new archives", QStringLiteral("%1 ZIP archives of 30 entries").arg(archives.size()),
                ours, {loop}, rounds, "<= 1.20", 1.2);
        const double first = rows().last().ours;
        rows().last().remark = QStringLiteral("%1 archives opened").arg(opened);

        // Second run: every archive is known.
        forget();
        ours.run();
        std::vector<double> again;
        for (int r = 0; r < rounds * 3; ++r) again.push_back(seconds({}, ours.run));
        Row row{"database update, known archives", QStringLiteral("same %1 archives, second run").arg(archives.size()),
                median(again), "first run", first, "< 0.05 of the first run, 0 opened", 0.05, {}};
        row.remark = QStringLiteral("%1 archives opened").arg(opened);
        if (opened != 0) row.remark += " (MISSED: none may be opened)";
        rows() << row;
    }

    void dependencyScan() {
        const QString package = path("package.u");
        if (!QFile::exists(package)) {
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
        }
        QStringList gameNames;
        for (int i = 0; i < 500; ++i) gameNames << QStringLiteral("Pack%1.utx").arg(i);
        int found = 0;
        int steps = 0;
        const Contender ours{"ours", {}, [&] {
                                 steps = 0;
                                 const depscan::Result r = depscan::scan(package, gameNames, [&](int) { ++steps; });
                                 if (!r.ok) die("the scan failed: " + r.error);
                                 found = int(r.found.size());
                             }};
        const Contender cat{"cat FILE >/dev/null", {}, [=] { tool("cat", {package}); }};
        compare("dependency scan", megabytes(QFileInfo(package).size()) + " package", ours, {cat}, rounds, "<= 1.50", 1.5);
        rows().last().remark = QStringLiteral("%1 names found, %2 bar steps").arg(found).arg(steps);
    }

    void listRefill() {
        const QString db = path("refill.dat");
        QList<MapRecord> table;
        for (int i = 0; i < 500; ++i) {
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
        for (int r = 0; r < 50; ++r)
            times.push_back(seconds({}, [&] {
                QList<MapRecord> t;
                if (!records::readMaps(db, t, nullptr)) die("cannot read " + db);
                const maplists::Lists lists = maplists::build(t, "CTF", "ALL", false, data + "/saved");
                listed = lists.install.size() + lists.uninstall.size();
            }));
        Row row{"list refill", "500 records", median(times), {}, {}, "report", {}, {}};
        row.remark = QStringLiteral("%1 lines listed").arg(listed);
        rows() << row;
    }

    // Peak resident memory of a program that only extracts.
    void peakMemory(const QString& extractor) {
        struct Case {
            QString kind;
            QString archive;
        };
        const QList<Case> cases{{"zip", mapZip()}, {"rar", storedRar(4)}, {"rar", storedRar(5)},
                                {"rar", QStringLiteral(TARROW_TEST_DATA_DIR "/rar/rar4-large-entry.rar")}};
        for (const Case& c : cases) {
            const QString dest = path("out");
            freshFolder(dest);
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start("/usr/bin/time", {"-v", extractor, c.kind, c.archive, dest});
            if (!p.waitForStarted(-1)) die("/usr/bin/time cannot be started (package time)");
            p.waitForFinished(-1);
            const QString report = QString::fromLocal8Bit(p.readAllStandardError());
            const QRegularExpression rss("Maximum resident set size \\(kbytes\\): (\\d+)");
            const auto m = rss.match(report);
            if (p.exitCode() != 0 || !m.hasMatch()) die("extracting " + c.archive + " failed:\n" + report);
            const double mb = m.captured(1).toDouble() / 1024;
            Row row{QStringLiteral("peak memory, %1 install").arg(c.kind.toUpper()),
                    QFileInfo(c.archive).fileName() + ", " + megabytes(bytesBelow(dest)) + " unpacked", 0, {}, {},
                    "< 64 MB", {}, QStringLiteral("%1 MB resident").arg(mb, 0, 'f', 1)};
            if (mb >= 64) row.remark += " (MISSED)";
            rows() << row;
        }
    }
};

QString secondsText(double s) {
    return s < 0.01 ? QStringLiteral("%1 ms").arg(s * 1000, 0, 'f', 2) : QStringLiteral("%1 s").arg(s, 0, 'f', 3);
}

void printTable() {
    out() << "\n| operation | data | ours (median) | peer | peer (median) | ratio | goal | result |\n";
    out() << "|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows()) {
        QString ours = r.ours > 0 ? secondsText(r.ours) : QStringLiteral("-");
        QString peer = r.peer ? secondsText(*r.peer) : QStringLiteral("-");
        QString ratio = QStringLiteral("-");
        QString result = r.remark;
        if (r.peer && *r.peer > 0) {
            const double q = r.ours / *r.peer;
            ratio = QString::number(q, 'f', 2);
            if (r.limit) {
                const bool met = r.operation.contains("known archives") ? q < *r.limit : q <= *r.limit;
                result = (met ? QStringLiteral("met") : QStringLiteral("MISSED")) + (r.remark.isEmpty() ? "" : "; " + r.remark);
            }
        }
        out() << "| " << r.operation << " | " << r.data << " | " << ours << " | " << (r.peerName.isEmpty() ? "-" : r.peerName)
              << " | " << peer << " | " << ratio << " | " << r.goal << " | " << result << " |\n";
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
        else die("usage: tarrow_bench --data FOLDER [--rounds N] [--only zip,rar,save,update,scan,refill,memory]");
    }
    if (b.data.isEmpty()) die("--data FOLDER is needed");
    QDir().mkpath(b.data);
    b.data = QFileInfo(b.data).absoluteFilePath();
    const auto want = [&](const char* name) { return only.isEmpty() || only.contains(name); };

    if (want("zip")) b.zipExtraction();
    if (want("rar")) {
        b.rarExtraction(QStringLiteral(TARROW_TEST_DATA_DIR "/rar/rar4-large-entry.rar"), "rar4-large-entry.rar (compressed)");
        b.rarExtraction(b.storedRar(4), "stored RAR 4 (test writer)");
        b.rarExtraction(b.storedRar(5), "stored RAR 5 (test writer)");
    }
    if (want("save")) b.saveToZip();
    if (want("update")) b.databaseUpdate();
    if (want("scan")) b.dependencyScan();
    if (want("refill")) b.listRefill();
    if (want("memory")) b.peakMemory(app.applicationDirPath() + "/bench_extract");
    printTable();
    return 0;
}
