// The progress window and its cylinder bars, driven the way the long map commands drive them.

#include "widgets/qtdialogs.h"
#include "widgets/cylinderbar.h"
#include "progress/progresswindow.h"
#include "support/window_helpers.h"

#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Installed at construction, so only paints after this point are counted; tests create it
    // after the widget is exposed, so the first drawing is left out.
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returns false, so each paint still reaches the widget; the filter only counts.
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// Keeps activations from reaching a window, as a window system that activates it late would.
class HoldBackActivation : public QObject {
public:
    // The filter goes on the application, so it sees events for every object; the destructor takes
    // it off again, so a scope around the counter marks how long activations are held back.
    explicit HoldBackActivation(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~HoldBackActivation() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // True, which swallows the event, only for an activation of the one watched window;
        // everything else passes through.
        return watched == window_ && event->type() == QEvent::WindowActivate;
    }

private:
    QWidget* window_;
};

// The offscreen platform cannot raise windows and says so on every open.
QtMessageHandler defaultMessageHandler = nullptr;
// Drops only messages naming the missing raise support and hands every other one to the handler
// saved in initTestCase, which must run before any message arrives.
void quietAboutRaise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support raise()"))) return;
    defaultMessageHandler(type, context, message);
}

// A main window and the progress window that enables it again.
struct Windows {
    // Declared before progress, so main is built first and its address is valid when passed on;
    // members are destroyed in reverse, so progress goes before main.
    QWidget main;
    ProgressWindow progress{&main};
};

// What a command does before its work: disable the main window, open, show the action phase.
void startCommand(Windows& w) {
    // The main window is disabled before open, which lets tests check that the progress window
    // itself stays enabled and that OK or tearDown enables the main window again.
    w.main.setEnabled(false);
    w.progress.open();
    w.progress.showActionPhase();
}

} // namespace

// QtTest runs the private slots in declared order; each xxx_data slot feeds its rows to the slot
// of the same name.
class TestProgressWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The previous handler is kept so that quietAboutRaise can forward the messages it does
        // not drop.
        defaultMessageHandler = qInstallMessageHandler(quietAboutRaise);
        // The window's pixel layout is checked at the desktop font it was drawn for (larger fonts grow it).
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    }

    void barText_data();
    void barText();
    void barRangeChangeReclamps();
    void barStepIt();
    void barRedrawsOnlyWhenWhatIsShownChanges();

    void rounding_data();
    void rounding();

    void windowLayout_data();
    void windowLayout();
    void windowIsBorderlessCentredAndNotOnTop();
    void hiddenSearchRowTakesNoRoom();
    void staysWithTheMainWindowAfterAQuestion();

    void openStartsEmptyBars();
    void activationNeverResets();

    void advance_data();
    void advance();
    void fillTo100_data();
    void fillTo100();
    void valueAbove100KeepsBarFull();
    void noDoneTextUntilTheCommandSetsIt();

    void okDismisses();
    void okByKeyboard_data();
    void okByKeyboard();
    void okWithoutMainWindow();
    void tearDown();
    void windowSystemCloseIsRefused();
    void repaintPaintsAtOnceAndRunsNothingElse();
};

// ---- the bar ------------------------------------------------------------------------------------

