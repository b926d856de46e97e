// Listing and extracting RAR archives: the real compressed samples, encrypted and damaged archives, and
// archives made by the test writer (folders, backslash names, hostile names, file lists, overwriting).

#include "archives/archive.h"
#include "archives/rararchive.h"
#include "support/rar_writer.h"
#include "support/scripted_dialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using Md5Map = QMap<QString, QString>;   // relative path ('/') -> MD5 of the contents

namespace {

// TARROW_TEST_DATA_DIR is a string literal joined to "/rar/" at compile time, so every sample path
// is absolute and does not depend on the working folder.
QString sample(const QString& name) { return QStringLiteral(TARROW_TEST_DATA_DIR "/rar/") + name; }

// Every plain file below folder, with the MD5 of its contents.
Md5Map filesBelow(const QString& folder) {
    Md5Map out;
    // Hidden and System files are included so a dot-file written by the extractor still shows up.
    // Keys are relative to folder with '/' separators, and folders themselves never appear, so an
    // empty folder left behind does not change the map.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // An unreadable file is left out rather than failing here; a comparison with an expected
        // map then shows it as missing.
        if (!f.open(QIODevice::ReadOnly)) continue;
        QCryptographicHash h(QCryptographicHash::Md5);
        h.addData(&f);
        out.insert(QDir(folder).relativeFilePath(path), QString::fromLatin1(h.result().toHex()));
    }
    return out;
}

// Gives the same lowercase hex form filesBelow produces, so expected maps can be built from the
// bytes an entry was written with, e.g. md5("fine") for an entry holding "fine".
QString md5(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// A missing or unreadable file gives an empty array rather than an error, so its absence shows up
// as a mismatch in whatever compares the result.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// kHtml is the checksum expected for every entry copied from the HTML file of the RAR 4 samples,
// kTest the one for testdir/test.txt.
const QString kHtml = QStringLiteral("78943e839b05c89a973845de122285a2");
const QString kTest = QStringLiteral("f03f566a28784ddb31d216e6a5056e83");
// The RAR 5 compressed and solid samples are expected to give these same seven files, so both rows
// share this map.
const Md5Map kRar5Bins{{"test.bin", "2e01b70f6711145cfd2e52ed8b844060"},
                       {"test1.bin", "b0ee823da852a3d713823eb5d04760bb"},
                       {"test2.bin", "dbd7c92b813bf96e9a78e87f18e2b7b9"},
                       {"test3.bin", "47e419033b015612ca7e745e6f901520"},
                       {"test4.bin", "067610695188b994e2dec3b4543e62e6"},
                       {"test5.bin", "b3e8652a5d66dc60fd78d720e21ec008"},
                       {"test6.bin", "c7333a188fb1d2bf893bd5d7d7764879"}};

// Chooses which test writer builds an archive; it is registered below with Q_DECLARE_METATYPE so
// QTest can hold it in a data column.
enum class Format { Rar4, Rar5 };

bool make(Format f, const QString& path, const QList<RarEntry>& entries) {
    return f == Format::Rar4 ? makeRar4(path, entries) : makeRar5(path, entries);
}

// RAR 4 archives joined into one: the file blocks of each after those of the first.
QByteArray joinedRar4(const QList<QByteArray>& parts) {
    // Each part loses its 7-byte end block; every part after the first also loses its 7-byte
    // signature and its main header, and the end block of the last part is appended once. For
    // parts A and B the result is signature and main header of A, A's file blocks, B's file
    // blocks, then B's end block. parts.last() needs at least one part.
    QByteArray out;
    // part is taken by value, so chop and remove change a copy and never the caller's data.
    for (QByteArray part : parts) {
        part.chop(7);   // the end block
        // The main header begins right after the 7-byte signature, and its 16-bit little-endian
        // size field lies 5 bytes into it, at byte 12 of the part.
        if (!out.isEmpty()) part.remove(0, 7 + qFromLittleEndian<quint16>(part.constData() + 12));   // signature, main header
        out += part;
    }
    return out + parts.last().right(7);
}

}  // namespace

// Needed so QFETCH(Format, ...) and QTest::addColumn<Format> compile.
Q_DECLARE_METATYPE(Format)

class TestRar : public QObject {
    Q_OBJECT

