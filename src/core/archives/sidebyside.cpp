#include "archives/sidebyside.h"

#include <QThread>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace archive {

int extractionThreads(qsizetype candidates, qint64 bytes) {
    constexpr qint64 kWorthASecondThread = qint64(4) << 20;
    if (candidates < 2 || bytes < kWorthASecondThread) return 1;
    return int(std::clamp<qsizetype>(qMin<qsizetype>(candidates, QThread::idealThreadCount()), 1, 4));
}

void onThreads(int threads, const std::function<void()>& work) {
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;   // no more threads: the others do the rest
        }
    }
    work();
    for (std::thread& t : pool) t.join();
}

}  // namespace archive
