// The archive inspector through the real main window: filling it from the install list, locking the main
// window's controls, and opening one file of an archive.
#include "mainwindow/mainwindow.h"
#include "pages/installpage.h"
#include "widgets/widgets.h"
#include "support/game_fixture.h"
#include "support/rar_writer.h"
#include "support/sevenzip_writer.h"
#include "support/scripted_dialogs.h"
#include "support/umod_writer.h"
#include "support/zip_fixture.h"
#include "support/window_fixture.h"
#include "inspector/archiveinspector.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

using Entries = QList<QPair<QString, QByteArray>>;   // names with '/', a trailing '/' makes a folder

// Writes a ZIP, RAR 4, RAR 5 or 7z archive or an installer ("zip", "rar4", "rar5", "7z", "umod") with the
// entries; RAR and UMOD names use '\' (an installer holds no folders).
bool makeArchive(const QString& kind, const QString& path, const Entries& entries) {
    if (kind == "zip") return makeZip(path, entries);
    if (kind == "umod") {
        // UMOD shapes get only the files, with Latin-1 names in '\' form; folder entries are
        // dropped.
        UmodShape shape;
        for (const auto& [name, data] : entries)
            if (!name.endsWith('/')) shape.files.append(UmodShape::File(QString(name).replace('/', '\\').toLatin1(), data));
        return writeUmod(path, shape);
    }
    if (kind == "7z") {
        // 7z folders are entries with the trailing '/' cut off and the Folder flag set; file names
        // keep '/'.
        QList<SevenZipEntry> sevenZip;
        for (const auto& [name, data] : entries)
            sevenZip.append(name.endsWith('/') ? SevenZipEntry{name.chopped(1), {}, SevenZipEntry::Folder}
                                               : SevenZipEntry{name, data});
        return make7z(path, sevenZip);
    }
    // Every kind other than zip, umod and 7z goes to the RAR writers, "rar4" to RAR 4 and anything
    // else to RAR 5. Folders are flagged entries without the trailing '/'.
    QList<RarEntry> rar;
    for (const auto& [name, data] : entries) {
        RarEntry e;
        e.isFolder = name.endsWith('/');
        e.storedName = QString(e.isFolder ? name.chopped(1) : name).replace('/', '\\');
        e.data = data;
        rar << e;
    }
    return kind == "rar4" ? makeRar4(path, rar) : makeRar5(path, rar);
}

// The archive's file name for a kind of makeArchive().
QString archiveName(const QString& base, const QString& kind) {
    // The kind is cut to three letters except for umod: ("DM-Foo", "rar5") gives "DM-Foo.rar",
    // "7z" gives "DM-Foo.7z", and "umod" gives "DM-Foo.umod".
    return base + "." + (kind == "umod" ? kind : kind.left(3));
}

QByteArray jpegBytes() {
    // A 6 by 4 red image saved as JPEG in memory, so the picture viewer has a readable picture to
    // show.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Every entry below root, relative to it, sorted (folders end in '/').
QStringList entriesBelow(const QString& root) {
    QStringList out;
    // Hidden entries are included and subfolders are walked, so any file or folder left behind is
    // caught. A temp folder holding only Theme.ogg gives {"Theme.ogg"}.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        out << QDir(root).relativeFilePath(info.filePath()) + (info.isDir() ? "/" : "");
    }
    out.sort();
    return out;
}

// Looks at the picture or text viewer as soon as it is up, then closes it.
class ViewerWatch {
public:
    // What the watch saw of the first modal dialog. All fields keep their defaults when none
    // appeared, so shown stays false.
    struct Seen {
        bool shown = false;
        QString name;            // objectName of the viewer
        QString text;            // the text shown, when a text
        bool picture = false;    // a picture is shown
        bool fileThere = false;  // the extracted copy was on disk while the viewer was up
        bool inspectorEnabled = true;
        bool mainEnabled = true;
    };

    // The viewer is modal, so the double click that opens it does not return until it closes. The
    // 5 ms timer fires inside the viewer's own event loop, records the state and rejects the
    // viewer so the click can return. The lambda holds form by reference, so the watch must not
    // outlive the window.
    ViewerWatch(MainWindow& form, const QString& expectedFile) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, &form, expectedFile] {
            // Without an active modal QDialog the timer simply keeps polling.
            auto* viewer = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!viewer) return;
            // Stopping first keeps a later tick from recording a second time while the viewer
            // closes.
            timer_.stop();
            seen.shown = true;
            seen.name = viewer->objectName();
            if (auto* text = viewer->findChild<QPlainTextEdit*>()) seen.text = text->toPlainText();
            // The picture label is found by its object name; a null pixmap means the image could
            // not be shown.
            if (auto* picture = viewer->findChild<QLabel*>("ViewerPicture")) seen.picture = !picture->pixmap().isNull();
            seen.fileThere = QFile::exists(expectedFile);
            seen.inspectorEnabled = form.inspector()->isEnabled();
            seen.mainEnabled = form.isEnabled();
            viewer->reject();
        });
        timer_.start();
    }
    Seen seen;

