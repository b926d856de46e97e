#pragma once
// Small builders for the controls every page uses, in the window's look.

#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace widgets {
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
// Fills a list box; a sorted list keeps its lines in alphabetical order ignoring case (duplicates kept).
void setLines(QListWidget* list, QStringList lines);
// Adds one line; a sorted list puts it in its place.
void addLine(QListWidget* list, const QString& line);
bool isSorted(const QListWidget* list);
}
