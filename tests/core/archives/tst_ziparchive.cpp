// The ZIP component: listing, flat extraction without overwriting, passwords, damaged archives, adding.

#include "archives/archive.h"
#include "platform/fs.h"
#include "archives/ziparchive.h"
#include "support/scripted_dialogs.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates an existing file. The result is true only when the open
// succeeded and every byte was written.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Every entry below dir (hidden ones too), as paths relative to dir, sorted.
QStringList everythingIn(const QString& dir) {
    // QDir::System is in the filter so that dangling symbolic links are listed too. Sorting makes
    // the list comparable to literal expectations whatever order the file system returns.
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The component answered as the window answers it: the password in an input box over the archive's name,
// and what it has to tell in boxes.
void answerThrough(ZipArchive& zm, ScriptedDialogs& d) {
    // The lambda holds references to both zm and d, so both must outlive any extraction that asks
    // for a password. The input box's caption is the archive's bare name, which the password tests
    // check as "test.zip".
    zm.OnPassword = [&zm, &d](QString& password) {
        password = d.input(fs::bareName(zm.ZipFileName()), QStringLiteral("Password needed"), QString(), nullptr);
    };
}
// takeNotices drains the list, so a second call right after shows nothing; several tests call this
// twice to prove exactly that.
void showNotices(ZipArchive& zm, ScriptedDialogs& d) { archive::tell(d, zm.takeNotices()); }

// The same seed always gives the same bytes, so the expected content can be rebuilt for
// comparison. Random bytes barely compress, so the archive stays about as large as the data and a
// read spans several chunks.
QByteArray noise(int size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : data) c = static_cast<char>(gen.bounded(256));
    return data;
}

// A wrong password that passes libzip's open of the entry (the traditional header check lets about one
// in 250 through); the read must then fail.
QString passwordPassingOpen(const QString& archive, const QString& right) {
    // Tries "guess0" up to "guess19999", skipping the right password, against entry index 0. It
    // returns the first candidate libzip lets open that entry. It returns empty if the archive
    // will not open or no candidate passes. zip_discard closes the archive without writing
    // anything back.
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za) return {};
    QString found;
    for (int i = 0; i < 20000 && found.isEmpty(); ++i) {
        const QString candidate = QStringLiteral("guess%1").arg(i);
        if (candidate == right) continue;
        if (zip_file_t* zf = zip_fopen_index_encrypted(za, 0, 0, candidate.toUtf8().constData())) {
            zip_fclose(zf);
            found = candidate;
        }
    }
    zip_discard(za);
    return found;
}

}  // namespace

// Qt Test runs each private slot as a test function, and init() runs before every one of them. The
// member fields are therefore reset for each test rather than shared between tests.
class TestZip : public QObject {
    Q_OBJECT

private:
    // Created once per test object; init() empties it before each test, so every test starts from
    // an empty folder.
    QTemporaryDir tmp_;
    QString dest_;     // extraction folder, two levels below tmp_ so that "../../x" would show
    QString archive_;  // tmp_/test.zip

    // A failing QVERIFY here returns only from this helper. The calling test records the failure
    // but does not stop.
    void resetDest() {
        QDir(dest_).removeRecursively();
        QVERIFY(QDir().mkpath(dest_));
    }

private slots:
    // Removes everything under tmp_, including files hidden entries, then recreates dest_. Without
    // this, leftovers from an earlier test would show up in everythingIn and in the listings.
    void init() {
        QVERIFY(tmp_.isValid());
        dest_ = tmp_.path() + "/a/b/temp";
        archive_ = tmp_.path() + "/test.zip";
        for (const QString& e : QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFileInfo fi(tmp_.path() + "/" + e);
            fi.isDir() ? QDir(fi.filePath()).removeRecursively() : QFile::remove(fi.filePath());
        }
        resetDest();
    }

