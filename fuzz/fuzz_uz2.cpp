// The .uz2 reader: any bytes are read without harm, whole or fed in pieces; what it accepts inflates to
// blocks of at most 32,768 bytes and, written again, reads back to the same bytes.
#include "packages/uz2.h"

#include <QByteArray>

#include <algorithm>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QByteArray whole;
    QString error;
    const bool ok = uz2::decode(bytes, whole, &error);
    FUZZ_CHECK(ok == error.isEmpty());
    FUZZ_CHECK(ok || whole.isEmpty());

    // Fed in uneven pieces, the reader comes to the same end.
    uz2::Decoder pieces;
    QByteArray again;
    qint64 largest = 0;
    bool fed = true;
    for (size_t at = 0, step = 1; fed && at < size; at += step, step = step * 3 % 4099 + 1)
        fed = pieces.feed(bytes.constData() + at, qint64(std::min(step, size - at)), [&](const char* p, qint64 n) {
            largest = std::max(largest, n);
            again.append(p, n);
            return true;
        });
    FUZZ_CHECK((fed && pieces.finish()) == ok);
    FUZZ_CHECK(largest <= uz2::kBlock);
    if (!ok) return 0;
    FUZZ_CHECK(again == whole);
    QByteArray back;
    FUZZ_CHECK(uz2::decode(uz2::encode(whole, 1), back, nullptr) && back == whole);
    return 0;
}
