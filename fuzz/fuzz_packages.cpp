// The package reader: any bytes give needs or one error, never a crash or a large allocation; the file on
// disk, the bytes in memory and the bytes streamed past in pieces of any size all read alike.
#include "packages/packagereader.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const packagereader::Needs memory = packagereader::needsOfBytes(bytes);
    for (const QString& name : memory.packages) FUZZ_CHECK(!name.isEmpty() && name.size() <= packagereader::MaxNameBytes);
    FUZZ_CHECK(memory.ok() || memory.packages.isEmpty());
    const QString path = fuzzing::writeInput(QStringLiteral("package.ut2"), data, size);
    const packagereader::Needs file = packagereader::needsOfFile(path);
    FUZZ_CHECK(file.error == memory.error && file.packages == memory.packages);
    for (const qint64 piece : {qint64(1), qint64(7), qint64(4096)}) {
        if (piece == 1 && size > 4096) continue;
        packagereader::StreamCollector collector{qint64(size)};
        for (qint64 at = 0; at < qint64(size);) {
            const qint64 n = std::min(piece, qint64(size) - at);
            const bool more = collector.take(bytes.constData() + at, n);
            at += n;
            if (!more) break;
        }
        const packagereader::Needs streamed = packagereader::needsOf(*collector.source());
        FUZZ_CHECK(streamed.error == memory.error && streamed.packages == memory.packages);
    }
    return 0;
}