void TestProgressWindow::barText_data() {
    // Each row sets up a bar, moves it to position and expects the clamped position and the text
    // it would show.
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("textDone");
    QTest::addColumn<bool>("showText");
    QTest::addColumn<int>("expectedPosition");
    QTest::addColumn<QString>("expectedText");

    // Rows to trace: 10..20 at 15 is (15-10)/(20-10), so 50%; 0..3 at 2 is 66.6%, shown as 66; 999
    // of 1000 is 99.9%, shown as 99, and the done text appears only at max itself. INT_MAX/2 times
    // 100 would overflow an int, yet 49% is expected. An empty range 5..5 clamps 9 to 5 and shows
    // 0%, not the done text. An empty done text at max falls back to the percent text.
    QTest::newRow("percent") << 0 << 100 << 37 << "%" << "set in program" << true << 37 << "37%";
    QTest::newRow("percent then text") << 0 << 100 << 37 << "% Cached files" << "All files found" << true << 37
                                       << "37% Cached files";
    QTest::newRow("zero") << 0 << 100 << 0 << "%" << "done" << true << 0 << "0%";
    QTest::newRow("99 is not done") << 0 << 100 << 99 << "%" << "done" << true << 99 << "99%";
    QTest::newRow("done text at 100") << 0 << 100 << 100 << "%" << "7 File(s) Installed" << true << 100
                                      << "7 File(s) Installed";
    QTest::newRow("empty done text") << 0 << 100 << 100 << "% Cached files" << "" << true << 100
                                     << "100% Cached files";
    QTest::newRow("above max clamps") << 0 << 100 << 150 << "%" << "done" << true << 100 << "done";
    QTest::newRow("below min clamps") << 0 << 100 << -5 << "%" << "done" << true << 0 << "0%";
    QTest::newRow("other range") << 10 << 20 << 15 << "%" << "" << true << 15 << "50%";
    QTest::newRow("whole percent rounds down") << 0 << 3 << 2 << "%" << "done" << true << 2 << "66%";
    QTest::newRow("just short of done") << 0 << 1000 << 999 << "%" << "done" << true << 999 << "99%";
    QTest::newRow("negative range") << -50 << 50 << 0 << "%" << "" << true << 0 << "50%";
    QTest::newRow("large range") << 0 << INT_MAX << INT_MAX / 2 << "%" << "" << true << INT_MAX / 2 << "49%";
    QTest::newRow("empty range") << 5 << 5 << 9 << "%" << "done" << true << 5 << "0%";
    QTest::newRow("text off") << 0 << 100 << 100 << "%" << "done" << false << 100 << "";
}

void TestProgressWindow::barText() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QString, textDone);
    QFETCH(bool, showText);
    // Range and texts are set before the position, so the clamp in setPosition uses the final
    // range.
    CylinderBar bar;
    bar.setMin(min);
    bar.setMax(max);
    bar.setText(text);
    bar.setTextDone(textDone);
    bar.setShowText(showText);
    bar.setPosition(position);
    QTEST(bar.position(), "expectedPosition");
    QTEST(bar.shownText(), "expectedText");
}

void TestProgressWindow::barRangeChangeReclamps() {
    CylinderBar bar;
    // With the default range, 80 is kept; lowering max to 50 clamps it to 50, which is full, so
    // 100% shows because no done text is set.
    bar.setPosition(80);
    bar.setMax(50);
    QCOMPARE(bar.position(), 50);
    QCOMPARE(bar.shownText(), QStringLiteral("100%"));
    // Raising min above max moves max up to it, and the position is clamped up to the new bounds,
    // giving 70 for both.
    bar.setMin(70);  // above Max: Max follows
    QCOMPARE(bar.max(), 70);
    QCOMPARE(bar.position(), 70);
}

void TestProgressWindow::barStepIt() {
    CylinderBar bar;
    // Example: from 80 a step of 30 gives 110, which stops at 100 while stopAtMax holds; with it
    // off the bar wraps to 0 rather than keeping 110.
    bar.setStep(30);
    bar.setPosition(80);
    bar.stepIt();
    QCOMPARE(bar.position(), 100);
    bar.setStopAtMax(false);
    bar.setPosition(80);
    bar.stepIt();
    QCOMPARE(bar.position(), 0);
}