private:
    QTimer timer_;
};

// A fake installation with saved archives, and the real main window over it.
struct Bench : WindowFixture<> {
    // Paths handed to the fake desktop opener, in order. presentWhenOpened lists those that
    // existed on disk at that moment.
    QStringList opened;           // what the stand-in desktop opener was given
    QStringList presentWhenOpened;
    // The opener lambda reads this member through this at each call, so changing it after start()
    // still takes effect.
    bool openerSucceeds = true;

    QListWidget* lb() { return control<QListWidget>(form->installPage, "LB"); }

    void start() {
        // Once the window is up, the inspector's desktop opener is replaced, so no outside program
        // is started and each hand-over is recorded.
        WindowFixture::start(true);
        inspector().openWithDesktop = [this](const QString& path) {
            opened << path;
            if (QFile::exists(path)) presentWhenOpened << path;
            return openerSucceeds;
        };
    }
    QStringList selected() { return widgets::selectedLines(lb()); }
    QListWidgetItem* line(const QString& name) {
        // Exact, case-sensitive match; a name that is not listed gives nullptr.
        const auto found = lb()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const QStringList& names) { ::select(lb(), names); }
    // Press and release at the centre of the line, in viewport coordinates. A missing line makes
    // QVERIFY2 fail the test and return from press only.
    void press(Qt::MouseButton button, const QString& onLine) {
        QListWidgetItem* item = line(onLine);
        QVERIFY2(item, qPrintable("not in the install list: " + onLine));
        QTest::mousePress(lb()->viewport(), button, {}, lb()->visualItemRect(item).center());
        QTest::mouseRelease(lb()->viewport(), button, {}, lb()->visualItemRect(item).center());
    }
    // Right click with `name` selected alone.
    void inspect(const QString& name) {
        select({name});
        press(Qt::RightButton, name);
    }
    QTableWidget* grid() { return control<QTableWidget>(inspector(), "sg"); }
    // Arguments are column first, then row. Row 0 is the caption row and rows 1 to 49 hold names.
    QString cell(int column, int row) { return ArchiveInspector::cellText(grid(), column, row); }
    QString stored(int column, int row) { return inspector().storedName(column, row); }
    QStringList column(int c) {
        QStringList out;
        // Empty cells are skipped, so the list keeps the shown names top-down without gaps.
        for (int row = 1; row <= 49; ++row)
            if (!cell(c, row).isEmpty()) out << cell(c, row);
        return out;
    }
    QPoint cellCentre(int column, int row) {
        // row - 1 because the grid's row 0 is the caption, which has no model row, so grid row 1
        // is model row 0.
        return grid()->visualRect(grid()->model()->index(row - 1, column)).center();
    }
    void doubleClick(int column, int row) {
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cellCentre(column, row));
    }
    // The grid position of a shown name.
    QPoint find(const QString& shown) {
        // Columns are scanned left to right, each from row 1 down, and the first exact match wins.
        // The result puts the column in x and the row in y, with {-1, -1} when the name is not
        // shown.
        for (int c = 0; c < 4; ++c)
            for (int row = 1; row <= 49; ++row)
                if (cell(c, row) == shown) return {c, row};
        return {-1, -1};
    }
    // The eight controls the open inspector locks.
    QList<bool> lockedControlsEnabled() {
        // Three install-page buttons followed by tabs 1 to 5, always eight values in that order;
        // tab 0 is left out because it stays usable.
        InstallPage* p = form->installPage;
        QList<bool> out;
        for (const char* button : {"bInstallSavedMaps", "bAvsluta", "bDeleteSavedMap"})
            out << control<QPushButton>(p, button)->isEnabled();
        for (int tab = 1; tab < 6; ++tab) out << control<QTabWidget>(form, "PageControl1")->isTabEnabled(tab);
        return out;
    }
};

}  // namespace

class TestArchiveInspector : public QObject {
    Q_OBJECT
private slots:
    void fillsFourColumns_data();
    void fillsFourColumns();
    void whichClicksInspect();
    void keysInspectTheCurrentLine_data();
    void keysInspectTheCurrentLine();
    void belongsToTheMainWindow();
    void keyboardOnly();
    void moreThan49FilesInOneColumn();
    void archivesThatListNothing_data();
    void archivesThatListNothing();
    void unreadableDatabaseLeavesBothWindowsUsable();
    void openLocksAndCloseUnlocks();
    void opensOneEntry_data();
    void opensOneEntry();
    void opensTheEntryClickedAmongNamesalike_data();
    void opensTheEntryClickedAmongNamesalike();
    void cellsThatDoNothing_data();
    void cellsThatDoNothing();
    void quittingRemovesHandedOverCopies();
};