    // Six entries go in. The two folder entries "Maps/" and "Textures/Sub/" are dropped, leaving
    // 4. Slashes become backslashes, and the name stored with a literal backslash stays as it is.
    // Order follows the archive.
    void listingLeavesOutFoldersAndUsesBackslashes() {
        QVERIFY(makeZip(archive_, {{"Maps/", {}},
                                   {"Maps/DM-Foo.ut2", "map"},
                                   {"Readme.txt", "read me"},
                                   {"Textures/Sub/", {}},
                                   {"Textures/Sub/Foo.utx", "tex"},
                                   {"System\\Foo.int", "int"}}));
        ScriptedDialogs d;
        ZipArchive zm;
        answerThrough(zm, d);
        zm.setZipFileName(archive_);
        QCOMPARE(zm.Count(), 4);
        QCOMPARE(zm.entryNames(),
                 QStringList({"Maps\\DM-Foo.ut2", "Readme.txt", "Textures\\Sub\\Foo.utx", "System\\Foo.int"}));
        QCOMPARE(zm.entryName(2), QString("Textures\\Sub\\Foo.utx"));
        // Index 4 is one past the last of the 4 entries and yields an empty string rather than
        // failing.
        QCOMPARE(zm.entryName(4), QString());

        // Naming another archive replaces the listing.
        QVERIFY(makeZip(tmp_.path() + "/other.zip", {{"One.ut2", "1"}}));
        zm.setZipFileName(tmp_.path() + "/other.zip");
        QCOMPARE(zm.entryNames(), QStringList({"One.ut2"}));
        // No expectations were scripted, so VERIFY_DIALOGS passes only if neither listing produced
        // a notice.
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    // Each row either writes its content as test.zip or, for "truncated", builds a real archive
    // and keeps only its first half.
    void damagedArchive_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("truncate");  // a real archive cut in half
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("text file") << QByteArray("This is not an archive\r\n") << false;
        QTest::newRow("truncated") << QByteArray() << true;
        // The length is given explicitly because the literal contains a zero byte; without it the
        // array would stop at that byte.
        QTest::newRow("self-extractor prefix") << QByteArray("MZ\x90\x00 stub stub stub", 20) << false;
    }

    void damagedArchive() {
        QFETCH(QByteArray, content);
        QFETCH(bool, truncate);
        if (truncate) {
            // 50000 random bytes keep the archive large. Cutting it in half loses the central
            // directory, which ZIP keeps at the end of the file.
            QVERIFY(makeZip(archive_, {{"Maps/DM-Foo.ut2", noise(50000, 1)}, {"Readme.txt", "r"}}));
            const QByteArray whole = readAll(archive_);
            QVERIFY(writeFile(archive_, whole.left(whole.size() / 2)));
        } else {
            QVERIFY(writeFile(archive_, content));
        }
        ScriptedDialogs d;
        d.expectMessage("test.zip");   // one box: extracting after naming it does not say it again
        ZipArchive zm;
        answerThrough(zm, d);
        zm.ExtrBaseDir = dest_;
        zm.setZipFileName(archive_);
        // An unreadable archive lists no entries. Extract still fails with a code of 10 or more,
        // and the spec list is cleared even on failure.
        QCOMPARE(zm.Count(), 0);
        zm.FSpecArgs << "Readme.txt";
        QVERIFY(zm.Extract() >= 10);
        QVERIFY(zm.ErrCode() >= 10);
        QVERIFY(!zm.ErrMessage().isEmpty());
        QVERIFY(zm.FSpecArgs.isEmpty());
        QCOMPARE(everythingIn(dest_), QStringList());
        showNotices(zm, d);
        // The one box is an error. The second showNotices adds nothing, so VERIFY_DIALOGS still
        // sees exactly one message.
        QCOMPARE(d.shown().at(0).kind, Dialogs::Kind::Error);
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    void missingArchive() {
        // Naming a missing archive is how a new one is named for adding: no box then; extracting says so.
        ScriptedDialogs d;
        ZipArchive zm;
        answerThrough(zm, d);
        zm.ExtrBaseDir = dest_;
        // A missing archive produces no notice when named, because it may be about to be created
        // by Add.
        zm.setZipFileName(tmp_.path() + "/nothere.zip");
        QCOMPARE(zm.Count(), 0);
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
        d.expectMessage("nothere.zip");
        QCOMPARE(zm.Extract(), int(ZipArchive::ZipErrArchive));
        showNotices(zm, d);
        VERIFY_DIALOGS(d);

        // The component itself never shows a box: a caller that shows nothing still gets the failure and
        // the notice that says why.
        ZipArchive silent;
        silent.ExtrBaseDir = dest_;
        silent.setZipFileName(tmp_.path() + "/nothere.zip");
        QVERIFY(silent.Extract() >= 10);
        const QList<archive::Notice> notices = silent.takeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().text.contains("nothere.zip"));
        // The notice list is emptied by the first take.
        QVERIFY(silent.takeNotices().isEmpty());
        QCOMPARE(everythingIn(dest_), QStringList());
    }