void TestProgressWindow::barRedrawsOnlyWhenWhatIsShownChanges() {
    CylinderBar bar;
    // A range of 10000 makes one unit far smaller than a pixel, so a step of one changes neither
    // length nor percent.
    bar.setMax(10000);
    bar.setPosition(5000);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Counting starts only after the window is exposed, so the paints of first showing are
    // excluded.
    PaintCounter paints(&bar);

    // Example: at a drawn width of 224 pixels, 5000 and 5001 both give 112 pixels and 50%, so no
    // repaint happens.
    bar.setPosition(5001);  // same length, same percentage
    QCOMPARE(paints.count, 0);
    bar.setPosition(6000);  // drawn at once, without returning to the event loop
    // A count of 1 with no event processing in between means setPosition paints at once rather
    // than scheduling an update.
    QCOMPARE(paints.count, 1);
    bar.setText(QStringLiteral("%"));  // unchanged
    QCOMPARE(paints.count, 1);
    bar.setText(QStringLiteral("% Cached files"));
    QCOMPARE(paints.count, 2);
    // The done text repaints even though the bar is not full, since the bar repaints on any text
    // change.
    bar.setTextDone(QStringLiteral("All files found"));
    QCOMPARE(paints.count, 3);
    // The filled length is position times inner width, the width less 6 pixels, divided by the
    // range with integer division; at a width of 230 that is 6000*224/10000 = 134.
    QCOMPARE(bar.drawnLength(), 6000 * (bar.width() - 6) / 10000);
}

// ---- rounding of the progress value ---------------------------------------------------------------

void TestProgressWindow::rounding_data() {
    // Ties go to the even neighbour: 2.5 to 2, 3.5 to 4, 98.5 to 98, -0.5 to 0, -1.5 to -2; other
    // values go to the nearest whole. A value beyond int range gives INT_MAX and NaN gives 0.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("99.5") << 99.5 << 100;
    QTest::newRow("98.5") << 98.5 << 98;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("0.49") << 0.49 << 0;
    QTest::newRow("97.6") << 97.6 << 98;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("whole") << 42.0 << 42;
    QTest::newRow("huge") << 1e300 << INT_MAX;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestProgressWindow::rounding() {
    QFETCH(double, value);
    QTEST(roundHalfEven(value), "expected");
}

// ---- the window -------------------------------------------------------------------------------------

void TestProgressWindow::windowLayout_data() {
    QTest::addColumn<QString>("name");
    // A zero-width rect marks a label, whose size follows its caption, so only its top-left is
    // compared.
    QTest::addColumn<QRect>("place");  // labels: size not checked (it follows the caption)
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label1") << "Label1" << QRect(9, 8, 0, 0) << "Searching ...";
    QTest::newRow("PCyl2") << "PCyl2" << QRect(10, 20, 230, 30) << "";
    QTest::newRow("Label2") << "Label2" << QRect(9, 57, 0, 0) << "Installing ...";
    QTest::newRow("PCyl1") << "PCyl1" << QRect(10, 73, 230, 30) << "";
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(88, 112, 75, 25) << "OK";
}

void TestProgressWindow::windowLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    ProgressWindow progress;
    // Every control sits in Panel1, which fills the whole 247x148 window.
    auto* panel = control<QFrame>(progress, "Panel1");
    QCOMPARE(panel->geometry(), QRect(0, 0, 247, 148));
    auto* shown = control<QWidget>(panel, name);
    QCOMPARE(shown->parentWidget(), panel);
    // A new window has every control hidden explicitly until a command opens it; isHidden tests
    // that, not whether an unshown parent hides it.
    QVERIFY(shown->isHidden());
    if (place.width() == 0)
        QCOMPARE(shown->pos(), place.topLeft());
    else
        QCOMPARE(shown->geometry(), place);
    if (auto* label = qobject_cast<QLabel*>(shown)) QCOMPARE(label->text(), caption);
    if (auto* button = qobject_cast<QPushButton*>(shown)) QCOMPARE(button->text(), caption);
}

