#include "progress/progresswindow.h"

#include "widgets/cylinderbar.h"
#include "widgets/widgets.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QWindow>

#include <climits>
#include <cmath>

namespace {
// The names the progress window gives itself and its controls (objectName): tests, and anything else that
// drives the window, find them by these.
namespace names {
constexpr QLatin1String window("Pbars");
constexpr QLatin1String frame("Panel1");
constexpr QLatin1String searchCaption("Label1");
constexpr QLatin1String searchBar("PCyl2");
constexpr QLatin1String actionCaption("Label2");
constexpr QLatin1String actionBar("PCyl1");
constexpr QLatin1String okButton("BitBtn1");
}  // namespace names

const QString InstallingCaption = QStringLiteral("Installing ...");

// How long open() waits at most for the window system to put the window on screen.
constexpr int MaxScreenWaitMs = 500;

// Holds back what the user does while the window waits to appear: input stays queued for later by the
// event-loop flags, and a close request from the window system is refused rather than run in the middle
// of a command.
class HoldBackUser : public QObject {
public:
    HoldBackUser() { QCoreApplication::instance()->installEventFilter(this); }
    ~HoldBackUser() override { QCoreApplication::instance()->removeEventFilter(this); }
    HoldBackUser(const HoldBackUser&) = delete;
    HoldBackUser& operator=(const HoldBackUser&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!event->spontaneous()) return false;
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

CylinderBar* makeBar(QWidget* parent, const QString& name, const QRect& place, const QString& text,
                      const QString& textDone, const QColor& colour) {
    auto* bar = new CylinderBar(parent);
    bar->setObjectName(name);
    bar->setGeometry(place);
    bar->setMin(0);
    bar->setMax(100);
    bar->setPosition(0);
    bar->setStep(1);
    bar->setShowText(true);
    bar->setText(text);
    bar->setTextDone(textDone);
    bar->setStopAtMax(true);
    bar->setForeColor(colour);
    bar->hide();
    return bar;
}

// The captions sit only 9 to 12 pixels above their bars: a small font, and drawn over the bar's rim
// rather than under it, keeps them readable.
QLabel* makeLabel(QWidget* parent, const QString& name, const QPoint& place, const QString& caption) {
    QLabel* label = widgets::label(parent, name, caption);
    label->setFont(widgets::pixelFont(label->font(), 11));
    label->move(place);
    label->adjustSize();
    label->hide();
    return label;
}

} // namespace

int roundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return int(whole);
}

ProgressWindow::ProgressWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint), mainWindow_(mainWindow) {
    setObjectName(names::window);
    setFixedSize(247, 148);
    buildControls();
    widgets::fitToFont(this);
    searchBand_ = actionCaption->y() - searchCaption->y();
    centreOverMainWindow();
}

void ProgressWindow::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    const int shift = compact ? -searchBand_ : searchBand_;
    for (QWidget* w : {static_cast<QWidget*>(actionCaption), static_cast<QWidget*>(actionBar), static_cast<QWidget*>(okButton)})
        w->move(w->x(), w->y() + shift);
    frame->resize(frame->width(), frame->height() + shift);
    setFixedHeight(height() + shift);
    if (isVisible()) centreOverMainWindow();
}

void ProgressWindow::buildControls() {
    frame = new QFrame(this);
    frame->setObjectName(names::frame);
    frame->setGeometry(0, 0, 247, 148);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(2);
    QPalette sky = frame->palette();
    sky.setColor(QPalette::Window, QColor::fromRgb(widgets::SkyBlue));
    frame->setPalette(sky);
    frame->setAutoFillBackground(true);

    searchCaption = makeLabel(frame, names::searchCaption, {9, 8}, QStringLiteral("Searching ..."));
    searchBar = makeBar(frame, names::searchBar, {10, 20, 230, 30}, QStringLiteral("% Cached files"),
                        QStringLiteral("All files found"), Qt::yellow);
    // A little higher than a Windows font needed, so the caption stays clear of the bar below it.
    actionCaption = makeLabel(frame, names::actionCaption, {9, 57}, InstallingCaption);
    actionBar = makeBar(frame, names::actionBar, {10, 73, 230, 30}, QStringLiteral("%"),
                        QStringLiteral("set in program"), Qt::cyan);

    searchCaption->raise();
    actionCaption->raise();

    okButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), frame);
    okButton->setObjectName(names::okButton);
    okButton->setGeometry(88, 112, 75, 25);
    okButton->hide();
    connect(okButton, &QPushButton::clicked, this, &ProgressWindow::BitBtn1Click);
}

