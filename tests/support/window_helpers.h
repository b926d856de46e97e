#pragma once
// Reading and choosing the lines of a page's list boxes, as the user sees and clicks them.

#include <QListWidget>
#include <QString>
#include <QStringList>

#include <concepts>

// The lines of a list box, in order.
inline QStringList lines(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Selects exactly the lines whose text is one of wanted. Returns whether every wanted line was there.
inline bool select(QListWidget* list, const QStringList& wanted) {
    list->clearSelection();
    QStringList missing = wanted;
    for (int i = 0; i < list->count(); ++i) {
        if (!wanted.contains(list->item(i)->text())) continue;
        list->item(i)->setSelected(true);
        missing.removeAll(list->item(i)->text());
    }
    return missing.isEmpty();
}
// One line, named as text.
template <typename Line>
    requires std::convertible_to<const Line&, QString>
inline bool select(QListWidget* list, const Line& line) {
    return select(list, QStringList{QString(line)});
}
