// The dependency scan of a cached package: any bytes scan without harm, and the names found do not
// depend on the size of the pieces the file is read in.
#include "cache/depscan.h"

#include "fuzz_support.h"

namespace {
const QStringList kGameNames = {"DM-Foo.ut2", "Foo.utx", "FooSounds.uax", "Meshes.usx", "Readme", "a.b",
                                "LongNameLongNameLongNameLongNameLongNameLongName.utx", "\xe9t\xe9.utx"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzing::writeInput(QStringLiteral("package.u"), data, size);
    int last = -1;
    bool monotonic = true;
    // One piece for the whole input (the program's 4 MiB pieces cost a fuzz run more than the scan).
    QStringList whole;
    const bool scanned = depscan::scan(path, kGameNames, whole, nullptr, [&](int shown) {
        if (shown < last || shown < 0 || shown > 100) monotonic = false;
        last = shown;
    }, qint64(1) << 17);
    FUZZ_CHECK(scanned);
    FUZZ_CHECK(monotonic);
    for (const QString& name : whole) FUZZ_CHECK(name.size() <= 50);
    for (const qint64 chunk : {qint64(1), qint64(7), qint64(64)}) {
        if (chunk == 1 && size > 4096) continue;   // a read per byte: only for short inputs
        QStringList pieces;
        FUZZ_CHECK(depscan::scan(path, kGameNames, pieces, nullptr, {}, chunk) && pieces == whole);
    }
    return 0;
}
