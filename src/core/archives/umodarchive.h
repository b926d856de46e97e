#pragma once
// The game's own installers (.ut2mod, .umod): the files' bytes one after the other, unpacked, then a
// directory of them, then a 20-byte trailer at the very end of the file. The trailer holds, as 32-bit
// little-endian numbers, the magic number, where the directory starts, the size of the whole file, the
// installer's version and a checksum. The directory is a compact index (the count of files), then per file
// its path (a compact index length that counts a trailing zero byte, then the bytes, Windows-1252) and
// where its bytes start, how many there are and its flags (32 bits each).
//
// Installers come from map sites: every count, offset and length is checked against the file before it is
// used, so a cut or hostile file gives one clear error, never a crash or a large allocation. A file whose
// bytes lie outside the files' part (before the directory), or overlap another file's, makes the whole
// installer unreadable: one stretch of bytes shown as many files could fill the disk. The checksum is not
// checked: installers in the wild disagree on what it covers, and the checks above catch a cut file.
//
// The installer's own description of itself (System\Manifest.ini and System\Manifest.int, any case, either
// separator) is left out of the listing and never extracted: its .int would land in the game's System
// folder. Paths are written as any archive's stored folders are (platform/entrynames): a path that would
// leave the extraction folder, a name with control characters or too long for a file is never written,
// and one warning names those that were skipped.

#include "archives/archiveformat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class UmodArchive {
public:
    static constexpr quint32 Magic = 0x9FE3C5A3u;
    static constexpr qint64 TrailerSize = 20;
    static constexpr qint64 MaxNameBytes = 1024;            // a path with its zero byte; the game's are short
    static constexpr qint64 MaxDirectoryBytes = 16 << 20;   // thousands of files take well under a megabyte

    // One file of an installer.
    struct Entry {
        QString stored;          // its path in the installer, folders separated by '\'
        qint64 offset = 0;       // where its bytes start in the file
        qint64 size = 0;
        quint32 flags = 0;
    };

    struct Directory {
        QList<Entry> entries;    // in directory order, without the installer's own manifest
        QString error;           // why the file is no installer that can be read (entries then empty)
        bool ok() const { return error.isEmpty(); }
    };

    // Reads the trailer and the directory of the installer at path.
    static Directory list(const QString& path);

    // Writes the files whose stored paths are in `only` (as listed; every file when empty) into folder.
    // Flat: every file straight into folder under its bare name, as if the installer had been extracted
    // with folders and its files then moved up (entrynames::flatWinners). Folders: below folder with its
    // stored folders; a folder that leads out of it through a link is not written into.
    // An existing file, folder or link of a file's name is never replaced or written through, and a file
    // takes its name only once all its bytes are written. The first failure stops the extraction.
    static archive::Extraction extract(const QString& path, const QString& folder, archive::Layout layout,
                                       const QStringList& only = {});

    // Hands the bytes of the file stored as `stored` (as listed) to sink, piece by piece from its start;
    // sink returns false to stop early. Empty, or why it cannot be read.
    static QString streamEntry(const QString& path, const QString& stored,
                               const std::function<bool(const char*, qint64)>& sink);

    // The installer's own files, which are never listed.
    static bool isManifest(const QString& stored);
};

namespace archive {
// The installers in the table of formats.
const ArchiveFormat& umodFormat();
}
