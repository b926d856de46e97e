/*
 * Grows windows drawn in pixels to fit the desktop font, puts windows beside or over an owner or
 * the screen, and builds and fills the controls the pages share. fontScale compares the
 * application font with the design font; fitToFont then walks the widget tree through growControl
 * and growChildren, growing only controls that no layout places. centreOver, placeBeside and
 * fitToScreen each work out a frame position and keep it in the screen's free area, through
 * moveFrameTo where they clamp. A list box keeps its sorted flag in a dynamic property that
 * listBox sets and that setLines and addLine read. A filter combo keeps each mask as its item
 * data.
 */
#include "widgets/widgets.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

// What the windows were drawn for: DejaVu Sans 9 pt at 96 dots per inch is 14 pixels high, and this
// line of text is 389 pixels wide in it.
constexpr double kDesignHeight = 14;
constexpr double kDesignWidth = 389;
const QString kMeasureLine = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// Rounds to the nearest pixel, halves away from zero: 100 pixels at 1.25 give 125.
int grown(int pixels, double factor) { return int(std::lround(pixels * factor)); }

// Both edges grow, so controls that touch keep touching and none reaches past its parent.
QRect grown(const QRect& r, const Scale& s) {
    const int left = grown(r.x(), s.x);
    const int top = grown(r.y(), s.y);
    // The width comes from the grown right edge, not from the grown width. At 1.3, a control at x
    // 10, width 5 becomes left 13, right lround(19.5) = 20, and a neighbour at x 15 becomes left
    // 20, so they still touch.
    return QRect(left, top, grown(r.x() + r.width(), s.x) - left, grown(r.y() + r.height(), s.y) - top);
}

// Searches nested layouts too, so a control inside a sub-layout counts as managed.
bool managedBy(const QLayout* layout, const QWidget* w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) return true;
        if (item->layout() && managedBy(item->layout(), w)) return true;
    }
    return false;
}

void growChildren(QWidget* parent, const Scale& s);

// Grows one control placed in pixels, then what it holds. Composite controls place their own parts.
void growControl(QWidget* w, const Scale& s) {
    // Windows nested inside are skipped.
    if (w->isWindow()) return;
    const QWidget* parent = w->parentWidget();
    // A layout sets the geometry of its own controls, so only controls that no layout of the
    // parent holds get a grown rectangle.
    if (!(parent && parent->layout() && managedBy(parent->layout(), w))) w->setGeometry(grown(w->geometry(), s));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // Icons use the smaller factor, so they keep their shape; buttons' children are not
        // visited.
        if (!b->icon().isNull()) b->setIconSize(b->iconSize() * s.font());
        return;
    }
    if (auto* table = qobject_cast<QTableView*>(w)) {
        // Columns grow with x and rows with y, through the default section sizes only; the table's
        // own parts are not walked.
        table->horizontalHeader()->setDefaultSectionSize(grown(table->horizontalHeader()->defaultSectionSize(), s.x));
        table->verticalHeader()->setDefaultSectionSize(grown(table->verticalHeader()->defaultSectionSize(), s.y));
        return;
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        // The pages are placed by the tab widget itself, so only what each page holds is grown.
        for (int i = 0; i < tabs->count(); ++i) growChildren(tabs->widget(i), s);
        return;
    }
    // These controls place their own inner parts (viewport, scroll bars, editor, tabs); their
    // children are left alone.
    if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QTabBar*>(w))
        return;
    growChildren(w, s);
}

void growChildren(QWidget* parent, const Scale& s) {
    // Children that are not widgets, such as layouts, are skipped.
    for (QObject* child : parent->children())
        if (auto* w = qobject_cast<QWidget*>(child)) growControl(w, s);
}