void TestProgressWindow::windowIsBorderlessCentredAndNotOnTop() {
    Windows w;
    w.main.setGeometry(60, 40, 483, 320);
    w.main.show();
    QCOMPARE(w.progress.size(), QSize(247, 148));
    QVERIFY(w.progress.isWindow());
    QVERIFY(w.progress.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(w.progress.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(!(w.progress.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(w.progress.isHidden());
    startCommand(w);
    QVERIFY(w.progress.isVisible());
    QVERIFY(!w.progress.isModal());
    QVERIFY(w.progress.isEnabled());  // not switched off with the main window
    // Compared with the main window's frame, title bar included; 2 pixels of Manhattan distance
    // allow for halves rounded in both axes.
    const QPoint centre = w.main.frameGeometry().center();   // over the main window
    QVERIFY2((w.progress.geometry().center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("window at %1,%2").arg(w.progress.x()).arg(w.progress.y())));
    // Action bar cyan, search bar yellow.
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->foreColor(), QColor(Qt::cyan));
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl2")->foreColor(), QColor(Qt::yellow));
}

// A command without the search phase shows its action row where the search row would be, in a window that
// much lower, still centred over the main window; with the search phase, and after OK, the window is
// laid out as designed.
void TestProgressWindow::hiddenSearchRowTakesNoRoom() {
    Windows w;
    w.main.setGeometry(60, 40, 483, 320);
    w.main.show();
    startCommand(w);
    // 49 pixels. The window shrinks to 247x99, the action caption takes the search caption's place
    // at 9,8, and the bar and button move up to y 24 and 63.
    const int band = 57 - 8;   // the action caption's place less the search caption's
    QCOMPARE(w.progress.size(), QSize(247, 148 - band));
    QCOMPARE(control<QWidget>(w.progress, "Label2")->pos(), QPoint(9, 8));
    QCOMPARE(control<QWidget>(w.progress, "PCyl1")->geometry(), QRect(10, 73 - band, 230, 30));
    QCOMPARE(control<QWidget>(w.progress, "BitBtn1")->geometry(), QRect(88, 112 - band, 75, 25));
    QVERIFY((w.progress.geometry().center() - w.main.frameGeometry().center()).manhattanLength() <= 2);
    // OK restores the designed 247x148 size for the next command.
    w.progress.offerOk();
    control<QPushButton>(w.progress, "BitBtn1")->click();
    QCOMPARE(w.progress.size(), QSize(247, 148));
    // The cache's commands search first: the two rows, as designed.
    w.main.setEnabled(false);
    // The search phase was shown, so its row keeps its room even after the search caption is
    // hidden, and the action row stays at its designed place.
    w.progress.open();
    w.progress.showSearchPhase();
    w.progress.hideSearchLabel();
    w.progress.showActionPhase();
    QCOMPARE(w.progress.size(), QSize(247, 148));
    QCOMPARE(control<QWidget>(w.progress, "PCyl1")->geometry(), QRect(10, 73, 230, 30));
    w.progress.tearDown();
}

// The window belongs to the main window, so the desktop keeps it above that window; a question box over
// the disabled main window leaves it up and usable.
void TestProgressWindow::staysWithTheMainWindowAfterAQuestion() {
    Windows w;
    w.main.show();
    startCommand(w);
    // The native handle exists only once the window has been shown.
    QVERIFY(w.progress.windowHandle());
    QCOMPARE(w.progress.windowHandle()->transientParent(), w.main.windowHandle());
    bool boxUsable = false;
    // The zero-delay timer fires inside the message box's own event loop, while replaceGameFile is
    // still blocked, so the box is the active modal widget; clicking Yes ends that loop.
    QTimer::singleShot(0, [&boxUsable] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        boxUsable = box->isEnabled();
        box->button(QMessageBox::Yes)->click();
    });
    QtDialogs dialogs(&w.main);
    // The answer must be the button the timer clicked.
    QCOMPARE(dialogs.replaceGameFile("Foo.utx", QDir::tempPath(), "DM-Foo.zip"), Dialogs::ReplaceAnswer::Yes);
    QVERIFY(boxUsable);
    QVERIFY(w.progress.isVisible());
    // The box must not have disabled or hidden the progress window, nor broken its tie to the main
    // window.
    QVERIFY(w.progress.isEnabled());
    QCOMPARE(w.progress.windowHandle()->transientParent(), w.main.windowHandle());
    w.progress.offerOk();
    QTest::mouseClick(control<QPushButton>(w.progress, "BitBtn1"), Qt::LeftButton);
    QVERIFY(w.progress.isHidden());
    QVERIFY(w.main.isEnabled());
}

// Each command starts with empty bars and no done text: the previous command's text never shows while
// this one works. The captions stay as the commands set them.
void TestProgressWindow::openStartsEmptyBars() {
    Windows w;
    startCommand(w);
    w.progress.setActionPosition(60);
    w.progress.setSearchPosition(30);
    // The text is changed on the bar directly, bypassing the window, to show that open resets it
    // to the percent sign.
    control<CylinderBar>(w.progress, "PCyl1")->setText(QStringLiteral("x"));
    w.progress.setDoneText(QStringLiteral("3 File(s) Installed"));
    w.progress.setActionCaption(QStringLiteral("Uninstalling ..."));
    // Hidden without OK, as if the command ended abruptly; the next open must still start clean.
    w.progress.hide();

    // Reopening zeroes both bars and clears the done text, while the caption the last command set
    // stays.
    w.progress.open();
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->position(), 0);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->text(), QStringLiteral("%"));
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl2")->position(), 0);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->textDone(), QString());
    QCOMPARE(control<QLabel>(w.progress, "Label2")->text(), QStringLiteral("Uninstalling ..."));
}

