/*
 * Counts an archive's entries and a byte sum capped at 4 MiB, then picks one to four extraction
 * threads from them.
 */
#include "archives/sidebyside.h"

#include <QThread>

#include <algorithm>

namespace archive {

namespace {
constexpr qint64 kWorthASecondThread = qint64(4) << 20;
}  // namespace

void ExtractionLoad::add(qint64 bytes) {
    ++entries_;
    bytes_ = std::min(kWorthASecondThread, bytes_ + std::clamp<qint64>(bytes, 0, kWorthASecondThread));
}

int ExtractionLoad::threads() const {
    if (entries_ < 2 || bytes_ < kWorthASecondThread) return 1;
    // Three entries totalling 4 MiB with eight ideal threads give three.
    return int(std::clamp<qsizetype>(qMin<qsizetype>(entries_, QThread::idealThreadCount()), 1, 4));
}

}  // namespace archive
