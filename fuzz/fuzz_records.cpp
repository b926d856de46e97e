// The record files: any bytes decode without harm, and a rewrite keeps what was read.
#include "database/records.h"

#include <QByteArray>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QList<MapRecord> maps = records::decodeMaps(bytes);
    // One record per whole MapRecord::Size bytes, with a trailing partial record dropped, so two
    // and a half records' worth of bytes gives two.
    FUZZ_CHECK(maps.size() == qsizetype(size) / MapRecord::Size);
    QByteArray rewritten;
    for (const MapRecord& r : maps) {
        FUZZ_CHECK(r.file_count >= 0 && r.file_count <= MapRecord::MaxFiles && r.files.size() == r.file_count);
        FUZZ_CHECK(r.archive_name.size() <= MapRecord::NameCapacity && r.folder.size() <= MapRecord::FolderCapacity);
        // Each record re-encodes to exactly one record's length, so the joined bytes decode back
        // to the same list.
        const QByteArray encoded = records::encode(r);
        FUZZ_CHECK(encoded.size() == MapRecord::Size);
        rewritten += encoded;
    }
    FUZZ_CHECK(records::decodeMaps(rewritten) == maps);

    // The same bytes read with the older record size; here only the file count bound is checked.
    const QList<MapRecord> old = records::decodeMaps(bytes, MapRecord::OldSize);
    for (const MapRecord& r : old) FUZZ_CHECK(r.file_count <= MapRecord::OldMaxFiles);

    // Shared-file records get the same count and round-trip checks as map records.
    const QList<SharedFileRecord> shared = records::decodeShared(bytes);
    FUZZ_CHECK(shared.size() == qsizetype(size) / SharedFileRecord::Size);
    QByteArray sharedBytes;
    for (const SharedFileRecord& r : shared) sharedBytes += records::encode(r);
    FUZZ_CHECK(records::decodeShared(sharedBytes) == shared);
    return 0;
}