void TestArchiveInspector::fillsFourColumns_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("zip") << "zip";
    QTest::newRow("rar4") << "rar4";
    QTest::newRow("rar5") << "rar5";
    QTest::newRow("7z") << "7z";
    QTest::newRow("umod") << "umod";
}

void TestArchiveInspector::fillsFourColumns() {
    QFETCH(QString, kind);
    const QString name = archiveName("DM-Foo", kind);
    Bench b;
    // DM-Foo.ut2 and README (no extension) go to "Files other", Theme.ogg to "Song", Readme.TXT to
    // "Text", and shot.JPG and anim.gif to "Picture". Extension case does not matter, and the
    // Textures/ folder is not counted, so six files.
    QVERIFY(makeArchive(kind, b.saved(name),
                        {{"Maps/DM-Foo.ut2", "map"}, {"Readme.TXT", "read"}, {"Shots/shot.JPG", "jpg"},
                         {"Music/Theme.ogg", "ogg"}, {"README", "no extension"}, {"anim.gif", "gif"},
                         {"Textures/", {}}}));
    b.start();
    b.inspect(name);

    const bool everyName = !kind.startsWith("rar");   // RAR names without an extension are not listed
    QVERIFY(b.inspector().isVisible());
    QVERIFY(b.form->inspectorOpened());
    QCOMPARE(control<QLabel>(b.inspector(), "Panel1")->text(),
             QString("Name: %1   Number of files in archive: %2").arg(name).arg(everyName ? 6 : 5));
    QCOMPARE(control<QLabel>(b.inspector(), "Panel2")->text(), "Location: " + b.g.savedMaps + "/");
    QCOMPARE(b.inspector().inspectedArchive(), b.g.savedMaps + "/" + name);
    QCOMPARE(QStringList({b.cell(0, 0), b.cell(1, 0), b.cell(2, 0), b.cell(3, 0)}),
             QStringList({"Files other", "Song", "Text", "Picture"}));
    QCOMPARE(b.column(0), everyName ? QStringList({"DM-Foo.ut2", "README"}) : QStringList({"DM-Foo.ut2"}));
    QCOMPARE(b.column(1), QStringList({"Theme.ogg"}));
    QCOMPARE(b.column(2), QStringList({"Readme.TXT"}));
    // Within a column the archive's order is kept, so shot.JPG comes before anim.gif.
    QCOMPARE(b.column(3), QStringList({"shot.JPG", "anim.gif"}));
    // Cells show bare names, while storedName() keeps the folder in '\' form for every kind, even
    // where the archive was written with '/'.
    QCOMPARE(b.stored(0, 1), "Maps\\DM-Foo.ut2");
    QCOMPARE(b.stored(3, 1), "Shots\\shot.JPG");
    QCOMPARE(b.stored(2, 1), "Readme.TXT");
    // The inspector is not modal, so the main window stays usable while it is open.
    QVERIFY(!b.inspector().isModal());
    VERIFY_DIALOGS(b.dialogs);
}

void TestArchiveInspector::whichClicksInspect() {
    Bench b;
    QVERIFY(makeZip(b.saved("A.zip"), {{"a.txt", "a"}}));
    QVERIFY(makeZip(b.saved("B.zip"), {{"b1.txt", "b"}, {"b2.txt", "b"}}));
    QVERIFY(makeZip(b.saved("C.zip"), {{"c.ogg", "c"}}));
    b.start();

    b.select({"B.zip"});
    b.press(Qt::LeftButton, "C.zip");   // closed: a left click only selects
    QVERIFY(!b.inspector().isVisible());
    QVERIFY(!b.form->inspectorOpened());
    QVERIFY(b.line("C.zip")->isSelected());

    b.select({});
    b.press(Qt::RightButton, "A.zip");   // a right click selects the line under the pointer and inspects it
    QVERIFY(b.inspector().isVisible());
    QVERIFY(control<QLabel>(b.inspector(), "Panel1")->text().startsWith("Name: A.zip   "));
    QCOMPARE(b.selected(), QStringList({"A.zip"}));

    b.select({"B.zip", "C.zip"});
    b.press(Qt::RightButton, "C.zip");   // a line of the selection: that line, and the selection stays
    QVERIFY(control<QLabel>(b.inspector(), "Panel1")->text().startsWith("Name: C.zip   "));
    QCOMPARE(b.selected(), QStringList({"B.zip", "C.zip"}));

    b.press(Qt::RightButton, "A.zip");   // a line outside it: that line alone
    QVERIFY(control<QLabel>(b.inspector(), "Panel1")->text().startsWith("Name: A.zip   "));
    QCOMPARE(b.selected(), QStringList({"A.zip"}));

    b.select({"B.zip"});
    // A press below the last line, with no release, must leave the inspector on A.zip; the Text
    // column still showing a.txt proves the grid was not refilled.
    QTest::mousePress(b.lb()->viewport(), Qt::RightButton, {}, QPoint(5, b.lb()->viewport()->height() - 3));
    QVERIFY(control<QLabel>(b.inspector(), "Panel1")->text().startsWith("Name: A.zip   "));   // below the lines: nothing
    QCOMPARE(b.column(2), QStringList({"a.txt"}));

    b.select({});
    b.press(Qt::LeftButton, "C.zip");   // open: any click inspects what is then selected
    QCOMPARE(control<QLabel>(b.inspector(), "Panel1")->text(), "Name: C.zip   Number of files in archive: 1");
    QCOMPARE(b.column(1), QStringList({"c.ogg"}));
    QCOMPARE(b.column(2), QStringList());   // the rows of the previous archive are gone
    QCOMPARE(b.stored(2, 1), QString());
    VERIFY_DIALOGS(b.dialogs);
}

