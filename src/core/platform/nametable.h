#pragma once
// The names of one folder, found by their case-folded form (the file system's encoding), as the folder
// name index keeps them. A folder of thousands of textures is listed into one block of bytes and a table
// of slots, with no allocation per name; a copy shares both until one side changes (then the copy is one
// block copy, not a copy per name).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>

namespace fs {

class NameTable {
public:
    NameTable();
    ~NameTable();
    NameTable(const NameTable&);
    NameTable& operator=(const NameTable&);

    // The key a name is found by: ASCII letters in lower case, any other name folded as Unicode.
    static QByteArray keyOf(QByteArrayView name);

    // Adds a name. Of names equal ignoring case, the one first in byte order answers; true when the
    // table held another name of the same key (a case twin).
    bool add(QByteArrayView name);
    // The name found by this key (see keyOf), or a null view. Valid until the table changes.
    QByteArrayView find(QByteArrayView key) const;
    // Removes the name the key finds. False when there is none.
    bool remove(QByteArrayView key);
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

private:
    struct Data;
    QSharedDataPointer<Data> d_;
};

}  // namespace fs
