#include "platform/threads.h"

#include <system_error>
#include <thread>
#include <vector>

namespace threads {

void run(int count, const std::function<void()>& work) {
    std::vector<std::thread> pool;
    for (int t = 1; t < count; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;   // no more threads: the others do the rest
        }
    }
    work();
    for (std::thread& t : pool) t.join();
}

}  // namespace threads
