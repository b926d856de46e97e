#include "archives/rar4wholeentries.h"

#include "archives/libarchive.h"
#include "archives/rararchive.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <utility>

namespace rar {

namespace {

constexpr qint64 kWindowLimit = qint64(4) << 20;   // libarchive's largest window
constexpr qint64 kReadSize = qint64(1) << 20;
constexpr quint16 kSplit = 0x0003;
constexpr quint16 kEncrypted = 0x0004;
constexpr quint16 kSolid = 0x0010;

}  // namespace

bool libarchiveDecodesWhole(const Rar4Header& h) {
    if (h.isFolder || h.isLink || (h.flags & (kSplit | kEncrypted | kSolid))) return false;
    if (h.unpSize <= 0 || h.unpSize >= kWindowLimit) return false;
    if (h.hostOs > 5) return false;   // MS-DOS, OS/2, Windows, Unix, Mac OS, BeOS
    if (h.method == 0x30) return true;   // stored
    return h.method >= 0x31 && h.method <= 0x35 && (h.unpVersion == 29 || h.unpVersion == 36);
}

struct Rar4WholeEntries::State {
    QFile file;
    qint64 headersEnd = 0;
    QList<Entry> entries;
    la_archive* archive = nullptr;
    bool failed = false;
    bool ppmdToo = false;
    int next = 0;   // the number of the entry whose header libarchive reads next

    // The part of the archive libarchive is shown, read a large window at a time.
    int shownRange = -1;   // -1: the blocks before the first file header; else the entry of that number
    qint64 pos = 0;
    std::vector<char> window;
    qint64 windowStart = 0;
    qint64 windowSize = 0;

    qint64 rangeEnd() const { return shownRange < 0 ? headersEnd : entries[shownRange].to; }

    static la_ssize_t read(la_archive* a, void* data, const void** out) {
        auto* s = static_cast<State*>(data);
        while (s->pos >= s->rangeEnd()) {
            if (s->shownRange + 1 >= s->entries.size()) return 0;
            ++s->shownRange;
            s->pos = s->entries[s->shownRange].from;
        }
        if (s->pos < s->windowStart || s->pos >= s->windowStart + s->windowSize) {
            s->windowSize = 0;
            if (s->file.seek(s->pos)) s->windowSize = s->file.read(s->window.data(), kReadSize);
            if (s->windowSize <= 0) {
                s->windowSize = 0;
                archive_set_error(a, EIO, "%s", s->file.errorString().toUtf8().constData());
                return -1;
            }
            s->windowStart = s->pos;
        }
        const qint64 n = qMin(s->rangeEnd(), s->windowStart + s->windowSize) - s->pos;
        *out = s->window.data() + (s->pos - s->windowStart);
        s->pos += n;
        return la_ssize_t(n);
    }

    bool open(const QString& path) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) return false;
        window.resize(size_t(kReadSize));
        archive = archive_read_new();
        archive_read_support_format_rar(archive);
        return archive_read_open(archive, this, nullptr, &State::read, nullptr) == ARCHIVE_OK;
    }

    // n bytes of the archive at offset when they are in the window, else null.
    const char* inWindow(qint64 offset, qint64 n) const {
        return offset >= windowStart && offset + n <= windowStart + windowSize ? window.data() + (offset - windowStart)
                                                                               : nullptr;
    }

    // Whether the entry's packed data starts with a PPMd block (its first bit): libunarr decodes PPMd
    // a little faster, so such an entry is left to it. Only looked at when it is still in the window.
    bool startsWithPpmd(const Entry& e) const {
        const char* h = inWindow(e.from, 32);
        if (!h || uchar(h[25]) == 0x30) return false;
        const char* data = inWindow(e.from + qFromLittleEndian<quint16>(h + 5), 1);
        return data && (uchar(*data) & 0x80);
    }

    enum class Outcome { Decoded, LeftOut, Failed };

    Outcome decode(int i, std::vector<char>& out) {
        if (i < next || i >= entries.size()) return Outcome::Failed;
        archive_entry* entry = nullptr;
        while (next <= i) {
            const int rc = archive_read_next_header(archive, &entry);
            if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Outcome::Failed;
            ++next;
        }
        const Entry& e = entries[i];
        if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) != e.unpSize) return Outcome::Failed;
        if (!ppmdToo && startsWithPpmd(e)) return Outcome::LeftOut;   // libarchive passes over its data
        out.resize(size_t(e.unpSize) + 1);   // one byte more: an entry longer than its header says shows
        qint64 total = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(archive, out.data() + total, size_t(qint64(out.size()) - total));
            if (n < 0) return Outcome::Failed;
            if (n == 0) break;
            total += n;
            if (total > e.unpSize) return Outcome::Failed;
        }
        if (total != e.unpSize) return Outcome::Failed;
        out.resize(size_t(total));
        return crc32(0, out.data(), total) == e.crc ? Outcome::Decoded : Outcome::Failed;
    }
};

Rar4WholeEntries::Rar4WholeEntries(const QString& path, qint64 headersEnd, QList<Entry> entries, bool ppmdToo)
    : d_(std::make_unique<State>()) {
    d_->headersEnd = headersEnd;
    d_->ppmdToo = ppmdToo;
    d_->entries = std::move(entries);
    d_->failed = d_->entries.isEmpty() || !d_->open(path);
}

Rar4WholeEntries::~Rar4WholeEntries() {
    if (d_->archive) archive_read_free(d_->archive);
}

bool Rar4WholeEntries::decode(int i, std::vector<char>& out) {
    if (d_->failed) return false;
    const State::Outcome outcome = d_->decode(i, out);
    d_->failed = outcome == State::Outcome::Failed;
    return outcome == State::Outcome::Decoded;
}

}  // namespace rar
