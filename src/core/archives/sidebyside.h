#pragma once
// Work on one archive or many shared out over several threads: each thread takes the next piece from
// a counter the work keeps, so a thread that finishes early takes more.

#include <QtGlobal>

#include <functional>

namespace archive {

// How many threads extract the entries of one archive side by side, each with a reader of its own:
// candidates is the number of entries that may be written on any thread, bytes their unpacked size.
// Below a few megabytes a thread costs more than it saves. At most four: each holds a reader and
// buffers of its own, and where nothing is to be decoded (stored entries) the kernel's creation of
// files in one folder is the cost, which more threads do not share out.
int extractionThreads(qsizetype candidates, qint64 bytes);

// Runs work on `threads` threads at once, the calling one among them, and returns when all are done.
// Fewer run when the system gives no more threads: the work shares itself out, so the others do it.
void onThreads(int threads, const std::function<void()>& work);

}  // namespace archive