// The window is activated again when a question box over it closes, when the window system gets round
// to the activation that showing brought, and when the user comes back from another program after the
// command has finished: none of these wipes what the bars show.
void TestProgressWindow::activationNeverResets() {
    Windows w;
    {
        // Activations are swallowed while the window opens, as a slow window system would leave
        // them; leaving the block removes the filter so the delayed activation below gets through.
        HoldBackActivation late(&w.progress);
        startCommand(w);
    }
    w.progress.setActionPosition(55);
    w.progress.setSearchPosition(20);
    // sendEvent delivers synchronously and does not take ownership, so events on the stack are
    // enough.
    QEvent activate(QEvent::WindowActivate);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&w.progress, &activate);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->position(), 55);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl2")->position(), 20);

    w.progress.setDoneText(QStringLiteral("120 file(s) Uninstalled"));
    // From 55 in steps of 1 up to 100, which brings in the done text.
    w.progress.fillTo100(1);
    w.progress.offerOk();
    // Deactivation then activation: the user leaving for another program and coming back.
    QCoreApplication::sendEvent(&w.progress, &deactivate);
    QCoreApplication::sendEvent(&w.progress, &activate);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->shownText(), QStringLiteral("120 file(s) Uninstalled"));
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl2")->position(), 20);

    // A second pair with no filter, so whatever activation the platform really sends is delivered.
    Windows real;
    startCommand(real);
    real.progress.setActionPosition(44);
    // The wait lets the events queued by showing run before the bar is checked.
    QTest::qWait(50);  // whatever the platform delivers after showing
    QCOMPARE(control<CylinderBar>(real.progress, "PCyl1")->position(), 44);
}

void TestProgressWindow::advance_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<QList<double>>("steps");
    QTest::addColumn<double>("ceiling");
    QTest::addColumn<double>("expectedValue");
    QTest::addColumn<int>("expectedPosition");
    // The ceiling applies only when the value would pass 100. Example: 4+50+50 is 104, so it
    // becomes 98; 4+48+48 is exactly 100, which is not above and is kept; 95+2.5 is 97.5, kept,
    // then +5 passes 100 and falls to 97. A ceiling of -1 means none, so 120 stays in the value
    // while the bar clamps at 100. The bar position is the half-even rounding: 97.5 shows 98 and
    // 2.5 shows 2.
    QTest::newRow("ceiling 98") << 4.0 << QList<double>{50, 50} << 98.0 << 98.0 << 98;
    QTest::newRow("ceiling 98 not yet above 100") << 4.0 << QList<double>{48, 48} << 98.0 << 100.0 << 100;
    QTest::newRow("ceiling 97") << 95.0 << QList<double>{2.5, 5} << 97.0 << 97.0 << 97;
    QTest::newRow("ceiling 97, tie to even") << 95.0 << QList<double>{2.5} << 97.0 << 97.5 << 98;
    QTest::newRow("no ceiling") << 0.0 << QList<double>{60, 60} << -1.0 << 120.0 << 100;
    QTest::newRow("fractions") << 0.0 << QList<double>{1.25, 1.25} << -1.0 << 2.5 << 2;
}

