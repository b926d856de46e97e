#pragma once
// How many threads extract the entries of one archive side by side, each with a reader of its own.

#include <QtGlobal>

namespace archive {

// The entries of one archive that may be written on any thread, weighed as they are added.
class ExtractionLoad {
public:
    // An entry of that unpacked size, as the archive declares it: a negative size counts as none, and
    // the sum stops growing once it decides (a hostile size cannot overflow it).
    void add(qint64 bytes);
    // Below a few megabytes a thread costs more than it saves. At most four: each holds a reader and
    // buffers of its own, and where nothing is to be decoded (stored entries) the kernel's creation of
    // files in one folder is the cost, which more threads do not share out.
    int threads() const;

private:
    qsizetype entries_ = 0;
    qint64 bytes_ = 0;
};

}  // namespace archive