    // A component set up as the install command sets it, recording the names it reports.
    struct Harness {
        // extract() hands every notice of the run to these dialogs; tests script the messages they
        // expect on it before running.
        ScriptedDialogs dialogs;
        RarArchive rar;
        // Stored names in the order OnFileProcessing reports them, folder entries included.
        QStringList reported;
        // Counts calls of OnPassword; listings expect 0 and encrypted archives exactly 1, however
        // many entries are encrypted.
        int passwordAsked = 0;

        // Runs the component and shows what it has to tell, as a caller does.
        bool extract() {
            // The notices are taken only after Extract returns, so everything the run collected is
            // shown; the result of Extract is returned unchanged whatever tell shows.
            const bool ok = rar.Extract();
            archive::tell(dialogs, rar.takeNotices());
            return ok;
        }

        // Both handlers capture this, so a Harness must stay where it was constructed for as long
        // as the component can call them. Tests that want entries written side by side clear
        // OnFileProcessing after construction. The password "guess" still ends in failure in every
        // encrypted test below.
        Harness(const QString& archive, const QString& directory) {
            rar.FileName = archive;
            rar.Directory = directory;
            rar.OnFileProcessing = [this](const RarEntryHeader& hdr, int) { reported << hdr.FileName; };
            rar.OnPassword = [this](QString& password) {
                ++passwordAsked;
                password = QStringLiteral("guess");
            };
        }
    };

    // One temporary folder serves every test function of the object; n_ numbers its subfolders and
    // the archives written into it, so no two data rows share a path.
    QTemporaryDir tmp_;
    int n_ = 0;

    // n_ is incremented before use, so the first folder is "1"; the result of mkpath is not
    // checked here.
    QString freshFolder() {
        const QString path = tmp_.filePath(QString::number(++n_));
        QDir().mkpath(path);
        return path;
    }