void TestProgressWindow::advance() {
    QFETCH(double, start);
    QFETCH(QList<double>, steps);
    QFETCH(double, ceiling);
    Windows w;
    startCommand(w);
    w.progress.setValue(start);
    for (double s : steps) w.progress.advance(s, ceiling);
    QTEST(w.progress.value(), "expectedValue");
    QTEST(control<CylinderBar>(w.progress, "PCyl1")->position(), "expectedPosition");
}

void TestProgressWindow::fillTo100_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("expectedValue");
    // Steps repeat until the value reaches 100 and the last one is kept: 40+3*20 is 100, but 41
    // ends at 101. A value already past 100 is left alone, and a step of 0 returns at once instead
    // of looping.
    QTest::newRow("step 3 lands on 100") << 40.0 << 3.0 << 100.0;
    QTest::newRow("step 3 passes 100") << 41.0 << 3.0 << 101.0;
    QTest::newRow("step 1") << 0.0 << 1.0 << 100.0;
    QTest::newRow("already past 100") << 120.0 << 1.0 << 120.0;
    QTest::newRow("step 0 does not hang") << 50.0 << 0.0 << 50.0;
}

void TestProgressWindow::fillTo100() {
    QFETCH(double, start);
    QFETCH(double, step);
    QFETCH(double, expectedValue);
    Windows w;
    startCommand(w);
    w.progress.setValue(start);
    w.progress.setDoneText(QStringLiteral("7 File(s) Installed"));
    w.progress.fillTo100(step);
    QCOMPARE(w.progress.value(), expectedValue);
    // The done text is checked only where the value reached 100; a step of 0 leaves it at 50.
    if (expectedValue >= 100)
        QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->shownText(), QStringLiteral("7 File(s) Installed"));
}

void TestProgressWindow::valueAbove100KeepsBarFull() {
    Windows w;
    startCommand(w);
    w.progress.setDoneText(QStringLiteral("120 file(s) Uninstalled"));
    w.progress.setValue(0);
    // Advance without a ceiling lets the value run past 100, here to 150.
    for (int i = 0; i < 15; ++i) w.progress.advance(10);
    QCOMPARE(w.progress.value(), 150.0);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->position(), 100);
    const CylinderBar* actionBar = control<CylinderBar>(w.progress, "PCyl1");
    // The bar clamps at 100, so it is drawn across its whole inner width, the width less 6.
    QCOMPARE(actionBar->drawnLength(), actionBar->width() - 6);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->shownText(), QStringLiteral("120 file(s) Uninstalled"));
}

// A bar that is full before the command has set its done text shows 100%, at the first use and after
// an earlier command alike.
void TestProgressWindow::noDoneTextUntilTheCommandSetsIt() {
    Windows w;
    startCommand(w);
    // No done text has been set yet, so a full bar shows the percentage.
    w.progress.setValue(100);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->shownText(), QStringLiteral("100%"));
    w.progress.setDoneText(QStringLiteral("2 File(s) Installed"));
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->shownText(), QStringLiteral("2 File(s) Installed"));
    // Calls the OK handler directly, ending the first command without a click.
    w.progress.BitBtn1Click();

    startCommand(w);
    // 99.5 rounds half-even to 100, so the bar is full; open cleared the earlier done text, so
    // 100% shows again.
    w.progress.setValue(99.5);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->shownText(), QStringLiteral("100%"));
    // 98.5 rounds to 98.
    w.progress.setValue(98.5);
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->shownText(), QStringLiteral("98%"));
}

