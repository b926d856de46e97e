#pragma once
// The tagged properties an object of a package keeps at the start of its data: name, info byte (type,
// size, array flag), struct name, size, array index, then the value; the list ends with the name "None".
// Every size is checked against the bytes of the object, so a lying tag gives an error, never a read
// past them.

#include <QByteArray>
#include <QList>
#include <QString>

namespace properties {

enum Type : int {
    Byte = 1, Int = 2, Bool = 3, Float = 4, Object = 5, Name = 6, String = 7, Class = 8,
    Array = 9, Struct = 10, Vector = 11, Rotator = 12, Str = 13, Map = 14, FixedArray = 15,
};

struct Tag {
    QByteArray name;
    int type = 0;
    QByteArray structName;   // Struct only
    qint32 arrayIndex = 0;
    bool boolValue = false;  // Bool only (it has no value bytes)
    QByteArray value;        // the value's bytes, as long as the tag says
};

// The tags at data (size bytes): false with a reason when they run past the end. *used: the bytes the
// list took, the "None" included. names: the package's names.
QString read(const char* data, qint64 size, const QList<QByteArray>& names, QList<Tag>& tags, qint64* used = nullptr);

// The first tag of that name (ignoring case) and array index, or nullptr.
const Tag* find(const QList<Tag>& tags, const char* name, qint32 arrayIndex = 0);

// A value as the type gives it: false when the bytes do not hold one.
bool intValue(const Tag& tag, qint32& value);
bool byteValue(const Tag& tag, int& value);
bool objectValue(const Tag& tag, qint32& ref);   // 0: none; -n: import n-1; +n: export n-1
bool strValue(const Tag& tag, QString& text);    // Str and String: Windows-1252 or UTF-16

// Reads a string as the game stores it (compact length with its zero, negative for UTF-16) at *at, not
// past end; moves *at past it.
bool readString(const char* data, qint64 end, qint64* at, QString& text);

}  // namespace properties
