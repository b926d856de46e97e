// The two RAR 4 readers side by side: unpacks every entry of an archive into memory with libunarr or
// with libarchive and prints the CPU time it took and a checksum of every byte, so that the readers are
// compared on speed only where their output is the same.
//
//   rar4_readers unarr|libarchive ARCHIVE [ROUNDS]
//
// Prints one line per round: "<reader> entries=N bytes=N crc=XXXXXXXX cpu_ms=N".

#include <archive.h>
#include <archive_entry.h>
#include <unarr.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Result {
    int entries = 0;
    long long bytes = 0;
    unsigned long crc = crc32(0L, Z_NULL, 0);
    bool ok = true;
    void add(const char* data, size_t n) {
        bytes += static_cast<long long>(n);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), n);
    }
};

Result withUnarr(const char* path, std::vector<char>& buffer) {
    Result r;
    ar_stream* stream = ar_open_file(path);
    ar_archive* archive = stream ? ar_open_rar_archive(stream) : nullptr;
    r.ok = archive != nullptr;
    while (r.ok && ar_parse_entry(archive)) {
        ++r.entries;
        for (size_t left = ar_entry_get_size(archive); left > 0;) {
            const size_t n = left < buffer.size() ? left : buffer.size();
            if (!ar_entry_uncompress(archive, buffer.data(), n)) {
                r.ok = false;
                break;
            }
            r.add(buffer.data(), n);
            left -= n;
        }
    }
    if (archive) ar_close_archive(archive);
    if (stream) ar_close(stream);
    return r;
}

Result withLibarchive(const char* path, std::vector<char>& buffer) {
    Result r;
    archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    r.ok = archive_read_open_filename(a, path, buffer.size()) == ARCHIVE_OK;
    archive_entry* entry = nullptr;
    while (r.ok && archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        ++r.entries;
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
            if (n < 0) {
                std::fprintf(stderr, "libarchive: %s\n", archive_error_string(a));
                r.ok = false;
                break;
            }
            if (n == 0) break;
            r.add(buffer.data(), size_t(n));
        }
    }
    archive_read_free(a);
    return r;
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "unarr") != 0 && std::strcmp(argv[1], "libarchive") != 0)) {
        std::fprintf(stderr, "usage: rar4_readers unarr|libarchive ARCHIVE [ROUNDS]\n");
        return 2;
    }
    const bool unarr = std::strcmp(argv[1], "unarr") == 0;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
    std::vector<char> buffer(1 << 20);   // the extraction loop's buffer
    for (int i = 0; i < rounds; ++i) {
        const double start = cpuMs();
        const Result r = unarr ? withUnarr(argv[2], buffer) : withLibarchive(argv[2], buffer);
        std::printf("%s entries=%d bytes=%lld crc=%08lx cpu_ms=%.1f%s\n", argv[1], r.entries, r.bytes, r.crc,
                    cpuMs() - start, r.ok ? "" : " FAILED");
        if (!r.ok) return 1;
    }
    return 0;
}
