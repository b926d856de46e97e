// Every text on every page, in the progress window and in the inspector fits its control at the desktop
// fonts people use (DejaVu Sans, Noto Sans and Cantarell, 9 to 12 pt; scripts/deps.sh installs them), and
// the main window still fits a 1366x768 screen, title bar included (at twice the scale it scrolls). The
// inspector opens beside the main window, transient for it, covering none of it where the screen has room
// for both. Run on a 1366x768 screen, and at twice the scale on a high-density and on a 1366x768 one.
#include "mainwindow/mainwindow.h"
#include "support/first_run.h"
#include "support/window_fixture.h"
#include "support/zip_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/window_helpers.h"
#include "inspector/archiveinspector.h"
#include "progress/progresswindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

QString shownText(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(QChar(1), u'&');
    return text;
}

// The width a button needs to show its text without clipping.
int neededWidth(const QAbstractButton* b) {
    const QFontMetrics fm(b->font());
    const int text = fm.horizontalAdvance(shownText(b->text()));
    const QStyle* style = b->style();
    if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
        const bool check = qobject_cast<const QCheckBox*>(b);
        return style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
               style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                  nullptr, b) +
               text;
    }
    if (b->text().isEmpty()) return b->iconSize().width();
    return text + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
}

void checkWidget(QWidget* w, QStringList& problems) {
    const QString name = w->objectName();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (neededWidth(b) > b->width() || QFontMetrics(b->font()).height() > b->height())
            problems << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                            .arg(name, b->text())
                            .arg(neededWidth(b))
                            .arg(QFontMetrics(b->font()).height())
                            .arg(b->width())
                            .arg(b->height());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull()) return;
        const QFontMetrics fm(l->font());
        const QRect needed = fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft, shownText(l->text()));
        if (needed.width() > l->contentsRect().width() || needed.height() > l->contentsRect().height())
            problems << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                            .arg(name, l->text())
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(l->contentsRect().width())
                            .arg(l->contentsRect().height());
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        const QFontMetrics fm(m->font());
        const QStringList lines = m->toPlainText().split(u'\n');
        const int margin = 2 * static_cast<int>(m->document()->documentMargin());
        const int room = m->viewport()->width() - margin;
        for (const QString& line : lines)
            if (fm.horizontalAdvance(line) > room)
                problems << QStringLiteral("%1 line \"%2\" needs %3, has %4").arg(name, line).arg(fm.horizontalAdvance(line)).arg(room);
        const int height = lines.size() * fm.lineSpacing() + margin;
        if (height > m->viewport()->height())
            problems << QStringLiteral("%1: %2 lines need %3 pixels, has %4").arg(name).arg(lines.size()).arg(height).arg(m->viewport()->height());
        if (m->horizontalScrollBar()->isVisibleTo(m) || m->verticalScrollBar()->isVisibleTo(m))
            problems << QStringLiteral("%1 must be scrolled to be read").arg(name);
    } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
        const QFontMetrics fm(grid->font());
        if (grid->rowCount() > 0 && fm.height() > grid->rowHeight(0))
            problems << QStringLiteral("%1 rows are too low for their font").arg(name);
        const QFontMetrics header(grid->horizontalHeader()->font());
        for (int column = 0; column < grid->columnCount(); ++column) {
            const QString caption = grid->horizontalHeaderItem(column) ? grid->horizontalHeaderItem(column)->text() : QString();
            if (header.horizontalAdvance(caption) + 8 > grid->columnWidth(column))
                problems << QStringLiteral("%1 caption \"%2\" does not fit its column").arg(name, caption);
        }
        if (header.height() > grid->horizontalHeader()->height())
            problems << QStringLiteral("%1 captions are too low for their font").arg(name);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (QFontMetrics(e->font()).height() > e->height())
            problems << QStringLiteral("%1 is too low for its font").arg(name);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (QFontMetrics(c->font()).height() > c->height())
            problems << QStringLiteral("%1 is too low for its font").arg(name);
    }
}