void TestArchiveInspector::keysInspectTheCurrentLine_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("inspects");
    QTest::newRow("Menu") << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << true;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers() << false;
}

void TestArchiveInspector::keysInspectTheCurrentLine() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, inspects);
    Bench b;
    QVERIFY(makeZip(b.saved("A.zip"), {{"a.txt", "a"}}));
    QVERIFY(makeZip(b.saved("B.zip"), {{"b.txt", "b"}}));
    b.start();
    // The current line is set first, because select() changes only the selection. The keys act on
    // the current line, not on the selection.
    b.lb()->setCurrentItem(b.line("B.zip"));
    b.select({"A.zip"});   // the current line is B.zip, the selection A.zip
    QTest::keyClick(b.lb(), Qt::Key(key), modifiers);
    QCOMPARE(b.inspector().isVisible(), inspects);
    if (!inspects) return;
    QVERIFY(control<QLabel>(b.inspector(), "Panel1")->text().startsWith("Name: B.zip   "));
    // Inspecting by key also makes that line the whole selection.
    QCOMPARE(b.selected(), QStringList({"B.zip"}));
    VERIFY_DIALOGS(b.dialogs);
}

// The desktop keeps the inspector above the main window and minimises it with it; it floats above no
// other program.
void TestArchiveInspector::belongsToTheMainWindow() {
    // windowHandle() exists only once the inspector is shown, so visibility is checked first.
    Bench b;
    QVERIFY(makeZip(b.saved("A.zip"), {{"a.txt", "a"}}));
    b.start();
    b.inspect("A.zip");
    QVERIFY(b.inspector().isVisible());
    QVERIFY(b.inspector().windowHandle());
    QCOMPARE(b.inspector().windowHandle()->transientParent(), b.form->windowHandle());
    // The X11 desktop is told of the owner (WM_TRANSIENT_FOR) only for dialogs and tool windows.
    QVERIFY(b.inspector().windowType() == Qt::Dialog || b.inspector().windowType() == Qt::Tool);
    QVERIFY(!b.inspector().isModal());
    QVERIFY(!(b.inspector().windowFlags() & Qt::WindowStaysOnTopHint));
    VERIFY_DIALOGS(b.dialogs);
}

