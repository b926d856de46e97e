#pragma once
// libarchive's headers. Its handle is `struct archive`, the name of our own namespace: here it is named
// la_archive instead (only the tag changes; the functions keep their C names).

#define archive la_archive
#include <archive.h>
#include <archive_entry.h>
#undef archive