void ProgressWindow::centreOverMainWindow() { widgets::centreOver(this, mainWindow_); }

void ProgressWindow::open() {
    centreOverMainWindow();
    FormActivate();
    show();
    raise();
    waitedForScreen_ = false;
    waitUntilOnScreen();
}

// The bars start each command empty, and the action bar without a done text: a command's done text is
// shown only once that command has set it, never the previous command's while this one works. Only
// opening does this: the window is activated again whenever a question box closes over it or the user
// comes back from another program, and that must not wipe what the command (or its finished result)
// shows.
void ProgressWindow::FormActivate() {
    actionBar->setPosition(0);
    actionBar->setText(QStringLiteral("%"));
    actionBar->setTextDone(QString());
    searchBar->setPosition(0);
}

// Disabling the main window disables the windows that belong to it; this one must take OK meanwhile.
void ProgressWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setEnabled(true);
}

// The window has no close box: the way out is OK (or the command's own tear-down). A close request from
// the window system would leave the main window disabled for good, so it is refused.
void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void ProgressWindow::showSearchPhase() {
    setCompact(false);
    searchCaption->show();
    searchBar->show();
}

void ProgressWindow::hideSearchLabel() { searchCaption->hide(); }

void ProgressWindow::showActionPhase() {
    setCompact(searchBar->isHidden());
    actionCaption->show();
    actionBar->show();
}

void ProgressWindow::setActionCaptionText(const QString& caption) {
    actionCaption->setText(caption);
    actionCaption->adjustSize();
}

void ProgressWindow::setActionCaption(const QString& caption) {
    setActionCaptionText(caption);
    repaint();
}

void ProgressWindow::setDoneText(const QString& text) { actionBar->setTextDone(text); }

void ProgressWindow::setSearchPosition(double value) { searchBar->setPosition(roundHalfEven(value)); }

void ProgressWindow::setActionPosition(double value) { actionBar->setPosition(roundHalfEven(value)); }

// OK takes the keyboard: the window comes to the front and the button has the focus (the main window
// behind it is disabled and would swallow every key).
void ProgressWindow::offerOk() {
    okButton->show();
    raise();
    activateWindow();
    okButton->setFocus();
}

// Return, Enter and Esc press OK once it is offered; Space presses it as the focused button.
void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    const bool enterOrEscape = widgets::isEnterKey(event) ||
                               (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier);
    if (enterOrEscape && okButton->isVisible()) {
        okButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Draws the window now, while the command keeps the event loop waiting: the pending paints of every
// window are done and this window is put on screen whole. Nothing else runs: no input, timers or sockets.
void ProgressWindow::repaint() {
    if (!isVisible()) return;
    waitUntilOnScreen();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QWidget::repaint();
    // Only what changed has been painted and put on screen; put all of it there, so that what another
    // window laid over this one meanwhile is drawn over again.
    QWindow* handle = windowHandle();
    QBackingStore* store = backingStore();
    if (handle && store && testAttribute(Qt::WA_Mapped)) store->flush(QRegion(rect()), handle);
}

// Showing a window is asynchronous on most window systems, and a window that is not yet mapped cannot be
// painted. Once per open() this lets the window system's own events through (expose, map, activation)
// until the window is on screen or a short time has passed; user input is not processed.
void ProgressWindow::waitUntilOnScreen() {
    if (waitedForScreen_ || !isVisible()) return;
    waitedForScreen_ = true;
    if (testAttribute(Qt::WA_Mapped)) return;
    HoldBackUser holdBack;
    const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                       QEventLoop::X11ExcludeTimers;
    QElapsedTimer clock;
    clock.start();
    while (!testAttribute(Qt::WA_Mapped) && clock.elapsed() < MaxScreenWaitMs) {
        QCoreApplication::processEvents(flags, 10);
        if (!testAttribute(Qt::WA_Mapped)) QThread::msleep(2);
    }
}

void ProgressWindow::hideWorkControls() {
    searchCaption->hide();
    actionCaption->hide();
    actionBar->hide();
    searchBar->hide();
    setCompact(false);
}

void ProgressWindow::enableMainWindow() {
    if (mainWindow_) mainWindow_->setEnabled(true);
}

void ProgressWindow::BitBtn1Click() {
    hideWorkControls();
    enableMainWindow();
    okButton->hide();
    setActionCaptionText(InstallingCaption);
    hide();
}

void ProgressWindow::tearDown() {
    hideWorkControls();
    okButton->hide();
    setActionCaptionText(InstallingCaption);
    hide();
    enableMainWindow();
}
