#pragma once
// A box a caller owes the user about an archive it had read: an error, or a warning (entries that were
// skipped). The archive components hand these back instead of showing boxes themselves. It stands outside
// the archive namespace because the RAR component's library declares a type of that name.

#include <QString>

struct ArchiveNotice {
    bool warning = false;
    QString text;
};
