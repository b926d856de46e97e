/*
 * The front every caller reads archives through. Each call picks the reading format with
 * readerOf() and hands it a Context that lends the caller's Questions and the passwords_ kept per
 * archive path. So a later extract() from the same path reuses a password an earlier call kept.
 * listEach() reads non-side-by-side archives one at a time on the calling thread and fans the
 * others out to worker threads. tell() shows what any of these calls handed back.
 */
#include "archives/archive.h"

#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/threads.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

namespace archive {

void tell(Dialogs& dialogs, const QList<Notice>& notices, const std::function<void()>& after) {
    for (const Notice& notice : notices) {
        if (notice.warning)
            dialogs.warning(notice.text);
        else
            dialogs.error(notice.text);
        if (after) after();
    }
}

const ArchiveFormat* Archives::readerOf(const QString& path) {
    const ArchiveFormat* named = formatOf(path);
    if (!named) return nullptr;
    QFile file(path);
    // An unopenable file falls through to the named format, whose own reading then reports the
    // failure; other formats are only tried when the named one does not recognise the bytes.
    if (!file.open(QIODevice::ReadOnly) || named->recognises(file)) return named;
    for (const ArchiveFormat* format : formats()) {
        // Each candidate is shown the file from its start; a failed seek passes over that format
        // rather than letting it look at bytes mid-file.
        if (format == named || !file.seek(0)) continue;
        if (format->recognises(file)) return format;
    }
    return named;   // no format knows it: its own format says what is wrong with it
}

Listing Archives::list(const QString& path, Reading reading) {
    const ArchiveFormat* format = readerOf(path);
    if (!format) return {};
    // Passing &passwords_ is what lets a password the user already gave for this path be reused by
    // later calls.
    Context context(questions_, &passwords_);
    return format->list(path, reading, context);
}

void Archives::listEach(const QStringList& paths, const std::function<void(qsizetype, const Listing&)>& each) {
    // Chosen by name here; the first bytes are looked at on the thread that reads the archive.
    std::vector<qsizetype> sideBySide;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const ArchiveFormat* named = formatOf(paths[i]);
        if (!named) continue;
        if (named->listsSideBySide()) {
            sideBySide.push_back(i);
            continue;
        }
        each(i, list(paths[i], Reading::Quiet));
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        Context none(nullptr, nullptr);   // quiet listings ask nothing
        // Each `next++` claims one index, so every side-by-side archive is read by exactly one
        // thread and the loop ends once the claims pass the end.
        for (size_t k = next++; k < sideBySide.size(); k = next++) {
            const qsizetype i = sideBySide[k];
            const Listing listing = readerOf(paths[i])->list(paths[i], Reading::Quiet, none);
            // A failed listing is dropped here; calling list() on this thread reports why.
            if (listing.ok()) each(i, listing);
        }
    };
    constexpr size_t kArchivesPerThread = 8;   // below that a thread costs more than it saves
    // For example, 20 side-by-side archives give 20/8 = 2 threads, and 3 archives give 0, raised
    // to 1, so the work still runs.
    threads::run(int(std::clamp<size_t>(sideBySide.size() / kArchivesPerThread, 1, size_t(QThread::idealThreadCount()))),
                 work);
}

Extraction Archives::extract(const QString& path, const QString& folder, Layout layout, const QStringList& only) {
    const ArchiveFormat* format = readerOf(path);
    if (!format) return {};
    Context context(questions_, &passwords_);
    return format->extract(path, folder, layout, only, context);
}

QString Archives::stream(const QString& path, const QString& stored,
                         const std::function<bool(const char*, qint64)>& sink) {
    if (const ArchiveFormat* format = readerOf(path)) return format->stream(path, stored, sink);
    return QStringLiteral("%1 is not a map archive").arg(fs::bareName(path));
}

}  // namespace archive