// Every visible control below root must fit its text and lie inside its parent.
QStringList problemsIn(QWidget* root) {
    QStringList problems;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->objectName().isEmpty()) continue;
        checkWidget(w, problems);
        QWidget* parent = w->parentWidget();
        if (parent && !w->isWindow() && !parent->rect().contains(w->geometry()) && !qobject_cast<QTabBar*>(w))
            problems << QStringLiteral("%1 reaches outside %2").arg(w->objectName(), parent->objectName());
    }
    return problems;
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyPageFits_data() { fonts(); }
    void everyPageFits();
    void progressWindowFits_data() { fonts(); }
    void progressWindowFits();
    void inspectorFits_data() { fonts(); }
    void inspectorFits();
    void inspectorBesideWindow_data() { fonts(); }
    void inspectorBesideWindow();
    void focusFollowsTheUser_data();
    void focusFollowsTheUser();

private:
    static void fonts();
    QFont desktopFont_;
};

// The desktop fonts of the usual desktops: Qt's fallback, KDE's (Noto Sans 10), GNOME's (Cantarell 11)
// and Xfce's and LXQt's (DejaVu Sans), each at the sizes people choose.
void TestLayout::fonts() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    for (const char* family : {"DejaVu Sans", "Noto Sans", "Cantarell"})
        for (int points : {9, 10, 11, 12})
            QTest::addRow("%s %d pt", family, points) << QString::fromLatin1(family) << points;
}

void TestLayout::init() {
    desktopFont_ = QApplication::font();
    QFETCH(QString, family);
    QFETCH(int, points);
    if (!QFontDatabase::families().contains(family))
        QFAIL(qPrintable(family + " is not installed: run scripts/deps.sh"));
    QApplication::setFont(QFont(family, points));
}

void TestLayout::cleanup() { QApplication::setFont(desktopFont_); }

void TestLayout::everyPageFits() {
    FirstRunWindow w;
    MainWindow& form = w.form;
    // A 1366x768 screen, less a title bar and a panel.
    ScriptedDialogs& dialogs = w.dialogs;
    form.show();
    const QRect area = form.screen()->availableGeometry();
    QVERIFY2(area.contains(form.frameGeometry()),
             qPrintable(QString("the window is %1x%2 on a free area of %3x%4").arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height()).arg(area.width()).arg(area.height())));
    // On a screen as large as the pages were laid out for (1366x768, less a panel), nothing scrolls.
    QTabWidget* pageTabs = control<QTabWidget>(form, "PageControl1");
    const QSize pages = pageTabs->parentWidget()->size();
    if (area.width() >= 1366 && area.height() >= 768) QCOMPARE(form.size(), pages);
    QVERIFY2(pages.width() <= 1366 && pages.height() <= 768 - 64,
             qPrintable(QString("the pages are %1x%2").arg(pages.width()).arg(pages.height())));
    QTabBar* tabs = pageTabs->tabBar();
    QVERIFY2(tabs->sizeHint().width() <= pages.width(), qPrintable(QString("the six tabs need %1 pixels").arg(tabs->sizeHint().width())));
    // No caption touches its tab's edge.
    for (int i = 0; i < tabs->count(); ++i) {
        const int room = tabs->tabRect(i).width() - QFontMetrics(tabs->font()).horizontalAdvance(tabs->tabText(i));
        QVERIFY2(room >= 6, qPrintable(QString("\"%1\" has %2 pixels around it").arg(tabs->tabText(i)).arg(room)));
    }
    // A game cache to list, so the cache page stays in front while it is looked at.
    const QString cache = w.tmp.path() + "/Cache/";
    QVERIFY(QDir().mkpath(cache));
    QFile index(cache + "cache.ini");
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.close();
    form.state().layout.cache = cache;
    QStringList problems;
    for (int i = 0; i < pageTabs->count(); ++i) {
        pageTabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        QWidget* page = pageTabs->widget(i);
        QVERIFY2(page->height() >= 280, qPrintable(QString("page %1 is only %2 high").arg(i).arg(page->height())));
        problems += problemsIn(page);
    }
    pageTabs->setCurrentIndex(0);
    VERIFY_DIALOGS(dialogs);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void TestLayout::progressWindowFits() {
    FirstRunWindow w;
    MainWindow& form = w.form;
    ProgressWindow* p = form.progressWindow();
    p->open();
    p->showSearchPhase();
    p->showActionPhase();
    p->setActionCaption("Installing and Saving to zip ...");
    p->offerOk();
    const QStringList problems = problemsIn(p);
    p->BitBtn1Click();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void TestLayout::inspectorFits() {
    FirstRunWindow w;
    MainWindow& form = w.form;
    ArchiveInspector* m = form.inspector();
    m->show();
    m->FormActivate();   // writes the column captions
    QCoreApplication::processEvents();
    const QStringList problems = problemsIn(m);
    m->hide();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void TestLayout::inspectorBesideWindow() {
    FirstRunWindow w;
    MainWindow& form = w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ArchiveInspector* m = form.inspector();
    const QRect area = form.screen()->availableGeometry();
    const QRect main = form.frameGeometry();   // where the window opened: centred on the screen
    m->showBesideMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m));
    // The desktop keeps it above the main window and minimises it with it; the main window stays usable.
    QVERIFY(m->windowHandle() && m->windowHandle()->transientParent() == form.windowHandle());
    QVERIFY(!m->isModal());
    QRect inspector = m->frameGeometry();
    const QString where = QString("window %1,%2 %3x%4, inspector %5,%6 %7x%8 on %9x%10")
                              .arg(main.x()).arg(main.y()).arg(main.width()).arg(main.height())
                              .arg(inspector.x()).arg(inspector.y()).arg(inspector.width()).arg(inspector.height())
                              .arg(area.width()).arg(area.height());
    // The main window stays where it is; the inspector is wholly on the screen, beside the window where
    // the screen has room on one side.
    QCOMPARE(form.frameGeometry(), main);
    QVERIFY2(area.contains(main) && area.contains(inspector), qPrintable(where));
    const bool room = main.left() - area.left() >= inspector.width() || area.right() - main.right() >= inspector.width();
    if (room) QVERIFY2(!main.intersects(inspector), qPrintable(where));
    // Moved to the screen's left edge, the window has the inspector beside it where both fit.
    m->close();
    QCOMPARE(form.frameGeometry(), main);
    form.move(area.topLeft());
    QCoreApplication::processEvents();
    m->showBesideMainWindow();
    inspector = m->frameGeometry();
    QCOMPARE(form.frameGeometry().topLeft(), area.topLeft());
    if (main.width() + 8 + inspector.width() <= area.width())
        QVERIFY2(!form.frameGeometry().intersects(inspector), qPrintable(where));
    QVERIFY2(area.contains(inspector), qPrintable(where));
    // However low the screen, the grid, what the maps need and Close stand one above the other, all inside.
    const QRect grid = control<QTableWidget>(m, "sg")->geometry();
    const QRect needs = control<QTreeWidget>(m, "NeedsList")->geometry();
    const QRect bar = control<QWidget>(m, "Panel3")->geometry();
    QVERIFY2(grid.bottom() < needs.top() && needs.bottom() < bar.top() && bar.bottom() < m->height(),
             qPrintable(where));
    m->close();
}

