/*
 * Reads one compact index, low bits first: the first byte's six bits are the lowest.
 */
#include "platform/compactindex.h"

namespace compactindex {

Status decode(const char* p, qint64 avail, qint32& value, int* used) {
    qint64 magnitude = 0;
    bool negative = false;
    for (int i = 0;; ++i) {
        if (i == MaxBytes) return Status::TooLong;
        if (i >= avail) return Status::Short;
        const auto b = static_cast<unsigned char>(p[i]);
        bool more = false;
        if (i == 0) {
            negative = b & 0x80;
            more = b & 0x40;
            magnitude = b & 0x3F;
        } else {
            more = b & 0x80;
            // Example: 0x45 0x01 gives 5 + (1 << 6) = 69 with used 2; 0x85 alone gives -5.
            magnitude |= qint64(b & 0x7F) << (6 + 7 * (i - 1));
        }
        if (!more) {
            if (used) *used = i + 1;
            break;
        }
    }
    if (magnitude > 0x7FFFFFFF) return Status::OutOfRange;
    value = qint32(negative ? -magnitude : magnitude);
    return Status::Ok;
}

}  // namespace compactindex
