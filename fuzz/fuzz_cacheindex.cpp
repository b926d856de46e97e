// The game's cache index: any cache.ini lists and prunes without harm, and keeps the lines whose cached
// file is present.
#include "cache/cacheindex.h"

#include <QFile>

#include "fuzz_support.h"

namespace {
// Keys for which an empty .uxx file is made before the index is read; the first is also the key
// removed at the end.
const char* const kPresent[] = {"A1B2", "C3D4", "ffff0000"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString cache = fuzzing::freshFolder(QStringLiteral("Cache"));
    for (const char* key : kPresent) {
        QFile f(cache + QLatin1Char('/') + QLatin1String(key) + QStringLiteral(".uxx"));
        // The checks below rely on these files existing, so a failed create ends the run.
        if (!f.open(QIODevice::WriteOnly)) std::abort();
    }
    fuzzing::writeInput(QStringLiteral("Cache/cache.ini"), data, size);
    const cacheindex::Listing all = cacheindex::list(cache + QLatin1Char('/'), false);
    FUZZ_CHECK(all.ok);
    for (const QString& name : all.all) FUZZ_CHECK(name.size() <= cacheindex::MaxGameNameLength);
    // The first list call has already written back any pruned index, so this call must keep the
    // same lines and may only narrow shown.
    const cacheindex::Listing maps = cacheindex::list(cache + QLatin1Char('/'), true);
    FUZZ_CHECK(maps.ok && maps.all == all.all && maps.shown.size() <= all.all.size());
    for (const QString& name : all.all) {
        (void)cacheindex::isPlainName(name);
        if (cacheindex::isPlainName(name)) FUZZ_CHECK(!name.contains(QLatin1Char('/')) && name != QStringLiteral(".."));
    }
    QString error;
    // Runs only when a name was listed, which needs a kept entry line after the first.
    if (!all.all.isEmpty()) FUZZ_CHECK(cacheindex::removeEntries(cache + QLatin1Char('/'), {QLatin1String(kPresent[0])}, &error));
    return 0;
}
