#pragma once
// Small builders for the controls every page uses, in the window's look.

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QFont;
class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace widgets {

// The windows are laid out in pixels for the desktop font they were drawn with (DejaVu Sans 9 pt, the
// usual fallback). A larger or wider desktop font grows them: every position and size by how much wider
// (x) and taller (y) the desktop font's text is, and each font of a fixed pixel size by the smaller of the two.
struct Scale {
    double x = 1;
    double y = 1;
    double font() const { return x < y ? x : y; }
};
// The growth the application's font asks for; never below 1.
Scale fontScale();
// A font of the given design pixel size, grown with the desktop font.
QFont pixelFont(QFont font, int pixelSize);
// Grows a window laid out in pixels by fontScale(): its fixed size and the place and size of every control
// in it that no layout manages, grid cells and button icons included. Windows inside it are left alone
// (they grow themselves). Run once, when the window has been built.
void fitToFont(QWidget* window);

// Puts a window centred over owner's window (centred on the screen without one), inside the screen.
void centreOver(QWidget* window, const QWidget* owner);
// Puts a window beside owner's window, covering nothing of it: right of it where the screen has room, else
// left of it. Where neither side has room it goes over the owner's side that has more screen beside it,
// against the screen's edge. The owner's window never moves; the window stays inside the screen.
void placeBeside(QWidget* window, QWidget* owner);
// Gives a window the size of its content where the screen's free area has room for it with its frame,
// else as much as there is (the content then scrolls), and centres the frame in that area, title bar
// included. Returns the size given.
QSize fitToScreen(QWidget* window, const QSize& content);

// Enter (or Return) on a focused push or tool button presses it, as Space does; true when it did. Run from
// a window's keyPressEvent, where the keys a button leaves alone arrive.
bool pressFocusedButton(QWidget* window, const QKeyEvent* key);
// Is the key Enter or Return, without a modifier other than the keypad's?
bool isEnterKey(const QKeyEvent* key);

// Sky blue, the colour of the main window and the progress window.
inline constexpr unsigned SkyBlue = 0xA6CAF0;

// A white panel with a lowered bevel holding a borderless read-only memo with the given lines.
QFrame* textPanel(QWidget* parent, const QString& panelName, const QString& memoName, const QStringList& lines,
                  QPlainTextEdit** memo = nullptr);
QPushButton* button(QWidget* parent, const QString& name, const QString& caption, const QString& hint = {});
QListWidget* listBox(QWidget* parent, const QString& name, bool multiSelect, bool sorted);
QLabel* label(QWidget* parent, const QString& name, const QString& caption);
// Lines of a list box, in order.
QStringList lines(const QListWidget* list);
// The selected lines of a list box, in list order.
QStringList selectedLines(const QListWidget* list);
}

namespace widgets {
// A gametype filter: fills it with (shown name, mask) entries, the first chosen, without signalling the
// change; and the mask it stands at ("*.*" when it is empty; nothing chosen chooses its last entry).
void fillFilter(QComboBox* filter, const QList<QPair<QString, QString>>& entries);
QString filterMask(QComboBox* filter);
// Fills a list box; a sorted list keeps its lines in alphabetical order ignoring case (duplicates kept).
void setLines(QListWidget* list, QStringList lines);
// Adds one line; a sorted list puts it in its place.
void addLine(QListWidget* list, const QString& line);
bool isSorted(const QListWidget* list);
}