QScreen* screenOf(const QWidget* window, const QWidget* owner) {
    // The owner's screen comes first, then the window's, then the primary screen; the result can
    // still be null when there is no screen.
    QScreen* screen = owner ? owner->screen() : window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

QMargins bordersOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    // Each margin is the distance from the frame's edge to the client area's edge; all are zero
    // while the desktop has not framed the window.
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

// The size of the window's frame. Before its first showing only the owner's frame tells its borders.
QSize frameSize(const QWidget* window, const QWidget* owner) {
    // A frameless window's frame is its client area.
    if (window->windowFlags() & Qt::FramelessWindowHint) return window->size();
    // A window that is visible, or has no owner, uses its own borders; before its first showing
    // these may be zero.
    const QMargins borders = window->isVisible() || !owner ? bordersOf(window) : bordersOf(owner);
    return window->size().grownBy(borders);
}

// Moves a window's frame to the point, kept inside the screen's free area.
void moveFrameTo(QWidget* window, const QWidget* owner, QPoint topLeft) {
    if (QScreen* screen = screenOf(window, owner)) {
        const QRect area = screen->availableGeometry();
        const QSize frame = frameSize(window, owner);
        // Keeps the right edge inside the area: in 0..1919 with a 500-wide frame, x 1600 becomes
        // 1420. A frame wider than the area goes to the area's left edge, since the max is taken
        // last.
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - frame.width())));
        topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - frame.height())));
    }
    window->move(topLeft);   // a window's position is that of its frame
}

}  // namespace

Scale fontScale() {
    const QFontMetrics fm(QApplication::font());
    Scale s;
    // Both factors are floored at 1, so a smaller desktop font never shrinks a window; a font 21
    // pixels high gives y 1.5.
    s.x = std::max(1.0, fm.horizontalAdvance(kMeasureLine) / kDesignWidth);
    s.y = std::max(1.0, fm.height() / kDesignHeight);
    return s;
}

QFont pixelFont(QFont font, int pixelSize) {
    // Uses the smaller factor and never goes below 1 pixel.
    font.setPixelSize(std::max(1, grown(pixelSize, fontScale().font())));
    return font;
}

