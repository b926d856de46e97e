#pragma once
// Windows-1252 text, the 8-bit character set of the record files and of the game's text files.

#include <QByteArray>
#include <QString>

namespace cp1252 {
QString decode(const QByteArray& bytes);
QString decode(const char* data, int size);
// Characters that Windows-1252 cannot hold become '?'.
QByteArray encode(const QString& text);
// Cut to at most max characters (never in the middle of a character).
QString cut(const QString& text, int max);
}
