#pragma once
// Work shared out over several threads: each thread takes the next piece from a counter the work keeps,
// so a thread that finishes early takes more.

#include <functional>

namespace threads {

// Runs work on `count` threads at once, the calling one among them, and returns when all are done.
// Fewer run when the system gives no more threads: the work shares itself out, so the others do it.
void run(int count, const std::function<void()>& work);

}  // namespace threads