void centreOver(QWidget* window, const QWidget* owner) {
    const QWidget* top = owner ? owner->window() : nullptr;
    QRect around;
    // With an owner, the window is centred over the owner's top-level frame; without one, over the
    // screen's free area.
    if (top) around = top->frameGeometry();
    else if (QScreen* screen = screenOf(window, nullptr)) around = screen->availableGeometry();
    const QSize frame = frameSize(window, top);
    moveFrameTo(window, top, around.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void placeBeside(QWidget* window, QWidget* owner) {
    const QWidget* top = owner->window();
    const QRect main = top->frameGeometry();
    const QSize frame = frameSize(window, top);
    constexpr int gap = 8;
    QScreen* screen = screenOf(window, top);
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Without a screen the area is null and the window goes on the right, unclamped by
    // moveFrameTo.
    const bool roomOnTheRight = area.isNull() || main.right() + gap + frame.width() <= area.right() + 1;
    const bool roomOnTheLeft = !area.isNull() && main.left() - gap - frame.width() >= area.left();
    int left = main.right() + 1 + gap;
    if (!roomOnTheRight && roomOnTheLeft) {
        left = main.left() - gap - frame.width();
    } else if (!roomOnTheRight) {
        // No room beside it: over the window's side where the screen has more room, against the screen's
        // edge, covering as little of it as can be. The main window stays where the user put it.
        left = area.right() - main.right() >= main.left() - area.left() ? area.right() + 1 - frame.width() : area.left();
    }
    // The window's top lines up with the main window's top.
    moveFrameTo(window, top, QPoint(left, main.top()));   // kept inside the screen, its bottom too
}

QSize fitToScreen(QWidget* window, const QSize& content) {
    QScreen* screen = screenOf(window, nullptr);
    if (!screen) {
        // Without a screen the content size is used as it stands and the window is not moved.
        window->setFixedSize(content);
        return content;
    }
    const QRect area = screen->availableGeometry();
    // Before the desktop has framed the window, its title bar is reckoned at the style's height.
    QMargins margins = bordersOf(window);
    // Only the title bar is assumed; the side and bottom borders stay zero until the desktop
    // frames the window.
    if (margins.isNull() && !(window->windowFlags() & Qt::FramelessWindowHint))
        margins.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    const QSize room = area.size().shrunkBy(margins);
    QSize size = content.boundedTo(room);
    // A scroll bar along one side takes room from the other.
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    // With content 2000x600, room 1900x1000 and a 17-pixel bar, the width is cut to 1900, so the
    // height becomes min(1000, 617) = 617. The height check then sees 617, not 600.
    if (size.width() < content.width()) size.setHeight(std::min(room.height(), content.height() + bar));
    if (size.height() < content.height()) size.setWidth(std::min(room.width(), content.width() + bar));
    window->setFixedSize(size);
    const QSize frame = size.grownBy(margins);
    // Centres the frame, not the client area, within the free area.
    window->move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
    return size;
}

void fitToFont(QWidget* window) {
    const Scale s = fontScale();
    // At the design font nothing changes.
    if (s.x == 1 && s.y == 1) return;
    // Only windows of fixed size are resized; a window whose minimum and maximum differ keeps its
    // size, but its controls still grow.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(grown(window->width(), s.x), grown(window->height(), s.y));
    growChildren(window, s);
}

bool isEnterKey(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool pressFocusedButton(QWidget* window, const QKeyEvent* key) {
    if (!isEnterKey(key)) return false;
    QWidget* focus = window->focusWidget();
    // Only push and tool buttons respond, so check boxes and radio buttons are left to Qt.
    if (!(qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus))) return false;
    auto* button = static_cast<QAbstractButton*>(focus);
    // False here lets the caller handle the key itself.
    if (!button->isEnabled() || !button->isVisible()) return false;
    button->click();
    return true;
}

QFrame* textPanel(QWidget* parent, const QString& panelName, const QString& memoName, const QStringList& lines,
                  QPlainTextEdit** memo) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(panelName);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    // A fixed white and black palette, so the panel and memo look the same under any desktop
    // theme.
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    panel->setPalette(pal);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* m = new QPlainTextEdit(panel);
    m->setObjectName(memoName);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    // The memo never takes keyboard focus.
    m->setFocusPolicy(Qt::NoFocus);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Whatever does not fit the panel can still be scrolled to.
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m->document()->setDocumentMargin(2);
    m->setPlainText(lines.join(u'\n'));
    layout->addWidget(m);
    // The memo pointer is optional; the panel owns the memo either way.
    if (memo) *memo = m;
    return panel;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QListWidget* listBox(QWidget* parent, const QString& name, bool multiSelect, bool sorted) {
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Qt's own sorting stays off; the "sortedList" property makes setLines and addLine keep the
    // order themselves.
    l->setSortingEnabled(false);
    l->setProperty("sortedList", sorted);
    // Every line is one line of text in one font: measuring one stands for all, so a list of thousands
    // of maps or cached files lays out at once instead of shaping every line's text first.
    l->setUniformItemSizes(true);
    return l;
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

QStringList lines(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

QStringList selectedLines(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) out << list->item(i)->text();
    return out;
}

}  // namespace widgets

namespace widgets {

// A list not made by listBox has no such property and reads as unsorted.
bool isSorted(const QListWidget* list) { return list->property("sortedList").toBool(); }

void setLines(QListWidget* list, QStringList lines) {
    // A stable sort keeps lines that are equal ignoring case, duplicates among them, in the order
    // given.
    if (isSorted(list))
        std::stable_sort(lines.begin(), lines.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    list->clear();
    list->addItems(lines);
}

void addLine(QListWidget* list, const QString& line) {
    if (!isSorted(list)) {
        list->addItem(line);
        return;
    }
    // Stops after the last line that compares less than or equal: adding "b" to "a", "B", "c" puts
    // it at row 2, after "B", the same place a stable sort would give it.
    int row = 0;
    while (row < list->count() && list->item(row)->text().compare(line, Qt::CaseInsensitive) <= 0) ++row;
    list->insertItem(row, line);
}

void fillFilter(QComboBox* filter, const QList<QPair<QString, QString>>& entries) {
    // Signals are blocked while clearing and filling, so no handler sees the passing states.
    const QSignalBlocker quiet(filter);
    filter->clear();
    for (const auto& [shown, mask] : entries) filter->addItem(shown, mask);
    filter->setCurrentIndex(filter->count() > 0 ? 0 : -1);
}

QString filterMask(QComboBox* filter) {
    if (filter->count() == 0) return QStringLiteral("*.*");
    if (filter->currentIndex() < 0) {
        const QSignalBlocker quiet(filter);
        // Chooses the last entry quietly; signals are blocked, so no handler runs.
        filter->setCurrentIndex(filter->count() - 1);
    }
    // The mask is the entry's item data, as fillFilter stored it.
    return filter->currentData().toString();
}

}  // namespace widgets
