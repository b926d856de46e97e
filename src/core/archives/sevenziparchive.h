#pragma once
// 7z archives, read through libarchive's 7z reader. Entries are listed with their stored names in '\'
// form (folders with a trailing '\'), extracted flat or with their folders by the same rule as RAR
// archives (entrynames), and never written when they are encrypted: libarchive cannot decrypt 7z, so an
// archive with encrypted entries, or with an encrypted directory, is refused with a clear error and a
// notice, and no password is asked for. Its plain entries are still extracted.

namespace archive {

class ArchiveFormat;

// The 7z format of the table.
const ArchiveFormat& sevenZipFormat();

}  // namespace archive
