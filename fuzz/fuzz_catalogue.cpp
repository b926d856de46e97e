// A map's catalogue entry: any bytes give texts and a picture or one error, never a crash, a read past the
// input or a large allocation; the picture, when there is one, decodes or says why not; the bytes in
// memory and the bytes streamed past in pieces read alike.
#include "packages/catalogue.h"
#include "packages/texture.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const catalogue::MapInfo memory = catalogue::readBytes(bytes);
    FUZZ_CHECK(memory.ok() || (memory.needs.isEmpty() && memory.screenshot.isNull()));
    if (!memory.screenshot.isNull()) {
        FUZZ_CHECK(memory.screenshot.data.size() == texture::mipBytes(memory.screenshot.format, memory.screenshot.width,
                                                                      memory.screenshot.height));
        QByteArray rgba;
        const QString error = texture::decode(memory.screenshot, rgba);
        FUZZ_CHECK(error.isEmpty() ? rgba.size() == qsizetype(memory.screenshot.width) * memory.screenshot.height * 4
                                   : rgba.isEmpty());
    }
    for (const qint64 piece : {qint64(7), qint64(4096)}) {
        const catalogue::MapInfo streamed = catalogue::readStreamed(qint64(size), [&](const std::function<bool(const char*, qint64)>& sink) {
            for (qint64 at = 0; at < qint64(size); at += piece)
                if (!sink(bytes.constData() + at, std::min(piece, qint64(size) - at))) break;
            return QString();
        });
        FUZZ_CHECK(streamed.error == memory.error && streamed.title == memory.title &&
                   streamed.screenshotError == memory.screenshotError && streamed.needs == memory.needs &&
                   streamed.screenshot.data == memory.screenshot.data);
    }
    return 0;
}