void TestLayout::focusFollowsTheUser_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    QTest::newRow("Noto Sans 10 pt") << QStringLiteral("Noto Sans") << 10;
}

// The window opens with the focus on the first page's list, and after OK in the progress window the
// focus is back where the command was started from: the keyboard goes on where it was.
void TestLayout::focusFollowsTheUser() {
    WindowFixture<> b;
    QVERIFY(makeZip(b.saved("DM-Foo.zip"), {{"DM-Foo.ut2", "foo"}}));
    QVERIFY(makeZip(b.saved("DM-Bar.zip"), {{"DM-Bar.ut2", "bar"}}));
    b.start(true);
    auto* list = control<QListWidget>(b.installPage(), "LB");
    QCOMPARE(b.form->focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->selectedItems().size(), 1);
    auto* install = control<QPushButton>(b.installPage(), "bInstallSavedMaps");
    install->click();   // as Alt+I does: the focus stays in the list
    QVERIFY(QFile::exists(b.game("Maps/DM-Foo.ut2")));
    auto* ok = control<QPushButton>(b.progressWindow(), "BitBtn1");
    ok->click();
    QCOMPARE(b.form->focusWidget(), list);
    // Started by a click on the button, which takes the focus: it has it again after OK.
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(lines(list), QStringList{"DM-Bar.zip"});
    list->item(0)->setSelected(true);
    QTest::mouseClick(install, Qt::LeftButton);
    QVERIFY(QFile::exists(b.game("Maps/DM-Bar.ut2")));
    ok->click();
    QCOMPARE(b.form->focusWidget(), install);
    VERIFY_DIALOGS(b.dialogs);
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