// Without a mouse: Enter on a cell opens it, Esc closes the inspector, Enter on the focused Close button
// presses it.
void TestArchiveInspector::keyboardOnly() {
    Bench b;
    QVERIFY(makeZip(b.saved("A.zip"), {{"Maps/DM-A.ut2", "map"}, {"Docs/Notes.txt", "read me"}}));
    b.start();
    b.inspect("A.zip");
    // A column above 0 means the name is in a viewable column (Text here), not among "Files
    // other".
    const QPoint at = b.find("Notes.txt");
    QVERIFY(at.x() > 0);
    // setCurrentCell() counts model rows, so the grid row from find() is lowered by one.
    control<QTableWidget>(b.inspector(), "sg")->setCurrentCell(at.y() - 1, at.x());
    ViewerWatch watch(*b.form, b.temp() + "/Notes.txt");
    QTest::keyClick(control<QTableWidget>(b.inspector(), "sg"), Qt::Key_Return);
    QVERIFY(watch.seen.shown);
    QCOMPARE(watch.seen.text, QString("read me"));
    // Escape closes the inspector itself, after the watch has already closed the viewer.
    QTest::keyClick(control<QTableWidget>(b.inspector(), "sg"), Qt::Key_Escape);
    QVERIFY(b.inspector().isHidden());
    QVERIFY(!b.form->inspectorOpened());

    b.inspect("A.zip");
    control<QPushButton>(b.inspector(), "Button1")->setFocus();
    // The keypad Enter on the focused Close button must close the inspector like a click.
    QTest::keyClick(control<QPushButton>(b.inspector(), "Button1"), Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(b.inspector().isHidden());
    VERIFY_DIALOGS(b.dialogs);
}

void TestArchiveInspector::moreThan49FilesInOneColumn() {
    // One map plus 55 notes gives a count of 56. The Text column still shows only the first 49,
    // and the grid has exactly 49 rows.
    Bench b;
    ZipEntries entries{{"Maps/CTF-Many.ut2", "map"}};
    // Two-digit numbers padded with '0' (Note01 to Note55) keep the names in order, so the first
    // 49 are Note01 to Note49.
    for (int i = 1; i <= 55; ++i) entries.append({QString("Notes/Note%1.txt").arg(i, 2, 10, QChar('0')), "n"});
    QVERIFY(makeZip(b.saved("CTF-Many.zip"), entries));
    b.start();
    b.inspect("CTF-Many.zip");
    QVERIFY(control<QLabel>(b.inspector(), "Panel1")->text().endsWith("Number of files in archive: 56"));
    const QStringList texts = b.column(2);
    QCOMPARE(texts.size(), 49);
    QCOMPARE(texts.first(), "Note01.txt");
    QCOMPARE(texts.last(), "Note49.txt");
    QCOMPARE(b.stored(2, 49), "Notes\\Note49.txt");
    QCOMPARE(control<QTableWidget>(b.inspector(), "sg")->rowCount(), 49);
    QCOMPARE(b.column(0), QStringList({"CTF-Many.ut2"}));
}

void TestArchiveInspector::archivesThatListNothing_data() {
    QTest::addColumn<QString>("name");
    // Only the damaged ZIP is expected to show its own box; a damaged RAR shows none.
    QTest::addColumn<QString>("damage");   // "missing", "garbage" or "" (an archive of folders only)
    QTest::addColumn<QString>("box");      // the component's own box, if any
    QTest::newRow("zip missing") << "DM-Gone.zip" << "missing" << "";
    QTest::newRow("zip damaged") << "DM-Bad.zip" << "garbage" << "Cannot read the ZIP archive";
    QTest::newRow("zip of folders") << "DM-Dirs.zip" << "" << "";
    QTest::newRow("rar missing") << "DM-Gone.rar" << "missing" << "";
    QTest::newRow("rar damaged") << "DM-Bad.rar" << "garbage" << "";
    QTest::newRow("rar of folders") << "DM-Dirs.rar" << "" << "";
}

void TestArchiveInspector::archivesThatListNothing() {
    QFETCH(QString, name);
    QFETCH(QString, damage);
    QFETCH(QString, box);
    Bench b;
    // AAA.zip is inspected first to open the inspector; the left click on the broken line then
    // refills it, since a click inspects while the inspector is open.
    QVERIFY(makeZip(b.saved("AAA.zip"), {{"x.txt", "x"}, {"y.ogg", "y"}}));
    const QString kind = name.endsWith(".zip") ? "zip" : "rar5";
    QVERIFY(makeArchive(kind, b.saved(name), damage.isEmpty() ? Entries{{"Maps/", {}}, {"Textures/", {}}}
                                                              : Entries{{"Maps/DM-X.ut2", "map"}}));
    b.start();
    QVERIFY(b.line(name));
    // The damage is done after start(), so the line is still listed while the file is gone or
    // rewritten. Opening with WriteOnly empties the file before the words are written.
    if (damage == "missing") QVERIFY(QFile::remove(b.saved(name)));
    if (damage == "garbage") {
        QFile f(b.saved(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not an archive at all, only a few words of text");
    }
    if (!box.isEmpty()) b.dialogs.expectMessage(box);

    b.inspect("AAA.zip");
    b.press(Qt::LeftButton, name);
    QVERIFY(b.inspector().isVisible());
    // A count of 0 with all four columns empty also shows that AAA.zip's rows were cleared.
    QCOMPARE(control<QLabel>(b.inspector(), "Panel1")->text(), "Name: " + name + "   Number of files in archive: 0");
    for (int c = 0; c < 4; ++c) QCOMPARE(b.column(c), QStringList());
    VERIFY_DIALOGS(b.dialogs);
}

void TestArchiveInspector::unreadableDatabaseLeavesBothWindowsUsable() {
    Bench b;
    QVERIFY(makeZip(b.saved("A.zip"), {{"a.txt", "a"}}));
    QVERIFY(makeZip(b.saved("B.zip"), {{"b.txt", "b"}}));
    b.start();
    const QString database = b.g.programFolder + "/ut2k3mapsv2.dat";
    // The database is moved aside and a folder of the same name takes its place, so reading it
    // fails.
    QVERIFY(QFile::rename(database, database + ".away"));
    QVERIFY(QDir().mkdir(database));   // a folder where the file should be

    b.dialogs.expectMessage("");
    b.inspect("A.zip");
    // Exactly one Error box with some text is shown; the inspector does not open and none of the
    // eight controls gets locked.
    QCOMPARE(b.dialogs.shown().size(), 1);
    QCOMPARE(b.dialogs.shown().last().kind, Dialogs::Kind::Error);
    QVERIFY(!b.dialogs.shown().last().text.isEmpty());
    QVERIFY(!b.inspector().isVisible());
    QVERIFY(!b.form->inspectorOpened());
    QVERIFY(!b.lockedControlsEnabled().contains(false));

    // Already open: it stays as it was, and both windows stay usable.
    QVERIFY(QDir().rmdir(database));
    QVERIFY(QFile::rename(database + ".away", database));
    b.inspect("A.zip");
    QVERIFY(QFile::rename(database, database + ".away"));
    QVERIFY(QDir().mkdir(database));
    b.dialogs.expectMessage("");
    b.press(Qt::LeftButton, "B.zip");
    QVERIFY(b.inspector().isVisible());
    QVERIFY(b.inspector().isEnabled());
    QVERIFY(b.form->isEnabled());
    QVERIFY(control<QLabel>(b.inspector(), "Panel1")->text().startsWith("Name: A.zip   "));
    QCOMPARE(b.column(2), QStringList({"a.txt"}));
    VERIFY_DIALOGS(b.dialogs);
}

void TestArchiveInspector::openLocksAndCloseUnlocks() {
    Bench b;
    QVERIFY(makeZip(b.saved("A.zip"), {{"a.txt", "a"}}));
    b.start();
    const QList<bool> allEnabled(8, true);
    // Before the inspector opens, all eight controls are enabled.
    QCOMPARE(b.lockedControlsEnabled(), allEnabled);

    b.inspect("A.zip");
    QCOMPARE(b.lockedControlsEnabled(), QList<bool>(8, false));
    InstallPage* page = b.form->installPage;
    // While the inspector is open, the list, filter, DelZip box and tab 0 stay usable, so other
    // archives can still be picked.
    QVERIFY(control<QListWidget>(page, "LB")->isEnabled());
    QVERIFY(control<QComboBox>(page, "Filter1")->isEnabled());
    QVERIFY(control<QCheckBox>(page, "DelZip")->isEnabled());
    QVERIFY(control<QTabWidget>(b.form, "PageControl1")->isTabEnabled(0));

    control<QPushButton>(b.inspector(), "Button1")->click();
    QVERIFY(!b.inspector().isVisible());
    QVERIFY(!b.form->inspectorOpened());
    QCOMPARE(b.lockedControlsEnabled(), allEnabled);

    // Once closed, a left click only selects again.
    b.press(Qt::LeftButton, "A.zip");   // closed again: a left click does not reopen it
    QVERIFY(!b.inspector().isVisible());
    QCOMPARE(b.lockedControlsEnabled(), allEnabled);
}

void TestArchiveInspector::opensOneEntry_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry");     // stored name with '/'
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("shows");     // "text", "picture", "desktop" or "" (nothing opens)
    QTest::addColumn<QString>("box");

    // The byte 0xE9 must be shown as é, as the text viewer's expected text checks.
    const QByteArray cafe("caf\xe9 au lait");
    QTest::newRow("zip text in a folder") << "zip" << "Docs/Notes.txt" << cafe << "text" << "";
    QTest::newRow("rar4 text in a folder") << "rar4" << "Docs/Deeper/Notes.txt" << cafe << "text" << "";
    QTest::newRow("rar5 text in a folder") << "rar5" << "Docs/Notes.txt" << cafe << "text" << "";
    QTest::newRow("rar5 text at the top") << "rar5" << "Notes.txt" << cafe << "text" << "";
    QTest::newRow("7z text in a folder") << "7z" << "Docs/Notes.txt" << cafe << "text" << "";
    // For 7z, rar5 and umod a name climbing out with "../" is refused with a box holding
    // "outside", and nothing opens. The ZIP row still opens its text, and the copy must stay
    // inside temp.
    QTest::newRow("7z escaping name") << "7z" << "../../Notes.txt" << cafe << "" << "outside";
    QTest::newRow("zip picture") << "zip" << "Shots/shot.jpg" << jpegBytes() << "picture" << "";
    // A picture that cannot be loaded, like the song, goes to the desktop opener instead of the
    // viewer.
    QTest::newRow("zip unreadable picture") << "zip" << "shot.gif" << QByteArray("not a gif") << "desktop" << "";
    QTest::newRow("rar4 song") << "rar4" << "Music/Theme.ogg" << QByteArray("OggS") << "desktop" << "";
    QTest::newRow("zip escaping name") << "zip" << "../../Notes.txt" << cafe << "text" << "";
    QTest::newRow("rar5 escaping name") << "rar5" << "../../Notes.txt" << cafe << "" << "outside";
    QTest::newRow("umod text in a folder") << "umod" << "Help/Notes.txt" << cafe << "text" << "";
    QTest::newRow("umod escaping name") << "umod" << "../../Notes.txt" << cafe << "" << "outside";
}

void TestArchiveInspector::opensOneEntry() {
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    QFETCH(QByteArray, data);
    QFETCH(QString, shows);
    QFETCH(QString, box);
    const QString name = archiveName("DM-Open", kind);
    // The part after the last '/': "Docs/Deeper/Notes.txt" and "../../Notes.txt" both give
    // "Notes.txt". Copies land directly in temp under that name.
    const QString bare = entry.mid(entry.lastIndexOf('/') + 1);
    Bench b;
    QVERIFY(makeArchive(kind, b.saved(name), {{"Maps/DM-Open.ut2", "map"}, {entry, data}}));
    b.start();
    b.inspect(name);
    const QPoint at = b.find(bare);
    QVERIFY(at.x() > 0);
    if (!box.isEmpty()) b.dialogs.expectMessage(box);

    const QString copy = b.temp() + "/" + bare;
    ViewerWatch watch(*b.form, copy);
    b.doubleClick(at.x(), at.y());

    // The viewer opens only for text and pictures. While it is up, both windows are disabled and
    // the extracted copy is on disk.
    QCOMPARE(watch.seen.shown, shows == "text" || shows == "picture");
    if (watch.seen.shown) {
        QCOMPARE(watch.seen.name, "Viewer");
        QVERIFY(watch.seen.fileThere);
        QVERIFY(!watch.seen.inspectorEnabled);
        QVERIFY(!watch.seen.mainEnabled);
    }
    if (shows == "text") QCOMPARE(watch.seen.text, QString::fromUtf8("caf\u00e9 au lait"));
    QCOMPARE(watch.seen.picture, shows == "picture");
    // Only the desktop rows hand the copy to the opener, and it existed when handed over.
    QCOMPARE(b.opened, shows == "desktop" ? QStringList({copy}) : QStringList());
    QCOMPARE(b.presentWhenOpened, b.opened);

    // Afterwards: both windows usable, nothing left in the temp folder but a copy the player may still read.
    QVERIFY(b.inspector().isEnabled());
    QVERIFY(b.form->isEnabled());
    QVERIFY(b.inspector().isVisible());
    // Viewer copies are removed once the viewer closes. A copy handed to the desktop is kept and
    // listed as pending, and no Notes.txt may exist anywhere under the test's folder.
    QCOMPARE(entriesBelow(b.temp()), shows == "desktop" ? QStringList({bare}) : QStringList());
    QCOMPARE(entriesBelow(b.tmp.path()).filter("Notes.txt"), QStringList());   // nothing escaped
    QCOMPARE(b.inspector().pendingCopies(), shows == "desktop" ? QStringList({copy}) : QStringList());
    QVERIFY(b.form->session().zip.FSpecArgs.isEmpty());

    control<QPushButton>(b.inspector(), "Button1")->click();
    // Closing the inspector removes the pending copies as well.
    QCOMPARE(entriesBelow(b.temp()), QStringList());
    QVERIFY(b.inspector().pendingCopies().isEmpty());
    VERIFY_DIALOGS(b.dialogs);
}

// Names that differ only in letter case, and a name holding a colon (shown by what follows it): each
// cell opens its own entry, whichever was opened before.
void TestArchiveInspector::opensTheEntryClickedAmongNamesalike_data() {
    QTest::addColumn<QString>("kind");
    // Only the ZIP row adds the colon name; the other kinds get the three case variants.
    for (const char* kind : {"zip", "rar4", "rar5", "umod"}) QTest::newRow(kind) << kind;
}

void TestArchiveInspector::opensTheEntryClickedAmongNamesalike() {
    QFETCH(QString, kind);
    const QString name = archiveName("DM-Alike", kind);
    Entries entries{{"Docs/Notes.txt", "lower"}, {"Docs/NOTES.TXT", "upper"}, {"Notes.TXT", "top"}};
    if (kind == "zip") entries.append(qMakePair(QString("Docs/Drive:Colon.txt"), QByteArray("colon")));
    Bench b;
    QVERIFY(makeArchive(kind, b.saved(name), entries));
    b.start();
    b.inspect(name);
    // Each name is opened once and then revisited after a differently cased one, so a copy left
    // from an earlier open cannot be taken for the new entry.
    QStringList order{"NOTES.TXT", "Notes.txt", "Notes.TXT", "NOTES.TXT", "Notes.txt"};
    if (kind == "zip") order << "Colon.txt";
    // Each shown name maps to the content its own entry holds; the name with a colon shows as
    // Colon.txt.
    const QMap<QString, QString> wanted{{"Notes.txt", "lower"}, {"NOTES.TXT", "upper"}, {"Notes.TXT", "top"},
                                        {"Colon.txt", "colon"}};
    for (const QString& shown : order) {
        const QPoint at = b.find(shown);
        QVERIFY2(at.x() >= 0, qPrintable(shown));
        // Each copy is expected in temp under the shown name.
        ViewerWatch watch(*b.form, b.temp() + "/" + shown);
        b.doubleClick(at.x(), at.y());
        QVERIFY2(watch.seen.shown, qPrintable(shown));
        QCOMPARE(watch.seen.text, wanted.value(shown));
    }
    VERIFY_DIALOGS(b.dialogs);
}

void TestArchiveInspector::cellsThatDoNothing_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    // Row 1 of "Files other" holds DM-Foo.ut2, which must not open. The Text and Song rows chosen
    // are empty, and row 0 is the caption.
    QTest::newRow("other files") << 0 << 1;
    QTest::newRow("empty text cell") << 2 << 2;
    QTest::newRow("empty song cell") << 1 << 1;
    QTest::newRow("caption") << 2 << 0;
}

void TestArchiveInspector::cellsThatDoNothing() {
    QFETCH(int, column);
    QFETCH(int, row);
    Bench b;
    QVERIFY(makeZip(b.saved("DM-Foo.zip"), {{"DM-Foo.ut2", "map"}, {"Readme.txt", "read"}, {"shot.jpg", "x"}}));
    b.start();
    b.inspect("DM-Foo.zip");
    ViewerWatch watch(*b.form, {});
    // For the caption, both a real double click on the header section and a direct sgDoubleClick()
    // call with row 0 are tried.
    if (row == 0) {
        QHeaderView* header = control<QTableWidget>(b.inspector(), "sg")->horizontalHeader();
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                           QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        b.inspector().sgDoubleClick(column, 0);
    } else {
        b.doubleClick(column, row);
    }
    // The wait gives the 5 ms watch a few ticks to catch a viewer that might open late.
    QTest::qWait(20);
    QVERIFY(!watch.seen.shown);
    QVERIFY(b.opened.isEmpty());
    QCOMPARE(entriesBelow(b.temp()), QStringList());
    QVERIFY(b.inspector().isEnabled());
    QVERIFY(b.form->isEnabled());
    VERIFY_DIALOGS(b.dialogs);
}

void TestArchiveInspector::quittingRemovesHandedOverCopies() {
    Bench b;
    QVERIFY(makeRar5(b.saved("DM-Song.rar"), {{"Music\\Theme.ogg", "OggS"}}));
    b.start();
    b.inspect("DM-Song.rar");
    // Column 1 is "Song", so the .ogg copy goes to the desktop opener and stays in temp
    // afterwards.
    b.doubleClick(1, 1);
    QCOMPARE(b.opened, QStringList({b.temp() + "/Theme.ogg"}));
    QVERIFY(QFile::exists(b.temp() + "/Theme.ogg"));

    // Answering Ok to the quit question lets close() succeed; quitting removes the handed-over
    // copy and then the emptied temp folder.
    b.dialogs.expectMessage("You wanna quit Tarrow?", Dialogs::Ok);
    QVERIFY(b.form->close());
    QVERIFY(!QFile::exists(b.temp() + "/Theme.ogg"));
    QVERIFY(!QFileInfo::exists(b.temp()));   // emptied, so the quit could remove it
    VERIFY_DIALOGS(b.dialogs);

    // A start the opener refuses leaves nothing behind at once.
    Bench refused;
    QVERIFY(makeRar5(refused.saved("DM-Song.rar"), {{"Theme.ogg", "OggS"}}));
    refused.start();
    // Set after start(); the opener reads it at call time, so this refusal applies.
    refused.openerSucceeds = false;
    refused.inspect("DM-Song.rar");
    refused.doubleClick(1, 1);
    // The opener is still called once, but a refused copy is removed at once and never kept as
    // pending.
    QCOMPARE(refused.opened.size(), 1);
    QCOMPARE(entriesBelow(refused.temp()), QStringList());
    QVERIFY(refused.inspector().pendingCopies().isEmpty());
}

QTEST_MAIN(TestArchiveInspector)
#include "tst_archiveinspector.moc"
