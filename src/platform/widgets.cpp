/*
 * Builds the common controls (a read-only text panel, buttons, list boxes and labels), each given
 * its object name, and keeps list boxes in order. listBox leaves Qt's own sorting off and records
 * whether a list is sorted in a dynamic property. setLines and addLine read that property through
 * isSorted and order lines themselves, ignoring case, so a sorted list stays in order only if it
 * is filled through them. lines and selectedLines read the texts back in row order.
 */
#include "platform/widgets.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace widgets {

QFrame* textPanel(QWidget* parent, const QString& panelName, const QString& memoName, const QStringList& lines,
                  QPlainTextEdit** memo) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(panelName);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(2);
    // Without auto-fill, the white Window colour set below would not be painted behind the panel's
    // contents.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    panel->setPalette(pal);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* m = new QPlainTextEdit(panel);
    m->setObjectName(memoName);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setFocusPolicy(Qt::NoFocus);
    // With no wrapping and no scroll bars, lines wider or more numerous than the panel are cut off
    // at its edge rather than reachable by scrolling.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setPlainText(lines.join(u'\n'));
    layout->addWidget(m);
    // The memo pointer is an optional out parameter, handed back only when the caller asks for it.
    // The panel owns the memo either way.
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
    // Qt's sorting stays off even for a sorted list: it would compare with case, while setLines
    // and addLine order lines ignoring case and keep duplicates.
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

bool isSorted(const QListWidget* list) { return list->property("sortedList").toBool(); }

void setLines(QListWidget* list, QStringList lines) {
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
    int row = 0;
    while (row < list->count() && list->item(row)->text().compare(line, Qt::CaseInsensitive) <= 0) ++row;
    list->insertItem(row, line);
}

}  // namespace widgets