// ---- the end of a command -----------------------------------------------------------------------------

void TestProgressWindow::okDismisses() {
    Windows w;
    w.main.setEnabled(false);
    w.progress.open();
    w.progress.showSearchPhase();
    w.progress.setSearchPosition(100);
    // The search bar shows its done text at 100 without the test setting one, so the window
    // supplies it.
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl2")->shownText(), QStringLiteral("All files found"));
    w.progress.hideSearchLabel();
    QVERIFY(control<QLabel>(w.progress, "Label1")->isHidden());
    w.progress.showActionPhase();
    w.progress.setActionCaption(QStringLiteral("Installing and Saving to zip ..."));
    const QLabel* actionCaption = control<QLabel>(w.progress, "Label2");
    // The label must be at least as wide as its own size hint so that the longer caption is not
    // cut.
    QVERIFY(actionCaption->width() >= actionCaption->sizeHint().width());  // the whole caption shows
    w.progress.setValue(0);
    // 30, then steps of 3 reach 102, the first value at or past 100.
    w.progress.advance(30);
    w.progress.setDoneText(QStringLiteral("4 File(s) Installed"));
    w.progress.fillTo100(3);
    w.progress.offerOk();
    QVERIFY(control<QPushButton>(w.progress, "BitBtn1")->isVisible());
    QVERIFY(w.progress.isVisible());
    // Until OK is pressed the main window stays disabled, even with the bar full.
    QVERIFY(!w.main.isEnabled());

    QTest::mouseClick(control<QPushButton>(w.progress, "BitBtn1"), Qt::LeftButton);
    QVERIFY(w.progress.isHidden());
    QVERIFY(w.main.isEnabled());
    for (const char* name : {"Label1", "Label2", "PCyl1", "PCyl2", "BitBtn1"})
        QVERIFY2(control<QWidget>(w.progress, name)->isHidden(), name);
    // OK restores the default action caption; the done text stays on the bar until the next open
    // clears it.
    QCOMPARE(control<QLabel>(w.progress, "Label2")->text(), QStringLiteral("Installing ..."));
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->textDone(), QStringLiteral("4 File(s) Installed"));
}

void TestProgressWindow::okByKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("dismisses");
    // Return, Enter, Space and Esc each close the window once OK has focus; a letter does nothing.
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << false;
}

