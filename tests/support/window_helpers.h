#pragma once
// Finding a window's controls by the names the window gives them, and reading and choosing the lines of a
// page's list boxes, as the user sees and clicks them.

#include <QByteArray>
#include <QListWidget>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <concepts>
#include <source_location>

// The control named name (its objectName) inside owner (a page, a window), of the type asked for:
//
//   control<QListWidget>(form.installPage, "LB")->count();
//
// A control that is missing, named twice or of another type ends the test with a message naming it and
// the line that asked for it.
template <typename Control>
Control* control(const QObject& owner, const QString& name,
                 std::source_location where = std::source_location::current()) {
    const QList<QObject*> named = owner.findChildren<QObject*>(name);
    QByteArray problem;
    if (named.isEmpty())
        problem = "no control is named";
    else if (named.size() > 1)
        problem = QByteArray::number(named.size()) + " controls are named";
    else if (Control* found = qobject_cast<Control*>(named.first()))
        return found;
    else
        problem = QByteArray("a ") + named.first()->metaObject()->className() + " is named";
    qFatal("%s:%u: %s \"%s\" in %s \"%s\" (wanted one %s)", where.file_name(), unsigned(where.line()),
           problem.constData(), qPrintable(name), owner.metaObject()->className(), qPrintable(owner.objectName()),
           Control::staticMetaObject.className());
}
// The same through a pointer to the owner (raw or smart).
template <typename Control, typename Owner>
    requires requires(const Owner& owner) {
        { &*owner } -> std::convertible_to<const QObject*>;
        { !owner } -> std::convertible_to<bool>;
    }
Control* control(const Owner& owner, const QString& name,
                 std::source_location where = std::source_location::current()) {
    if (!owner)
        qFatal("%s:%u: no owner to find \"%s\" in", where.file_name(), unsigned(where.line()), qPrintable(name));
    return control<Control>(static_cast<const QObject&>(*owner), name, where);
}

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
