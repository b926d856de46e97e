#pragma once
// What a map package says of itself, read before it is installed: the header (version, licensee, GUID,
// generations), the packages it needs, and its catalogue entry — the LevelSummary's title, author,
// description and players, the LevelInfo's default game type, and the first picture of its screenshot.
//
// Only the header, the three tables, the LevelSummary's and the LevelInfo's properties, the screenshot's
// material sequence and its texture (and palette) are read: on disk at their offsets; out of an archive
// by streaming the entry from its start up to the farthest of them, a few times at most.

#include "packages/packagereader.h"
#include "packages/texture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace catalogue {

struct MapInfo {
    QString error;             // why the file could not be read as a package; nothing else is known then
    int version = 0;
    int licensee = 0;
    QByteArray guid;           // 16 bytes
    quint32 generations = 0;
    QStringList needs;         // as packagereader::needsOf gives them

    bool hasSummary = false;   // the map has a LevelSummary
    QString title, author, description, decoText;
    int playersMin = 0, playersMax = 0;   // 0: not said
    QString defaultGameType;   // the LevelInfo's DefaultGameType ("XGame.xCTFGame"), or ""
    texture::Mip screenshot;   // the first picture of the map's screenshot (isNull(): none)
    QString screenshotError;   // why the screenshot the map names cannot be shown

    bool ok() const { return error.isEmpty(); }
};

MapInfo read(packagereader::Source& source);
MapInfo readFile(const QString& path);
MapInfo readBytes(const QByteArray& bytes);

// An entry of an archive: stream hands the entry's bytes from its start to sink until sink returns false
// (archive::Archives::stream); size is the entry's size from the listing, or -1.
using Stream = std::function<QString(const std::function<bool(const char*, qint64)>& sink)>;
MapInfo readStreamed(qint64 size, const Stream& stream);

}  // namespace catalogue