    // Of eight entries, "Maps/" is a folder and is skipped. Readme.txt and Help/Readme.txt
    // collide, case-insensitively, with the user's README.TXT. Backup/dm-foo.UT2 collides with the
    // earlier DM-Foo.ut2. That leaves 4 files written, including the empty Foo.uax, so SuccessCnt
    // is 4.
    void extractAllFlatWithoutOverwrite() {
        // Large enough for several read chunks and for extracting side by side.
        const QByteArray big = noise(3 * 1024 * 1024 + 17, 7);
        const QByteArray music = QByteArray("ogg ").repeated(1024 * 1024);
        QVERIFY(makeZip(archive_, {{"Maps/", {}},
                                   {"Maps/DM-Foo.ut2", big},
                                   {"Readme.txt", "new readme"},
                                   {"Textures\\Foo.utx", "tex"},
                                   {"Help/Readme.txt", "second readme"},
                                   {"Music/Foo.ogg", music},
                                   {"Backup/dm-foo.UT2", "older copy: the first entry of a name wins"},
                                   {"Sounds/Deep/Foo.uax", ""}}));
        QVERIFY(writeFile(dest_ + "/README.TXT", "the user's own"));
        ScriptedDialogs d;
        ZipArchive zm;
        answerThrough(zm, d);
        // Given with a trailing slash here and without one in the other tests; both forms have to
        // work.
        zm.ExtrBaseDir = dest_ + "/";
        zm.setZipFileName(archive_);
        QCOMPARE(zm.Extract(), 0);
        QCOMPARE(zm.ErrCode(), 0);
        QCOMPARE(zm.SuccessCnt(), 4);
        QCOMPARE(everythingIn(dest_), QStringList({"DM-Foo.ut2", "Foo.ogg", "Foo.uax", "Foo.utx", "README.TXT"}));
        QCOMPARE(readAll(dest_ + "/DM-Foo.ut2"), big);
        QCOMPARE(readAll(dest_ + "/Foo.ogg"), music);
        QCOMPARE(readAll(dest_ + "/Foo.utx"), QByteArray("tex"));
        QCOMPARE(readAll(dest_ + "/README.TXT"), QByteArray("the user's own"));  // never overwritten

        // A second run finds every file there already and writes nothing.
        QVERIFY(writeFile(dest_ + "/Foo.utx", "changed"));
        QCOMPARE(zm.Extract(), 0);
        QCOMPARE(zm.SuccessCnt(), 0);
        QCOMPARE(readAll(dest_ + "/Foo.utx"), QByteArray("changed"));
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    // Rows cover the matching rules. A stored name matches with either separator and in any case.
    // A bare name matches an entry in any folder, and a wildcard can match several. A stored name
    // with the wrong folder matches nothing, and no match at all is still not an error.
    void extractChosen_data() {
        QTest::addColumn<QStringList>("specs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("stored name, backslash") << QStringList{"Maps\\DM-Foo.ut2"} << QStringList{"DM-Foo.ut2"};
        QTest::newRow("stored name, slash, other case") << QStringList{"maps/dm-foo.UT2"} << QStringList{"DM-Foo.ut2"};
        QTest::newRow("bare name") << QStringList{"dm-foo.ut2"} << QStringList{"DM-Foo.ut2"};
        QTest::newRow("two lines") << QStringList{"Readme.txt", "Music\\Foo.ogg"}
                                   << QStringList{"Foo.ogg", "Readme.txt"};
        // "*.ut2" matches both maps under Maps. The expected list is sorted because everythingIn
        // sorts.
        QTest::newRow("wildcard") << QStringList{"*.ut2"} << QStringList{"DM-Bar.ut2", "DM-Foo.ut2"};
        QTest::newRow("stored name of another folder") << QStringList{"Help\\DM-Foo.ut2"} << QStringList{};
        QTest::newRow("no such entry") << QStringList{"Nothing.ut2"} << QStringList{};
    }

    void extractChosen() {
        QFETCH(QStringList, specs);
        QFETCH(QStringList, expected);
        QVERIFY(makeZip(archive_, {{"Maps/DM-Foo.ut2", "foo"},
                                   {"Maps/DM-Bar.ut2", "bar"},
                                   {"Readme.txt", "r"},
                                   {"Music/Foo.ogg", "o"}}));
        ScriptedDialogs d;
        ZipArchive zm;
        answerThrough(zm, d);
        zm.ExtrBaseDir = dest_;
        zm.setZipFileName(archive_);
        zm.FSpecArgs = specs;
        // Extract returns 0 even for the rows that write nothing, and SuccessCnt counts only files
        // actually written.
        QCOMPARE(zm.Extract(), 0);
        QVERIFY(zm.FSpecArgs.isEmpty());
        QCOMPARE(everythingIn(dest_), expected);
        QCOMPARE(zm.SuccessCnt(), expected.size());
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    // Each name is reduced to its last component: "../../x1" gives x1, "C:\x3" gives x3,
    // "Maps\..\..\y" gives y, and the absolute path gives "escaped". The names "..", "Maps/..",
    // "Maps\." and "C:" leave no usable name and produce nothing. That gives the five files
    // expected.
    void hostileNamesLandAsBareNamesInside() {
        const QString outside = tmp_.path() + "/escaped";
        QVERIFY(makeZip(archive_, {{"../../x1", "1"},
                                   {"/etc/x2", "2"},
                                   {"C:\\x3", "3"},
                                   {"Maps\\..\\..\\y", "4"},
                                   {outside, "5"},
                                   {"..", "6"},
                                   {"Maps/..", "7"},
                                   {"Maps\\.", "8"},
                                   {"C:", "9"}}));
        ScriptedDialogs d;
        ZipArchive zm;
        answerThrough(zm, d);
        zm.ExtrBaseDir = dest_;
        zm.setZipFileName(archive_);
        QCOMPARE(zm.Extract(), 0);
        QCOMPARE(everythingIn(dest_), QStringList({"escaped", "x1", "x2", "x3", "y"}));
        QCOMPARE(readAll(dest_ + "/y"), QByteArray("4"));
        // Nothing anywhere else below the temporary folder but the archive and the extraction folder.
        QCOMPARE(everythingIn(tmp_.path()),
                 QStringList({"a", "a/b", "a/b/temp", "a/b/temp/escaped", "a/b/temp/x1", "a/b/temp/x2",
                              "a/b/temp/x3", "a/b/temp/y", "test.zip"}));
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    // On success this creates a link that points to a file that does not exist yet; without link
    // support the test is skipped.
    void linkInExtractionFolderIsLeftAlone() {
        // A link of an entry's name that points nowhere yet: extracting must not create its target.
        const QString outside = tmp_.path() + "/outside.ut2";
        if (!QFile::link(outside, dest_ + "/DM-Foo.ut2")) QSKIP("no symbolic links here");
        QVERIFY(makeZip(archive_, {{"Maps/DM-Foo.ut2", "hostile"}}));
        ScriptedDialogs d;
        ZipArchive zm;
        answerThrough(zm, d);
        zm.ExtrBaseDir = dest_;
        zm.setZipFileName(archive_);
        // Extract treats the link as a file already present and writes nothing, so it returns 0
        // with SuccessCnt 0 and never creates the link's target.
        QCOMPARE(zm.Extract(), 0);
        QCOMPARE(zm.SuccessCnt(), 0);
        QVERIFY(!QFileInfo::exists(outside));
        QCOMPARE(everythingIn(dest_), QStringList({"DM-Foo.ut2"}));
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    void damagedEntryLeavesNoPartialFile() {
        // A stored entry of several read chunks with one byte changed: the CRC fails after most of the
        // data has been written out. The intact entry is still extracted.
        QByteArray data = noise(3 * 1024 * 1024, 3);
        // The marker sits 2 MiB into 3 MiB of data, so most of the entry has been written before
        // the CRC is checked at the end.
        const QByteArray marker = "MARKER-IN-THE-MIDDLE";
        data.replace(2 * 1024 * 1024, marker.size(), marker);
        // Storing without compression keeps the marker's bytes unchanged in the raw archive, so
        // indexOf finds them and one byte can be flipped.
        QVERIFY(makeZip(archive_, {{"Maps/DM-Big.ut2", data}, {"Readme.txt", "ok"}}, {}, ZIP_EM_NONE, ZIP_CM_STORE));
        QByteArray raw = readAll(archive_);
        const qsizetype at = raw.indexOf(marker);
        QVERIFY(at > 0);
        raw[at] = 'X';
        QVERIFY(writeFile(archive_, raw));

        ScriptedDialogs d;
        d.expectMessage("DM-Big.ut2");
        ZipArchive zm;
        answerThrough(zm, d);
        zm.ExtrBaseDir = dest_;
        zm.setZipFileName(archive_);
        // The damaged entry gives ZipErrRead and leaves no partial file. Readme.txt is still
        // extracted, so SuccessCnt is 1.
        QCOMPARE(zm.Extract(), int(ZipArchive::ZipErrRead));
        QVERIFY(zm.ErrMessage().contains("DM-Big.ut2"));
        QCOMPARE(everythingIn(dest_), QStringList({"Readme.txt"}));
        QCOMPARE(zm.SuccessCnt(), 1);
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    void passwords_data() {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("code");
        // Six rows: each of the two encryption methods with the right password, a wrong one, and a
        // cancelled input box. The "accepted" flag is false only for the cancelled row.
        for (const auto& [label, method] : {std::pair{"traditional", ZIP_EM_TRAD_PKWARE}, std::pair{"AES-256", ZIP_EM_AES_256}}) {
            QTest::addRow("%s right", label) << method << "s3cret" << true << 0;
            QTest::addRow("%s wrong", label) << method << "guess" << true << int(ZipArchive::ZipErrPassword);
            QTest::addRow("%s cancelled", label) << method << "" << false << int(ZipArchive::ZipErrPasswordCancelled);
        }
    }

    void passwords() {
        QFETCH(int, method);
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        QFETCH(int, code);
        const QByteArray map = noise(200000, 5);
        QVERIFY(makeZip(archive_, {{"Maps/DM-Locked.ut2", map}, {"Textures/Locked.utx", "texture data"}}, "s3cret",
                        method));
        // One entry without encryption beside them.
        {
            int err = 0;
            // Reopens the archive for writing. zip_source_buffer is given 0 for freep, so libzip
            // does not free the string literal. zip_close writes the new entry.
            zip_t* za = zip_open(QFile::encodeName(archive_).constData(), 0, &err);
            QVERIFY(za);
            zip_source_t* src = zip_source_buffer(za, "plain", 5, 0);
            QVERIFY(zip_file_add(za, "Readme.txt", src, 0) >= 0);
            QCOMPARE(zip_close(za), 0);
        }

        ScriptedDialogs d;
        // Exactly one password question is scripted. A wrong password adds one message, while
        // cancelling adds none.
        d.expectInput(answer, accepted);
        if (code == ZipArchive::ZipErrPassword) d.expectMessage("wrong password");
        ZipArchive zm;
        answerThrough(zm, d);
        zm.ExtrBaseDir = dest_;
        zm.setZipFileName(archive_);
        QCOMPARE(zm.Extract(), code);
        showNotices(zm, d);
        QCOMPARE(d.shown().at(0).caption, QString("test.zip"));
        showNotices(zm, d);
        VERIFY_DIALOGS(d);

        // A right password is kept while the same archive is named again. The second Extract has
        // no scripted input, so a second question would fail VERIFY_DIALOGS.
        if (code == 0) {
            QCOMPARE(everythingIn(dest_), QStringList({"DM-Locked.ut2", "Locked.utx", "Readme.txt"}));
            QCOMPARE(readAll(dest_ + "/DM-Locked.ut2"), map);
            // The password is kept for the same archive: no second question.
            resetDest();
            zm.setZipFileName(archive_);
            zm.FSpecArgs << "Locked.utx";
            QCOMPARE(zm.Extract(), 0);
            QCOMPARE(everythingIn(dest_), QStringList({"Locked.utx"}));
            showNotices(zm, d);
            VERIFY_DIALOGS(d);
        } else {
            // After a wrong or cancelled password, only the unencrypted entry is written. The next
            // Extract asks again, this time answered with the right password.
            QCOMPARE(everythingIn(dest_), QStringList({"Readme.txt"}));  // no garbage, no leftovers
            // The next extraction asks again.
            resetDest();
            d.expectInput("s3cret");
            zm.FSpecArgs << "DM-Locked.ut2";
            QCOMPARE(zm.Extract(), 0);
            QCOMPARE(readAll(dest_ + "/DM-Locked.ut2"), map);
            showNotices(zm, d);
            VERIFY_DIALOGS(d);
        }
    }

    // The password passes the header check, so only the read of the entry's data can reveal it is
    // wrong. The test expects ZipErrPassword and the "wrong password" message, not a read error,
    // and no file left behind.
    void wrongPasswordPassingTheHeaderCheckLeavesNoFile() {
        const QByteArray map = noise(300000, 9);
        QVERIFY(makeZip(archive_, {{"Maps/DM-Locked.ut2", map}}, "s3cret", ZIP_EM_TRAD_PKWARE));
        const QString sneaky = passwordPassingOpen(archive_, "s3cret");
        QVERIFY(!sneaky.isEmpty());
        ScriptedDialogs d;
        d.expectInput(sneaky).expectMessage("wrong password");
        ZipArchive zm;
        answerThrough(zm, d);
        zm.ExtrBaseDir = dest_;
        zm.setZipFileName(archive_);
        QCOMPARE(zm.Extract(), int(ZipArchive::ZipErrPassword));
        QCOMPARE(everythingIn(dest_), QStringList());
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    void addToNewAndExistingArchive() {
        const QString temp = tmp_.path() + "/files";
        QVERIFY(QDir().mkpath(temp + "/sub"));
        const QByteArray text = QByteArray("compressible text ").repeated(2000);
        QVERIFY(writeFile(temp + "/DM-Foo.ut2", text));
        QVERIFY(writeFile(temp + "/Shot.PNG", text));
        QVERIFY(writeFile(temp + "/Inner.zip", text));
        QVERIFY(writeFile(temp + "/NoExtension", text));
        QVERIFY(writeFile(temp + "/sub/Deeper.txt", "not taken: below the folder"));
        QVERIFY(writeFile(tmp_.path() + "/Single.uax", "single"));

        ScriptedDialogs d;
        ZipArchive zm;
        answerThrough(zm, d);
        // "png" is in the store list while the file is "Shot.PNG", and that file is stored, so the
        // suffix match ignores case.
        QVERIFY(zm.AddStoreSuffixes.contains("png"));
        QVERIFY(zm.AddStoreSuffixes.contains("gzip"));
        QCOMPARE(zm.AddStoreSuffixes.size(), 17);
        QCOMPARE(zm.AddCompLevel, 9);
        const QString saved = tmp_.path() + "/DM-Foo.zip";
        zm.setZipFileName(saved);
        // "*.*" matches all four top-level files, NoExtension included, but not sub/Deeper.txt.
        // With Single.uax that makes 5 entries, each stored under its bare name.
        zm.FSpecArgs << temp + "/*.*" << tmp_.path() + "/Single.uax";
        QCOMPARE(zm.Add(), 0);
        QVERIFY(zm.FSpecArgs.isEmpty());
        QCOMPARE(zm.SuccessCnt(), 5);
        QCOMPARE(zm.Count(), 5);

        QMap<QString, ZipEntryInfo> byName;
        for (const ZipEntryInfo& e : readZip(saved)) byName.insert(e.name, e);
        QCOMPARE(byName.keys(), QStringList({"DM-Foo.ut2", "Inner.zip", "NoExtension", "Shot.PNG", "Single.uax"}));
        // Files whose suffix is in AddStoreSuffixes are stored; all others, including a name with
        // no suffix, are deflated.
        QCOMPARE(byName["DM-Foo.ut2"].compMethod, ZIP_CM_DEFLATE);
        QCOMPARE(byName["NoExtension"].compMethod, ZIP_CM_DEFLATE);
        QCOMPARE(byName["Shot.PNG"].compMethod, ZIP_CM_STORE);
        QCOMPARE(byName["Inner.zip"].compMethod, ZIP_CM_STORE);
        QCOMPARE(byName["DM-Foo.ut2"].data, text);
        QCOMPARE(byName["Shot.PNG"].data, text);
        QCOMPARE(byName["Single.uax"].data, QByteArray("single"));
        QVERIFY(QFile::exists(temp + "/DM-Foo.ut2"));  // the added files stay where they are

        // Adding again: a same-named entry is replaced, the others stay.
        QVERIFY(writeFile(temp + "/DM-Foo.ut2", "newer map"));
        zm.setZipFileName(saved);
        // The spec differs in case from both the file on disk and the entry. The test expects the
        // file to be found and the entry "DM-Foo.ut2" to be replaced in place, keeping 5 entries.
        zm.FSpecArgs << temp + "/dm-foo.UT2";
        QCOMPARE(zm.Add(), 0);
        QCOMPARE(zm.SuccessCnt(), 1);
        const QList<ZipEntryInfo> after = readZip(saved);
        QCOMPARE(after.size(), 5);
        for (const ZipEntryInfo& e : after)
            QCOMPARE(e.data, e.name == "DM-Foo.ut2" ? QByteArray("newer map") : byName[e.name].data);
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }

    void addFailures() {
        QVERIFY(writeFile(tmp_.path() + "/DM-Foo.ut2", "map"));

        // An existing empty file is not an archive: it is reported and left alone.
        const QString empty = tmp_.path() + "/Empty.zip";
        // The file exists but has zero bytes, so Add must not treat it as a new archive. It
        // reports ZipErrArchive, clears the spec list and leaves the file at size 0.
        QVERIFY(writeFile(empty, {}));
        ScriptedDialogs d;
        d.expectMessage("Empty.zip");   // said when named; adding to it does not say it again
        ZipArchive zm;
        answerThrough(zm, d);
        zm.setZipFileName(empty);
        zm.FSpecArgs << tmp_.path() + "/DM-Foo.ut2";
        QCOMPARE(zm.Add(), int(ZipArchive::ZipErrArchive));
        QVERIFY(zm.FSpecArgs.isEmpty());
        QVERIFY(QFile::exists(empty));
        QCOMPARE(QFileInfo(empty).size(), 0);
        showNotices(zm, d);
        VERIFY_DIALOGS(d);

        // A missing file to add is reported; the others are added.
        d.expectMessage("Missing.ut2");
        const QString saved = tmp_.path() + "/New.zip";
        zm.setZipFileName(saved);
        zm.FSpecArgs << tmp_.path() + "/Missing.ut2" << tmp_.path() + "/DM-Foo.ut2";
        QCOMPARE(zm.Add(), int(ZipArchive::ZipErrAddFile));
        QCOMPARE(zm.SuccessCnt(), 1);
        QCOMPARE(readZip(saved).size(), 1);
        showNotices(zm, d);
        VERIFY_DIALOGS(d);
    }
};

// Builds a main without a GUI application. The .moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestZip)
#include "tst_ziparchive.moc"