    // Adds only the column; each data function then adds rows holding a Format value.
    void addFormats() {
        QTest::addColumn<Format>("format");
    }

private slots:
    void samplesExtractWithTheirContents_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<Md5Map>("expected");
        QTest::addColumn<QStringList>("skipped");
        const Md5Map html{{"LibarchiveAddingTest.html", kHtml},
                          {"testdir/test.txt", kTest},
                          {"testdir/LibarchiveAddingTest.html", kHtml}};
        // The link entry of the two RAR 4 samples is not written; the warning says so.
        const QStringList link{"testlink"};
        // testlink is listed as skipped, so the test expects a warning naming it and unsafeEntries
        // must return it; the other rows expect no message and an empty list.
        QTest::newRow("rar4 compressed (link entry not written)") << "rar4-compressed.rar" << html << link;
        QTest::newRow("rar4 ppmd") << "rar4-ppmd.rar" << html << link;
        QTest::newRow("rar4 entry larger than the dictionary")
            << "rar4-large-entry.rar" << Md5Map{{"multi_lzss_blocks_test.txt", "10f7c5b39564a7cdf87fcade99578b17"}}
            << QStringList{};
        QTest::newRow("rar5 compressed") << "rar5-compressed.rar" << kRar5Bins << QStringList{};
        QTest::newRow("rar5 solid") << "rar5-solid.rar" << kRar5Bins << QStringList{};
        // Two entries, one named with ";1" and one without, come out as two files with the same
        // contents inside bin, a folder the expected map has no entry for.
        QTest::newRow("rar5 implicit sub-folder")
            << "rar5-subfolders.rar"
            << Md5Map{{"bin/2to3;1", "11c15e8232dd57d0d997b806f85afd9a"}, {"bin/2to3", "11c15e8232dd57d0d997b806f85afd9a"}}
            << QStringList{};
        // The inner ZIP is written as an ordinary file; the outer archive is decoded as RAR
        // despite the ZIP data inside it.
        QTest::newRow("rar5 holding a zip is read as rar")
            << "rar5-zip-inside.rar"
            << Md5Map{{"payload/inner.zip", "e65c2dc70a97288964dd6beedf57a836"},
                      {"payload/real_after.txt", "2a373cd2fa5bbf4153318b9f0becf896"}}
            << QStringList{};
    }
    void samplesExtractWithTheirContents() {
        QFETCH(QString, archive);
        QFETCH(Md5Map, expected);
        QFETCH(QStringList, skipped);
        const QString out = freshFolder();
        Harness h(sample(archive), out);
        // For the link rows this expects the text "they were skipped:" followed by "testlink" on
        // the next line.
        if (!skipped.isEmpty()) h.dialogs.expectMessage("they were skipped:\n" + skipped.join('\n'));
        QVERIFY2(h.extract(), qPrintable(h.rar.lastError()));
        QCOMPARE(filesBelow(out), expected);
        // For rows with nothing skipped this requires an empty list, so no entry may be refused
        // silently.
        QCOMPARE(h.rar.unsafeEntries(), skipped);
        VERIFY_DIALOGS(h.dialogs);
    }

    void listingReportsEveryEntryAndWritesNothing_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("rar4 with folders and a link")
            << "rar4-compressed.rar"
            << QStringList{"LibarchiveAddingTest.html", "testlink", "testdir\\test.txt",
                           "testdir\\LibarchiveAddingTest.html", "testdir\\", "testemptydir\\"};
        QTest::newRow("rar5 folder entry last")
            << "rar5-zip-inside.rar" << QStringList{"payload\\inner.zip", "payload\\real_after.txt", "payload\\"};
        QTest::newRow("rar4 encrypted data, plain headers") << "rar4-encrypted-data.rar" << QStringList{"foo.txt", "bar.txt"};
        QTest::newRow("rar5 encrypted data, plain headers")
            << "rar5-encrypted-data.rar" << QStringList{"a.txt", "b.txt", "c.txt", "d.txt"};
    }
    void listingReportsEveryEntryAndWritesNothing() {
        QFETCH(QString, archive);
        QFETCH(QStringList, names);
        const QString out = freshFolder();
        Harness h(sample(archive), out);
        // DFRAR_LIST only reports entries; OR_EVENT is set, yet the folder must still be empty
        // afterwards.
        h.rar.Mode = DFRAR_LIST;
        h.rar.OverrideEvent = OR_EVENT;
        QVERIFY2(h.extract(), qPrintable(h.rar.lastError()));
        QCOMPARE(h.reported, names);
        // The two encrypted-data samples have plain headers, so listing them reads every name
        // without asking for a password.
        QCOMPARE(h.passwordAsked, 0);
        QVERIFY(QDir(out).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        VERIFY_DIALOGS(h.dialogs);
    }

    void encryptedSamplesAskOnceAndWriteNothingEncrypted_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<Md5Map>("written");
        QTest::newRow("rar4 data encrypted") << "rar4-encrypted-data.rar" << Md5Map{};
        QTest::newRow("rar4 solid, all encrypted") << "rar4-solid-encrypted.rar" << Md5Map{};
        QTest::newRow("rar4 headers encrypted") << "rar4-encrypted-headers.rar" << Md5Map{};
        QTest::newRow("rar5 headers encrypted") << "rar5-encrypted-headers.rar" << Md5Map{};
        // Only the plain entries a.txt and c.txt are written; the encrypted ones are left out, yet
        // the run still fails.
        QTest::newRow("rar5 mixed: plain entries still extracted")
            << "rar5-encrypted-data.rar"
            << Md5Map{{"a.txt", "8bd263c23ec4275eeb8ba22a9ea63b19"}, {"c.txt", "632285983b967cf1f180941e22ba29d0"}};
    }
    void encryptedSamplesAskOnceAndWriteNothingEncrypted() {
        QFETCH(QString, archive);
        QFETCH(Md5Map, written);
        const QString out = freshFolder();
        Harness h(sample(archive), out);
        h.dialogs.expectMessage(archive + " is password-protected. Encrypted RAR archives cannot be extracted");
        QVERIFY(!h.extract());
        // Asked exactly once per run, even where several entries are encrypted or the headers
        // themselves are.
        QCOMPARE(h.passwordAsked, 1);
        QVERIFY(h.rar.hadEncryptedEntries());
        QVERIFY(h.rar.lastError().contains("encrypted"));
        QCOMPARE(filesBelow(out), written);
        // The encrypted notice is shown as an error, not as a warning.
        QCOMPARE(h.dialogs.shown().first().kind, Dialogs::Kind::Error);
        VERIFY_DIALOGS(h.dialogs);
    }

    void damagedArchivesLeaveNoPartialFile_data() {
        QTest::addColumn<QString>("archive");   // a sample, or a writer-made archive when it starts with "make"
        QTest::addColumn<Md5Map>("written");
        QTest::addColumn<QString>("error");   // the end of the error; empty: any
        const Md5Map good{{"good.txt", md5("good")}};
        QTest::newRow("rar4 truncated sample") << "rar4-truncated.rar" << Md5Map{} << QString();
        // These rows build an archive holding good.txt and then a 300000-byte Maps\bad.ut2, so the
        // first entry is whole before the damage is met.
        QTest::newRow("rar4 stored entry with a bad checksum") << "make4crc" << good << ": Maps\\bad.ut2: the archive is damaged (data error)";
        QTest::newRow("rar5 stored entry with a bad checksum") << "make5crc" << good << ": Maps\\bad.ut2: checksum error";
        QTest::newRow("rar4 cut inside a stored entry") << "make4cut" << good << ": Maps\\bad.ut2: the archive is damaged or incomplete";
        QTest::newRow("rar5 cut inside an entry") << "make5cut" << good << ": Maps\\bad.ut2: the archive is damaged or incomplete";
        QTest::newRow("not a rar archive") << "makeText" << Md5Map{} << QString();
    }
    void damagedArchivesLeaveNoPartialFile() {
        QFETCH(QString, archive);
        QFETCH(Md5Map, written);
        QFETCH(QString, error);
        const QString out = freshFolder();
        QString path = sample(archive);
        if (archive.startsWith("make")) {
            path = tmp_.filePath(archive + QString::number(n_) + ".rar");
            // The fifth RarEntry field is set only for the rows ending in "crc", which the row
            // names describe as a bad checksum.
            const QList<RarEntry> entries{{"good.txt", "good"}, {"Maps\\bad.ut2", QByteArray(300000, 'x'), false, false,
                                                                 archive.endsWith("crc")}};
            QByteArray bytes = archive.startsWith("make4") ? rar4Bytes(entries) : rar5Bytes(entries);
            // Maps\bad.ut2 is the last entry and holds 300000 bytes, so dropping the final 1000
            // bytes removes the end of the archive and cuts into that entry's data.
            if (archive.endsWith("cut")) bytes.chop(1000);
            // makeText throws away the archive built above and writes plain text under a .rar
            // name.
            if (archive == "makeText") bytes = "just some text, not an archive";
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        Harness h(path, out);
        QVERIFY(!h.extract());
        QVERIFY(!h.rar.lastError().isEmpty());
        // An empty expected error passes any message, since every string ends with the empty
        // string; a non-empty one is matched as a suffix, so the archive path in front of it is
        // not compared.
        QVERIFY2(h.rar.lastError().endsWith(error), qPrintable(h.rar.lastError()));
        // good.txt, written before the damage, stays; bad.ut2 must never be present, not even in
        // part.
        QCOMPARE(filesBelow(out), written);
        VERIFY_DIALOGS(h.dialogs);
    }

    // Small entries of a RAR 4 archive that is not solid are decoded by libarchive, the others (large,
    // PPMd) by libunarr, and so is every entry from the first one libarchive gets wrong: the files are the
    // same either way.
    // Without an entry reported one by one, the entries of an archive that is not solid are written on
    // several threads, PPMd by libarchive too; libunarr's entries are then written on the calling one.
    void rar4EntriesComeOutWhicheverDecoderTakesThem_data() {
        QTest::addColumn<bool>("damaged");   // a byte of the packed data of b.html is changed
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<Md5Map>("written");
        QTest::addColumn<QString>("error");
        // 5 << 20 is 5242880 bytes of 'B', one stored entry far larger than the HTML copies.
        const QString big = md5(QByteArray(5 << 20, 'B'));
        // long.txt is expected to hold only "0123": its header claims 4 unpacked bytes while 10
        // are stored, and the first 4 are what must come out.
        const Md5Map all{{"a.html", kHtml}, {"big.bin", big}, {"b.html", kHtml}, {"p.html", kHtml},
                         {"long.txt", md5("0123")}, {"after.html", kHtml}};
        // Without side-by-side writing the run stops at the damaged b.html, so only the entries
        // before it are expected.
        const Md5Map beforeDamage{{"a.html", kHtml}, {"big.bin", big}, {"p.html", kHtml}};
        const QString damage = "mixed.rar: b.html: the archive is damaged (data error)";
        for (const bool sideBySide : {false, true}) {
            const char* how = sideBySide ? "side by side" : "one after another";
            QTest::addRow("compressed, large, PPMd, read too long by libarchive, %s", how) << false << sideBySide << all << QString();
            QTest::addRow("compressed data damaged, %s", how) << true << sideBySide << beforeDamage << damage;
        }
    }
    void rar4EntriesComeOutWhicheverDecoderTakesThem() {
        QFETCH(bool, damaged);
        QFETCH(bool, sideBySide);
        QFETCH(Md5Map, written);
        QFETCH(QString, error);
        const QByteArray lz = readAll(sample("rar4-compressed.rar"));
        const QByteArray ppmd = readAll(sample("rar4-ppmd.rar"));
        const QString html = QStringLiteral("LibarchiveAddingTest.html");
        QByteArray b = rarCopiesOf(lz, html, {"b.html"});
        // Flips bits of the byte 2000 bytes before the 7-byte end block; for a 10000-byte b that
        // is index 7993, inside b.html's packed data as the column says.
        if (damaged) b[b.size() - 7 - 2000] = char(b[b.size() - 7 - 2000] ^ 0x55);
        RarEntry tooLong{"long.txt", "0123456789"};
        tooLong.rar4UnpackedSize = 4;
        // One RAR 4 archive in this order: a.html from the LZ sample, big.bin stored, p.html from
        // the PPMd sample, b.html, long.txt, after.html, so each decoder and the switch after the
        // damaged entry are reached.
        const QByteArray bytes = joinedRar4({rarCopiesOf(lz, html, {"a.html"}), rar4Bytes({{"big.bin", QByteArray(5 << 20, 'B')}}),
                                             rarCopiesOf(ppmd, html, {"p.html"}), b, rar4Bytes({tooLong}),
                                             rarCopiesOf(lz, html, {"after.html"})});
        const QString root = freshFolder();
        QFile f(root + "/mixed.rar");
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        const QString out = root + "/out";
        Harness h(f.fileName(), out);
        // Clearing the per-entry report is what selects writing on several threads.
        if (sideBySide) h.rar.OnFileProcessing = nullptr;
        // Extract succeeds exactly when no error is expected, and lastError must then be empty
        // too.
        QCOMPARE(h.extract(), error.isEmpty());
        QCOMPARE(h.rar.lastError(), error);
        Md5Map found = filesBelow(out);
        if (sideBySide && damaged) {
            // Entries after the damaged one may already be out, whole and checked, but never that one.
            QVERIFY(!found.contains("b.html"));
            // A later entry that did come out must have the right checksum; it is taken out of
            // found so the rest must equal beforeDamage exactly.
            for (const auto& [later, sum] : {std::pair{QStringLiteral("long.txt"), md5("0123")}, std::pair{QStringLiteral("after.html"), kHtml}})
                if (found.contains(later)) QCOMPARE(found.take(later), sum);
        }
        QCOMPARE(found, written);
        VERIFY_DIALOGS(h.dialogs);
    }

    // Entries written side by side come out as they do one after another: every decoder, stored and
    // copied entries, both layouts, and entries of one name (the first kept, or the last where existing
    // files are overwritten).
    void sideBySideWritesWhatOneAfterAnotherWrites_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("flat");
        QTest::addColumn<int>("override");
        const QByteArray lz = readAll(sample("rar4-compressed.rar"));
        const QByteArray ppmd = readAll(sample("rar4-ppmd.rar"));
        const QByteArray rar5 = readAll(sample("rar5-compressed.rar"));
        const QString html = QStringLiteral("LibarchiveAddingTest.html");
        QStringList names;
        // 300 copies of the HTML entry under Textures make the archive long enough to be split
        // across threads.
        for (int i = 0; i < 300; ++i) names << QStringLiteral("Textures\\T%1.utx").arg(i);
        // Maps\Dup.ut2 ('a') and maps\DUP.ut2 ('b') differ only in letter case, so they name the
        // same file and show which one is kept.
        const QByteArray rar4 = joinedRar4({rarCopiesOf(lz, html, names), rar4Bytes({{"Maps\\Dup.ut2", QByteArray(3 << 20, 'a')}}),
                                            rarCopiesOf(ppmd, html, {"Help\\P.txt"}), readAll(sample("rar4-large-entry.rar")),
                                            rar4Bytes({{"maps\\DUP.ut2", QByteArray(3 << 20, 'b')}, {"Maps\\Last.ut2", "last"}})});
        QStringList rar5Names;
        for (int i = 0; i < 1100; ++i) rar5Names << QStringLiteral("Textures/T%1.utx").arg(i);
        const QByteArray copies5 = rarCopiesOf(rar5, "test1.bin", rar5Names);
        for (const bool flat : {false, true}) {
            const char* layout = flat ? "flat" : "with folders";
            // OR_EVENT keeps the first file of a name, OR_ALWAYS lets the later one overwrite it.
            QTest::addRow("rar4, %s, first kept", layout) << rar4 << flat << int(OR_EVENT);
            QTest::addRow("rar4, %s, last overwrites", layout) << rar4 << flat << int(OR_ALWAYS);
            QTest::addRow("rar5, %s", layout) << copies5 << flat << int(OR_EVENT);
        }
    }
    void sideBySideWritesWhatOneAfterAnotherWrites() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, flat);
        QFETCH(int, override);
        const QString archive = tmp_.filePath(QStringLiteral("many%1.rar").arg(++n_));
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        // Indexed by the bool: written[false] one after another, written[true] side by side.
        Md5Map written[2];
        for (const bool sideBySide : {false, true}) {
            const QString out = freshFolder();
            Harness h(archive, out);
            h.rar.Flat = flat;
            h.rar.OverrideEvent = TDFRarOverride(override);
            if (sideBySide) h.rar.OnFileProcessing = nullptr;
            QVERIFY2(h.extract(), qPrintable(h.rar.lastError()));
            written[sideBySide] = filesBelow(out);
            VERIFY_DIALOGS(h.dialogs);
        }
        QCOMPARE(written[true], written[false]);
        const QString dup = flat ? "Dup.ut2" : "Maps/Dup.ut2";
        // Only the RAR 4 rows hold Dup. Flat, 'a' wins even with OR_ALWAYS, since a flat
        // extraction keeps the first file of a name; 'b' is expected only with folders and
        // OR_ALWAYS.
        if (written[true].contains(dup))
            QCOMPARE(written[true][dup], md5(QByteArray(3 << 20, override == OR_ALWAYS && !flat ? 'b' : 'a')));
        // Both archives hold over 300 entries, so a run that wrote only a few files fails even
        // when both ways agree.
        QVERIFY(written[true].size() > 300);
    }

    void writerArchivesKeepStoredFolders_data() {
        addFormats();
        QTest::newRow("rar4") << Format::Rar4;
        QTest::newRow("rar5") << Format::Rar5;
    }
    void writerArchivesKeepStoredFolders() {
        QFETCH(Format, format);
        const QString archive = tmp_.filePath(QStringLiteral("DM-Foo%1.rar").arg(++n_));
        // "Textures\Sub/Foo.utx" mixes separators; it is reported with backslashes only. The third
        // field marks Textures as a folder entry, reported with a trailing backslash. Empty.txt
        // must come out as a zero-byte file, and the non-ASCII name must be kept.
        QVERIFY(make(format, archive,
                     {{"Maps\\DM-Foo.ut2", "map"},
                      {"Textures", {}, true},
                      {"Textures\\Sub/Foo.utx", "tex"},
                      {"ReadMe", "read me"},
                      {"Empty.txt", {}},
                      {QString::fromUtf8("Maps\\Straße-Ω.ut2"), "unicode"}}));
        const QString out = freshFolder();
        Harness h(archive, out);
        QVERIFY2(h.extract(), qPrintable(h.rar.lastError()));
        QCOMPARE(h.reported,
                 QStringList({"Maps\\DM-Foo.ut2", "Textures\\", "Textures\\Sub\\Foo.utx", "ReadMe", "Empty.txt",
                              QString::fromUtf8("Maps\\Straße-Ω.ut2")}));
        QCOMPARE(filesBelow(out), Md5Map({{"Maps/DM-Foo.ut2", md5("map")},
                                          {"Textures/Sub/Foo.utx", md5("tex")},
                                          {"ReadMe", md5("read me")},
                                          {"Empty.txt", md5({})},
                                          {QString::fromUtf8("Maps/Straße-Ω.ut2"), md5("unicode")}}));
        VERIFY_DIALOGS(h.dialogs);
    }

    // Entries that would land outside the folder, names with control characters and names too long for a
    // file (or, in RAR 5, for the decoder) are skipped with one warning; the entries around them come out.
    void skippedEntriesAreNotWritten_data() {
        addFormats();
        QTest::addColumn<QString>("name");
        // Each hostile name is tried in both formats: parent steps, absolute and rooted paths,
        // drive letters with and without a backslash, and control characters.
        for (const auto& [tag, f] : {std::pair{"rar4", Format::Rar4}, std::pair{"rar5", Format::Rar5}}) {
            for (const char* name : {"..\\..\\x", "../x", "Maps\\..\\..\\x", "/etc/x", "\\x", "C:\\x", "C:x",
                                     "Maps\\line\nbreak.ut2", "tab\there.u"})
                QTest::addRow("%s %s", tag, name) << f << QString::fromLatin1(name);
            // 296 'n' plus ".ut2" is a 300-character name.
            QTest::addRow("%s 300-byte name", tag) << f << QString(296, 'n') + ".ut2";
        }
        // This longer name is tried only in RAR 5, which the comment above says limits names for
        // the decoder.
        QTest::addRow("rar5 name of 2100 bytes") << Format::Rar5 << "Maps\\" + QString(2090, 'n') + ".ut2";
    }
    void skippedEntriesAreNotWritten() {
        QFETCH(Format, format);
        QFETCH(QString, name);
        // The extraction folder lies two levels down, so "..\..\x" would land inside the test's folder.
        const QString root = freshFolder();
        const QString out = root + "/a/out";
        QDir().mkpath(out);
        const QString archive = root + "/hostile.rar";
        QVERIFY(make(format, archive, {{"ok.txt", "fine"}, {name, "evil"}, {"Maps\\after.ut2", "after"}}));
        Harness h(archive, out);
        h.dialogs.expectMessage("hostile.rar holds entries that would be written outside the extraction folder");
        QVERIFY2(h.extract(), qPrintable(h.rar.lastError()));
        // The skipped name is reported with '/' turned into '\', so "../x" appears as "..\x".
        QCOMPARE(h.rar.unsafeEntries(), QStringList{QString(name).replace('/', '\\')});
        // The warning shows control characters as '?', so "tab\there.u" appears as "tab?here.u";
        // only the first 40 characters are compared, so a very long name need only appear by its
        // start.
        QVERIFY(h.dialogs.shown().first().text.contains(QString(name).replace('/', '\\').replace('\n', '?').replace('\t', '?').left(40)));
        QCOMPARE(h.dialogs.shown().first().kind, Dialogs::Kind::Warning);
        // filesBelow covers the whole run folder, so anything written above out, at root/a or
        // root, would show up as an extra key.
        QCOMPARE(filesBelow(root), Md5Map({{"hostile.rar", md5(readAll(archive))},
                                           {"a/out/ok.txt", md5("fine")},
                                           {"a/out/Maps/after.ut2", md5("after")}}));
        // The absolute "/etc/x" row must not have written its contents there.
        QVERIFY(!QFile::exists("/etc/x") || readAll("/etc/x") != "evil");
        VERIFY_DIALOGS(h.dialogs);
    }

    void fileListExtractsOnlyTheNamedEntry_data() {
        addFormats();
        QTest::addColumn<QString>("item");
        for (const auto& [tag, f] : {std::pair{"rar4", Format::Rar4}, std::pair{"rar5", Format::Rar5}}) {
            // The item differs from the stored name in letter case and separator and must still
            // select Maps\DM-B.ut2.
            QTest::addRow("%s stored name, other case and separator", tag) << f << "maps/dm-b.UT2";
            // "<dir>" becomes the extraction folder, so an absolute path inside it selects the
            // entry below it.
            QTest::addRow("%s folder + stored name", tag) << f << "<dir>\\Maps\\DM-B.ut2";
        }
    }
    void fileListExtractsOnlyTheNamedEntry() {
        QFETCH(Format, format);
        QFETCH(QString, item);
        const QString archive = tmp_.filePath(QStringLiteral("list%1.rar").arg(++n_));
        QVERIFY(make(format, archive, {{"Maps\\DM-A.ut2", "a"}, {"Maps\\DM-B.ut2", "b"}, {"DM-B.ut2", "top"}}));
        const QString out = freshFolder();
        Harness h(archive, out);
        h.rar.OverrideEvent = OR_EVENT;
        // replace changes item itself, so the list receives the final text.
        h.rar.FileList << item.replace("<dir>", out);
        QVERIFY2(h.extract(), qPrintable(h.rar.lastError()));
        // All three entries are reported although only one is written; the list limits writing,
        // not reporting.
        QCOMPARE(h.reported.size(), 3);
        // The top-level DM-B.ut2 shares the file name but not the path, so it is not written.
        QCOMPARE(filesBelow(out), Md5Map({{"Maps/DM-B.ut2", md5("b")}}));
    }

    void existingFilesFollowTheOverrideSetting_data() {
        addFormats();
        QTest::addColumn<int>("override");
        QTest::addColumn<QByteArray>("after");
        for (const auto& [tag, f] : {std::pair{"rar4", Format::Rar4}, std::pair{"rar5", Format::Rar5}}) {
            // The harness sets no override handler, so OR_EVENT leaves the existing file as
            // OR_NEVER does.
            QTest::addRow("%s OR_EVENT without handler skips", tag) << f << int(OR_EVENT) << QByteArray("old");
            QTest::addRow("%s OR_NEVER skips", tag) << f << int(OR_NEVER) << QByteArray("old");
            QTest::addRow("%s OR_ALWAYS overwrites", tag) << f << int(OR_ALWAYS) << QByteArray("new");
        }
    }
    void existingFilesFollowTheOverrideSetting() {
        QFETCH(Format, format);
        QFETCH(int, override);
        QFETCH(QByteArray, after);
        const QString archive = tmp_.filePath(QStringLiteral("over%1.rar").arg(++n_));
        QVERIFY(make(format, archive, {{"Maps\\DM-Foo.ut2", "new"}, {"Maps\\DM-New.ut2", "fresh"}}));
        const QString out = freshFolder();
        QDir().mkpath(out + "/maps");   // an existing folder in another letter case is used
        QFile old(out + "/maps/dm-foo.ut2");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Harness h(archive, out);
        h.rar.OverrideEvent = TDFRarOverride(override);
        QVERIFY2(h.extract(), qPrintable(h.rar.lastError()));
        // DM-New.ut2 goes into the existing lowercase maps folder instead of a new Maps, and an
        // overwritten dm-foo.ut2 keeps its existing lowercase name.
        QCOMPARE(filesBelow(out), Md5Map({{"maps/dm-foo.ut2", md5(after)}, {"maps/DM-New.ut2", md5("fresh")}}));
    }

    void encryptedFlagSkipsOnlyEncryptedEntries_data() {
        addFormats();
        QTest::newRow("rar4") << Format::Rar4;
        QTest::newRow("rar5") << Format::Rar5;
    }
    void encryptedFlagSkipsOnlyEncryptedEntries() {
        QFETCH(Format, format);
        const QString archive = tmp_.filePath(QStringLiteral("DM-Secret%1.rar").arg(++n_));
        QVERIFY(make(format, archive,
                     {{"Maps\\DM-Secret.ut2", "secret", false, true},
                      {"Help.txt", "plain"},
                      {"Sounds\\S.uax", "also secret", false, true}}));
        const QString out = freshFolder();
        Harness h(archive, out);
        // Even with PromptForPass set, the question comes once for the archive, not once per
        // encrypted entry.
        h.rar.PromptForPass = true;
        h.dialogs.expectMessage("Encrypted RAR archives cannot be extracted");
        // The run fails although Help.txt is written: any encrypted entry makes Extract return
        // false.
        QVERIFY(!h.extract());
        QCOMPARE(h.passwordAsked, 1);
        QVERIFY(h.dialogs.shown().first().text.contains(QFileInfo(archive).fileName()));
        // Encrypted entries are still reported; they are only left unwritten.
        QCOMPARE(h.reported, QStringList({"Maps\\DM-Secret.ut2", "Help.txt", "Sounds\\S.uax"}));
        QCOMPARE(filesBelow(out), Md5Map({{"Help.txt", md5("plain")}}));
        VERIFY_DIALOGS(h.dialogs);
    }

    void stopProcessingEndsTheRun() {
        const QString archive = tmp_.filePath("stop.rar");
        QVERIFY(makeRar5(archive, {{"A.txt", "a"}, {"B.txt", "b"}}));
        const QString out = freshFolder();
        Harness h(archive, out);
        // The handler stops the run while the first entry is being reported.
        h.rar.OnFileProcessing = [&h](const RarEntryHeader& hdr, int) {
            h.reported << hdr.FileName;
            h.rar.StopProcessing = true;
        };
        QVERIFY(!h.extract());
        // B.txt is never reported, so the run ends at once.
        QCOMPARE(h.reported, QStringList{"A.txt"});
        // A.txt is not written either: the stop is set before its data is written.
        QVERIFY(filesBelow(out).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRar)
#include "tst_rararchive.moc"
