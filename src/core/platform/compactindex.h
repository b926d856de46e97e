#pragma once
// The game's compact index, the variable-length number of its packages and installers: sign,
// continuation and 6 value bits in the first byte, then continuation and 7 value bits per byte, 5 bytes
// at most.

#include <QtGlobal>

namespace compactindex {

inline constexpr int MaxBytes = 5;

enum class Status {
    Ok,
    Short,        // the bytes end before the number does
    TooLong,      // it runs on past 5 bytes
    OutOfRange,   // it does not fit in 32 bits
};

// Decodes the number at p, of which avail bytes may be read; *used is how many it took (Ok only).
Status decode(const char* p, qint64 avail, qint32& value, int* used = nullptr);

}  // namespace compactindex