// Once OK is offered it has the keyboard, although the main window behind is disabled.
void TestProgressWindow::okByKeyboard() {
    QFETCH(int, key);
    QFETCH(bool, dismisses);
    Windows w;
    w.main.show();
    // The main window must be exposed so that focus can move to the progress window it owns.
    QVERIFY(QTest::qWaitForWindowExposed(&w.main));
    startCommand(w);
    // Before OK is offered the keys do nothing.
    QTest::keyClick(&w.progress, Qt::Key_Escape);
    // Escape before offerOk must not close the window while the command still runs.
    QVERIFY(w.progress.isVisible());
    w.progress.offerOk();
    // Focus arrives through window activation, which is asynchronous, so the comparison retries.
    QTRY_COMPARE(QApplication::focusWidget(), control<QPushButton>(w.progress, "BitBtn1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(w.progress.isHidden(), dismisses);
    QCOMPARE(w.main.isEnabled(), dismisses);
}

void TestProgressWindow::okWithoutMainWindow() {
    ProgressWindow progress;
    progress.open();
    progress.showActionPhase();
    // With no main window OK only hides the window and enables nothing.
    progress.offerOk();
    QTest::mouseClick(control<QPushButton>(progress, "BitBtn1"), Qt::LeftButton);
    QVERIFY(progress.isHidden());

    QWidget other;
    other.setEnabled(false);
    // A main window set afterwards is the one enabled again on tearDown.
    progress.setMainWindow(&other);
    progress.open();
    progress.tearDown();
    QVERIFY(other.isEnabled());
}

void TestProgressWindow::tearDown() {
    Windows w;
    startCommand(w);
    w.progress.showSearchPhase();
    w.progress.setActionCaption(QStringLiteral("Extracting..."));
    w.progress.setValue(40);
    // tearDown ends a command without OK: the window and all its controls are hidden, the main
    // window is enabled, and the action caption returns to its default.
    w.progress.tearDown();
    QVERIFY(w.progress.isHidden());
    QVERIFY(w.main.isEnabled());
    for (const char* name : {"Label1", "Label2", "PCyl1", "PCyl2", "BitBtn1"})
        QVERIFY2(control<QWidget>(w.progress, name)->isHidden(), name);
    QCOMPARE(control<QLabel>(w.progress, "Label2")->text(), QStringLiteral("Installing ..."));

    // The same object must then serve the next command, with an empty bar and its caption shown.
    startCommand(w);  // ready for the next command
    QCOMPARE(control<CylinderBar>(w.progress, "PCyl1")->position(), 0);
    QVERIFY(control<QLabel>(w.progress, "Label2")->isVisible());
}

// With no close box the only way out is OK; a close request from the window system would otherwise hide
// the window and leave the main window disabled.
void TestProgressWindow::windowSystemCloseIsRefused() {
    Windows w;
    startCommand(w);
    w.progress.offerOk();
    QVERIFY(QTest::qWaitForWindowExposed(&w.progress));
    // Sent to the native window handle rather than the widget, which is the path a close request
    // from the window system takes.
    QCloseEvent request;  // as the window system's close request reaches the native window
    QCoreApplication::sendEvent(w.progress.windowHandle(), &request);
    // The window stays up and the main window stays disabled; only OK ends the command.
    QVERIFY(w.progress.isVisible());
    QVERIFY(!w.main.isEnabled());
    QTest::mouseClick(control<QPushButton>(w.progress, "BitBtn1"), Qt::LeftButton);
    QVERIFY(w.main.isEnabled());
}

void TestProgressWindow::repaintPaintsAtOnceAndRunsNothingElse() {
    Windows w;
    startCommand(w);
    w.progress.offerOk();
    QVERIFY(QTest::qWaitForWindowExposed(&w.progress));
    // Pending events are flushed first, so the paints counted below come only from the caption
    // change.
    QCoreApplication::processEvents();
    PaintCounter paints(control<QLabel>(w.progress, "Label2"));

    bool timerRan = false;
    bool queuedCallRan = false;
    // A zero-delay timer, a queued call and a posted press and release all wait in the event
    // queue; none of them may run during the repaint.
    QTimer::singleShot(0, &w.progress, [&] { timerRan = true; });
    QMetaObject::invokeMethod(&w.progress, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
    const QPointF inButton(10, 10);
    QPushButton* ok = control<QPushButton>(w.progress, "BitBtn1");
    const QPointF global = ok->mapToGlobal(inButton);
    QCoreApplication::postEvent(ok, new QMouseEvent(QEvent::MouseButtonPress, inButton, global, Qt::LeftButton,
                                                     Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(ok, new QMouseEvent(QEvent::MouseButtonRelease, inButton, global, Qt::LeftButton,
                                                     Qt::NoButton, Qt::NoModifier));
    // The caption change must paint the label without turning the event loop; if it processed
    // events, the posted click would press OK and the timer and queued call would run.
    w.progress.setActionCaption(QStringLiteral("Uninstalling ..."));  // repaints

    QVERIFY(paints.count >= 1);  // the new caption is drawn before any event is processed
    QVERIFY(!timerRan);
    QVERIFY(!queuedCallRan);
    QVERIFY(w.progress.isVisible());  // the click waiting in the queue did not press OK
    QVERIFY(!w.main.isEnabled());

    // Once the loop turns, the timer and the queued call run and the posted click presses OK,
    // which enables the main window.
    QTRY_VERIFY(timerRan && queuedCallRan && w.main.isEnabled());  // all of it runs once the loop turns
}

// QTEST_MAIN creates the application and runs the slots; the class declares Q_OBJECT inside this
// file, so its moc output is included here.
QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
